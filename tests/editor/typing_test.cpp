/*
 * Drives the keys that alter the text (characters, Del, Backspace, Enter and Alt-Y) through the
 * key loop and compares lines, cursor and screen with what is expected. Most tests place a text
 * and a cursor first, queue keys and then drain them; the keys take effect in the drain, so a
 * snapshot taken after queuing still shows the old screen. A text row sits one lower on the screen
 * than its number, because the status bar takes row 1. Records hold lines padded to 79 characters,
 * which is why many comparisons trim or pad.
 */
#include <gtest/gtest.h>

#include "tests/editor/edit_support.h"

namespace kx9::test {
namespace {

// A line given by the characters at some columns, blanks elsewhere.
std::string withAt(std::string base, std::initializer_list<std::pair<int, char>> cells) {
  // Padding comes first, so that any column from 1 to 79 can be written: withAt("Xa", {{79, 'y'}})
  // is Xa, 76 blanks and y.
  base = pad79(base);
  for (auto [col, c] : cells) base[static_cast<std::size_t>(col - 1)] = c;
  return base;
}

// A blank line trims to an empty string, the form in which h.lines() gives it.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct CharCase {
  const char* name;
  std::string line;
  int col;
  bool insert;
  std::vector<std::uint8_t> codes;  // one key each; 0 pairs with the next code
  std::string after;
  int xcur;
  bool changed;
  friend void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }
};

class CharEdit : public ::testing::TestWithParam<CharCase> {};

