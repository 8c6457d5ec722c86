#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/harness.h"
#include "tests/support/unprivileged.h"
#include "wind/outputfile.h"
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
  o.reason = w.result().reason();
  return o;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A process number that no longer runs: that of a child already reaped.
pid_t deadPid() {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  EXPECT_GT(gone, 0);
  EXPECT_EQ(::waitpid(gone, nullptr, 0), gone);
  return gone;
}

// The name the temporary of a writer in process pid would have, taken from a
// real writer so that the tests follow its naming.
std::string temporaryOf(const std::string& target, pid_t pid) {
  FileSystem fs;
  SafeWriter probe(fs);
  EXPECT_TRUE(probe.begin(target).ok());
  std::string name = std::filesystem::path(probe.tempPath()).filename().string();
  const std::string own = std::to_string(::getpid()) + "-";
  const auto at = name.find(own);
  EXPECT_NE(at, std::string::npos) << name;
  if (at != std::string::npos) name.replace(at, own.size(), std::to_string(pid) + "-");
  return name;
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
  const pid_t gone = deadPid();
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
  // A live writer of our own (not a process of the host's, which a faulty
  // liveness check might send a signal).
  const pid_t alive = ::fork();
  if (alive == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(alive, 0);
  const std::string live = named(alive, "t.kx9");
  const std::string otherFile = named(gone, "u.kx9");
  const std::string unlike = stale + "x";
  for (const auto& n : {stale, live, otherFile, unlike}) writeFile(n, "left over");
  const bool saved = save(fs, "t.kx9", "new").ok;
  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
  ASSERT_TRUE(saved);
  EXPECT_EQ(dirEntries(dir.path()), (std::set<std::string>{"t.kx9", live, otherFile, unlike}));
}

// An in-place write (a file with another link) copies the old contents to
// the current directory when its own refuses the copy; a writer killed
// during that copy leaves its temporary there, which the next save of the
// file takes away, in place or not.
TEST(SafeWriter, AKilledWritersTemporaryInTheCurrentDirectoryGoesToo) {
  TempDir dir;
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  writeFile("sub/t.kx9", "old");
  ASSERT_EQ(::link("sub/t.kx9", "sub/other"), 0);
  FileSystem fs;
  const std::string stale = temporaryOf("t.kx9", deadPid());
  for (const char* target : {"sub/t.kx9", "t.kx9"}) {
    writeFile(stale, "left over");
    ASSERT_TRUE(save(fs, target, "new").ok) << target;
    EXPECT_FALSE(fileExists(stale)) << target;
  }
  EXPECT_EQ(readFile("sub/other"), "new") << "written in place";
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

// Not begun: EBADF. After a failed begin, the writes and the commit answer
// with that failure (its errno and its reason), and nothing is written.
TEST(SafeWriter, WritesAfterAFailureAnswerWithIt) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  FileSystem fs;
  SafeWriter w(fs);
  OutputFile out(fs);
  EXPECT_EQ(w.write("x").error(), EBADF);
  EXPECT_EQ(w.commit().error(), EBADF);
  EXPECT_EQ(out.write("x").error(), EBADF);
  EXPECT_EQ(out.commit().error(), EBADF);
  EXPECT_EQ(w.begin("nodir/t.kx9").error(), ENOENT);
  EXPECT_EQ(w.write("x").error(), ENOENT);
  EXPECT_EQ(w.commit().error(), ENOENT);
  EXPECT_EQ(w.result().reason(), "no such directory");
  EXPECT_EQ(out.begin("fifo").error(), ENXIO);
  EXPECT_EQ(out.write("x").error(), ENXIO);
  EXPECT_EQ(out.commit().error(), ENXIO);
  EXPECT_EQ(out.reason(), "no reader on the FIFO");
  EXPECT_EQ(dirEntries(dir.path()), std::set<std::string>{"fifo"});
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
  // The null device's numbers, made here so that nothing outside is named.
  ASSERT_EQ(::mknod("null", S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  ASSERT_EQ(::symlink("null", "adevice"), 0);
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
  ASSERT_EQ(::stat("null", &st), 0);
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
constexpr uid_t kOtherUser = 65534;  // nobody

TEST(SafeWriter, ALinkAnotherUserPlantedInASharedDirectoryIsNotFollowed) {
  TempDir dir;
  ASSERT_EQ(::mkdir("shared", 0755), 0);
  ASSERT_EQ(::chmod("shared", 01777), 0);
  writeFile("mine.kx9", "precious\r\n");
  ASSERT_EQ(::symlink(dir.file("mine.kx9").c_str(), "shared/todo.kx9"), 0);
  ASSERT_EQ(::symlink(dir.file("made.kx9").c_str(), "shared/dangling.kx9"), 0);
  // Planted by another user: the link is theirs.
  for (const char* link : {"shared/todo.kx9", "shared/dangling.kx9"})
    ASSERT_EQ(::lchown(link, kOtherUser, kOtherUser), 0) << std::strerror(errno);
  for (const char* target : {"shared/todo.kx9", "shared/dangling.kx9"}) {
    FileSystem fs;
    Outcome o = save(fs, target, "x\r\n");
    EXPECT_FALSE(o.ok) << target;
    EXPECT_EQ(o.reason, "another user's link") << target;
  }
  EXPECT_EQ(readFile("mine.kx9"), "precious\r\n");
  EXPECT_FALSE(fileExists("made.kx9"));
  EXPECT_EQ(dirEntries("shared"), (std::set<std::string>{"todo.kx9", "dangling.kx9"}));

  // The user's own link there, and another's link where the directory is not
  // shared, are followed.
  ASSERT_EQ(::lchown("shared/todo.kx9", ::geteuid(), ::getegid()), 0);
  FileSystem fs;
  EXPECT_TRUE(save(fs, "shared/todo.kx9", "own\r\n").ok);
  EXPECT_EQ(readFile("mine.kx9"), "own\r\n");
  ASSERT_EQ(::chmod("shared", 01755), 0);
  EXPECT_TRUE(save(fs, "shared/dangling.kx9", "made\r\n").ok);
  EXPECT_EQ(readFile("made.kx9"), "made\r\n");
}

// Both clauses of the rule where the user does not own the shared
// directory: a link is followed when it is the user's own or the
// directory owner's, and refused when it is a third user's.
TEST(SafeWriter, ALinkInAnotherUsersSharedDirectoryByWhoseLinkItIs) {
  constexpr uid_t kDirOwner = 65533;
  struct {
    const char* name;
    uid_t linkOwner;
    bool followed;
  } cases[] = {
      {"the user's own link", ::geteuid(), true},
      {"the directory owner's link", kDirOwner, true},
      {"a third user's link", kOtherUser, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    ASSERT_EQ(::chmod("shared", 01777), 0);
    ASSERT_EQ(::chown("shared", kDirOwner, kDirOwner), 0) << std::strerror(errno);
    writeFile("mine.kx9", "precious\r\n");
    ASSERT_EQ(::symlink(dir.file("mine.kx9").c_str(), "shared/todo.kx9"), 0);
    ASSERT_EQ(::lchown("shared/todo.kx9", c.linkOwner, c.linkOwner), 0) << std::strerror(errno);
    FileSystem fs;
    const Outcome o = save(fs, "shared/todo.kx9", "new\r\n");
    EXPECT_EQ(o.ok, c.followed) << c.name;
    EXPECT_EQ(readFile("mine.kx9"), c.followed ? "new\r\n" : "precious\r\n") << c.name;
    if (!c.followed) {
      EXPECT_EQ(o.reason, "another user's link") << c.name;
    }
    EXPECT_EQ(dirEntries("shared"), std::set<std::string>{"todo.kx9"}) << c.name;
  }
}

// The temporary of a save that runs in another user's process: the owner
// check cannot look at that process (EPERM), so it is alive to us and its
// temporary stays.
TEST(SafeWriter, TheTemporaryOfAnotherUsersLiveSaveStays) {
  TempDir dir;
  writeFile("t.kx9", "old");
  std::string live;
  {
    FileSystem fs;
    SafeWriter probe(fs);
    ASSERT_TRUE(probe.begin("t.kx9").ok());
    live = std::filesystem::path(probe.tempPath()).filename().string();
  }
  const std::string own = std::to_string(::getpid()) + "-";
  ASSERT_NE(live.find(own), std::string::npos) << live;
  live.replace(live.find(own), own.size(), "1-");  // init: alive, and root's
  writeFile(live, "another user's save under way");
  test::asUnprivileged(dir.path(), [&] {
    ASSERT_NE(::kill(1, 0), 0);
    ASSERT_EQ(errno, EPERM);
    FileSystem fs;
    EXPECT_TRUE(save(fs, "t.kx9", "new").ok);
    EXPECT_EQ(readFile("t.kx9"), "new");
    EXPECT_EQ(readFile(live), "another user's save under way");
  });
}

// Another user's set-id file in a shared directory that is not sticky: the
// user's save gives a file of the user's own, without the set-id bits, so
// that nobody's program becomes the user's.
TEST(SafeWriter, AnotherUsersSetIdFileLosesItsSetIdBits) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir("shared", 0777), 0);
  ASSERT_EQ(::chmod("shared", 0777), 0);
  ASSERT_EQ(::mkdir("user", 0700), 0);
  writeFile("shared/notes.kx9", "the attacker's file\r\n");
  ASSERT_EQ(::chmod("shared/notes.kx9", 06777), 0);
  const std::string notes = dir.file("shared/notes.kx9");
  test::asUnprivileged(dir.file("user"), [&] {
    FileSystem fs;
    EXPECT_TRUE(save(fs, notes, "the user's text\r\n").ok);
    struct stat st {};
    ASSERT_EQ(::stat(notes.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0777u) << std::oct << (st.st_mode & 07777);
  });
  EXPECT_EQ(readFile("shared/notes.kx9"), "the user's text\r\n");
}

// The user's own set-id file keeps its bits: only what another user set goes.
TEST(SafeWriter, TheUsersOwnSetIdFileKeepsItsMode) {
  TempDir dir;
  writeFile("own.kx9", "old\r\n");
  ASSERT_EQ(::chmod("own.kx9", 06750), 0);
  FileSystem fs;
  EXPECT_TRUE(save(fs, "own.kx9", "new\r\n").ok);
  EXPECT_EQ(modeOf("own.kx9"), 06750u);
}

// A real short write: under a file-size limit the system stores the part of
// a write below the limit and refuses the next one (EFBIG). Neither may pass
// for a whole write: the save fails and the old file stays as it was,
// replaced through a temporary or written in place; what is written straight
// through to a descriptor fails the same way.
TEST(SafeWriter, AFileSizeLimitReachedMidWayFailsTheWrite) {
  TempDir dir;
  const std::string old = "the old text\r\n";
  const std::string text = bigText('a');  // several writes, the limit within one
  constexpr rlim_t kLimit = 100000;
  test::inChild(
      [] {
        const rlimit limit{kLimit, kLimit};
        return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      "could not set a file-size limit",
      [&] {
        for (bool linked : {false, true}) {
          writeFile("t.kx9", old);
          if (linked) {
            ASSERT_EQ(::link("t.kx9", "other.kx9"), 0);
          }
          FileSystem fs;
          const Outcome o = save(fs, "t.kx9", text);
          EXPECT_FALSE(o.ok) << (linked ? "in place" : "replaced");
          EXPECT_EQ(o.error, EFBIG) << (linked ? "in place" : "replaced");
          EXPECT_EQ(readFile("t.kx9"), old) << (linked ? "in place" : "replaced");
          const std::set<std::string> names =
              linked ? std::set<std::string>{"t.kx9", "other.kx9"} : std::set<std::string>{"t.kx9"};
          EXPECT_EQ(dirEntries(), names);
          if (linked) {
            ASSERT_EQ(::unlink("other.kx9"), 0);
          }
        }
        const int fd = ::open("through.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        FileSystem fs;
        OutputFile out(fs);
        ASSERT_TRUE(out.begin("/proc/self/fd/" + std::to_string(fd)).ok());
        ASSERT_FALSE(out.replacesFile());
        ASSERT_TRUE(out.write(text).ok());
        const IoResult r = out.commit();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), EFBIG);
        ::close(fd);
      });
}

TEST(SafeWriter, AFileWithOtherHardLinksIsWrittenInPlace) {
  TempDir dir;
  writeFile("a.kx9", bigText('A', 10));
  ASSERT_EQ(::chmod("a.kx9", 0640), 0);
  ASSERT_EQ(::link("a.kx9", "b.kx9"), 0);
  struct stat before {};
  ASSERT_EQ(::stat("a.kx9", &before), 0);
  FileSystem fs;
  const std::string next = bigText('a');
  ASSERT_TRUE(save(fs, "a.kx9", next).ok);
  EXPECT_EQ(readFile("b.kx9"), next);
  struct stat after {};
  ASSERT_EQ(::stat("a.kx9", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // The only rename gives the copy of the old contents its name; that copy
  // is flushed, then the file itself; the copy is gone.
  EXPECT_EQ(fs.calls(FileOp::Rename), 1u);
  EXPECT_EQ(fs.calls(FileOp::Fsync), 2u);
  EXPECT_EQ(dirEntries(dir.path()), (std::set<std::string>{"a.kx9", "b.kx9"}));
  // A shorter text leaves nothing of the longer one behind it.
  ASSERT_TRUE(save(fs, "b.kx9", "short\r\n").ok);
  EXPECT_EQ(readFile("a.kx9"), "short\r\n");
}

// The user's own file in a directory they may not write, with the current
// directory no better: the copy of the old contents goes to the first spare
// place that takes it, and only there.
TEST(SafeWriter, AnInPlaceCopyGoesToASparePlaceWhenNeitherDirectoryTakesIt) {
  TempDir dir;
  const std::string old = bigText('A', 10), next = bigText('a');
  for (const char* d : {"locked", "here", "home"}) ASSERT_EQ(::mkdir(d, 0755), 0);
  writeFile("locked/a.kx9", old);
  test::asUnprivileged(dir.path(), [&] {
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.file("here").c_str(), 0555), 0);
    ASSERT_EQ(::chdir(dir.file("here").c_str()), 0);
    const std::string target = dir.file("locked/a.kx9");
    auto saveWith = [&](std::vector<std::string> spare, FileSystem& fs) {
      SafeWriter w(fs);
      w.copiesMayGoTo(std::move(spare));
      IoResult r = w.begin(target);
      if (r.ok()) r = w.write(next);
      if (r.ok()) r = w.commit();
      return r;
    };
    {
      FileSystem fs;
      const IoResult r = saveWith({}, fs);
      EXPECT_EQ(r.error(), EACCES);
      EXPECT_EQ(readFile(target), old);
    }
    {
      // The file's write fails after the copy is made: the copy stays, whole,
      // in the place that took it.
      FileSystem fs;
      fs.inject(FileOp::Write, 2, EIO);
      EXPECT_FALSE(saveWith({dir.file("missing"), dir.file("home")}, fs).ok());
      const std::set<std::string> kept = dirEntries(dir.file("home"));
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept.begin()->rfind("a.kx9.old.", 0), 0u) << *kept.begin();
      EXPECT_EQ(readFile(dir.file("home/") + *kept.begin()), old);
      ASSERT_EQ(::unlink((dir.file("home/") + *kept.begin()).c_str()), 0);
    }
    FileSystem fs;
    ASSERT_TRUE(saveWith({dir.file("missing"), dir.file("home")}, fs).ok());
    EXPECT_EQ(readFile(target), next);
    EXPECT_EQ(dirEntries(dir.file("home")), std::set<std::string>{});
    EXPECT_EQ(dirEntries(dir.file("locked")), std::set<std::string>{"a.kx9"});
    EXPECT_EQ(dirEntries(dir.file("here")), std::set<std::string>{});
  });
}

TEST(SafeWriter, InPlaceTheOldFileStaysWholeWhenItsNewSizeCannotBeHad) {
  TempDir dir;
  const std::string old = bigText('A', 10);
  writeFile("a.kx9", old);
  ASSERT_EQ(::link("a.kx9", "b.kx9"), 0);
  for (const auto& [op, err] :
       {std::pair{FileOp::Open, EACCES}, std::pair{FileOp::Allocate, ENOSPC},
        std::pair{FileOp::Allocate, EDQUOT}}) {
    FileSystem fs;
    fs.inject(op, 1, err);
    Outcome o = save(fs, "a.kx9", bigText('a'));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.reason, errorReason(err));
    EXPECT_EQ(readFile("b.kx9"), old) << errorReason(err);
    // Nothing touched, so the copy of the old contents is not needed.
    EXPECT_EQ(dirEntries(dir.path()), (std::set<std::string>{"a.kx9", "b.kx9"}));
  }
  // Failures after the room is there are told, never reported as a save.
  for (FileOp op : {FileOp::Write, FileOp::Truncate, FileOp::Fsync, FileOp::Close}) {
    FileSystem fs;
    fs.inject(op, 1, EIO);
    EXPECT_FALSE(save(fs, "a.kx9", bigText('a')).ok) << static_cast<int>(op);
  }
}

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
          if (existed && op == FileOp::Create && err == EACCES) {
            // A directory that refuses the temporary: the file is written in place.
            EXPECT_TRUE(o.ok) << where;
            EXPECT_EQ(readFile("t.kx9"), next) << where;
            EXPECT_EQ(modeOf("t.kx9"), 0640u) << where;
            continue;
          }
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
  ASSERT_TRUE(fs.createAt(AT_FDCWD, "f", O_WRONLY, 0600, fd).ok());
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
  ASSERT_TRUE(fs.createAt(AT_FDCWD, "f", O_WRONLY, 0600, fd).ok());
  fs.inject(FileOp::Close, 1, EIO);
  const IoResult r = fs.close(fd);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), EIO);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "descriptor left open";
}

