// nano with the package's syntax file, in a pseudo-terminal under the test
// emulator: each kind of KX9 item shows in its colour, and the part of a
// line past column 79 in white on red.
#include <gtest/gtest.h>

#include <string>

#include "tests/dist/unpacked.h"
#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

namespace kx9::test {
namespace {

// The row of the screen that shows this text at its start, or 0.
int rowOf(const VtScreen& vt, const std::string& text) {
  for (int r = 1; r <= vt.rows(); ++r)
    if (vt.rowText(r).substr(0, text.size()) == text) return r;
  return 0;
}

// The terminal's palette indices; nano shows a "bright" colour as the
// colour in bold.
enum Colour { Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6, White = 7 };

struct Item {
  const char* line;  // the text at the start of a row
  int from, to;      // columns of the item, both included
  int fg;            // -1: the terminal's default
  bool bold;
  const char* what;
};

TEST(Nano, ShowsEachItemInItsColour) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  const std::string longLine = "; " + std::string(77, 'X') + "PAST";
  writeFile(u.file("prog.kx9"),
            "; ADD THE VALUES\n"
            "START: LDA @10\n"
            "       JMP START\n"
            "DATA: DEF 0042\n"
            "@19\n"
            "ADDR: HLT\n" +
                longLine + "\n");
  PtySession::Options opt;
  opt.rows = 25;
  opt.cols = 100;
  opt.cwd = u.file("");
  opt.env.push_back("HOME=" + opt.cwd);
  opt.args = {"--rcfile=" + u.at("/usr/share/nano/kx9.nanorc"), "prog.kx9"};
  PtySession p("/usr/bin/nano", opt);
  ASSERT_TRUE(p.waitForText("DATA: DEF 0042"));
  ASSERT_TRUE(p.waitQuiet());
  const VtScreen& vt = p.screen();
  const Item items[] = {
      {"; ADD THE VALUES", 1, 16, Blue, true, "a comment, the mnemonic in it too"},
      {"START: LDA @10", 1, 6, Cyan, true, "a label where it is defined"},
      {"START: LDA @10", 8, 10, Green, true, "a mnemonic"},
      {"START: LDA @10", 12, 14, Red, true, "an address"},
      {"       JMP START", 12, 16, Cyan, false, "a label in an operand"},
      {"DATA: DEF 0042", 11, 14, Yellow, false, "a data operand"},
      {"@19", 1, 3, Magenta, true, "an origin line"},
      {"ADDR: HLT", 1, 5, -1, false, "no label: ADD begins the run of mnemonics"},
      {"ADDR: HLT", 7, 9, Green, true, "the mnemonic after it"},
      {longLine.c_str(), 1, 79, Blue, true, "a long comment up to column 79"},
      {longLine.c_str(), 80, 83, White, true, "past column 79"},
  };
  for (const Item& it : items) {
    const int row = rowOf(vt, it.line);
    ASSERT_NE(row, 0) << it.line;
    for (int c = it.from; c <= it.to; ++c) {
      const VtCell cell = vt.cell(row, c);
      if (it.fg < 0)
        EXPECT_TRUE(cell.fg.isDefault) << it.what << ", column " << c << ": " << cell.fg.index;
      else
        EXPECT_EQ(cell.fg.index, it.fg) << it.what << ", column " << c;
      EXPECT_EQ(cell.bold, it.bold) << it.what << ", column " << c;
    }
  }
  // The past of the long line on red, the rest of it on the default.
  const int row = rowOf(vt, longLine);
  EXPECT_EQ(vt.cell(row, 80).bg.index, Red);
  EXPECT_TRUE(vt.cell(row, 79).bg.isDefault);
  p.send("\x18");  // ^X: nothing changed, nano ends
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(Nano, TheLinterTakesTheCursorToTheAssemblersMessage) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  writeFile(u.file("bad.kx9"), "START: LDA @10\r\n; A COMMENT\r\n       JMP NOWHERE\r\n");
  PtySession::Options opt;
  opt.cwd = u.file("");
  opt.env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + opt.cwd,
             "PATH=" + u.at("/usr/bin") + ":/usr/bin:/bin"};
  opt.args = {"--rcfile=" + u.at("/usr/share/nano/kx9.nanorc"), "bad.kx9"};
  PtySession p("/usr/bin/nano", opt);
  ASSERT_TRUE(p.waitForText("JMP NOWHERE"));
  ASSERT_TRUE(p.waitQuiet());
  p.send(
      "\x1b"
      "b");  // M-B: the linter
  ASSERT_TRUE(p.waitForText("undefined label"));
  ASSERT_TRUE(p.waitQuiet());
  const VtScreen& vt = p.screen();
  EXPECT_EQ(vt.rowText(vt.cursorRow()).substr(0, 19), "       JMP NOWHERE ");
  EXPECT_EQ(vt.cursorCol(), 12);
  p.send("\x03\x18");  // ^C leaves the linter, ^X nano
  EXPECT_EQ(p.waitExit(), 0);
  // On a clean source it finds nothing and writes no object file.
  writeFile(u.file("good.kx9"), "START: LDA @10\r\n       JMP START\r\n");
  opt.args.back() = "good.kx9";
  PtySession q("/usr/bin/nano", opt);
  ASSERT_TRUE(q.waitForText("JMP START"));
  ASSERT_TRUE(q.waitQuiet());
  q.send(
      "\x1b"
      "b");
  EXPECT_TRUE(q.waitForText("Got 0 parsable lines"));
  EXPECT_FALSE(fileExists(u.file("good.OBJ")));
  q.send("\x18");
  EXPECT_EQ(q.waitExit(), 0);
}

}  // namespace
}  // namespace kx9::test
