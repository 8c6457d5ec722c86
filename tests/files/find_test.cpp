// Find (Ctrl-F, F3, Shift-F3) and go to a line (Ctrl-G), through the keys.
#include <gtest/gtest.h>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("line " + std::to_string(i));
  return v;
}

// A cursor place: line counts from 0 through the whole text, while x (column) and y (row in the
// text window) count from 1. One comparison covers all three, and operator<< prints them together
// when it fails.
struct At {
  std::int32_t line;
  int x, y;
  bool operator==(const At&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const At& a) {
    return os << "line " << a.line << " column " << a.x << " row " << a.y;
  }
};

struct JumpCase {
  const char* name;
  std::vector<std::string> text;
  At from;
  std::vector<std::uint8_t> keys;  // 0 pairs with the next code
  At to;
  const char* notice = nullptr;  // the box that waits for Esc, if any
  // GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
  // struct.
  friend void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }
};

// Builds the script Ctrl-F, one code for each character, Enter; find("x") gives three codes. The
// text must hold no NUL, because the test reads a 0 as the start of an extended key.
std::vector<std::uint8_t> find(std::string_view s) {
  std::vector<std::uint8_t> k{key::CtrlF};
  for (char c : s) k.push_back(static_cast<std::uint8_t>(c));
  k.push_back(key::Enter);
  return k;
}
std::vector<std::uint8_t> goTo(std::string_view s) {
  std::vector<std::uint8_t> k{key::CtrlG};
  for (char c : s) k.push_back(static_cast<std::uint8_t>(c));
  k.push_back(key::Enter);
  return k;
}
// Joins scripts from left to right, as in find("x") + F3 + F3. The left side is taken by value, so
// the shared constants F3 and ShiftF3 stay as they are.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<std::uint8_t> F3 = {0, key::F3};
const std::vector<std::uint8_t> ShiftF3 = {0, key::ShiftF3};

// Works on its own copy, so kForty is not changed for the other cases. The index is not checked: i
// must be less than v.size().
std::vector<std::string> withLine(std::vector<std::string> v, std::size_t i, std::string s) {
  v[i] = std::move(s);
  return v;
}

class Jump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(Jump, LandsWhereTheRulesSay) {
  const JumpCase& c = GetParam();
  Harness h;
  h.start();
  // setText wants the row before the column, the reverse of the order in At.
  h.setText(c.text, c.from.line, c.from.y, c.from.x);
  WaitLog log(h);
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    // An extended key is two codes, and both go out in one burst. The ++i steps over the second,
    // so a 0 must never be the last code of a script.
    if (c.keys[i] == 0)
      h.keys.burst({0, c.keys[++i]});
    else
      h.keys.key(c.keys[i]);
  }
  // The notice would otherwise still stand when the screen is compared. Esc closes it without
  // acting on the text, so the landing place stays as the search left it.
  if (c.notice) h.keys.key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ((At{h.ed->st.LINE, h.ed->st.XCUR, h.ed->st.YCUR}), c.to);
  if (c.notice) {
    EXPECT_EQ(log.count([&](const Screen& s) { return noticeShown(s, c.notice); }), 1);
  }
  EXPECT_EQ(h.ed->svc.screen.cursorX, c.to.x);
  // Row 1 of the text window is screen row 2, so a landing on row 12 puts the screen cursor on row
  // 13.
  EXPECT_EQ(h.ed->svc.screen.cursorY, c.to.y + 1);
  EXPECT_TRUE(h.ed->svc.screen.cursorVisible);
  EXPECT_EQ(h.ed->svc.con.TEXTATTR, 0x1E);
  // Searching and moving must not mark the text as changed.
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

// More lines than the 23 rows of the text window, so that some targets lie off the screen.
const auto kForty = numbered(40);