// The steps of a save that only look (the links, the target) fail the save
// before anything is written; the best-effort ones (owner, directory flush,
// the clean-up of a killed writer's temporary) must not fail it.
struct SeamFault {
  const char* name;
  bool viaLink;  // saved through link.kx9, which names real/t.kx9
  bool stale;    // a killed writer's temporary lies beside real/t.kx9
  FileOp op;
  std::uint64_t k;
  int err;
  bool saves;
  friend void PrintTo(const SeamFault& c, std::ostream* os) { *os << c.name; }
};

class SafeWriterSeamFault : public ::testing::TestWithParam<SeamFault> {};

TEST_P(SafeWriterSeamFault, GivesWhatTheUserShouldSee) {
  const SeamFault& c = GetParam();
  TempDir dir;
  const std::string old = bigText('A', 1000);
  const std::string next = bigText('a');
  const std::string file = "real/t.kx9";
  const std::string target = c.viaLink ? "link.kx9" : file;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  writeFile(file, old);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  if (c.viaLink) {
    ASSERT_EQ(::symlink("real/t.kx9", "link.kx9"), 0);
  }
  std::set<std::string> inReal{"t.kx9"};
  if (c.stale) {
    const std::string stale = temporaryOf(file, deadPid());
    writeFile("real/" + stale, "left over");
    inReal.insert(stale);
  }
  const auto top = dirEntries(".");
  ASSERT_EQ(dirEntries("real"), inReal);

  FileSystem fs;
  fs.inject(c.op, c.k, c.err);
  Outcome o = save(fs, target, next);
  EXPECT_GE(fs.calls(c.op), c.k) << "the fault was never reached";
  if (c.viaLink) {
    struct stat st {};
    ASSERT_EQ(::lstat("link.kx9", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  }
  EXPECT_EQ(dirEntries("."), top);
  EXPECT_EQ(modeOf(file), 0640u);
  // A temporary that could not be removed now is left for a later save.
  EXPECT_EQ(dirEntries("real"), inReal) << "a temporary was left or removed";
  if (!c.saves) {
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.err);
    EXPECT_EQ(o.reason, errorReason(c.err));
    EXPECT_EQ(readFile(file), old);
    return;
  }
  ASSERT_TRUE(o.ok) << o.reason;
  EXPECT_EQ(readFile(file), next);
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Without the owner the group is still kept.
    EXPECT_EQ(st.st_uid, c.op == FileOp::Chown ? ::geteuid() : 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  if (c.stale) {
    ASSERT_TRUE(save(fs, target, next).ok);
    EXPECT_EQ(dirEntries("real"), std::set<std::string>{"t.kx9"}) << "the next save takes it";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SafeWriterSeamFault,
    ::testing::Values(
        SeamFault{"LookingForALink", false, false, FileOp::Lstat, 1, EIO, false},
        SeamFault{"LookingBehindALink", true, false, FileOp::Lstat, 2, EACCES, false},
        SeamFault{"ReadingALink", true, false, FileOp::Readlink, 1, EIO, false},
        // The walk looks at ".", "real", then "t.kx9"; through the link at
        // ".", "link.kx9", "real", "t.kx9".
        SeamFault{"LookingAtTheTarget", false, false, FileOp::Lstat, 3, EACCES, false},
        SeamFault{"LookingAtTheTargetBehindALink", true, false, FileOp::Lstat, 4, EIO, false},
        SeamFault{"OwnerNotKept", false, false, FileOp::Chown, 1, EPERM, true},
        SeamFault{"DirectoryNotFlushed", true, false, FileOp::SyncDir, 1, EIO, true},
        SeamFault{"StaleTemporariesNotListed", false, true, FileOp::ListDir, 1, EIO, true},
        SeamFault{"StaleTemporaryNotLookedAt", false, true, FileOp::Lstat, 4, EIO, true},
        SeamFault{"StaleTemporaryNotRemoved", false, true, FileOp::Unlink, 1, EIO, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each kind counts its own calls only, and its fault reaches exactly the
// call it was set for.
TEST(FileSystemSeam, EveryKindFailsOnceWithTheInjectedError) {
  TempDir dir;
  writeFile("f", "abc");
  ASSERT_EQ(::symlink("f", "l"), 0);
  int serial = 0;
  // A descriptor the seam has not counted, closed after the call.
  const auto withFd = [](int flags, const std::function<IoResult(int)>& call) {
    int fd = ::open("f", flags | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    IoResult r = call(fd);
    ::close(fd);
    return r;
  };
  struct Kind {
    FileOp op;
    std::function<IoResult(FileSystem&)> call;
  };
  const Kind kinds[] = {
      {FileOp::Open,
       [](FileSystem& fs) {
         int fd = -1;
         IoResult r = fs.open("f", O_RDONLY, fd);
         if (fd >= 0) ::close(fd);
         return r;
       }},
      {FileOp::Create,
       [&](FileSystem& fs) {
         int fd = -1;
         IoResult r =
             fs.createAt(AT_FDCWD, ("c" + std::to_string(++serial)).c_str(), O_WRONLY, 0600, fd);
         if (fd >= 0) ::close(fd);
         return r;
       }},
      {FileOp::Read,
       [&](FileSystem& fs) {
         return withFd(O_RDONLY, [&](int fd) {
           char buf[8];
           std::size_t got = 0;
           return fs.readAt(fd, buf, sizeof buf, 0, got);
         });
       }},
      {FileOp::Write,
       [&](FileSystem& fs) {
         return withFd(O_WRONLY, [&](int fd) { return fs.writeAll(fd, "x", 1); });
       }},
      {FileOp::ShortWrite,
       [&](FileSystem& fs) {
         return withFd(O_WRONLY, [&](int fd) { return fs.writeAll(fd, "xy", 2); });
       }},
      {FileOp::Fsync,
       [&](FileSystem& fs) { return withFd(O_RDONLY, [&](int fd) { return fs.fsync(fd); }); }},
      {FileOp::Close, [](FileSystem& fs) { return fs.close(::open("f", O_RDONLY | O_CLOEXEC)); }},
      {FileOp::Rename,
       [](FileSystem& fs) {
         writeFile("from", "x");
         return fs.renameAt(AT_FDCWD, "from", AT_FDCWD, "to");
       }},
      {FileOp::Chmod,
       [&](FileSystem& fs) {
         return withFd(O_RDONLY, [&](int fd) { return fs.fchmod(fd, 0644); });
       }},
      {FileOp::Unlink,
       [](FileSystem& fs) {
         writeFile("gone", "x");
         return fs.unlink("gone");
       }},
      {FileOp::Stat,
       [](FileSystem& fs) {
         struct stat st {};
         return fs.stat("l", st);
       }},
      {FileOp::Lstat,
       [](FileSystem& fs) {
         struct stat st {};
         return fs.lstat("l", st);
       }},
      {FileOp::Fstat,
       [&](FileSystem& fs) {
         return withFd(O_RDONLY, [&](int fd) {
           struct stat st {};
           return fs.fstat(fd, st);
         });
       }},
      {FileOp::Readlink,
       [](FileSystem& fs) {
         std::string target;
         return fs.readlink("l", target);
       }},
      {FileOp::Chown,
       [&](FileSystem& fs) {
         return withFd(O_RDONLY, [&](int fd) {
           return fs.fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(-1));
         });
       }},
      {FileOp::SetBlocking,
       [&](FileSystem& fs) {
         return withFd(O_RDONLY | O_NONBLOCK, [&](int fd) { return fs.setBlocking(fd); });
       }},
      {FileOp::ListDir,
       [](FileSystem& fs) {
         std::vector<std::string> names;
         return fs.listDirAt(AT_FDCWD, names);
       }},
      {FileOp::SyncDir, [](FileSystem& fs) { return fs.syncDirAt(AT_FDCWD); }},
      {FileOp::Absolute,
       [](FileSystem& fs) {
         std::string out;
         return fs.absolute("f", out);
       }},
      {FileOp::Canonical,
       [](FileSystem& fs) {
         std::string out;
         return fs.weaklyCanonical("l", out);
       }},
      {FileOp::Allocate,
       [&](FileSystem& fs) {
         return withFd(O_WRONLY, [&](int fd) { return fs.allocate(fd, 8); });
       }},
      {FileOp::Truncate,
       [&](FileSystem& fs) {
         return withFd(O_WRONLY, [&](int fd) { return fs.truncate(fd, 3); });
       }},
  };
  std::set<int> covered;
  for (const Kind& kind : kinds) {
    const int i = static_cast<int>(kind.op);
    covered.insert(i);
    FileSystem fs;
    ASSERT_TRUE(kind.call(fs).ok()) << "kind " << i << " without a fault";
    fs.inject(kind.op, 2, EROFS);
    EXPECT_TRUE(kind.call(fs).ok()) << "kind " << i << ": the first call after inject";
    const IoResult r = kind.call(fs);
    EXPECT_FALSE(r.ok()) << "kind " << i;
    EXPECT_EQ(r.error(), EROFS) << "kind " << i;
    EXPECT_EQ(r.reason(), "read-only file system") << "kind " << i;
    EXPECT_TRUE(kind.call(fs).ok()) << "kind " << i << ": the fault hits once";
    EXPECT_EQ(fs.calls(kind.op), 4u) << "kind " << i;
    for (int other = 0; other < static_cast<int>(FileOp::kCount); ++other) {
      // A write of several bytes is also where a short write can happen.
      const bool pair = (kind.op == FileOp::Write || kind.op == FileOp::ShortWrite) &&
                        (other == static_cast<int>(FileOp::Write) ||
                         other == static_cast<int>(FileOp::ShortWrite));
      if (other == i || pair) continue;
      EXPECT_EQ(fs.calls(static_cast<FileOp>(other)), 0u) << "kind " << i << " counted " << other;
    }
  }
  EXPECT_EQ(covered.size(), static_cast<std::size_t>(FileOp::kCount)) << "a kind without a case";
}

TEST(FileSystemSeam, ValuesComeBackThroughTheOutParameters) {
  TempDir dir;
  writeFile("f", "abc");
  ASSERT_EQ(::symlink("f", "l"), 0);
  ASSERT_EQ(::mkdir("d", 0755), 0);
  FileSystem fs;
  int fd = -1;
  ASSERT_TRUE(fs.open("l", O_RDONLY, fd).ok());
  char buf[8] = {};
  std::size_t got = 99;
  ASSERT_TRUE(fs.readAt(fd, buf, sizeof buf, 0, got).ok());
  EXPECT_EQ(std::string(buf, got), "abc");
  ASSERT_TRUE(fs.readAt(fd, buf, sizeof buf, 3, got).ok());
  EXPECT_EQ(got, 0u) << "the end of the file";
  struct stat st {};
  ASSERT_TRUE(fs.fstat(fd, st).ok());
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 3);
  ASSERT_TRUE(fs.close(fd).ok());
  ASSERT_TRUE(fs.lstat("l", st).ok());
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_TRUE(fs.stat("l", st).ok());
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::string link;
  ASSERT_TRUE(fs.readlink("l", link).ok());
  EXPECT_EQ(link, "f");
  std::vector<std::string> names;
  ASSERT_TRUE(fs.listDirAt(AT_FDCWD, names).ok());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"f", "l", "d"}));
  const std::string cwd = std::filesystem::current_path().string();
  std::string name;
  ASSERT_TRUE(fs.absolute("d/../x", name).ok());
  EXPECT_EQ(name, cwd + "/d/../x");
  ASSERT_TRUE(fs.weaklyCanonical(cwd + "/l", name).ok());
  EXPECT_EQ(name, std::filesystem::canonical(cwd + "/f").string());
  // A failure leaves no descriptor behind and says why.
  fd = 7;
  const IoResult missing = fs.open("missing", O_RDONLY, fd);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(fs.stat("missing", st).error(), ENOENT);
  EXPECT_EQ(fs.readlink("f", link).error(), EINVAL) << "not a link";
  const int file = ::open("f", O_PATH | O_CLOEXEC);
  ASSERT_GE(file, 0);
  EXPECT_EQ(fs.listDirAt(file, names).error(), ENOTDIR);
  EXPECT_EQ(fs.syncDirAt(file).error(), ENOTDIR);
  ::close(file);
  EXPECT_EQ(IoResult::fail(0).error(), EIO) << "a failure always reads as one";
  EXPECT_TRUE(IoResult().ok());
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
