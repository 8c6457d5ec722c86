// A second user on the host, with the kernel's protections for shared
// directories assumed off: every name the program writes is reached by its
// own walk, which applies those rules itself. The refusals carry the
// program's own reasons, so they cannot be the kernel's.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/harness.h"
#include "tests/support/shared_host.h"
#include "wind/outputfile.h"
#include "wind/safewriter.h"

namespace kx9 {
namespace {

using test::dirEntries;
using test::fileExists;
using test::readFile;
using test::SharedHost;
using test::TempDir;
using test::writeFile;

struct Outcome {
  bool ok = false;
  std::string reason;
};

Outcome save(const std::string& target, const std::string& bytes) {
  FileSystem fs;
  SafeWriter w(fs);
  bool ok = w.begin(target).ok() && w.write(bytes).ok() && w.commit().ok();
  return {ok, ok ? "" : w.result().reason()};
}

Outcome output(const std::string& target, const std::string& bytes) {
  FileSystem fs;
  OutputFile out(fs);
  bool ok = out.begin(target).ok() && out.write(bytes).ok() && out.commit().ok();
  return {ok, ok ? "" : out.reason()};
}

uid_t ownerOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_uid;
}

// D/build is the attacker's link to a directory of theirs, in which out.OBJ
// links to the victim's file: not followed at the first step, for a new
// name or an existing one, by either writer.
TEST(SharedHost, ALinkOfAnotherUserIsNotFollowedAtAnyStepOfTheName) {
  TempDir dir;
  SharedHost host;
  ASSERT_EQ(::mkdir("own", 0755), 0);
  host.attack([&] {
    ASSERT_EQ(::symlink(dir.file("attacker").c_str(), "shared/build"), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink(dir.file("precious").c_str(), "attacker/out.OBJ"), 0);
    // In a directory of the attacker's own that is not shared, a link is
    // followed as the kernel would.
    ASSERT_EQ(::symlink(dir.file("own").c_str(), "attacker/up"), 0);
  });
  for (const char* name : {"shared/build/out.OBJ", "shared/build/x.kx9", "shared/build/../up/y"}) {
    for (const Outcome& o : {save(name, "x\r\n"), output(name, "x\r\n")}) {
      EXPECT_FALSE(o.ok) << name;
      EXPECT_EQ(o.reason, "another user's link") << name;
    }
  }
  EXPECT_TRUE(host.preciousIntact());
  EXPECT_EQ(dirEntries("attacker"), (std::set<std::string>{"out.OBJ", "up"}));
  EXPECT_TRUE(dirEntries("own").empty());

  EXPECT_TRUE(save("attacker/up/z.kx9", "z\r\n").ok);
  EXPECT_EQ(readFile("own/z.kx9"), "z\r\n");
  // The victim's own link in the shared directory is followed.
  ASSERT_EQ(::symlink(dir.file("own").c_str(), "shared/mine"), 0);
  EXPECT_TRUE(save("shared/mine/w.kx9", "w\r\n").ok);
  EXPECT_EQ(readFile("own/w.kx9"), "w\r\n");
}

// A FIFO the attacker reads, a file of theirs hard-linked under the object's
// name, a plain file of theirs: never opened, whatever their mode allows.
TEST(SharedHost, AnotherUsersFileOrFifoInASharedDirectoryIsNeverWritten) {
  TempDir dir;
  SharedHost host;
  host.attack([] {
    ASSERT_EQ(::mkfifo("shared/e1.OBJ", 0666), 0);
    ASSERT_EQ(::chmod("shared/e1.OBJ", 0666), 0);
    writeFile("shared/att", "x\n");
    ASSERT_EQ(::chmod("shared/att", 0666), 0);
    ASSERT_EQ(::link("shared/att", "shared/p3.OBJ"), 0);
    writeFile("shared/plain.OBJ", "theirs\n");
    ASSERT_EQ(::chmod("shared/plain.OBJ", 0666), 0);
  });
  // The attacker reading: the open would not even have to wait.
  const int reader = ::open("shared/e1.OBJ", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  for (const char* name : {"shared/e1.OBJ", "shared/p3.OBJ", "shared/plain.OBJ"}) {
    Outcome o = output(name, "0 HLT\r\n");
    EXPECT_FALSE(o.ok) << name;
    EXPECT_EQ(o.reason, "another user's file") << name;
  }
  for (const char* name : {"shared/p3.OBJ", "shared/plain.OBJ"}) {
    Outcome o = save(name, "0 HLT\r\n");
    EXPECT_FALSE(o.ok) << name;
    EXPECT_EQ(o.reason, "another user's file") << name;
  }
  char buf[16];
  EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "the attacker read the object";
  ::close(reader);
  EXPECT_EQ(readFile("shared/att"), "x\n");
  EXPECT_EQ(readFile("shared/plain.OBJ"), "theirs\n");
  EXPECT_EQ(dirEntries("shared"), (std::set<std::string>{"e1.OBJ", "att", "p3.OBJ", "plain.OBJ"}));

  // The victim's own file there, and one of the directory's owner, are.
  writeFile("shared/mine.OBJ", "old\n");
  EXPECT_TRUE(output("shared/mine.OBJ", "new\n").ok);
  EXPECT_EQ(readFile("shared/mine.OBJ"), "new\n");
  ASSERT_EQ(::chown("shared", 65533, 65533), 0);
  ASSERT_EQ(::chown("shared/plain.OBJ", 65533, 65533), 0);
  EXPECT_TRUE(save("shared/plain.OBJ", "new\n").ok) << "the directory's owner's file";
  EXPECT_EQ(readFile("shared/plain.OBJ"), "new\n");
}

// A FIFO nobody reads would hold an open for ever: refused at once. Run in
// a child that an alarm ends, should the open wait after all.
TEST(SharedHost, AFifoWithoutAReaderIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("out.OBJ", 0600), 0);
  test::inChild(
      [] {
        ::alarm(20);
        return true;
      },
      "no alarm",
      [] {
        const auto start = std::chrono::steady_clock::now();
        Outcome o = output("out.OBJ", "0 HLT\r\n");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.reason, "no reader on the FIFO");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
      });
}

