#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "files/emergency.h"
#include "files/sourcefile.h"
#include "tests/support/harness.h"
#include "tests/support/shared_host.h"

namespace kx9::test {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct Emergency : ::testing::Test {
  TempDir dir;
  Harness h;
  const std::vector<std::string> text{"START: LDA @10", "", "       JMP START"};
  const std::string bytes =
      pad79("START: LDA @10") + "\r\n" + pad79("") + "\r\n" + pad79("       JMP START") + "\r\n";
  void SetUp() override {
    h.start();
    h.setText(text, 2, 3, 1);
    h.ed->st.GEAEND = true;
  }
};

TEST_F(Emergency, UnchangedTextWritesNothing) {
  h.ed->st.GEAEND = false;
  h.ed->st.SOURCENAME = "prog.kx9";
  EXPECT_EQ(h.ed->emergencySave(), "");
  EXPECT_FALSE(fileExists("prog.kx9.save"));
  EXPECT_EQ(h.ed->svc.fs.calls(FileOp::Create), 0u);
}

TEST_F(Emergency, UnnamedTextGoesToTheCurrentDirectory) {
  EXPECT_EQ(h.ed->emergencySave(), "NONAME.KX9.save");
  EXPECT_EQ(readFile("NONAME.KX9.save"), bytes);
  EXPECT_EQ(modeOf("NONAME.KX9.save"), 0600u);
  EXPECT_EQ(h.ed->svc.fs.calls(FileOp::Fsync), 1u);
  // The editor's state is not touched by it.
  EXPECT_TRUE(h.ed->st.GEAEND);
  EXPECT_EQ(h.ed->st.LINE, 2);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
}

TEST_F(Emergency, NamedTextGoesBesideItsSource) {
  ASSERT_EQ(::mkdir("src", 0755), 0);
  writeFile("src/prog.kx9", "the source on disk");
  h.ed->st.SOURCENAME = "src/prog.kx9";
  EXPECT_EQ(h.ed->emergencySave(), "src/prog.kx9.save");
  EXPECT_EQ(readFile("src/prog.kx9.save"), bytes);
  EXPECT_EQ(readFile("src/prog.kx9"), "the source on disk");
}

// NAME.save when it is free, else NAME.save and ten letters or digits no
// one can know before: no planted name is touched or followed, and no set of
// them (the numbered names an earlier version used, say) stops the copy.
TEST_F(Emergency, ExistingSaveFilesAreNeverTouchedAndPlantedNamesDoNotStopIt) {
  h.ed->st.SOURCENAME = "p.kx9";
  writeFile("p.kx9.save", "first");
  for (int n = 1; n <= 99; ++n) writeFile("p.kx9.save." + std::to_string(n), "planted");
  ASSERT_EQ(::symlink("elsewhere", "p.kx9.save.x"), 0);
  const std::regex unguessable(R"(p\.kx9\.save\.[0-9A-Za-z]{10})");
  std::set<std::string> made;
  for (int i = 0; i < 3; ++i) {
    const std::string path = h.ed->emergencySave();
    EXPECT_TRUE(std::regex_match(path, unguessable)) << path;
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(modeOf(path), 0600u);
    made.insert(path);
  }
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(readFile("p.kx9.save"), "first");
  for (int n = 1; n <= 99; ++n) EXPECT_EQ(readFile("p.kx9.save." + std::to_string(n)), "planted");
  EXPECT_FALSE(fileExists("elsewhere"));
}

// No name is the last: a random name found taken (planted between the look
// and the create) is followed by another.
TEST_F(Emergency, ATakenRandomNameIsFollowedByAnother) {
  h.ed->st.SOURCENAME = "p.kx9";
  writeFile("p.kx9.save", "taken");
  // The first create is NAME.save's, the second the first random name's.
  h.ed->svc.fs.inject(FileOp::Create, 2, EEXIST);
  const std::string path = h.ed->emergencySave();
  EXPECT_TRUE(std::regex_match(path, std::regex(R"(p\.kx9\.save\.[0-9A-Za-z]{10})"))) << path;
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_EQ(h.ed->svc.fs.calls(FileOp::Create), 3u);
  EXPECT_EQ(readFile("p.kx9.save"), "taken");
}

// The source's directory reached through a second user's link in a shared
// directory: the copy does not go to the directory of theirs.
TEST_F(Emergency, NeverThroughAnotherUsersLinkInASharedDirectory) {
  SharedHost host;
  host.attack([&] {
    ASSERT_EQ(::symlink(dir.file("attacker").c_str(), "shared/build"), 0) << std::strerror(errno);
  });
  h.ed->st.SOURCENAME = "shared/build/p.kx9";
  EXPECT_EQ(h.ed->emergencySave(), "p.kx9.save");
  EXPECT_EQ(readFile("p.kx9.save"), bytes);
  EXPECT_TRUE(dirEntries("attacker").empty());
}

TEST_F(Emergency, AnUnwritableSourceDirectoryFallsBackToTheCurrentOne) {
  ASSERT_EQ(::mkdir("src", 0755), 0);
  h.ed->st.SOURCENAME = "src/prog.kx9";
  h.ed->svc.fs.inject(FileOp::Create, 1, EACCES);
  EXPECT_EQ(h.ed->emergencySave(), "prog.kx9.save");
  EXPECT_EQ(readFile("prog.kx9.save"), bytes);
  EXPECT_FALSE(fileExists("src/prog.kx9.save"));
}

// Each place in turn, when the ones before it do not take the copy.
TEST_F(Emergency, FallsBackPlaceByPlaceAndSaysWhyWhenNoneTakesIt) {
  h.ed->svc.emergencyDirs = {dir.file("home"), dir.file("tmp")};
  ASSERT_EQ(::mkdir("src", 0755), 0);
  ASSERT_EQ(::mkdir("home", 0755), 0);
  ASSERT_EQ(::mkdir("tmp", 0755), 0);
  h.ed->st.SOURCENAME = "src/p.kx9";
  EXPECT_EQ(h.ed->emergencySave(), "src/p.kx9.save");
  // The source's directory gone.
  ASSERT_EQ(::unlink("src/p.kx9.save"), 0);
  ASSERT_EQ(::rmdir("src"), 0);
  EXPECT_EQ(h.ed->emergencySave(), "p.kx9.save");
  // The current directory refusing it.
  h.ed->svc.fs.inject(FileOp::Create, 1, EROFS);
  EXPECT_EQ(h.ed->emergencySave(), dir.file("home") + "/p.kx9.save");
  EXPECT_EQ(readFile("home/p.kx9.save"), bytes);
  EXPECT_EQ(modeOf("home/p.kx9.save"), 0600u);
  ASSERT_EQ(::unlink("home/p.kx9.save"), 0);
  ASSERT_EQ(::rmdir("home"), 0);
  h.ed->svc.fs.inject(FileOp::Create, 1, EROFS);
  EXPECT_EQ(h.ed->emergencySave(), dir.file("tmp") + "/p.kx9.save");
  ASSERT_EQ(::unlink("tmp/p.kx9.save"), 0);
  ASSERT_EQ(::rmdir("tmp"), 0);
  std::string why;
  h.ed->svc.fs.inject(FileOp::Create, 1, EROFS);
  EXPECT_EQ(h.ed->emergencySave(&why), "");
  EXPECT_EQ(why, "src: no such directory; .: read-only file system; " + dir.file("home") +
                     ": no such directory; " + dir.file("tmp") + ": no such directory");
  EXPECT_EQ(readFile("p.kx9.save"), bytes) << "no copy is ever written over";
}

struct WriteFault {
  FileOp op;
  int err;
};

class EmergencyFault : public Emergency, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(EmergencyFault, LeavesNoPartialFile) {
  h.ed->st.SOURCENAME = "p.kx9";
  h.ed->svc.fs.inject(GetParam().op, 1, GetParam().err);
  EXPECT_EQ(h.ed->emergencySave(), "");
  EXPECT_FALSE(fileExists("p.kx9.save"));
  // The next attempt, without the fault, takes the first name.
  EXPECT_EQ(h.ed->emergencySave(), "p.kx9.save");
  EXPECT_EQ(readFile("p.kx9.save"), bytes);
}

// The same when the clean-up's first unlink of the partial copy fails too.
TEST_P(EmergencyFault, LeavesNoPartialFileThoughTheFirstCleanUpFails) {
  h.ed->st.SOURCENAME = "p.kx9";
  h.ed->svc.fs.inject(GetParam().op, 1, GetParam().err);
  h.ed->svc.fs.inject(FileOp::Unlink, 1, EIO);
  EXPECT_EQ(h.ed->emergencySave(), "");
  EXPECT_TRUE(dirEntries().empty()) << "a partial copy was left";
}

INSTANTIATE_TEST_SUITE_P(Steps, EmergencyFault,
                         ::testing::Values(WriteFault{FileOp::Write, ENOSPC},
                                           WriteFault{FileOp::ShortWrite, ENOSPC},
                                           WriteFault{FileOp::Fsync, EIO},
                                           WriteFault{FileOp::Close, EIO},
                                           WriteFault{FileOp::Chmod, EPERM}));

TEST(EmergencyBig, ALongTextIsWrittenWhole) {
  TempDir dir;
  Harness h;
  h.start();
  std::vector<std::string> lines;
  std::string want;
  for (int i = 0; i < 5000; ++i) {
    lines.push_back("line " + std::to_string(i));
    want += pad79(lines.back()) + "\r\n";
  }
  h.setText(lines, 4000, 12, 1);
  h.ed->st.GEAEND = true;
  EXPECT_EQ(h.ed->emergencySave(), "NONAME.KX9.save");
  EXPECT_EQ(readFile("NONAME.KX9.save"), want);
}

// The copy a crash's handler writes: the same places and names, the lines
// gathered in a small buffer of the caller's, never more than the list counts.
struct CrashCopy : Emergency {
  std::vector<char> buffer = std::vector<char>(3 * kSourceLineBytes - 1);
  std::vector<char> path = std::vector<char>(4096);
  bool save(const std::vector<std::string>& more = {}) {
    return crashSave(h.ed->st, more, buffer, path);
  }
  std::string written() const { return path.data(); }
};

TEST_F(CrashCopy, WritesTheTextBesideItsSourceOwnerOnlyInPiecesOfItsBuffer) {
  ASSERT_EQ(::mkdir("src", 0755), 0);
  h.ed->st.SOURCENAME = "src/prog.kx9";
  std::vector<std::string> lines;
  std::string want;
  for (int i = 0; i < 7; ++i) {
    lines.push_back("line " + std::to_string(i));
    want += pad79(lines.back()) + "\r\n";
  }
  h.setText(lines, 3, 4, 1);
  h.ed->st.GEAEND = true;
  ASSERT_TRUE(save());
  EXPECT_EQ(written(), "src/prog.kx9.save");
  EXPECT_EQ(readFile("src/prog.kx9.save"), want);
  EXPECT_EQ(modeOf("src/prog.kx9.save"), 0600u);
  // Taken: a new name of unguessable letters beside it, the first untouched.
  ASSERT_TRUE(save());
  EXPECT_TRUE(std::regex_match(written(), std::regex(R"(src/prog\.kx9\.save\.[A-Za-z0-9]{10})")))
      << written();
  EXPECT_EQ(readFile(written()), want);
  EXPECT_EQ(readFile("src/prog.kx9.save"), want);
}

TEST_F(CrashCopy, UnchangedTextWritesNothing) {
  h.ed->st.GEAEND = false;
  EXPECT_FALSE(save());
  EXPECT_EQ(dirEntries(), std::set<std::string>{});
}

TEST_F(CrashCopy, FallsBackToTheCurrentDirectoryThenTheSparePlaces) {
  ASSERT_EQ(::mkdir("home", 0755), 0);
  h.ed->st.SOURCENAME = "gone/p.kx9";
  ASSERT_TRUE(save());
  EXPECT_EQ(written(), "./p.kx9.save");
  EXPECT_EQ(readFile("p.kx9.save"), bytes);
  // A link planted where the copy goes is never followed.
  ASSERT_EQ(::unlink("p.kx9.save"), 0);
  ASSERT_EQ(::symlink("home/elsewhere", "p.kx9.save"), 0);
  ASSERT_TRUE(save({dir.file("missing"), dir.file("home")}));
  EXPECT_NE(written(), "./p.kx9.save");
  EXPECT_FALSE(fileExists("home/elsewhere"));
  EXPECT_EQ(readFile(written()), bytes);
}

// A name that fills the caller's room for it, with none left for its end,
// is not made: nothing is written past the room.
TEST_F(CrashCopy, ANameWithNoRoomForItsEndIsNotMade) {
  h.ed->st.SOURCENAME = "p.kx9";
  const std::string name = "./p.kx9.save";
  std::vector<char> room(name.size() + 1, 'x');
  EXPECT_FALSE(crashSave(h.ed->st, {}, buffer, std::span<char>(room.data(), name.size())));
  EXPECT_EQ(room.back(), 'x');
  EXPECT_FALSE(fileExists("p.kx9.save"));
  EXPECT_TRUE(crashSave(h.ed->st, {}, buffer, room));
  EXPECT_EQ(std::string(room.data()), name);
}

TEST_F(CrashCopy, ABrokenListIsWalkedNoFurtherThanItCounts) {
  // A cycle, as a crash in the middle of a link could leave: the walk ends.
  KNOTEN* last = h.ed->st.text.last();
  KNOTEN* saved = last->NEXT;
  last->NEXT = h.ed->st.text.first();
  const bool ok = save();
  last->NEXT = saved;
  ASSERT_TRUE(ok);
  EXPECT_EQ(readFile(written()), bytes);
}

// The places after the source's and the current directory: a TMPDIR set to
// a place that cannot be used must not hide /tmp and /var/tmp.
TEST(EmergencyPlaces, HomeTmpdirThenTheSystemsOwnEachOnce) {
  using V = std::vector<std::string>;
  EXPECT_EQ(emergencyPlaces("/home/u", "/nonexistent"),
            (V{"/home/u", "/nonexistent", "/tmp", "/var/tmp"}));
  EXPECT_EQ(emergencyPlaces(nullptr, nullptr), (V{"/tmp", "/var/tmp"}));
  EXPECT_EQ(emergencyPlaces("", "/tmp"), (V{"/tmp", "/var/tmp"}));
  EXPECT_EQ(emergencyPlaces("/var/tmp", ""), (V{"/var/tmp", "/tmp"}));
}

}  // namespace
}  // namespace kx9::test
