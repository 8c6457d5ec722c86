#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "wind/safewriter.h"

namespace kx9 {
namespace {

using test::dirEntries;
using test::fileExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Several flushes of the writer's buffer, so that a fault can hit a write in
// the middle of the file as well as the first and the last.
std::string bigText(char fill, int lines = 3000) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::string(79, static_cast<char>(fill + i % 7)) + "\r\n";
  return s;
}

struct Outcome {
  bool ok = false;
  int error = 0;
  std::string reason;
};

// Writes bytes in source-line pieces, as the editor does.
Outcome save(FileSystem& fs, const std::string& target, const std::string& bytes) {
  SafeWriter w(fs);
  Outcome o;
  o.ok = w.begin(target).ok();
  for (std::size_t i = 0; o.ok && i < bytes.size(); i += 81)
    o.ok = w.write(std::string_view(bytes).substr(i, 81)).ok();
  o.ok = o.ok && w.commit().ok();
  o.error = w.result().error();
  o.reason = w.reason();
  return o;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class UmaskScope {
 public:
  explicit UmaskScope(mode_t m) : old_(::umask(m)) {}
  ~UmaskScope() { ::umask(old_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t old_;
};

TEST(SafeWriter, ReplacesTheFileKeepingModeAndOwner) {
  TempDir dir;
  const std::string next = bigText('a');
  struct Case {
    mode_t mode;
    uid_t uid;
    gid_t gid;
  };
  const bool root = ::geteuid() == 0;
  for (Case c :
       {Case{0640, 0, 0}, Case{0755, 4321, 4322}, Case{04750, 4321, 0}, Case{0400, 0, 0}}) {
    if (!root && c.uid != 0) continue;
    writeFile("t.kx9", "old contents\r\n");
    if (root) {
      ASSERT_EQ(::chown("t.kx9", c.uid, c.gid), 0);
    }
    ASSERT_EQ(::chmod("t.kx9", c.mode), 0);  // after chown, which clears set-id bits
    FileSystem fs;
    Outcome o = save(fs, "t.kx9", next);
    ASSERT_TRUE(o.ok) << std::strerror(o.error);
    EXPECT_EQ(readFile("t.kx9"), next);
    EXPECT_EQ(modeOf("t.kx9"), c.mode) << std::oct << c.mode;
    if (root) {
      struct stat st {};
      ASSERT_EQ(::stat("t.kx9", &st), 0);
      EXPECT_EQ(st.st_uid, c.uid);
      EXPECT_EQ(st.st_gid, c.gid);
    }
    EXPECT_EQ(dirEntries(dir.path()), std::set<std::string>{"t.kx9"});
  }
}

TEST(SafeWriter, NewFileGetsTheUsualModeUnderTheUmask) {
  TempDir dir;
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    UmaskScope scope(mask);
    std::filesystem::remove("n.kx9");
    FileSystem fs;
    ASSERT_TRUE(save(fs, "n.kx9", "x\r\n").ok);
    EXPECT_EQ(modeOf("n.kx9"), 0666 & ~mask) << std::oct << mask;
  }
}

TEST(SafeWriter, TemporaryIsExclusiveBesideTheTargetAndPrivate) {
  TempDir dir;
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  writeFile("sub/t.kx9", "old");
  UmaskScope open(0);  // 0600 must come from the writer, not the umask
  FileSystem fs;
  std::string firstTemp;
  {
    SafeWriter w(fs);
    ASSERT_TRUE(w.begin("sub/t.kx9").ok());
    firstTemp = w.tempPath();
    EXPECT_EQ(std::filesystem::path(firstTemp).parent_path(), std::filesystem::path("sub"));
    EXPECT_EQ(modeOf(firstTemp), 0600u);
  }
  EXPECT_FALSE(fileExists(firstTemp)) << "abandoned by the destructor";
  // A file that happens to carry the temporary's name is never touched.
  writeFile(firstTemp, "someone else's");
  SafeWriter w(fs);
  ASSERT_TRUE(w.begin("sub/t.kx9").ok());
  EXPECT_NE(w.tempPath(), firstTemp);
  ASSERT_TRUE(w.write("new").ok());
  ASSERT_TRUE(w.commit().ok());
  EXPECT_EQ(readFile(firstTemp), "someone else's");
  EXPECT_EQ(readFile("sub/t.kx9"), "new");
}

TEST(SafeWriter, TemporaryOfAKilledWriterGoesWithTheNextSave) {
  TempDir dir;
  writeFile("t.kx9", "old");
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  FileSystem fs;
  std::string tempName;
  {
    SafeWriter probe(fs);
    ASSERT_TRUE(probe.begin("t.kx9").ok());
    tempName = std::filesystem::path(probe.tempPath()).filename().string();
  }
  // The same name as this process would use, with another process's number.
  const std::string own = std::to_string(::getpid()) + "-";
  const auto named = [&](pid_t pid, const std::string& target) {
    std::string n = tempName;
    n.replace(n.find(own), own.size(), std::to_string(pid) + "-");
    if (target != "t.kx9") n.replace(1, 5, target);
    return n;
  };
  const std::string stale = named(gone, "t.kx9");
  const std::string live = named(1, "t.kx9");
  const std::string otherFile = named(gone, "u.kx9");
  const std::string unlike = stale + "x";
  for (const auto& n : {stale, live, otherFile, unlike}) writeFile(n, "left over");
  ASSERT_TRUE(save(fs, "t.kx9", "new").ok);
  EXPECT_EQ(dirEntries(dir.path()), (std::set<std::string>{"t.kx9", live, otherFile, unlike}));
}

TEST(SafeWriter, AbortLeavesTheOldFile) {
  TempDir dir;
  writeFile("t.kx9", "old");
  FileSystem fs;
  {
    SafeWriter w(fs);
    ASSERT_TRUE(w.begin("t.kx9").ok());
    ASSERT_TRUE(w.write(bigText('q')).ok());
    w.abort();
    EXPECT_FALSE(w.write("more").ok()) << "nothing to write to after abort";
    EXPECT_FALSE(w.commit().ok());
  }
  EXPECT_EQ(readFile("t.kx9"), "old");
  EXPECT_EQ(dirEntries(dir.path()), std::set<std::string>{"t.kx9"});
}

TEST(SafeWriter, FollowsASymbolicLinkToTheFileItNames) {
  TempDir dir;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  writeFile("real/t.kx9", "old");
  ASSERT_EQ(::symlink("real/t.kx9", "link.kx9"), 0);
  FileSystem fs;
  ASSERT_TRUE(save(fs, "link.kx9", "new").ok);
  struct stat st {};
  ASSERT_EQ(::lstat("link.kx9", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile("real/t.kx9"), "new");
  EXPECT_EQ(dirEntries(dir.path() + "/real"), std::set<std::string>{"t.kx9"});
}

TEST(SafeWriter, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir("adir", 0755), 0);
  ASSERT_EQ(::mkfifo("afifo", 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", "adevice"), 0);
  ASSERT_EQ(::symlink("adir", "dirlink"), 0);
  const auto before = dirEntries(dir.path());
  for (const char* name : {"adir", "afifo", "adevice", "dirlink"}) {
    FileSystem fs;
    Outcome o = save(fs, name, "x");
    EXPECT_FALSE(o.ok) << name;
    EXPECT_EQ(o.reason, "not a regular file") << name;
    EXPECT_EQ(fs.calls(FileOp::Create), 0u) << name << ": nothing may be created";
  }
  EXPECT_EQ(dirEntries(dir.path()), before);
  EXPECT_TRUE(dirEntries(dir.path() + "/adir").empty());
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SafeWriter, MissingDirectoryIsReported) {
  TempDir dir;
  FileSystem fs;
  Outcome o = save(fs, "nodir/t.kx9", "x");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, ENOENT);
  EXPECT_EQ(o.reason, "no such directory");
  EXPECT_TRUE(dirEntries(dir.path()).empty());
}

// Every call a save makes, of every kind, failed in turn with each error a
// real system gives: the file on disk stays exactly what it was.
TEST(SafeWriter, EveryInjectedFaultLeavesTheOldFile) {
  TempDir dir;
  const std::string old = bigText('A', 1000);
  const std::string next = bigText('a');
  const FileOp kinds[] = {FileOp::Create, FileOp::Write, FileOp::ShortWrite, FileOp::Fsync,
                          FileOp::Chmod,  FileOp::Close, FileOp::Rename};
  const int errors[] = {ENOSPC, EIO, EDQUOT, EACCES};

  FileSystem clean;
  ASSERT_TRUE(save(clean, "probe", next).ok);
  ASSERT_GT(clean.calls(FileOp::Write), 2u) << "the text must take several writes";
  std::filesystem::remove("probe");

  int cases = 0;
  int lost = 0;
  for (bool existed : {true, false}) {
    for (FileOp op : kinds) {
      for (std::uint64_t k = 1; k <= clean.calls(op); ++k) {
        for (int err : errors) {
          std::filesystem::remove("t.kx9");
          if (existed) {
            writeFile("t.kx9", old);
            ASSERT_EQ(::chmod("t.kx9", 0640), 0);
          }
          FileSystem fs;
          fs.inject(op, k, err);
          // The clean-up's unlink fails too: the temporary must still go.
          fs.inject(FileOp::Unlink, 1, EIO);
          Outcome o = save(fs, "t.kx9", next);
          ++cases;
          const std::string where = "op " + std::to_string(static_cast<int>(op)) + " call " +
                                    std::to_string(k) + " err " + std::to_string(err) +
                                    (existed ? " existing" : " new");
          bool intact = !o.ok && o.error == err && o.reason == errorReason(err);
          if (existed)
            intact = intact && readFile("t.kx9") == old && modeOf("t.kx9") == 0640 &&
                     dirEntries(dir.path()) == std::set<std::string>{"t.kx9"};
          else
            intact = intact && dirEntries(dir.path()).empty();
          if (!intact) ++lost;
          EXPECT_TRUE(intact) << where << ": ok=" << o.ok << " error=" << o.error;
          // The fault is spent: the same seam now saves.
          fs.clearFaults();
          EXPECT_TRUE(save(fs, "t.kx9", next).ok) << where;
          EXPECT_EQ(readFile("t.kx9"), next) << where;
        }
      }
    }
  }
  std::cout << "[ faults   ] SafeWriter: " << cases << " cases, " << lost << " lost\n";
  EXPECT_EQ(lost, 0);
}

TEST(FileSystemSeam, FaultHitsTheKthCallFromNowOnce) {
  TempDir dir;
  writeFile("f", "x");
  FileSystem fs;
  int fd = -1;
  ASSERT_TRUE(fs.open("f", O_RDONLY, fd).ok());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(fs.close(fd).ok());
  fs.inject(FileOp::Open, 2, EACCES);
  std::vector<int> results;
  for (int i = 0; i < 4; ++i) {
    const IoResult r = fs.open("f", O_RDONLY, fd);
    EXPECT_EQ(r.ok(), fd >= 0) << "call " << i;
    results.push_back(r.error());
    if (fd >= 0) {
      ASSERT_TRUE(fs.close(fd).ok());
    }
  }
  EXPECT_EQ(results, (std::vector<int>{0, EACCES, 0, 0}));
  EXPECT_EQ(fs.calls(FileOp::Open), 5u);
}

TEST(FileSystemSeam, ShortWriteStoresPartAndReportsTheInjectedError) {
  TempDir dir;
  FileSystem fs;
  int fd = -1;
  ASSERT_TRUE(fs.create("f", O_WRONLY, 0600, fd).ok());
  fs.inject(FileOp::ShortWrite, 1, EDQUOT);
  const IoResult r = fs.writeAll(fd, "abcdefgh", 8);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), EDQUOT);
  EXPECT_TRUE(fs.writeAll(fd, "XY", 2).ok());
  ASSERT_TRUE(fs.close(fd).ok());
  EXPECT_EQ(readFile("f"), "abcdXY");
}

TEST(FileSystemSeam, FailedCloseStillReleasesTheDescriptor) {
  TempDir dir;
  FileSystem fs;
  int fd = -1;
  ASSERT_TRUE(fs.create("f", O_WRONLY, 0600, fd).ok());
  fs.inject(FileOp::Close, 1, EIO);
  const IoResult r = fs.close(fd);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), EIO);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "descriptor left open";
}

// A small file system of its own that really fills up.
class FullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    mnt_ = dir_.file("mnt");
    ASSERT_EQ(::mkdir(mnt_.c_str(), 0755), 0);
    if (::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); needs root with mount rights";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mnt_.c_str(), MNT_DETACH);
  }
  TempDir dir_;
  std::string mnt_;
  bool mounted_ = false;
};

TEST_F(FullFileSystem, TextLargerThanTheFreeSpaceLeavesTheOriginal) {
  const std::string target = mnt_ + "/t.kx9";
  const std::string old = bigText('A', 1000);
  writeFile(target, old);
  ASSERT_EQ(readFile(target), old);
  FileSystem fs;
  Outcome o = save(fs, target, bigText('a', 8000));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, ENOSPC);
  EXPECT_EQ(o.reason, "disk full");
  EXPECT_EQ(readFile(target), old);
  EXPECT_EQ(dirEntries(mnt_), std::set<std::string>{"t.kx9"});
  // The space the failed save took is free again.
  EXPECT_TRUE(save(fs, target, bigText('b', 1000)).ok);
}

}  // namespace
}  // namespace kx9