// Outside shared directories too: a file of another user is never written
// into, even with other hard links; its name gets a new file of the user's,
// and the other links keep what the owner put there.
TEST(SafeWriter, AnotherUsersHardLinkedFileIsNeverWrittenInPlace) {
  TempDir dir;
  writeFile("f.kx9", "theirs\r\n");
  ASSERT_EQ(::link("f.kx9", "g.kx9"), 0);
  ASSERT_EQ(::chown("f.kx9", 65534, 65534), 0);
  EXPECT_TRUE(save("f.kx9", "mine\r\n").ok);
  EXPECT_EQ(readFile("f.kx9"), "mine\r\n");
  EXPECT_EQ(readFile("g.kx9"), "theirs\r\n");
  EXPECT_EQ(ownerOf("g.kx9"), 65534u);
}

// The temporary names of the last version could be planted from the process
// number alone; now no set of planted names makes a save fail, and a name
// found taken is followed by another.
TEST(SafeWriter, SquattedTemporaryNamesCannotMakeASaveFail) {
  TempDir dir;
  writeFile("t.kx9", "old\r\n");
  std::set<std::string> planted{"t.kx9"};
  for (int n = 0; n < 100; ++n) {
    const std::string name = ".t.kx9.tmp" + std::to_string(::getpid()) + "-" + std::to_string(n);
    writeFile(name, "planted");
    planted.insert(name);
  }
  EXPECT_TRUE(save("t.kx9", "new\r\n").ok);
  EXPECT_EQ(readFile("t.kx9"), "new\r\n");
  EXPECT_EQ(dirEntries(), planted);
  FileSystem fs;
  fs.inject(FileOp::Create, 1, EEXIST);
  SafeWriter w(fs);
  ASSERT_TRUE(w.begin("t.kx9").ok()) << w.result().reason();
  ASSERT_TRUE(w.write("again\r\n").ok());
  ASSERT_TRUE(w.commit().ok());
  EXPECT_EQ(fs.calls(FileOp::Create), 2u);
  EXPECT_EQ(readFile("t.kx9"), "again\r\n");
}

