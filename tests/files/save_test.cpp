#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "tests/files/dialogs.h"
#include "tests/support/unprivileged.h"

namespace kx9::test {
namespace {

std::string sourceOf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += pad79(l) + "\r\n";
  return s;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct Save : ::testing::Test {
  TempDir dir;
  Harness h;
  void SetUp() override { h.start(); }
  void named(const std::vector<std::string>& lines, const std::string& name) {
    h.setText(lines, 0, 1, 1);
    h.nameAs(name);
    h.ed->st.GEAEND = true;
  }
};

TEST_F(Save, StartUpTextAsAWritesEightyOneBytes) {
  auto before = textArea(h.ed->svc.screen);
  WaitLog log(h);
  h.keys.ext(key::AltS).text("A").key(key::Enter);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile("A.kx9"), std::string(79, ' ') + "\r\n");
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "A.kx9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  // The prompt: box, label, the cleared field in black on cyan, the letter typed.
  ASSERT_EQ(log.screens.size(), 3u);
  const Screen& typing = log.screens[2];
  EXPECT_TRUE(promptShown(typing));
  EXPECT_TRUE(shows(typing, 5, 5, "\xC9\xCD\xCD", 0x30));
  EXPECT_TRUE(shows(typing, 74, 9, "\xBC", 0x30));
  EXPECT_TRUE(shows(typing, 26, 7, "A" + std::string(21, ' '), 0x30));
  EXPECT_EQ(typing.cursorX, 27);
  EXPECT_EQ(typing.cursorY, 7);
  EXPECT_TRUE(typing.cursorVisible);
  // Closed: the screen, colours and cursor are the editor's again.
  EXPECT_EQ(textArea(h.ed->svc.screen), before);
  EXPECT_EQ(h.ed->svc.con.TEXTATTR, 0x1E);
  EXPECT_EQ(h.ed->svc.screen.cursorX, 1);
  EXPECT_EQ(h.ed->svc.screen.cursorY, 2);
  EXPECT_TRUE(h.ed->svc.wind.slot(1)->IMAGE.empty());
  EXPECT_EQ(dirEntries(dir.path()), std::set<std::string>{"A.kx9"});
}

TEST_F(Save, NamedTextIsWrittenAtOnceAndTheViewStays) {
  const std::vector<std::string> text{"; DEMO", "START: LDA @10", "", "       JMP START"};
  h.setText(text, 2, 3, 5);
  h.ed->st.SOURCENAME = "prog.kx9";
  h.ed->st.GEAEND = true;
  TEXTPTR akt = h.ed->st.AKT;
  auto before = h.ed->svc.screen;
  WaitLog log(h);
  h.keys.ext(key::AltS);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile("prog.kx9"), sourceOf(text));
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(h.ed->st.AKT, akt);
  EXPECT_EQ(h.ed->st.LINE, 2);
  EXPECT_EQ(h.ed->st.XCUR, 5);
  EXPECT_EQ(h.ed->st.YCUR, 3);
  EXPECT_EQ(textArea(h.ed->svc.screen), textArea(before));
  EXPECT_EQ(h.ed->svc.screen.cursorX, before.cursorX);
  EXPECT_EQ(h.ed->svc.screen.cursorY, before.cursorY);
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  // The next key types into the same line and column as before the save.
  h.keys.key('Z');
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines()[2], "    Z");
  h.ed->st.GEAEND = false;
  // Unchanged text of a name is written again, over what the file holds now;
  // another program changed the file since, so only after the question.
  writeFile("prog.kx9", "changed elsewhere");
  h.keys.ext(key::AltS).key('y');
  ASSERT_TRUE(h.drain());
  auto typed = text;
  typed[2] = "    Z";
  EXPECT_EQ(readFile("prog.kx9"), sourceOf(typed));
  EXPECT_EQ(log.count(promptShown), 0);
  EXPECT_EQ(log.count(overwriteShown), 1);
}

