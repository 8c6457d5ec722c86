/*
 * Runs the cursor keys and Tab through the editor's key loop and checks where they lead and how
 * much of the screen they redraw. One parameterised test does nearly all the work: it puts a text
 * and a cursor position into a fresh Harness, feeds the keys and compares the state, the view and
 * the kind of drawing with the table row. The tables below cover vertical, page, horizontal and
 * Tab moves. A separate test at the end follows Tab from stop to stop in one session.
 */
#include <gtest/gtest.h>

#include "tests/editor/edit_support.h"

namespace kx9::test {
namespace {

constexpr std::uint8_t kTab = 0xFF;  // in a case's keys: the plain Tab code, not a scan code

// Lines count from 0, view rows run from 1 to 23 and columns from 1 to 79. At least one key is
// needed, since the test takes the last one with back().
struct MoveCase {
  const char* name;
  std::vector<std::string> text;
  int line, row, col;
  std::vector<std::uint8_t> keys;  // scan codes of extended keys, or kTab
  // The order differs from the start position: line, column, row here, but line, row, column
  // above. The rows are filled by position and all are ints, so a swap would still compile.
  int lineAfter, colAfter, rowAfter;
  Drawn drawn;  // what the last key drew
  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class Move : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Move, GoesWhereTheTableSays) {
  const MoveCase& c = GetParam();
  Harness h;
  h.start();
  h.setText(c.text, c.line, c.row, c.col);
  auto script = [&](std::uint8_t k) {
    if (k == kTab)
      h.keys.key(key::Tab);
    else
      h.keys.ext(k);
  };
  // All keys but the last are worked off first, so that drawn describes the last key alone.
  for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) script(c.keys[i]);
  h.drain();
  // Only queued here; drainObserved sets its marker and parks the cursor before it lets the editor
  // read the key.
  script(c.keys.back());
  EXPECT_EQ(name(drainObserved(h)), name(c.drawn));