std::string lines(char fill, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(79, static_cast<char>(fill + i % 13)) + "\r\n";
  return s;
}

// What a crash may leave of an in-place write of a.kx9 (hard-linked as
// b.kx9): the old file, the new one, or the old one's copy, whole.
std::string crashLeft(const std::string& old, const std::string& next) {
  const std::string a = readFile("a.kx9");
  if (readFile("b.kx9") != a) return "the links differ";
  bool wholeCopy = false;
  for (const std::string& e : dirEntries()) {
    if (!e.starts_with("a.kx9.old.")) continue;
    // No half copy that would pass for the old text.
    if (readFile(e) != old) return "a copy that is not the old text whole";
    wholeCopy = true;
  }
  if (a == old || a == next || wholeCopy) return "";
  return "neither old nor new and no whole copy (" + std::to_string(a.size()) + " bytes)";
}

void freshLinkedPair(const std::string& old) {
  for (const std::string& e : dirEntries()) std::remove(e.c_str());
  writeFile("a.kx9", old);
  ASSERT_EQ(::link("a.kx9", "b.kx9"), 0);
}

// Killed (SIGKILL) at each call of each kind an in-place save makes, one
// child each.
TEST(SafeWriterCrash, AtEveryStepOfAnInPlaceWriteSomethingIsWhole) {
  TempDir dir;
  // Several pieces of the copy; the new text shorter, so that the cut counts.
  const std::string old = lines('A', 30000);
  const std::string next = lines('a', 20000);
  freshLinkedPair(old);
  FileSystem clean;
  {
    SafeWriter w(clean);
    ASSERT_TRUE(w.begin("a.kx9").ok());
    ASSERT_TRUE(w.write(next).ok());
    ASSERT_TRUE(w.commit().ok());
    ASSERT_TRUE(w.inPlace());
  }
  ASSERT_GT(clean.calls(FileOp::Write), 2u) << "the copy must take several writes";
  const FileOp kinds[] = {FileOp::Open,     FileOp::Create, FileOp::Read,    FileOp::Write,
                          FileOp::Fsync,    FileOp::Close,  FileOp::SyncDir, FileOp::Allocate,
                          FileOp::Truncate, FileOp::Unlink, FileOp::Lstat};
  int killed = 0;
  for (FileOp op : kinds) {
    for (std::uint64_t k = 1; k <= clean.calls(op); ++k) {
      freshLinkedPair(old);
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        FileSystem fs;
        fs.crashAt(op, k);
        SafeWriter w(fs);
        const bool ok = w.begin("a.kx9").ok() && w.write(next).ok() && w.commit().ok();
        ::_exit(ok ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      const std::string where =
          "kind " + std::to_string(static_cast<int>(op)) + " call " + std::to_string(k);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
      killed += WIFSIGNALED(status) ? 1 : 0;
      EXPECT_EQ(crashLeft(old, next), "") << where;
    }
  }
  EXPECT_GT(killed, 15);
}

// The same from outside, at moments no call marks: a real SIGKILL while a
// large hard-linked file is written, the moment its first new bytes are
// seen and after fixed delays.
TEST(SafeWriterCrash, KilledFromOutsideDuringALargeInPlaceWrite) {
  TempDir dir;
  const std::string old = lines('A', 400000);
  const std::string next = lines('a', 300000);
  for (int delayMs : {-1, -1, -1, 1, 10, 40, 100}) {
    freshLinkedPair(old);
    const int watch = ::open("b.kx9", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FileSystem fs;
      SafeWriter w(fs);
      const bool ok = w.begin("a.kx9").ok() && w.write(next).ok() && w.commit().ok();
      ::_exit(ok ? 0 : 1);
    }
    if (delayMs < 0) {
      // Until the first byte is new, or the writer has ended.
      char first = 'A';
      while (first == 'A' && ::waitpid(pid, nullptr, WNOHANG) == 0)
        if (::pread(watch, &first, 1, 0) != 1) first = 'A';
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    ::kill(pid, SIGKILL);
    ::close(watch);
    (void)::waitpid(pid, nullptr, 0);
    EXPECT_EQ(crashLeft(old, next), "") << delayMs << " ms";
  }
}

}  // namespace
}  // namespace kx9