struct OverwriteCase {
  const char* name;
  std::vector<std::uint8_t> after;  // keys after the name of the existing file
  bool written;                     // B.kx9 replaced
  std::string sourceName;
  std::string otherFile;  // a file written instead, if any
  friend void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }
};

class Overwrite : public Save, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, AsksAndDoesWhatTheAnswerSays) {
  named({"new text"}, "NONAME.KX9");
  writeFile("B.kx9", "old");
  WaitLog log(h);
  h.keys.ext(key::AltS).text("B").key(key::Enter);
  // Keys that do not answer the question: Esc, a letter, Enter, an extended key.
  h.keys.key(key::Esc).key('a').key(key::Enter).ext(key::Up);
  for (auto k : GetParam().after) h.keys.key(k);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile("B.kx9"), GetParam().written ? sourceOf({"new text"}) : "old");
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), GetParam().sourceName);
  EXPECT_EQ(h.ed->st.GEAEND, !GetParam().written && GetParam().otherFile.empty());
  // The question stays through the four keys that do not answer it.
  EXPECT_EQ(log.count(overwriteShown), 5);
  if (!GetParam().otherFile.empty()) {
    EXPECT_EQ(readFile(GetParam().otherFile), sourceOf({"new text"}));
  }
  std::set<std::string> files{"B.kx9"};
  if (!GetParam().otherFile.empty()) files.insert(GetParam().otherFile);
  EXPECT_EQ(dirEntries(dir.path()), files);
  EXPECT_TRUE(h.ed->svc.screen.cursorVisible);
  EXPECT_TRUE(h.ed->svc.wind.slot(2)->IMAGE.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Overwrite,
    ::testing::Values(OverwriteCase{"UpperY", {'Y'}, true, "B.kx9", ""},
                      OverwriteCase{"LowerY", {'y'}, true, "B.kx9", ""},
                      OverwriteCase{"NThenEsc", {'N', key::Esc}, false, "NONAME.KX9", ""},
                      OverwriteCase{
                          "nThenOtherName", {'n', 'C', key::Enter}, false, "C.kx9", "C.kx9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Save, NoAnswerOffersTheFieldAgainWhollyCleared) {
  named({"x"}, "NONAME.KX9");
  const std::string longName = "A_RATHER_LONG_NAME_OF_30_CHARS";
  ASSERT_EQ(longName.size(), 30u);
  writeFile(longName + ".kx9", "old");
  WaitLog log(h);
  h.keys.ext(key::AltS).text(longName).key(key::Enter).key('n').key(key::Esc);
  ASSERT_TRUE(h.drain());
  const Screen& again = log.screens.back();
  EXPECT_TRUE(promptShown(again));
  EXPECT_FALSE(overwriteShown(again));
  // The field's 46 columns and the cursor's after them: nothing of the name.
  EXPECT_TRUE(shows(again, 26, 7, std::string(47, ' '), 0x30));
  EXPECT_EQ(again.cursorX, 26);
}

TEST_F(Save, TheDefaultNameStillCountsAsNoName) {
  named({"x"}, "NONAME.KX9");
  WaitLog log(h);
  h.keys.ext(key::AltS).text("NONAME.KX9").key(key::Enter);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile("NONAME.KX9"), sourceOf({"x"}));
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  const int prompts = log.count(promptShown);
  // The next save asks again, and this time the file exists.
  h.keys.ext(key::AltS).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_GT(log.count(promptShown), prompts);
}

TEST_F(Save, PermissionsOfAnExistingFileAreKept) {
  for (mode_t mode : {0640u, 0604u, 0600u, 0755u}) {
    writeFile("p.kx9", "old");
    ASSERT_EQ(::chmod("p.kx9", mode), 0);
    named({"mode"}, "p.kx9");
    h.keys.ext(key::AltS);
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(readFile("p.kx9"), sourceOf({"mode"}));
    EXPECT_EQ(modeOf("p.kx9"), mode) << std::oct << mode;
  }
  // A new file gets the usual mode of new files.
  mode_t mask = ::umask(022);
  ::umask(mask);
  named({"new"}, "fresh.kx9");
  h.keys.ext(key::AltS);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(modeOf("fresh.kx9"), 0666 & ~mask);
}

TEST_F(Save, ASymbolicLinkStaysAndItsFileIsReplaced) {
  ASSERT_EQ(::mkdir("real", 0755), 0);
  writeFile("real/t.kx9", "old");
  ASSERT_EQ(::chmod("real/t.kx9", 0640), 0);
  ASSERT_EQ(::symlink("real/t.kx9", "link.kx9"), 0);
  ASSERT_EQ(::symlink("t.kx9", "real/rel.kx9"), 0);  // relative to its own directory
  ASSERT_EQ(::symlink("real/new.kx9", "dangling.kx9"), 0);
  struct Case {
    const char* name;
    const char* target;
  };
  for (Case c : {Case{"link.kx9", "real/t.kx9"}, Case{"real/rel.kx9", "real/t.kx9"},
                 Case{"dangling.kx9", "real/new.kx9"}}) {
    named({c.name}, c.name);
    h.keys.ext(key::AltS);
    ASSERT_TRUE(h.drain());
    struct stat st {};
    ASSERT_EQ(::lstat(c.name, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
    EXPECT_EQ(readFile(c.target), sourceOf({c.name})) << c.name;
    EXPECT_FALSE(h.ed->st.GEAEND);
  }
  EXPECT_EQ(modeOf("real/t.kx9"), 0640u);
  EXPECT_EQ(dirEntries(dir.file("real")), (std::set<std::string>{"t.kx9", "rel.kx9", "new.kx9"}));
}

// A file under the text's name that the text was not read from or written to
// as it is now is replaced only after the question; N opens the field, where
// Esc writes nothing and keeps the name.
struct ForeignCase {
  const char* name;
  void (*meanwhile)();  // what another program does after the text was named
  friend void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }
};

class ForeignFile : public Save, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignFile, IsAskedAboutAndKeptOnNo) {
  writeFile("p.kx9", "loaded\r\n");
  named({"mine"}, "p.kx9");
  GetParam().meanwhile();
  const std::string there = fileExists("p.kx9") ? readFile("p.kx9") : "";
  WaitLog log(h);
  h.keys.ext(key::AltS).key('n').key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(overwriteShown), 1);
  EXPECT_EQ(log.count(promptShown), 1) << "N opens the field";
  EXPECT_EQ(readFile("p.kx9"), there);
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "p.kx9");
  EXPECT_TRUE(h.ed->st.GEAEND);
  // Yes replaces it, and the file written is then the text's own.
  h.keys.ext(key::AltS).key('y');
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile("p.kx9"), sourceOf({"mine"}));
  h.ed->st.GEAEND = true;
  h.keys.ext(key::AltS);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(overwriteShown), 2);
  EXPECT_FALSE(h.ed->st.GEAEND);
}