  EXPECT_EQ(h.ed->st.LINE, c.lineAfter);
  // LINE is a number and AKT a separate pointer to the line, so both are checked: a move that
  // updated just one of them would fail here.
  EXPECT_EQ(h.ed->st.AKT->TEXTI.view(), pad79(c.text[static_cast<std::size_t>(c.lineAfter)]))
      << "AKT is line " << c.lineAfter;
  EXPECT_EQ(h.ed->st.XCUR, c.colAfter);
  EXPECT_EQ(h.ed->st.YCUR, c.rowAfter);
  // The row decides which lines surround the current one: view row r must show line lineAfter -
  // rowAfter + r, and a blank row where the text has no such line.
  EXPECT_TRUE(viewShows(h, c.text, c.lineAfter, c.rowAfter));
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(h.lines().size(), c.text.size());
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

std::vector<std::string> oneLine(const std::string& s) {
  return {s};
}

// Exactly 79 characters with the last column used, so End finds no free column behind the text.
const std::string kFull = std::string(78, '-') + "Z";
const std::string kHalf = "0123456789";

INSTANTIATE_TEST_SUITE_P(
    Vertical, Move,
    ::testing::Values(
        MoveCase{"UpWithinTheView", numbered(5), 3, 4, 7, {key::Up}, 2, 7, 3, Drawn::Cursor},
        MoveCase{"UpOnRow1ScrollsDown", numbered(30), 10, 1, 7, {key::Up}, 9, 7, 1, Drawn::View},
        MoveCase{"UpOnTheFirstLine", numbered(5), 0, 1, 7, {key::Up}, 0, 7, 1, Drawn::Nothing},
        MoveCase{"UpToTheFirstLineOnRow2", numbered(5), 1, 2, 7, {key::Up}, 0, 7, 1, Drawn::Cursor},
        MoveCase{"DownWithinTheView", numbered(5), 1, 2, 7, {key::Down}, 2, 7, 3, Drawn::Cursor},
        MoveCase{
            "DownOnRow23ScrollsUp", numbered(30), 22, 23, 7, {key::Down}, 23, 7, 23, Drawn::View},
        MoveCase{"DownOnTheLastLine", numbered(5), 4, 5, 7, {key::Down}, 4, 7, 5, Drawn::Nothing},
        MoveCase{"DownOnTheLastLineOnRow23",
                 numbered(30),
                 29,
                 23,
                 7,
                 {key::Down},
                 29,
                 7,
                 23,
                 Drawn::Nothing},
        MoveCase{"DownThenUpComeBack",
                 numbered(30),
                 22,
                 23,
                 7,
                 {key::Down, key::Up},
                 22,
                 7,
                 22,
                 Drawn::Cursor},
        MoveCase{"DownKeepsTheColumnOverABlankLine",
                 {kFull, "", "x"},
                 0,
                 1,
                 40,
                 {key::Down, key::Down},
                 2,
                 40,
                 3,
                 Drawn::Cursor},
        MoveCase{"UpKeepsTheColumn",
                 {kFull, "", "x"},
                 2,
                 3,
                 79,
                 {key::Up, key::Up},
                 0,
                 79,
                 1,
                 Drawn::Cursor},
        MoveCase{
            "PageDownKeepsTheColumn", numbered(50), 0, 1, 33, {key::PgDn}, 20, 33, 1, Drawn::View}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pages, Move,
    ::testing::Values(
        MoveCase{
            "PgUpFromLine30OnRow23", numbered(40), 30, 23, 5, {key::PgUp}, 10, 5, 1, Drawn::View},
        MoveCase{"PgUpWithinTheFirst20Lines",
                 numbered(40),
                 15,
                 10,
                 5,
                 {key::PgUp},
                 0,
                 5,
                 1,
                 Drawn::View},
        MoveCase{"PgUpOnTheFirstLineStillRedraws",
                 numbered(5),
                 0,
                 1,
                 5,
                 {key::PgUp},
                 0,
                 5,
                 1,
                 Drawn::View},
        MoveCase{"PgUpFromLine2OnRow3", numbered(5), 2, 3, 5, {key::PgUp}, 0, 5, 1, Drawn::View},
        MoveCase{"PgDnInA5LineText", numbered(5), 0, 1, 5, {key::PgDn}, 4, 5, 1, Drawn::View},
        MoveCase{"PgDnKeepsTheRow", numbered(50), 5, 6, 5, {key::PgDn}, 25, 5, 6, Drawn::View},
        MoveCase{
            "PgDnStopsAtTheLastLine", numbered(50), 40, 23, 5, {key::PgDn}, 49, 5, 23, Drawn::View},
        MoveCase{"PgDnOnTheLastLineOnlyRedraws",
                 numbered(5),
                 4,
                 5,
                 5,
                 {key::PgDn},
                 4,
                 5,
                 5,
                 Drawn::View}),
    [](const auto& info) { return std::string(info.param.name); });

// Left in column 1 and Right in column 79 stay put but still place the cursor, hence Cursor and
// not Nothing. End goes one column past the last nonblank, at most to 79: "ab   cd" has 7
// characters and gives 8, a blank line gives 1.
INSTANTIATE_TEST_SUITE_P(
    Horizontal, Move,
    ::testing::Values(
        MoveCase{"LeftInTheMiddle", oneLine(kHalf), 0, 1, 5, {key::Left}, 0, 4, 1, Drawn::Cursor},
        MoveCase{"LeftInColumn1", oneLine(kHalf), 0, 1, 1, {key::Left}, 0, 1, 1, Drawn::Cursor},
        MoveCase{
            "RightInTheMiddle", oneLine(kHalf), 0, 1, 78, {key::Right}, 0, 79, 1, Drawn::Cursor},
        MoveCase{
            "RightInColumn79", oneLine(kHalf), 0, 1, 79, {key::Right}, 0, 79, 1, Drawn::Cursor},
        MoveCase{"Home", oneLine(kHalf), 0, 1, 40, {key::Home}, 0, 1, 1, Drawn::Cursor},
        MoveCase{"EndOnABlankLine", oneLine(""), 0, 1, 40, {key::End}, 0, 1, 1, Drawn::Cursor},
        MoveCase{
            "EndOnAHalfFilledLine", oneLine(kHalf), 0, 1, 40, {key::End}, 0, 11, 1, Drawn::Cursor},
        MoveCase{
            "EndSkipsInnerBlanks", oneLine("ab   cd"), 0, 1, 1, {key::End}, 0, 8, 1, Drawn::Cursor},
        MoveCase{"EndOnAFullLine", oneLine(kFull), 0, 1, 3, {key::End}, 0, 79, 1, Drawn::Cursor},
        MoveCase{"EndWithOnlyColumn79Used",
                 oneLine(std::string(78, ' ') + "Z"),
                 0,
                 1,
                 3,
                 {key::End},
                 0,
                 79,
                 1,
                 Drawn::Cursor},
        MoveCase{
            "EndWithOnlyColumn1Used", oneLine("Z"), 0, 1, 50, {key::End}, 0, 2, 1, Drawn::Cursor},
        MoveCase{"EndOnRow7", numbered(30), 12, 7, 50, {key::End}, 12, 4, 7, Drawn::Cursor}),
    [](const auto& info) { return std::string(info.param.name); });

MoveCase tabFrom(const char* name, int col, int to, Drawn drawn) {
  return MoveCase{name, numbered(3), 1, 2, col, {kTab}, 1, to, 2, drawn};
}

// Tab goes to the next multiple of 10, the last being 70: 9 gives 10, but 10 gives 20. From column
// 69 on it neither moves nor draws.
INSTANTIATE_TEST_SUITE_P(Tab, Move,
                         ::testing::Values(tabFrom("From1", 1, 10, Drawn::Cursor),
                                           tabFrom("From9", 9, 10, Drawn::Cursor),
                                           tabFrom("From10", 10, 20, Drawn::Cursor),
                                           tabFrom("From60", 60, 70, Drawn::Cursor),
                                           tabFrom("From68", 68, 70, Drawn::Cursor),
                                           tabFrom("From69", 69, 69, Drawn::Nothing),
                                           tabFrom("From79", 79, 79, Drawn::Nothing)),
                         [](const auto& info) { return std::string(info.param.name); });

// Seven Tabs lead from column 1 to 70 and two more must stay there. Each key is drained before
// XCUR is read, or the stops in between would be missed. The stops lie far beyond the three
// characters of the text, which must come back unchanged.
TEST(Tab, InsertsNothingAndVisitsEveryStop) {
  Harness h;
  h.start();
  h.setText({"abc"}, 0, 1, 1);
  std::vector<int> stops;
  for (int i = 0; i < 9; ++i) {
    h.keys.key(key::Tab);
    h.drain();
    stops.push_back(h.ed->st.XCUR);
  }
  EXPECT_EQ(stops, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 70, 70}));
  EXPECT_EQ(h.lines(), std::vector<std::string>{"abc"});
}

}  // namespace
}  // namespace kx9::test
