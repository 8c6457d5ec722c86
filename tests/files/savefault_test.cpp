#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/files/dialogs.h"
#include "tests/support/shared_host.h"
#include "tests/support/unprivileged.h"

namespace kx9::test {
namespace {

// Large enough that the writer flushes several times before it commits
// (its pieces grow from 64 KiB: three writes in all).
std::vector<std::string> bigText() {
  std::vector<std::string> lines;
  for (int i = 0; i < 4000; ++i) lines.push_back("LINE" + std::to_string(i) + ": LDA @12 ; text");
  return lines;
}

struct SaveFault : ::testing::Test {
  TempDir dir;
  Harness h;
  const std::string original = "the file as it was\r\n";
  std::vector<std::string> text = bigText();

  void SetUp() override { h.start(); }
  // A changed text named after an existing file.
  void prepare(const std::string& name) {
    writeFile(name, original);
    h.setText(text, 5, 3, 7);
    h.nameAs(name);
    h.ed->st.GEAEND = true;
  }
  // After a failed save the next one asks for the name first; the same name
  // again replaces the file after the question.
  void saveAgainAs(const std::string& name) {
    h.keys.ext(key::AltS).text(name).key(key::Enter).key('y');
  }
  // After a refused save: the file, the text and the flag as before.
  void expectUntouched(const std::string& name, const std::string& folder) {
    EXPECT_EQ(readFile(name), original);
    EXPECT_EQ(dirEntries(folder), std::set<std::string>{name.substr(name.rfind('/') + 1)})
        << "no temporary file may be left";
    EXPECT_EQ(h.lines(), text);
    EXPECT_EQ(h.ed->st.LINE, 5);
    EXPECT_EQ(h.ed->st.YCUR, 3);
    EXPECT_EQ(h.ed->st.XCUR, 7);
    EXPECT_TRUE(h.ed->st.GEAEND);
    EXPECT_EQ(h.ed->st.SOURCENAME.view(), name);
    EXPECT_EQ(invariantViolation(h.ed->st), "");
    EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  }
};

struct Fault {
  const char* name;
  FileOp op;
  std::uint64_t k;
  int err;
  const char* message;
  friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
};

class InjectedFault : public SaveFault, public ::testing::WithParamInterface<Fault> {};

TEST_P(InjectedFault, LeavesFileAndTextAsTheyWere) {
  prepare("f.kx9");
  h.ed->svc.fs.inject(GetParam().op, GetParam().k, GetParam().err);
  WaitLog log(h);
  h.keys.ext(key::AltS).key(key::Esc);
  ASSERT_TRUE(h.drain());
  ASSERT_EQ(log.screens.size(), 2u);
  EXPECT_TRUE(errorShown(log.screens[1], GetParam().message));
  EXPECT_LE(std::strlen(GetParam().message), 37u);
  expectUntouched("f.kx9", dir.path());
  // Nothing left over: the same save now works.
  saveAgainAs("f.kx9");
  ASSERT_TRUE(h.drain());
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(readFile("f.kx9").size(), 81u * text.size());
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, InjectedFault,
    ::testing::Values(
        Fault{"ReadOnlyFileSystem", FileOp::Create, 1, EROFS, "Not saved: read-only file system"},
        Fault{"FirstWriteFull", FileOp::Write, 1, ENOSPC, "Not saved: disk full"},
        Fault{"LaterWriteFull", FileOp::Write, 2, ENOSPC, "Not saved: disk full"},
        Fault{"LastWriteFull", FileOp::Write, 3, ENOSPC, "Not saved: disk full"},
        Fault{"QuotaExceeded", FileOp::Write, 2, EDQUOT, "Not saved: disk quota exceeded"},
        Fault{"ShortWrite", FileOp::ShortWrite, 2, ENOSPC, "Not saved: disk full"},
        Fault{"WriteIoError", FileOp::Write, 1, EIO, "Not saved: I/O error"},
        Fault{"FsyncFails", FileOp::Fsync, 1, EIO, "Not saved: I/O error"},
        Fault{"FsyncFull", FileOp::Fsync, 1, ENOSPC, "Not saved: disk full"},
        Fault{"ChmodFails", FileOp::Chmod, 1, EPERM, "Not saved: permission denied"},
        Fault{"CloseFails", FileOp::Close, 1, EIO, "Not saved: I/O error"},
        Fault{"CloseFull", FileOp::Close, 1, ENOSPC, "Not saved: disk full"},
        Fault{"RenameFails", FileOp::Rename, 1, EIO, "Not saved: I/O error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveFault, ANameTypedForAFailedSaveIsNotKept) {
  h.setText(text, 0, 1, 1);
  h.ed->st.GEAEND = true;
  h.ed->svc.fs.inject(FileOp::Write, 1, ENOSPC);
  WaitLog log(h);
  h.keys.ext(key::AltS).text("new").key(key::Enter).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(errorShown(log.screens.back(), "Not saved: disk full"));
  EXPECT_FALSE(fileExists("new.kx9"));
  EXPECT_TRUE(dirEntries(dir.path()).empty());
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_TRUE(h.ed->st.GEAEND);
  // So the next save asks for a name again.
  h.keys.ext(key::AltS).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(promptShown(log.screens.back()));
}

TEST_F(SaveFault, LeavingAsksAgainAfterAFailedSave) {
  prepare("f.kx9");
  h.ed->svc.fs.inject(FileOp::Rename, 1, EIO);
  WaitLog log(h);
  // Leave, yes, the error box, the question again: no this time.
  h.keys.key(key::Esc).key('y').key(key::Esc).key('n');
  EXPECT_FALSE(h.drain());
  ASSERT_EQ(log.screens.size(), 4u);
  EXPECT_TRUE(unsavedShown(log.screens[1]));
  EXPECT_TRUE(errorShown(log.screens[2], "Not saved: I/O error"));
  EXPECT_TRUE(unsavedShown(log.screens[3]));
  EXPECT_FALSE(log.screens[3].cursorVisible);
  expectUntouched("f.kx9", dir.path());
}

TEST_F(SaveFault, LeavingSavesOnTheSecondYes) {
  prepare("f.kx9");
  h.ed->svc.fs.inject(FileOp::Fsync, 1, EIO);
  h.keys.key(key::Esc).key('y').key(key::Esc).key('Y').text("f.kx9").key(key::Enter).key('y');
  EXPECT_FALSE(h.drain());
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(readFile("f.kx9").size(), 81u * text.size());
}

TEST_F(SaveFault, AfterTheDirectoryIsGoneTheNextSaveAsksForAName) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  prepare("sub/f.kx9");
  ASSERT_EQ(::unlink("sub/f.kx9"), 0);
  ASSERT_EQ(::rmdir("sub"), 0);
  WaitLog log(h);
  h.keys.ext(key::AltS).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(errorShown(log.screens.back(), "Not saved: no such directory"));
  // Esc in the field writes nothing and keeps the name.
  h.keys.ext(key::AltS).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(promptShown(log.screens.back()));
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "sub/f.kx9");
  EXPECT_TRUE(h.ed->st.GEAEND);
  // Another name takes the text, and is the text's name from then on.
  h.keys.ext(key::AltS).text("here").key(key::Enter);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile("here.kx9").size(), 81u * text.size());
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "here.kx9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  h.ed->st.GEAEND = true;
  const std::size_t fields = static_cast<std::size_t>(log.count(promptShown));
  h.keys.ext(key::AltS);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(static_cast<std::size_t>(log.count(promptShown)), fields) << "saved at once again";
  EXPECT_FALSE(h.ed->st.GEAEND);
}

TEST_F(SaveFault, LeavingPastAFailingSaveIsAlwaysPossible) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  prepare("sub/f.kx9");
  ASSERT_EQ(::unlink("sub/f.kx9"), 0);
  ASSERT_EQ(::rmdir("sub"), 0);
  WaitLog log(h);
  // Yes fails and the question comes back; the second yes gives another name.
  h.keys.key(key::Esc).key('y').key(key::Esc).key('y').text("kept").key(key::Enter);
  EXPECT_FALSE(h.drain());
  EXPECT_EQ(log.count(unsavedShown), 2);
  EXPECT_EQ(readFile("kept.kx9").size(), 81u * text.size());
}

