/*
 * Runs the help window against small help files written to a temporary directory and compares the
 * screens it draws. The fixture starts an editor with a known text and cursor; its run() feeds a
 * list of keys, calls HELP directly and returns one screen for each wait. So screens[i] is what
 * stands after i keys, and the effect of the closing Esc is seen only in the editor's own screen
 * afterwards. The tests cover paging by 15 lines, the search order for the help file, and the
 * return to the former screen. The last test checks the help text of the repository itself against
 * the width and length the window needs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

// Box column 3, rows 3 to 17 are screen column 7, rows 5 to 19; 67 columns
// lie inside the frame.
std::string pageLine(const Screen& s, int n) {
  return cells(s, 7, 4 + n, 67);
}
// Pads before cutting, so a comparison also proves that the rest of the row is blank; inside("")
// is 67 blanks.
std::string inside(const std::string& text) {
  return pad79(text).substr(0, 67);
}
bool pgDnShown(const Screen& s) {
  return shows(s, 54, 21, " PgDn ", 0x74);
}
bool helpShown(const Screen& s) {
  return shows(s, 36, 3, " HELP ", 0x70);
}

std::string numbered(int n, const char* end = "\r\n") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "help line " + std::to_string(i) + end;
  return s;
}

struct Help : ::testing::Test {
  // Its directory is the current one during a test, so plain names in writeFile land there. It is
  // declared before the harness and therefore outlives it.
  TempDir dir;
  Harness h;
  void SetUp() override {
    h.start();
    h.setText({"first line of the text", "second"}, 1, 2, 4);
    // Only the file of the current directory counts, unless a test says otherwise.
    h.ed->svc.helpFallback = {dir.file("nowhere/kx9edit.hlp")};
  }
  // Runs F1 with these keys; returns the screens at each wait in the help.
  std::vector<Screen> run(const std::vector<std::vector<std::uint8_t>>& keys) {
    WaitLog log(h);
    for (const auto& k : keys) h.keys.burst(k);
    HELP(h.ed->svc, h.ed->st);
    // A key left over would mean that the help closed too early. ASSERT_TRUE cannot be used here,
    // because it returns without a value and this function must return the screens.
    EXPECT_TRUE(h.keys.scriptDone());
    return log.screens;
  }
};

// Fifteen lines fill the page exactly, the limit at which no second page may be offered; both PgDn
// keys must leave the page as it is.
TEST_F(Help, FifteenLinesAreOnePageWithoutPgDn) {
  writeFile("kx9edit.hlp", numbered(15));
  // A copy, not a reference: the live screen is drawn over while the help is open.
  auto before = h.ed->svc.screen;
  auto screens = run({{0, key::PgDn}, {0, key::PgDn}, {key::Esc}});
  ASSERT_EQ(screens.size(), 3u);
  for (const Screen& s : screens) {
    EXPECT_TRUE(helpShown(s));
    EXPECT_FALSE(pgDnShown(s));
    for (int n = 1; n <= 15; ++n)
      EXPECT_EQ(pageLine(s, n), inside("help line " + std::to_string(n)));
    EXPECT_FALSE(s.cursorVisible);
  }
  const Screen& s = screens[0];
  EXPECT_TRUE(shows(s, 14, 21, " press ESC to quit help ", 0x74));
  // Frame style 1 around the box, rows 2 and 18 of it empty.
  EXPECT_TRUE(shows(s, 5, 3, "\xDA\xC4", 0x70));
  EXPECT_TRUE(shows(s, 74, 3, "\xBF", 0x70));
  EXPECT_TRUE(shows(s, 5, 21, "\xC0\xC4", 0x70));
  EXPECT_TRUE(shows(s, 74, 21, "\xD9", 0x70));
  EXPECT_TRUE(shows(s, 6, 4, std::string(68, ' '), 0x70));
  EXPECT_TRUE(shows(s, 6, 20, std::string(68, ' '), 0x70));
  // Without a second page the frame's own line runs on where the PgDn label would stand.
  EXPECT_EQ(s.ch(54, 21), 0xC4);
  // Closed: screen and cursor exactly as before F1.
  EXPECT_EQ(h.ed->svc.screen.mem, before.mem);
  EXPECT_EQ(h.ed->svc.screen.cursorX, before.cursorX);
  EXPECT_EQ(h.ed->svc.screen.cursorY, before.cursorY);
  EXPECT_TRUE(h.ed->svc.screen.cursorVisible);
  EXPECT_TRUE(h.ed->svc.wind.slot(10)->IMAGE.empty());
}

TEST_F(Help, SixteenLinesAreTwoPages) {
  // Lines ended the way this host ends them.
  writeFile("kx9edit.hlp", numbered(16, "\n"));
  auto before = h.ed->svc.screen;
  auto screens = run({{0, key::PgDn}, {0, key::PgDn}, {key::Esc}});
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(pgDnShown(screens[0]));
  EXPECT_EQ(pageLine(screens[0], 15), inside("help line 15"));
  // Page 2: line 16 alone, no PgDn; PgDn there does nothing.
  for (const Screen* s : {&screens[1], &screens[2]}) {
    EXPECT_EQ(pageLine(*s, 1), inside("help line 16"));
    // Blank rows prove that the lines of page 1 were wiped and do not show below the short last
    // page.
    for (int n = 2; n <= 15; ++n) EXPECT_EQ(pageLine(*s, n), inside(""));
    EXPECT_FALSE(pgDnShown(*s));
    EXPECT_TRUE(shows(*s, 14, 21, " press ESC to quit help ", 0x74));
  }
  EXPECT_EQ(h.ed->svc.screen.mem, before.mem);
}

TEST_F(Help, EmptyFileShowsOneEmptyLine) {
  writeFile("kx9edit.hlp", "");
  // Neither key may close the window or turn the page, so the third screen still shows the help.
  auto screens = run({{0, key::PgDn}, {key::Enter}, {key::Esc}});
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(helpShown(screens[2]));
  EXPECT_EQ(pageLine(screens[2], 1), inside(""));
  EXPECT_FALSE(pgDnShown(screens[2]));
}

TEST_F(Help, LongLineIsCutTo68OverTheBorder) {
  std::string longLine;
  for (int i = 0; i < 80; ++i) longLine.push_back(static_cast<char>('a' + i % 26));
  writeFile("kx9edit.hlp", longLine + "\r\nnext\r\n");
  auto screens = run({{key::Esc}});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(pageLine(screens[0], 1), longLine.substr(0, 67));
  // The text starts in column 7, so the character at index 67 falls on column 74 and replaces the
  // border there. Here it is a "p", as 67 % 26 is 15. The next row keeps its border.
  EXPECT_EQ(screens[0].ch(74, 5), static_cast<std::uint8_t>(longLine[67]));
  EXPECT_EQ(screens[0].ch(74, 6), 0xB3);
  EXPECT_EQ(pageLine(screens[0], 2), inside("next"));
}

TEST_F(Help, OnlyPgDnAndEscAct) {
  writeFile("kx9edit.hlp", numbered(40));
  auto screens = run({{0, key::PgUp},
                      {0, key::Up},
                      {0, key::Down},
                      {key::Enter},
                      {'a'},
                      {' '},
                      {0, key::Esc},
                      {0, key::End},
                      {0, key::PgDn},
                      {0, key::PgDn},
                      {0, key::PgDn},
                      {key::Esc}});
  ASSERT_EQ(screens.size(), 12u);
  // Eight keys on page 1 change nothing, the Esc as a second code included.
  for (int i = 0; i <= 8; ++i)
    EXPECT_EQ(pageLine(screens[static_cast<std::size_t>(i)], 1), inside("help line 1")) << i;
  EXPECT_EQ(pageLine(screens[9], 1), inside("help line 16"));
  EXPECT_TRUE(pgDnShown(screens[9]));
  EXPECT_EQ(pageLine(screens[10], 1), inside("help line 31"));
  EXPECT_EQ(pageLine(screens[10], 10), inside("help line 40"));
  EXPECT_FALSE(pgDnShown(screens[10]));
  EXPECT_EQ(pageLine(screens[11], 1), inside("help line 31"));
}

TEST_F(Help, EscClosesFromTheFirstPage) {
  writeFile("kx9edit.hlp", numbered(40));
  auto before = h.ed->svc.screen;
  auto screens = run({{key::Esc}});
  EXPECT_EQ(screens.size(), 1u);
  EXPECT_EQ(h.ed->svc.screen.mem, before.mem);
}

TEST_F(Help, ReadAfreshAtEveryF1) {
  writeFile("kx9edit.hlp", numbered(20));
  // This run closes on page 2; the next must open on page 1 again, so no position is carried from
  // one call to the next.
  auto first = run({{0, key::PgDn}, {key::Esc}});
  auto second = run({{key::Esc}});
  EXPECT_EQ(pageLine(second[0], 1), inside("help line 1"));
  writeFile("kx9edit.hlp", "changed\r\n");
  auto third = run({{key::Esc}});
  EXPECT_EQ(pageLine(third[0], 1), inside("changed"));
}

TEST_F(Help, MissingFileIsReportedAndNothingElseHappens) {
  auto before = h.ed->svc.screen;
  // No file exists here or at the fallback path. PgDn does not close the error box, hence two
  // waits; Esc does.
  auto screens = run({{0, key::PgDn}, {key::Esc}});
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_TRUE(errorShown(screens[0], "missing KX9EDIT.HLP"));
  EXPECT_FALSE(helpShown(screens[0]));
  EXPECT_EQ(h.ed->svc.screen.mem, before.mem);
  EXPECT_EQ(h.ed->svc.screen.cursorX, before.cursorX);
  EXPECT_EQ(h.ed->svc.screen.cursorY, before.cursorY);
  EXPECT_EQ(h.ed->st.LINE, 1);
  EXPECT_EQ(h.ed->st.YCUR, 2);
}

TEST_F(Help, ADirectoryOfThatNameCountsAsMissing) {
  // A directory can be opened for reading on Linux, so a successful open alone would not prove
  // that there is a help file.
  ASSERT_EQ(::mkdir("kx9edit.hlp", 0755), 0);
  auto screens = run({{key::Esc}});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(errorShown(screens[0], "missing KX9EDIT.HLP"));
}

TEST_F(Help, TheInstalledCopyIsTheFallback) {
  ASSERT_EQ(::mkdir("share", 0755), 0);
  writeFile("share/kx9edit.hlp", "installed copy\r\n");
  writeFile("share/second.hlp", "second copy\r\n");
  // The paths are tried in order: the first does not exist, the second is taken, and the third
  // must not replace it.
  h.ed->svc.helpFallback = {dir.file("nowhere.hlp"), dir.file("share/kx9edit.hlp"),
                            dir.file("share/second.hlp")};
  auto screens = run({{key::Esc}});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(pageLine(screens[0], 1), inside("installed copy"));
  // The current directory's file comes first.
  writeFile("kx9edit.hlp", "local copy\r\n");
  screens = run({{key::Esc}});
  EXPECT_EQ(pageLine(screens[0], 1), inside("local copy"));
}

TEST_F(Help, ABuildFindsTheRepositoryHelp) {
  const std::string repo = KX9_SOURCE_DIR "/kx9edit.hlp";
  const auto fallback = defaultHelpFallback();
  // Must stop the test on failure, since front() and back() need a list that is not empty.
  ASSERT_EQ(fallback.size(), 2u);
  EXPECT_EQ(fallback.back(), repo);
  // The ending compared is 19 characters long: 7 for the directory, 1 for the slash and 11 for the
  // file name.
  EXPECT_EQ(fallback.front().substr(fallback.front().size() - 19), "kx9edit/kx9edit.hlp");
  h.ed->svc.helpFallback = {repo};
  auto screens = run({{key::Esc}});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(helpShown(screens[0]));
  std::ifstream in(repo);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(pageLine(screens[0], 1), inside(first));
}

TEST(HelpFile, LinesAreAtMost67Characters) {
  std::ifstream in(KX9_SOURCE_DIR "/kx9edit.hlp", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    // A 68th character would overwrite the right border of the window.
    EXPECT_LE(line.size(), 67u) << "line " << n;
    // getline removes only the line feed, so a file with CR LF line ends would show up here.
    EXPECT_EQ(line.find('\r'), std::string::npos) << "line " << n;
  }
  EXPECT_GT(n, 15) << "the help should need more than one page";
}

}  // namespace
}  // namespace kx9::test
