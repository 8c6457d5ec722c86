// F12: from a label's use or definition to the line that defines it.
#include <gtest/gtest.h>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

// Presses F12 at a given spot in a small program and checks where the cursor lands. Each table row
// gives the text, the starting position and either the expected landing place or no jump, with an
// optional notice. The one parameterized test body loads the row into an editor harness, queues
// the keys, drains them, then compares cursor, notice and text and checks the editor state and
// screen for violations.
struct LabelCase {
  const char* name;
  std::vector<std::string> text;
  // Lines count from 0, since they index text, but columns count from 1.
  int line, col;  // where F12 is pressed
  // Where it lands: the defining line, the cursor on its first character;
  // -1 for no jump.
  int toLine, toCol;
  // Null means no Esc is queued and no notice is looked for.
  const char* notice = nullptr;
  // googletest finds this by argument lookup and prints a failing case by its name.
  friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
};

class LabelJump : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelJump, GoesToTheDefinition) {
  const LabelCase& c = GetParam();
  Harness h;
  h.start();
  h.setText(c.text, c.line, 1, c.col);
  WaitLog log(h);
  h.keys.ext(key::F12);
  // Keys are queued before the drain, so the Esc that answers the notice must already be waiting.
  if (c.notice) h.keys.key(key::Esc);
  ASSERT_TRUE(h.drain());
  // Without a jump the cursor must stay exactly where setText put it, on screen row 1.
  if (c.toLine < 0) {
    EXPECT_EQ(h.ed->st.LINE, c.line);
    EXPECT_EQ(h.ed->st.XCUR, c.col);
    EXPECT_EQ(h.ed->st.YCUR, 1);
  } else {
    EXPECT_EQ(h.ed->st.LINE, c.toLine);
    EXPECT_EQ(h.ed->st.XCUR, c.toCol);
    EXPECT_EQ(h.ed->st.YCUR, rowAfterJump(c.toLine));
  }
  if (c.notice) {
    EXPECT_EQ(log.count([&](const Screen& s) { return noticeShown(s, c.notice); }), 1);
  }
  EXPECT_EQ(h.ed->svc.screen.cursorX, h.ed->st.XCUR);
  EXPECT_EQ(h.lines()[0], c.text[0]) << "the text keeps its letters";
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

const std::vector<std::string> kProgram = {
    "       LDA COUNT",  // 0
    "LOOP:  SUB ONE",    // 1
    "       JPO DONE",   // 2
    "       JMP LOOP",   // 3
    "DONE:  HLT",        // 4
    "COUNT: DEF 0010",   // 5
    "ONE:   DEF 0001",   // 6
};

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelJump,
    ::testing::Values(
        LabelCase{"FromAnAddressOperand", kProgram, 3, 13, 1, 1},
        LabelCase{"FromTheOperandsFirstCharacter", kProgram, 3, 12, 1, 1},
        LabelCase{"ForwardToALaterDefinition", kProgram, 0, 14, 5, 1},
        LabelCase{"FromADefinitionToItself", kProgram, 4, 2, 4, 1},
        LabelCase{"TheMnemonicIsNoLabel", kProgram, 3, 8, -1, 0},
        LabelCase{"ABlankIsNoLabel", kProgram, 3, 11, -1, 0},
        LabelCase{"LowerAndUpperCaseAlike", {"  jmp Loop", "  hlt", "  loop: ret"}, 0, 8, 2, 3},
        LabelCase{
            "DefinedTwiceTheLastWins", {"A: HLT", "   JMP A", "A: RET", "   JMP A"}, 1, 8, 2, 1},
        LabelCase{"InACommentIsNoDefinition",
                  {"   JMP LOOP", "; LOOP: HLT", "  ;LOOP: RET"},
                  0,
                  9,
                  -1,
                  0,
                  "Label not defined: LOOP"},
        LabelCase{"OnACommentLineNothing", {"; JMP LOOP", "LOOP: HLT"}, 0, 8, -1, 0},
        LabelCase{
            "CutToEightCharacters", {"   JMP VERYLONGLABEL", "VERYLONGNAME: HLT"}, 0, 15, 1, 1},
        LabelCase{"AnOriginOperandIsNoLabel", {"   JMP @5", "@5: HLT"}, 0, 9, -1, 0},
        LabelCase{"UndefinedLabel",
                  {"   CAL NOWHERE", "X: HLT"},
                  0,
                  9,
                  -1,
                  0,
                  "Label not defined: NOWHERE"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx9::test