// The edited line is line 1 on row 2, between two others that must not change.
TEST_P(CharEdit, ChangesOnlyTheCursorRow) {
  const CharCase& c = GetParam();
  Harness h;
  h.start();
  // Insert mode is on at the start, so one Ins switches to overwrite.
  if (!c.insert) h.keys.ext(key::Ins);
  h.drain();
  h.setText({"above", c.line, "below"}, 1, 2, c.col);
  for (std::size_t i = 0; i < c.codes.size(); ++i) {
    // An extended key is two bytes, queued together. The inner ++i uses up the second one, so {0,
    // key::Del} takes one pass; a 0 must never be the last code.
    if (c.codes[i] == 0)
      h.keys.burst({0, c.codes[++i]});
    else
      h.keys.key(c.codes[i]);
  }
  auto before = textArea(h.ed->svc.screen);
  h.drain();

  EXPECT_EQ(h.lines(), (std::vector<std::string>{"above", trimmed(c.after), "below"}));
  EXPECT_EQ(h.ed->st.XCUR, c.xcur);
  EXPECT_EQ(h.ed->st.YCUR, 2);
  EXPECT_EQ(h.ed->st.GEAEND, c.changed);
  EXPECT_EQ(h.row(3, 1, 79), pad79(c.after));
  auto after = textArea(h.ed->svc.screen);
  // Two bytes a cell and 160 a row. Bytes 0 to 157 of screen row 3 are columns 1 to 79 of the
  // edited line and may change; its column 80 and the other rows may not.
  for (std::size_t i = 0; i < after.size(); ++i) {
    int screenRow = 2 + static_cast<int>(i / 160);
    if (screenRow == 3 && (i % 160) < 158) continue;
    ASSERT_EQ(after[i], before[i]) << "cell byte " << i % 160 << " of screen row " << screenRow;
  }
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

const std::string AtoG = "ABCDEFG";

// In TypingOnInColumn79StaysThere the a goes into column 78 and moves the cursor to 79, where b
// replaces what is there and c replaces b. Backspace on blanks still moves the cursor, here from
// 10 to 9, but leaves GEAEND clear.
INSTANTIATE_TEST_SUITE_P(
    Keys, CharEdit,
    ::testing::Values(
        CharCase{"InsertInTheMiddle", AtoG, 5, true, {'X'}, "ABCDXEFG", 6, true},
        CharCase{"OverwriteInTheMiddle", AtoG, 5, false, {'X'}, "ABCDXFG", 6, true},
        CharCase{"InsertPushesColumn79Off",
                 withAt("a", {{78, 'y'}, {79, 'Z'}}),
                 1,
                 true,
                 {'X'},
                 withAt("Xa", {{79, 'y'}}),
                 2,
                 true},
        // Column 78's character goes on to column 79, not off the line.
        CharCase{"InsertInColumn78PushesIntoColumn79",
                 withAt("", {{77, 'x'}, {78, 'y'}, {79, 'Z'}}),
                 78,
                 true,
                 {'Q'},
                 withAt("", {{77, 'x'}, {78, 'Q'}, {79, 'y'}}),
                 79,
                 true},
        CharCase{"InsertInColumn79Replaces",
                 withAt("", {{78, 'y'}, {79, 'Z'}}),
                 79,
                 true,
                 {'Q'},
                 withAt("", {{78, 'y'}, {79, 'Q'}}),
                 79,
                 true},
        CharCase{"OverwriteInColumn79Replaces",
                 withAt("", {{78, 'y'}, {79, 'Z'}}),
                 79,
                 false,
                 {'Q'},
                 withAt("", {{78, 'y'}, {79, 'Q'}}),
                 79,
                 true},
        CharCase{"TypingOnInColumn79StaysThere",
                 withAt("", {{79, 'Z'}}),
                 78,
                 true,
                 {'a', 'b', 'c'},
                 withAt("", {{78, 'a'}, {79, 'c'}}),
                 79,
                 true},
        CharCase{"DelInColumn79BlanksIt",
                 withAt("", {{78, 'y'}, {79, 'Z'}}),
                 79,
                 true,
                 {0, key::Del},
                 withAt("", {{78, 'y'}}),
                 79,
                 true},
        CharCase{"DelInColumn1PullsTheLineLeft",
                 withAt(AtoG, {{79, 'Z'}}),
                 1,
                 true,
                 {0, key::Del},
                 withAt("BCDEFG", {{78, 'Z'}}),
                 1,
                 true},
        // A Del that changes nothing is no change.
        CharCase{"DelOnBlanksChangesNothing", AtoG, 9, true, {0, key::Del}, AtoG, 9, false},
        CharCase{"BackspaceInColumn1DoesNothing", AtoG, 1, true, {key::Backspace}, AtoG, 1, false},
        CharCase{"BackspaceInColumn79DeletesColumn78",
                 withAt("", {{78, 'y'}, {79, 'Z'}}),
                 79,
                 true,
                 {key::Backspace},
                 withAt("", {{78, 'Z'}}),
                 78,
                 true},
        CharCase{"BackspaceInTheMiddle", AtoG, 5, true, {key::Backspace}, "ABCEFG", 4, true},
        CharCase{
            "BackspaceOnBlanksChangesNothing", AtoG, 10, true, {key::Backspace}, AtoG, 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Typing, EveryPrintableCodeIsStoredAsTyped) {
  Harness h;
  h.start();
  std::string all;
  for (int c = 32; c <= 126; ++c) all.push_back(static_cast<char>(c));
  // The 95 codes do not fit in 79 columns. The first 79 fill the line; the other 16 are then
  // inserted from column 1 and checked there, pushing the rest to the right.
  h.keys.text(all.substr(0, 79));
  h.drain();
  EXPECT_EQ(h.ed->st.AKT->TEXTI.view(), all.substr(0, 79));
  EXPECT_EQ(h.row(2, 1, 79), all.substr(0, 79));
  h.keys.ext(key::Home).text(all.substr(79));
  h.drain();
  EXPECT_EQ(h.ed->st.AKT->TEXTI.view().substr(0, all.size() - 79), all.substr(79));
}

// ---- Enter ----

// Column 1 opens the blank line above the current one, every other column
// the one below; the current line never loses a character.
struct EnterCase {
  const char* name;
  int col;
  std::vector<std::string> after;
  int line;  // the current line afterwards
  // True when the cursor ends on the new blank line, false when it stays with the old text.
  bool onBlank;
  friend void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }
};

class EnterColumn : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterColumn, OpensABlankLineWhereTheColumnSays) {
  const EnterCase& c = GetParam();
  // The z in column 79 would drop off if Enter shifted the line right even by one character.
  const std::string first = withAt("hello world", {{79, 'z'}});
  Harness h;
  h.start();
  h.setText({first, "next"}, 0, 1, c.col);
  h.keys.key(key::Enter);
  EXPECT_EQ(drainObserved(h), Drawn::View);
  std::vector<std::string> want;
  for (const auto& l : c.after) want.push_back(l == "*" ? first : l);
  std::vector<std::string> wantTrimmed;
  for (const auto& l : want) wantTrimmed.push_back(trimmed(l));
  EXPECT_EQ(h.lines(), wantTrimmed);
  EXPECT_EQ(h.ed->st.AKT->TEXTI.view(), c.onBlank ? pad79("") : first);
  EXPECT_EQ(h.ed->st.LINE, c.line);
  // Both ways the cursor goes down a row: in column 1 its own line has moved down, in the others
  // it steps to the blank one.
  EXPECT_EQ(h.ed->st.YCUR, 2);
  EXPECT_EQ(h.ed->st.XCUR, 1);
  EXPECT_TRUE(h.ed->st.GEAEND);
  EXPECT_TRUE(viewShows(h, want, 1, 2));
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

// "*" stands for the first line as it was.
INSTANTIATE_TEST_SUITE_P(Columns, EnterColumn,
                         ::testing::Values(EnterCase{"Column1", 1, {"", "*", "next"}, 1, false},
                                           EnterCase{"Column2", 2, {"*", "", "next"}, 1, true},
                                           EnterCase{"Column6", 6, {"*", "", "next"}, 1, true},
                                           EnterCase{"Column79", 79, {"*", "", "next"}, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Enter, OnRow23ScrollsTheView) {
  for (int col : {1, 5}) {
    SCOPED_TRACE(col);
    Harness h;
    h.start();
    auto text = numbered(30);
    h.setText(text, 22, 23, col);
    h.keys.key(key::Enter);
    h.drain();
    // The blank goes in at index 22, above the line, or at 23, below it; the current line has
    // number 23 after both.
    text.insert(text.begin() + (col == 1 ? 22 : 23), "");
    EXPECT_EQ(h.lines(), text);
    EXPECT_EQ(h.ed->st.LINE, 23);
    EXPECT_EQ(h.ed->st.YCUR, 23);
    EXPECT_TRUE(viewShows(h, text, 23, 23));
    EXPECT_EQ(h.row(2, 1, 2), "L1") << "line 0 left the view";
    EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  }
}

// Free heap left beyond what start-up took; the box itself needs 800 bytes.
struct BudgetCase {
  const char* name;
  std::int64_t free;
  bool refused;
  friend void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }
};

class EnterBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(EnterBudget, RefusesBelowTheReserveWithTheErrorBox) {
  const BudgetCase& c = GetParam();
  Harness h;
  h.start();
  h.setText({"a", "b", "c"}, 1, 2, 4);
  // Set after the text is in place, so that its records count as used and exactly c.free bytes are
  // left for Enter.
  h.ed->svc.heap.setBudget(h.ed->svc.heap.used() + c.free);
  auto screenBefore = h.ed->svc.screen.mem;
  bool boxSeen = false;
  // Starts as true, and boxSeen as false, so that the checks of a refused case fail if the
  // callback never runs.
  bool lineNumberSeen = true;
  // The box is gone by the time drain() returns, so it has to be read while the loop waits for a
  // key.
  h.keys.onWait = [&] {
    boxSeen = h.row(6, 22, 32) == "Fatal Error" && h.row(7, 22, 46) == "Sorry ! not enough memory";
    lineNumberSeen = h.row(6, 34, 40) != "       ";
  };
  h.keys.key(key::Enter);
  // Queued beforehand because the refused Enter waits in its box inside the drain.
  if (c.refused) h.keys.key(key::Esc);
  EXPECT_TRUE(h.drain()) << "the Esc closes the box and does not end the program";
  // Expected in both outcomes, even though a refused Enter leaves the lines as they were.
  EXPECT_TRUE(h.ed->st.GEAEND);
  if (c.refused) {
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(lineNumberSeen);
    EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(h.ed->st.LINE, 1);
    EXPECT_EQ(h.ed->st.YCUR, 2);
    EXPECT_EQ(h.ed->st.XCUR, 4);
    EXPECT_TRUE(std::equal(screenBefore.begin() + Screen::offset(1, 2), screenBefore.end(),
                           h.ed->svc.screen.mem.begin() + Screen::offset(1, 2)))
        << "the text window is given back as it was";
  } else {
    EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "b", "", "c"}));
  }
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

// An Enter has to leave 1000 bytes after its record. With 1000 + sizeof(KNOTEN) free exactly 1000
// remain and it passes; with one byte less 999 would remain and it is refused.
INSTANTIATE_TEST_SUITE_P(
    Budgets, EnterBudget,
    ::testing::Values(BudgetCase{"ExactlyOneRecordBeyondTheReserve",
                                 1000 + static_cast<std::int64_t>(sizeof(KNOTEN)), false},
                      BudgetCase{"OneByteShort",
                                 1000 + static_cast<std::int64_t>(sizeof(KNOTEN)) - 1, true},
                      // The difference is negative: an unsigned comparison would let it pass.
                      BudgetCase{"LessThanTheReserve", 900, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Enter, RefusedAllocationChangesNothing) {
  // Column 1 and column 4 take the two ways of opening a line, above and below.
  for (int col : {1, 4}) {
    SCOPED_TRACE(col);
    Harness h;
    h.start();
    h.setText({"a", "b", "c"}, 1, 2, col);
    auto screenBefore = h.ed->svc.screen.mem;
    auto used = h.ed->svc.heap.used();
    // The failure is armed after setText, so that it hits Enter's allocation and not those of the
    // text.
    h.ed->svc.heap.failAllocation(1);
    h.keys.key(key::Enter).key(key::Esc);
    EXPECT_TRUE(h.drain());
    EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(trimmed(h.ed->st.AKT->TEXTI.str()), "b");
    EXPECT_EQ(h.ed->st.LINE, 1);
    EXPECT_EQ(h.ed->st.YCUR, 2);
    EXPECT_EQ(h.ed->st.XCUR, col);
    EXPECT_EQ(h.ed->svc.heap.used(), used);
    EXPECT_TRUE(std::equal(screenBefore.begin() + Screen::offset(1, 2), screenBefore.end(),
                           h.ed->svc.screen.mem.begin() + Screen::offset(1, 2)));
    EXPECT_EQ(invariantViolation(h.ed->st), "");
  }
}

// ---- Alt-Y ----

struct DeleteLineCase {
  const char* name;
  std::vector<std::string> text;
  int line, row, col;
  std::vector<std::string> after;
  int lineAfter, rowAfter, colAfter;
  std::string current;
  Drawn drawn;
  friend void PrintTo(const DeleteLineCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteLine : public ::testing::TestWithParam<DeleteLineCase> {};

TEST_P(DeleteLine, RemovesTheCurrentLine) {
  const DeleteLineCase& c = GetParam();
  Harness h;
  h.start();
  h.setText(c.text, c.line, c.row, c.col);
  auto used = h.ed->svc.heap.used();
  h.keys.ext(key::AltY);
  EXPECT_EQ(drainObserved(h), c.drawn);
  EXPECT_EQ(h.lines(), c.after);
  EXPECT_EQ(h.ed->st.LINE, c.lineAfter);
  EXPECT_EQ(h.ed->st.YCUR, c.rowAfter);
  EXPECT_EQ(h.ed->st.XCUR, c.colAfter);
  EXPECT_EQ(trimmed(h.ed->st.AKT->TEXTI.str()), c.current);
  // The only line of a text stays: sizes 1 and 1 give false, so GEAEND must be clear and the heap
  // use the same. From three lines to two it is true and one KNOTEN must come back.
  const bool removed = c.after.size() < c.text.size();
  EXPECT_EQ(h.ed->st.GEAEND, removed) << "a removed line is a change";
  h.ed->st.history.clear();
  EXPECT_EQ(h.ed->svc.heap.used(), used - (removed ? static_cast<std::int64_t>(sizeof(KNOTEN)) : 0))
      << "the removed record goes back to the heap once no step of the history holds it";
  EXPECT_TRUE(viewShows(h, c.after, c.lineAfter, c.rowAfter));
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteLine,
    ::testing::Values(
        DeleteLineCase{"OnlyLineStaysEvenWithText",
                       {"keep me"},
                       0,
                       1,
                       5,
                       {"keep me"},
                       0,
                       1,
                       5,
                       "keep me",
                       Drawn::Nothing},
        DeleteLineCase{
            "LastLineOnRow1", {"a", "b", "c"}, 2, 1, 7, {"a", "b"}, 1, 1, 1, "b", Drawn::View},
        DeleteLineCase{
            "LastLineBelowRow1", {"a", "b", "c"}, 2, 3, 7, {"a", "b"}, 1, 2, 1, "b", Drawn::View},
        DeleteLineCase{"MiddleLinePullsTheNextOneUp",
                       {"a", "b", "c"},
                       1,
                       2,
                       7,
                       {"a", "c"},
                       1,
                       2,
                       1,
                       "c",
                       Drawn::View},
        DeleteLineCase{
            "FirstLine", {"a", "b", "c"}, 0, 1, 7, {"b", "c"}, 0, 1, 1, "b", Drawn::View},
        DeleteLineCase{"LastLineOfALongTextOnRow23", numbered(40), 39, 23, 3, numbered(39), 38, 22,
                       1, "L38", Drawn::View}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx9::test