TEST_F(SaveFault, ASignalDuringASaveLeavesTheOldFile) {
  text.resize(20000, "more text");
  prepare("f.kx9");
  h.keys.interruptAfter(1);
  // The key after it is never typed: the program ends first.
  h.keys.ext(key::AltS).key('x');
  EXPECT_THROW(h.drain(), TerminalLost);
  EXPECT_LE(h.keys.interruptQuestions(), 2u) << "it stops at its first look, after 4096 lines";
  EXPECT_EQ(h.lines(), text);
  EXPECT_EQ(readFile("f.kx9"), original);
  EXPECT_EQ(dirEntries(dir.path()), std::set<std::string>{"f.kx9"});
  EXPECT_TRUE(h.ed->st.GEAEND) << "the emergency copy is still to be made";
}

TEST_F(SaveFault, ALinkPlantedInASharedDirectoryIsRefusedAndNothingMade) {
  ASSERT_EQ(::mkdir("shared", 0755), 0);
  ASSERT_EQ(::chmod("shared", 01777), 0);
  writeFile("mine.kx9", original);
  ASSERT_EQ(::symlink(dir.file("mine.kx9").c_str(), "shared/todo.kx9"), 0);
  ASSERT_EQ(::lchown("shared/todo.kx9", 65534, 65534), 0) << std::strerror(errno);
  h.setText(text, 0, 1, 1);
  h.ed->st.GEAEND = true;
  WaitLog log(h);
  // Typed at the prompt, as the victim would: the question, then the refusal.
  h.keys.ext(key::AltS).text("shared/todo").key(key::Enter).key('y').key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(errorShown(log.screens.back(), "Not saved: another user's link"));
  EXPECT_EQ(readFile("mine.kx9"), original);
  EXPECT_EQ(dirEntries("shared"), std::set<std::string>{"todo.kx9"});
  EXPECT_TRUE(h.ed->st.GEAEND);
}

