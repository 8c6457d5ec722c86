/*
 * Checks the status bar in screen row 1 against strings that a small builder lays out by column. A
 * test starts a harness, queues keys, drains them through the key loop and reads the row back.
 * Several tests keep one harness through a run of values, so that a shorter name or number has to
 * wipe out what a longer one left. The eight-digit test skips the key loop and calls KOPF with a
 * LINE set by hand.
 */
#include <gtest/gtest.h>

#include "tests/editor/edit_support.h"

namespace kx9::test {
namespace {

// Row 1 as it must read: blanks with the given texts at their columns.
std::string bar(std::initializer_list<std::pair<int, std::string>> fields) {
  // Columns count from 1, so {11, "Line"} overwrites indices 10 to 13.
  std::string s(80, ' ');
  for (const auto& [col, text] : fields)
    s.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  return s;
}

// The defaults are the bar right after start. A number needs its leading blanks: "   0" puts the
// digit in column 19, while "0" would put it in column 16.
std::string startBar(const std::string& line = "   0", const std::string& col = "  1",
                     const std::string& mode = "insert   ",
                     const std::string& name = "NONAME.KX9  ") {
  return bar({{2, "KX9EDIT"},
              {11, "Line"},
              {16, line},
              {23, "Col"},
              {26, col},
              {30, mode},
              {55, name},
              {70, "F1 - help"}});
}

TEST(StatusBar, AtStart) {
  Harness h;
  h.start();
  EXPECT_EQ(h.row(1), startBar());
  for (int c = 1; c <= 80; ++c)
    EXPECT_EQ(h.attr(c, 1), (c >= 2 && c <= 8) ? 0x74 : 0x70) << "column " << c;
  const WINDOWREC* w = h.ed->svc.wind.slot(6);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->X, 1);
  EXPECT_EQ(w->Y, 1);
  EXPECT_EQ(w->WIDTH, 80);
  EXPECT_EQ(w->HEIGHT, 1);
  EXPECT_TRUE(w->SAVED) << "put up with the screen row under it saved";
}

TEST(StatusBar, FollowsModeAndColumnAfterEveryKey) {
  Harness h;
  h.start();
  h.keys.ext(key::Ins);
  h.drain();
  EXPECT_EQ(h.row(1), startBar("   0", "  1", "overwrite"));
  // Nine letters take the cursor from column 1 to 10 and the Tab on to 20. End then lands in 10
  // again, right behind the i, so the Tab has added no text.
  h.keys.text("abcdefghi").key(key::Tab);
  h.drain();
  EXPECT_EQ(h.row(1), startBar("   0", " 20", "overwrite"));
  h.keys.ext(key::Ins).ext(key::End);
  h.drain();
  EXPECT_EQ(h.row(1), startBar("   0", " 10", "insert   "));
  h.keys.text(std::string(80, 'x'));
  h.drain();
  EXPECT_EQ(h.row(1), startBar("   0", " 79", "insert   "));
}

TEST(StatusBar, RefreshedEvenAfterAKeyThatDoesNothing) {
  Harness h;
  h.start();
  h.ed->st.SOURCENAME = "OTHER.KX9";
  h.keys.key(1);
  h.drain();
  EXPECT_EQ(h.row(1, 55, 66), "OTHER.KX9   ");
}

struct NameCase {
  const char* name;
  std::string sourceName;
  std::string shown;  // columns 55..66
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class ShortName : public ::testing::TestWithParam<NameCase> {};

// A 12-character name first, so that a short one must wipe it out.
TEST_P(ShortName, ShowsThePartAfterTheLastSeparator) {
  Harness h;
  h.start();
  h.ed->st.SOURCENAME = "ABCDEFGHIJKL";
  h.keys.key(1);
  h.drain();
  ASSERT_EQ(h.row(1, 55, 66), "ABCDEFGHIJKL");
  h.ed->st.SOURCENAME = STRING79(GetParam().sourceName);
  h.keys.key(1);
  h.drain();
  EXPECT_EQ(h.row(1, 55, 66), GetParam().shown);
  // The neighbours are checked too: a name that ran past column 66 would show here, and one that
  // began before 55 in the next check.
  EXPECT_EQ(h.row(1, 67, 80), "   F1 - help  ");
  EXPECT_EQ(h.row(1, 30, 54), "insert" + std::string(19, ' '));
}

// The last separator of either kind counts, and a colon is none. A longer rest is cut to its first
// 12 characters, so averylongname.kx9 shows as averylongnam.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortName,
    ::testing::Values(NameCase{"Plain", "PROG.KX9", "PROG.KX9    "},
                      NameCase{"Backslashes", "C:\\WORK\\SRC\\PROG.KX9", "PROG.KX9    "},
                      NameCase{"Slashes", "work/src/prog.kx9", "prog.kx9    "},
                      NameCase{"MixedLastIsSlash", "C:\\work\\src/prog.kx9", "prog.kx9    "},
                      NameCase{"MixedLastIsBackslash", "work/src\\prog.kx9", "prog.kx9    "},
                      NameCase{"DrivePrefixStays", "A:PROG.KX9", "A:PROG.KX9  "},
                      NameCase{"LongerThan12", "dir\\averylongname.kx9", "averylongnam"},
                      NameCase{"Exactly12", "/x/ABCDEFGH.KX9", "ABCDEFGH.KX9"},
                      // All 12 columns blank: nothing of the name before.
                      NameCase{"EndsInABackslash", "C:\\WORK\\", std::string(12, ' ')},
                      NameCase{"EndsInASlash", "work/", std::string(12, ' ')}),
    [](const auto& info) { return std::string(info.param.name); });

// The line number in columns 16..22 and the Col label behind it.
std::string lineField(const Harness& h) {
  return h.row(1, 11, 28);
}

TEST(StatusBar, LineNumbersShowInFull) {
  Harness h;
  h.start();
  struct Step {
    int line;
    std::string shown;  // columns 11..28
  };
  auto text = numbered(12346);
  // Up to four digits end in column 19; a fifth grows into column 20. Going from 12345 back to 123
  // shows that this fifth digit is wiped.
  for (const Step& s : {Step{0, "Line    0   Col  1"}, Step{123, "Line  123   Col  1"},
                        Step{9999, "Line 9999   Col  1"}, Step{12345, "Line 12345  Col  1"},
                        Step{123, "Line  123   Col  1"}, Step{12345, "Line 12345  Col  1"},
                        Step{7, "Line    7   Col  1"}}) {
    h.setText(text, s.line, 12, 1);
    h.keys.key(1);
    h.drain();
    EXPECT_EQ(lineField(h), s.shown) << "line " << s.line;
  }
}

TEST(StatusBar, LineNumberFollowsTheCursorKeys) {
  Harness h;
  h.start();
  h.setText(numbered(100), 0, 1, 1);
  // A page is 20 lines: 0, 20, 40, then Down gives 41. Back up it is 21, 1 and then 0, where the
  // line number stops.
  h.keys.ext(key::PgDn).ext(key::PgDn).ext(key::Down);
  h.drain();
  EXPECT_EQ(lineField(h), "Line   41   Col  1");
  h.keys.ext(key::PgUp).ext(key::PgUp).ext(key::PgUp);
  h.drain();
  EXPECT_EQ(lineField(h), "Line    0   Col  1");
}

TEST(StatusBar, SixDigitsGrowToTheRightOfTheField) {
  Harness h;
  h.start();
  h.setText(numbered(123457), 123456, 12, 79);
  h.keys.key(1);
  h.drain();
  EXPECT_EQ(lineField(h), "Line 123456 Col 79");
  h.keys.ext(key::PgUp);
  h.drain();
  EXPECT_EQ(lineField(h), "Line 123436 Col 79");
}

// Eight digits need 11 million lines; the heap budget holds that many, so
// the bar is asked directly here. Such a number takes the blank before it
// and gives it back when it shrinks.
TEST(StatusBar, EightDigitsTakeTheBlankAfterTheLineLabel) {
  Harness h;
  h.start();
  struct Step {
    std::int32_t line;
    std::string shown;
  };
  for (const Step& s : {Step{12345678, "Line12345678Col  1"}, Step{5, "Line    5   Col  1"},
                        Step{1234567, "Line 1234567Col  1"}}) {
    // LINE is set without the text having such a line. Eight digits fill columns 15 to 22, seven
    // fill 16 to 22.
    h.ed->st.LINE = s.line;
    KOPF(h.ed->svc.wind, h.ed->st);
    EXPECT_EQ(lineField(h), s.shown);
  }
  // Back to the value from start, which fits the text again.
  h.ed->st.LINE = 0;
}

}  // namespace
}  // namespace kx9::test
