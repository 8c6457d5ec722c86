// Replace (Ctrl-R) through the keys: the answers, the walk once around the
// text, case, the column-79 rule, an empty replacement, and one undo step.
#include <gtest/gtest.h>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

struct ReplaceCase {
  const char* name;
  std::vector<std::string> text;
  int line, col;  // the cursor at the start
  std::string what, with;
  std::string answers;  // one key a question; \x1b for Esc
  std::vector<std::string> want;
  const char* said;  // the notice at the end
  friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
};

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, ChangesWhatTheAnswersSay) {
  const ReplaceCase& c = GetParam();
  Harness h;
  h.start();
  h.setText(c.text, c.line, std::min(c.line + 1, 23), c.col);
  WaitLog log(h);
  h.keys.key(key::CtrlR).text(c.what).key(key::Enter).text(c.with).key(key::Enter);
  for (char a : c.answers) h.keys.key(static_cast<std::uint8_t>(a));
  h.keys.key(key::Esc);  // closes the notice
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), c.want);
  EXPECT_EQ(log.count([&](const Screen& s) { return noticeShown(s, c.said); }), 1) << c.said;
  EXPECT_EQ(log.count([](const Screen& s) { return shows(s, 22, 7, "Replace (Y/N/A)?", 0x4F); }),
            static_cast<int>(c.answers.size()));
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  // All of it is one step.
  if (c.want != c.text) {
    EXPECT_TRUE(h.ed->st.GEAEND);
    h.keys.ext(key::AltU);
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(h.lines(), c.text);
    EXPECT_EQ(h.ed->st.LINE, c.line);
    EXPECT_EQ(h.ed->st.XCUR, c.col);
  }
}

const std::vector<std::string> kABC = {"a x a", "b x", "c x x"};

INSTANTIATE_TEST_SUITE_P(
    Keys, Replace,
    ::testing::Values(
        ReplaceCase{"YesToEach",
                    kABC,
                    0,
                    1,
                    "x",
                    "yy",
                    "YYYY",
                    {"a yy a", "b yy", "c yy yy"},
                    "Replaced 4"},
        ReplaceCase{
            "NoLeavesIt", kABC, 0, 1, "x", "Q", "NYnY", {"a x a", "b Q", "c x Q"}, "Replaced 2"},
        ReplaceCase{"AllAfterTheFirstAsksNoMore",
                    kABC,
                    0,
                    1,
                    "x",
                    "Q",
                    "nA",
                    {"a x a", "b Q", "c Q Q"},
                    "Replaced 3"},
        ReplaceCase{"EscStopsAndKeepsWhatWasDone",
                    kABC,
                    0,
                    1,
                    "x",
                    "Q",
                    "y\x1b",
                    {"a Q a", "b x", "c x x"},
                    "Replaced 1"},
        // From the character after the cursor, round past the end to where it began.
        ReplaceCase{"OnceAroundTheText",
                    kABC,
                    1,
                    3,
                    "x",
                    "Q",
                    "A",
                    {"a Q a", "b Q", "c Q Q"},
                    "Replaced 4"},
        ReplaceCase{"LettersAlikeInEitherCase",
                    {"Abc aBC abc"},
                    0,
                    1,
                    "ABC",
                    "z",
                    "A",
                    {"z z z"},
                    "Replaced 3"},
        ReplaceCase{
            "AnEmptyReplacementDeletes", {"x1x2x"}, 0, 1, "x", "", "A", {"12"}, "Replaced 3"},
        // The replacement that would push a character past column 79 is not made.
        ReplaceCase{"TooLongIsCountedNotMade",
                    {"ab" + std::string(76, '.') + "z", "ab"},
                    1,
                    3,
                    "ab",
                    "abc",
                    "A",
                    {"ab" + std::string(76, '.') + "z", "abc"},
                    "Replaced 1; 1 too long"},
        ReplaceCase{"BlanksPushedOffAreNoLoss",
                    {"ab" + std::string(75, '.')},
                    0,
                    1,
                    "b",
                    "XYZ",
                    "A",
                    {"aXYZ" + std::string(75, '.')},
                    "Replaced 1"},
        ReplaceCase{
            "ReplacedTextIsNotSearchedAgain", {"a"}, 0, 1, "a", "aa", "A", {"aa"}, "Replaced 1"},
        ReplaceCase{"TheSearchGoesOnAfterTheReplacement",
                    {"z", "a b"},
                    0,
                    1,
                    "a",
                    "aa",
                    "A",
                    {"z", "aa b"},
                    "Replaced 1"},
        ReplaceCase{"NothingThere", kABC, 0, 1, "zz", "Q", "", kABC, "Not found: zz"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cursor ends on the last match looked at, in column 1 at the least,
// though the match deleted there left nothing at its column.
// While each question waits, the status bar shows the match's line and
// column, as the cursor stands on it.
TEST(ReplaceQuestion, TheStatusBarShowsEachMatch) {
  Harness h;
  h.start();
  h.setText(kABC, 0, 1, 1);
  WaitLog log(h);
  h.keys.key(key::CtrlR).text("x").key(key::Enter).text("yy").key(key::Enter);
  h.keys.text("NNNN").key(key::Esc);
  ASSERT_TRUE(h.drain());
  std::vector<std::string> bars;
  for (const Screen& s : log.screens) {
    if (!shows(s, 22, 7, "Replace (Y/N/A)?", 0x4F)) continue;
    std::string bar;
    for (int c = 11; c <= 28; ++c) bar.push_back(static_cast<char>(s.ch(c, 1)));
    bars.push_back(bar);
  }
  EXPECT_EQ(bars, (std::vector<std::string>{"Line    0   Col  3", "Line    1   Col  3",
                                            "Line    2   Col  3", "Line    2   Col  5"}));
}

TEST(ReplaceCursor, EndsOnTheLastMatchAndNeverLeftOfColumnOne) {
  Harness h;
  h.start();
  h.setText({"x", "y"}, 1, 2, 1);
  h.keys.key(key::CtrlR).text("x").key(key::Enter).key(key::Enter).key('y').key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"", "y"}));
  EXPECT_EQ(h.ed->st.LINE, 0);
  EXPECT_EQ(h.ed->st.XCUR, 1);
}

}  // namespace
}  // namespace kx9::test