// A second user on the host. "shared/build" is their link to a directory of
// theirs, in which out.kx9 links to the victim's file; "shared/p3.kx9" is a
// hard link to a file of theirs that anyone may write. Typed at the prompt,
// neither a new name nor, after Y, an existing one is written.
TEST_F(SaveFault, ASecondUsersLinksAndFilesInASharedDirectoryAreNeverWritten) {
  SharedHost host;
  host.attack([&] {
    ASSERT_EQ(::symlink(dir.file("attacker").c_str(), "shared/build"), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink(dir.file("precious").c_str(), "attacker/out.kx9"), 0);
    writeFile("shared/att", "x\n");
    ASSERT_EQ(::chmod("shared/att", 0666), 0);
    ASSERT_EQ(::link("shared/att", "shared/p3.kx9"), 0);
  });
  struct {
    const char* typed;
    const char* keys;  // after Enter: the answer to the question, if one comes
    const char* box;
  } cases[] = {
      {"shared/build/x.kx9", "", "Not saved: another user's link"},
      {"shared/build/out.kx9", "y", "Not saved: another user's link"},
      {"shared/p3.kx9", "y", "Not saved: another user's file"},
  };
  for (const auto& c : cases) {
    h.setText(text, 0, 1, 1);
    h.ed->st.SOURCENAME = kNoName;
    h.ed->st.GEAEND = true;
    WaitLog log(h);
    h.keys.ext(key::AltS).text(c.typed).key(key::Enter).text(c.keys).key(key::Esc);
    ASSERT_TRUE(h.drain()) << c.typed;
    EXPECT_TRUE(errorShown(log.screens.back(), c.box)) << c.typed;
    EXPECT_TRUE(h.ed->st.GEAEND) << c.typed;
  }
  EXPECT_TRUE(host.preciousIntact());
  EXPECT_EQ(readFile("shared/att"), "x\n");
  EXPECT_EQ(dirEntries("attacker"), std::set<std::string>{"out.kx9"});
  EXPECT_EQ(dirEntries("shared"), (std::set<std::string>{"build", "att", "p3.kx9"}));
}

// Another program wrote the file with the same size and then put its
// modification time back (touch -r): the change time still tells, so the
// save asks before it replaces that program's text.
TEST_F(SaveFault, AChangeThatKeepsTheSizeAndTheModificationTimeIsStillAsked) {
  prepare("f.kx9");
  struct stat before {};
  ASSERT_EQ(::stat("f.kx9", &before), 0);
  const std::string theirs(original.size(), 'T');
  writeFile("f.kx9", theirs);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  struct stat after {};
  // File times tick coarsely: until the change time has moved on.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(::utimensat(AT_FDCWD, "f.kx9", times, 0), 0);
    ASSERT_EQ(::stat("f.kx9", &after), 0);
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
        after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
      break;
    ::usleep(5000);
  }
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_size, before.st_size);
  WaitLog log(h);
  // No, then Esc in the field: nothing written.
  h.keys.ext(key::AltS).key('n').key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(overwriteShown), 1);
  EXPECT_EQ(readFile("f.kx9"), theirs);
  EXPECT_TRUE(h.ed->st.GEAEND);
}

TEST_F(SaveFault, ASourceWithAnotherHardLinkKeepsIt) {
  prepare("a.kx9");
  ASSERT_EQ(::link("a.kx9", "b.kx9"), 0);
  h.nameAs("a.kx9");
  h.keys.ext(key::AltS);
  ASSERT_TRUE(h.drain());
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(readFile("b.kx9").size(), 81u * text.size());
  EXPECT_EQ(readFile("b.kx9"), readFile("a.kx9"));
}