// The file as it is now; times set to those of `was`, its modification
// time moved by nsec nanoseconds within its second.
struct stat statOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0) << path;
  return st;
}
void setTimes(const char* path, const struct stat& was, long nsec) {
  timespec times[2] = {was.st_atim, was.st_mtim};
  times[1].tv_nsec = was.st_mtim.tv_nsec + (was.st_mtim.tv_nsec + nsec < 1000000000 ? nsec : -nsec);
  ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, ForeignFile,
    ::testing::Values(ForeignCase{"ChangedElsewhere",
                                  [] { writeFile("p.kx9", "edited by another program\r\n"); }},
                      ForeignCase{"ReplacedBySameSize",
                                  [] {
                                    writeFile("q.kx9", "LOADED\r\n");
                                    ASSERT_EQ(::rename("q.kx9", "p.kx9"), 0);
                                  }},
                      // One part of the file's identity changed at a time.
                      ForeignCase{"OnlyNanosecondsOfItsTime",
                                  [] { setTimes("p.kx9", statOf("p.kx9"), 1); }},
                      ForeignCase{"SameSizeSameSecond",
                                  [] {
                                    const struct stat was = statOf("p.kx9");
                                    writeFile("p.kx9", "LOADED\r\n");
                                    setTimes("p.kx9", was, 1);
                                  }},
                      ForeignCase{"OnlyItsSize",
                                  [] {
                                    const struct stat was = statOf("p.kx9");
                                    writeFile("p.kx9", "loaded!\r\n");
                                    setTimes("p.kx9", was, 0);
                                  }},
                      ForeignCase{"OnlyItsInode",
                                  [] {
                                    const struct stat was = statOf("p.kx9");
                                    writeFile("q.kx9", "loaded\r\n");
                                    setTimes("q.kx9", was, 0);
                                    ASSERT_EQ(::rename("q.kx9", "p.kx9"), 0);
                                  }},
                      ForeignCase{"CreatedAfterItWasRemoved",
                                  [] {
                                    ASSERT_EQ(::unlink("p.kx9"), 0);
                                    writeFile("p.kx9", "new\r\n");
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Save, AFileThatCouldNotBeLoadedIsNeverTakenAsTheName) {
  writeFile("secret.kx9", "old\r\n");
  h.ed->svc.fs.inject(FileOp::Open, 1, EACCES);
  WaitLog log(h);
  h.keys.ext(key::AltL).text("secret").key(key::Enter).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(errorShown(log.screens.back(), "Not loaded: permission denied"));
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  // The next save asks for a name, and that name is asked about.
  h.keys.key('x').ext(key::AltS).text("secret").key(key::Enter).key('n').key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(overwriteShown), 1);
  EXPECT_EQ(readFile("secret.kx9"), "old\r\n");
}

TEST_F(Save, AnExistingFileThatCannotBeReadIsStillAskedAbout) {
  writeFile("secret.kx9", "old");
  ASSERT_EQ(::chmod("secret.kx9", 0200), 0);
  // Root reads every file, so the probe is refused only to a plain user.
  asUnprivileged(dir.path(), [&] {
    named({"x"}, "NONAME.KX9");
    WaitLog log(h);
    h.keys.ext(key::AltS).text("secret").key(key::Enter).key('n').key(key::Esc);
    ASSERT_TRUE(h.drain());
    EXPECT_GE(log.count(overwriteShown), 1);
  });
}

// The user's own file in a directory they may not write, with the current
// directory no better: Alt-S saves it in place, its old contents copied to
// the first of the emergency places that takes them, and nothing is left.
TEST_F(Save, InPlaceFromAnywhereWithTheCopyInAnEmergencyPlace) {
  ASSERT_EQ(::mkdir("locked", 0755), 0);
  ASSERT_EQ(::mkdir("here", 0755), 0);
  ASSERT_EQ(::mkdir("home", 0755), 0);
  writeFile("locked/p.kx9", sourceOf({"old"}));
  asUnprivileged(dir.path(), [&] {
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.file("here").c_str(), 0555), 0);
    ASSERT_EQ(::chdir(dir.file("here").c_str()), 0);
    h.ed->svc.emergencyDirs = {dir.file("home")};
    named({"new"}, dir.file("locked/p.kx9"));
    h.keys.ext(key::AltS);
    ASSERT_TRUE(h.drain());
    EXPECT_FALSE(h.ed->st.GEAEND) << "saved";
    EXPECT_EQ(readFile(dir.file("locked/p.kx9")), sourceOf({"new"}));
    EXPECT_EQ(dirEntries(dir.file("home")), std::set<std::string>{});
    EXPECT_EQ(dirEntries(dir.file("locked")), std::set<std::string>{"p.kx9"});
  });
}

}  // namespace
}  // namespace kx9::test