INSTANTIATE_TEST_SUITE_P(
    Find, Jump,
    ::testing::Values(
        JumpCase{
            "ForwardToALaterLineOnTheJumpRow", kForty, {0, 1, 1}, find("line 30"), {30, 1, 12}},
        JumpCase{"LettersAlikeInEitherCase", kForty, {0, 1, 1}, find("LiNe 7"), {7, 1, 7}},
        JumpCase{"FromTheCharacterAfterTheCursor", {"ab ab ab"}, {0, 1, 1}, find("ab"), {0, 4, 1}},
        JumpCase{"WrapsFromTheLastLineToTheFirst",
                 withLine(kForty, 2, "target"),
                 {35, 1, 12},
                 find("TARGET"),
                 {2, 1, 2},
                 "Search wrapped"},
        JumpCase{"TheCursorsOwnPlaceLast",
                 {"xx", "only here: q1"},
                 {1, 12, 2},
                 find("q1"),
                 {1, 12, 1},
                 "Only match"},
        JumpCase{
            "OnTheLastLine", withLine(kForty, 39, "   end"), {0, 5, 1}, find("end"), {39, 4, 12}},
        JumpCase{"AtColumn79", {"", std::string(78, '.') + "z"}, {0, 1, 1}, find("z"), {1, 79, 1}},
        JumpCase{"NotFoundLeavesTheCursor",
                 kForty,
                 {20, 3, 9},
                 find("nowhere"),
                 {20, 3, 9},
                 "Not found: nowhere"},
        JumpCase{"EscInTheFieldChangesNothing",
                 kForty,
                 {20, 3, 9},
                 {key::CtrlF, 'l', 'i', key::Esc},
                 {20, 3, 9}},
        JumpCase{"AnEmptyFieldWaitsForTextOrEsc",
                 kForty,
                 {20, 3, 9},
                 {key::CtrlF, key::Enter, key::Enter, key::Esc},
                 {20, 3, 9}},
        JumpCase{"F3FindsTheSameTextAgain",
                 {"a x", "b x", "c x"},
                 {0, 1, 1},
                 find("x") + F3 + F3,
                 {2, 3, 2}},
        JumpCase{"ShiftF3FindsItBackwardsAndWraps",
                 {"a x", "b x", "c x"},
                 {1, 3, 2},
                 find("x") + ShiftF3 + ShiftF3 + ShiftF3,
                 {2, 3, 2},
                 "Search wrapped"},
        JumpCase{"ShiftF3BeforeTheCursorInItsLine",
                 {"x x x"},
                 {0, 3, 1},
                 find("x") + ShiftF3 + ShiftF3,
                 {0, 1, 1}},
        // The matching rules: a candidate that fails is not the end of the
        // line, nor is a first letter inside a longer run of it.
        JumpCase{
            "AfterAPartialMatchInTheSameLine", {"xabac abc"}, {0, 1, 1}, find("abc"), {0, 7, 1}},
        JumpCase{"CandidatesThatOverlap", {"xaaab"}, {0, 1, 1}, find("aab"), {0, 3, 1}},
        JumpCase{"BackwardsTheLastOfOverlappingMatches",
                 {"aaa", "zz", "aa"},
                 {1, 1, 2},
                 find("aa") + ShiftF3,
                 {0, 2, 1}},
        JumpCase{"ANearMissIsNoMatch",
                 {"abd", "ab", "xabx abd"},
                 {0, 1, 1},
                 find("abc"),
                 {0, 1, 1},
                 "Not found: abc"},
        // Only A to Z have small forms: @ [ ` { are other characters.
        JumpCase{"AtSignIsNoBackquote", {"x`@"}, {0, 1, 1}, find("@"), {0, 3, 1}},
        JumpCase{"BracketIsNoBrace", {"x{["}, {0, 1, 1}, find("["), {0, 3, 1}},
        JumpCase{"ZAndAInEitherCase", {"xzZaA"}, {0, 1, 1}, find("za"), {0, 3, 1}},
        JumpCase{"NoMatchRunsPastColumn79",
                 {std::string(78, '.') + "a", "ab"},
                 {0, 1, 1},
                 find("ab"),
                 {1, 1, 1}},
        JumpCase{"ShiftF3TakesTheLastMatchBeforeTheCursor",
                 {"abab.ab"},
                 {0, 5, 1},
                 find("ab") + ShiftF3,
                 {0, 3, 1}},
        JumpCase{"F3BeforeAnyFindOpensTheField",
                 kForty,
                 {0, 1, 1},
                 F3 + std::vector<std::uint8_t>{'e', ' ', '1', '2', key::Enter},
                 {12, 4, 12}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    GoToLine, Jump,
    ::testing::Values(
        JumpCase{"ANumberAsTheBarShowsIt", kForty, {0, 6, 1}, goTo("5"), {5, 6, 5}},
        JumpCase{"LineZero", kForty, {30, 7, 12}, goTo("0"), {0, 7, 1}},
        JumpCase{"PastTheEndIsTheLastLine", kForty, {3, 1, 3}, goTo("999"), {39, 1, 12}},
        JumpCase{
            "MoreDigitsThanAnyNumber", kForty, {3, 1, 3}, goTo(std::string(30, '9')), {39, 1, 12}},
        JumpCase{"OnlyDigitsAreTaken", kForty, {0, 1, 1}, goTo("2a-5 "), {25, 1, 12}},
        JumpCase{"AnEmptyFieldWaitsForDigitsOrEsc",
                 kForty,
                 {20, 3, 9},
                 {key::CtrlG, key::Enter, key::Esc},
                 {20, 3, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx9::test

namespace kx9::test {
namespace {

// A notice stands until the next key, which closes it and counts: typed
// text, another Ctrl-F, an extended key; Esc only closes it.
TEST(FindNotice, TheNextKeyClosesItAndIsActedOn) {
  Harness h;
  h.start();
  h.setText({"one", "two"});
  WaitLog log(h);
  // The first notice is closed by the "a" of "ab", which must also reach the text: "one" becomes
  // "abone".
  h.keys.key(key::CtrlF).text("qqq").key(key::Enter).text("ab");
  h.keys.key(key::CtrlF).text("qqq").key(key::Enter).key(key::CtrlF).text("two").key(key::Enter);
  h.keys.key(key::CtrlF).text("qqq").key(key::Enter).ext(key::Up);
  h.keys.key(key::CtrlF).text("zzz").key(key::Enter).key(key::Esc);
  // In the text itself Esc leaves the program and drain() would return false, so this also shows
  // that the last Esc went no further than the notice.
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count([](const Screen& s) { return noticeShown(s, "Not found: qqq"); }), 3);
  EXPECT_EQ(log.count([](const Screen& s) { return noticeShown(s, "Not found: zzz"); }), 1);
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"abone", "two"}));
  EXPECT_EQ(h.ed->st.LINE, 0) << "the Up after the third notice moved the cursor";
  EXPECT_FALSE(noticeShown(h.ed->svc.screen, "Not found: zzz"));
}

// A paste gives the field its printable characters: its line end confirms
// nothing.
TEST(FindField, APasteTakesItsPrintableCharactersOnly) {
  Harness h;
  h.start();
  h.setText({"start", "the ab:c here"});
  h.keys.key(key::CtrlF).paste("ab\r:\tc").key(key::Enter);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.ed->st.findText.view(), "ab:c");
  EXPECT_EQ(h.ed->st.LINE, 1);
  EXPECT_EQ(h.ed->st.XCUR, 5);
}

}  // namespace
}  // namespace kx9::test