TEST_F(SaveFault, ATargetThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(::mkdir("adir.kx9", 0755), 0);
  ASSERT_EQ(::mkfifo("fifo.kx9", 0644), 0);
  // The null device's numbers, made here so that nothing outside is named.
  ASSERT_EQ(::mknod("null.kx9", S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  for (const char* target : {"adir.kx9", "fifo.kx9", "null.kx9"}) {
    h.setText({"x"}, 0, 1, 1);
    h.nameAs(target);
    h.ed->st.GEAEND = true;
    WaitLog log(h);
    h.keys.ext(key::AltS).key(key::Esc);
    ASSERT_TRUE(h.drain());
    EXPECT_TRUE(errorShown(log.screens.back(), "Not saved: not a regular file")) << target;
    EXPECT_TRUE(h.ed->st.GEAEND);
  }
  struct stat st {};
  ASSERT_EQ(::stat("adir.kx9", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(::stat("fifo.kx9", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("null.kx9", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(dirEntries(dir.path()), (std::set<std::string>{"adir.kx9", "fifo.kx9", "null.kx9"}));
  EXPECT_TRUE(dirEntries(dir.file("adir.kx9")).empty());
}

TEST_F(SaveFault, ADirectoryTypedAtThePromptIsRefusedWithoutTheQuestion) {
  ASSERT_EQ(::mkdir("d.kx9", 0755), 0);
  h.setText({"x"}, 0, 1, 1);
  h.ed->st.GEAEND = true;
  WaitLog log(h);
  h.keys.ext(key::AltS).text("d.kx9").key(key::Enter).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(overwriteShown), 0);
  EXPECT_TRUE(errorShown(log.screens.back(), "Not saved: not a regular file"));
  EXPECT_TRUE(dirEntries(dir.file("d.kx9")).empty());
}

// A directory that refuses the temporary: a file the user may write is
// written in place, one the user may not write is refused and left whole.
TEST_F(SaveFault, RealReadOnlyDirectory) {
  ASSERT_EQ(::mkdir("ro", 0755), 0);
  prepare("ro/f.kx9");
  writeFile("ro/locked.kx9", original);
  ASSERT_EQ(::chmod("ro/locked.kx9", 0444), 0);
  ASSERT_EQ(::chmod("ro", 0555), 0);
  struct stat before {};
  ASSERT_EQ(::stat("ro/f.kx9", &before), 0);
  // Permission bits do not stop root.
  asUnprivileged(dir.path(), [&] {
    // Handing the files to nobody changed their change time: recorded anew,
    // so that the save does not ask about a change of another program.
    h.nameAs("ro/f.kx9");
    WaitLog log(h);
    h.keys.ext(key::AltS);
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(log.count([](const Screen& s) { return errorShown(s, ""); }), 0);
    EXPECT_FALSE(h.ed->st.GEAEND);
    EXPECT_EQ(readFile("ro/f.kx9").size(), 81u * text.size());
    struct stat after {};
    ASSERT_EQ(::stat("ro/f.kx9", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";

    h.nameAs("ro/locked.kx9");
    h.ed->st.GEAEND = true;
    h.keys.ext(key::AltS).key(key::Esc);
    ASSERT_TRUE(h.drain());
    EXPECT_TRUE(errorShown(log.screens.back(), "Not saved: permission denied"));
    EXPECT_TRUE(h.ed->st.GEAEND);
    EXPECT_EQ(readFile("ro/locked.kx9"), original);
    EXPECT_EQ(dirEntries(dir.file("ro")), (std::set<std::string>{"f.kx9", "locked.kx9"}));
  });
}

// A real file system with no room: a small tmpfs, where this machine lets
// the test mount one.
struct FullDisk : SaveFault {
  std::string mnt;
  bool mounted = false;
  void SetUp() override {
    SaveFault::SetUp();
    mnt = dir.file("small");
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    if (::mount("kx9test", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a 64k tmpfs here (" << std::strerror(errno)
                   << "); the injected ENOSPC cases cover this path";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
  }
};

TEST_F(FullDisk, SaveThatDoesNotFitLeavesTheOldFile) {
  prepare("small/f.kx9");
  ASSERT_GT(text.size() * 81, 64u * 1024);
  WaitLog log(h);
  h.keys.ext(key::AltS).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(errorShown(log.screens.back(), "Not saved: disk full"));
  expectUntouched("small/f.kx9", mnt);
  // A text that fits is saved there.
  text.resize(100);
  h.setText(text, 0, 1, 1);
  saveAgainAs("small/f.kx9");
  ASSERT_TRUE(h.drain());
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(readFile("small/f.kx9").size(), 8100u);
  EXPECT_EQ(dirEntries(mnt), std::set<std::string>{"f.kx9"});
}

}  // namespace
}  // namespace kx9::test
