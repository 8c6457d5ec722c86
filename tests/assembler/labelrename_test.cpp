// F2 renames a label with every definition and address operand the
// assembler resolves to it, in one undo step, or refuses with no change.
#include <gtest/gtest.h>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

struct RenameCase {
  const char* name;
  std::vector<std::string> text;
  int line, col;  // the cursor: on the label to rename
  std::string to;
  std::vector<std::string> want;  // the text after, the same when refused
  const char* said;
  friend void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }
};

class Rename : public ::testing::TestWithParam<RenameCase> {};

TEST_P(Rename, ChangesEveryPlaceOrNone) {
  const RenameCase& c = GetParam();
  Harness h;
  h.start();
  h.setText(c.text, c.line, std::min(c.line + 1, 23), c.col);
  WaitLog log(h);
  h.keys.ext(key::F2).text(c.to).key(key::Enter).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), c.want);
  EXPECT_EQ(log.count([&](const Screen& s) { return noticeShown(s, c.said); }), 1) << c.said;
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "") << "the view shows the text";
  if (c.want == c.text) {
    EXPECT_FALSE(h.ed->st.GEAEND);
    EXPECT_EQ(h.ed->st.history.undoable(), 0u);
    return;
  }
  EXPECT_TRUE(h.ed->st.GEAEND);
  h.keys.ext(key::AltU);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), c.text) << "one step";
}

const std::vector<std::string> kProgram = {"start: lda x", "        jmp start", "; start here",
                                           "x:     def 0001", "        jps START"};

INSTANTIATE_TEST_SUITE_P(
    Keys, Rename,
    ::testing::Values(
        RenameCase{"FromTheDefinition",
                   kProgram,
                   0,
                   2,
                   "begin",
                   {"begin: lda x", "        jmp begin", "; start here", "x:     def 0001",
                    "        jps begin"},
                   "Renamed 3"},
        RenameCase{
            "FromAUseInEitherCase",
            kProgram,
            4,
            14,
            "Go",
            {"Go: lda x", "        jmp Go", "; start here", "x:     def 0001", "        jps Go"},
            "Renamed 3"},
        // Cut to eight: LONGLABEL1 and longlabel2 are the same label.
        RenameCase{"CutToEight",
                   {"longlabel1: hlt", "  jmp LONGLABEL2", "  jmp longlab"},
                   1,
                   8,
                   "l",
                   {"l: hlt", "  jmp l", "  jmp longlab"},
                   "Renamed 2"},
        RenameCase{"DefinedTwiceBothGo",
                   {"a: hlt", "a: ret", "  cal a"},
                   2,
                   7,
                   "b",
                   {"b: hlt", "b: ret", "  cal b"},
                   "Renamed 3"},
        RenameCase{"ATakenName", kProgram, 0, 1, "X", kProgram, "Label already defined: X"},
        RenameCase{"ANameWithABlank", kProgram, 0, 1, "a b", kProgram, "Not a label: a b"},
        RenameCase{"ANameWithAMnemonic", kProgram, 0, 1, "xjmp", kProgram, "Not a label: xjmp"},
        // Only a whole mnemonic in it makes a name no label.
        RenameCase{
            "ANameThatBeginsAMnemonic",
            kProgram,
            0,
            1,
            "ld",
            {"ld: lda x", "        jmp ld", "; start here", "x:     def 0001", "        jps ld"},
            "Renamed 3"},
        RenameCase{"ANameOverEight", kProgram, 0, 1, "ninechars", kProgram,
                   "Not a label: ninechars"},
        RenameCase{"ALineTooLong",
                   {"s: hlt", std::string(72, ' ') + "jmp s"},
                   0,
                   1,
                   "longer",
                   {"s: hlt", std::string(72, ' ') + "jmp s"},
                   "Line 1 too long"}),
    [](const auto& info) { return std::string(info.param.name); });

// Off a label F2 asks nothing and changes nothing.
TEST(RenameOff, NoLabelUnderTheCursorAsksNothing) {
  Harness h;
  h.start();
  h.setText(kProgram, 2, 3, 3);  // in the comment
  h.keys.ext(key::F2).text("q");
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines()[2], "; qstart here");
}

}  // namespace
}  // namespace kx9::test
