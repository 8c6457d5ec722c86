// The real editor under the emulator where its path depends on the terminal
// it finds: keys from the terminfo entry alone, Alt-N, a terminal too narrow
// but tall enough or taller than the screen, standard output that is no
// terminal, bytes of a UTF-8 character cut short before a key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"
#include "tests/support/pc_oracle.h"

namespace kx9::test {
namespace {

struct TerminalCases : ::testing::Test {
  TempDir dir;
  PtySession::Options in(std::vector<std::string> args = {}) const {
    PtySession::Options opt;
    opt.cwd = dir.path();
    opt.args = std::move(args);
    opt.env.push_back("HOME=" + dir.path());
    opt.env.push_back("TMPDIR=" + dir.path());
    return opt;
  }
  // A text of `n` lines "line 0", "line 1", ...
  void program(const std::string& name, int n) const {
    std::ofstream out(dir.file(name), std::ios::binary);
    for (int i = 0; i < n; ++i) out << "line " << i << "\r\n";
  }
};

// The status bar's line number: columns 16 to 19.
std::string lineField(const VtScreen& vt) {
  return vt.rowText(1).substr(15, 4);
}

// PgUp and PgDn known from the terminal's entry alone: sequences that no
// built-in table has, in an entry compiled into the test's own database.
TEST_F(TerminalCases, PageKeysComeFromTheTerminfoEntry) {
  {
    std::ofstream src(dir.file("kx9test.ti"));
    src << "kx9test|a terminal whose page keys only its entry knows,\n"
        << "\tkpp=\\E[45~, knp=\\E[46~, use=xterm-256color,\n";
  }
  const std::string tic =
      "tic -x -o " + dir.file("terminfo") + " " + dir.file("kx9test.ti") + " 2>tic.txt";
  ASSERT_EQ(std::system(tic.c_str()), 0) << readFile(dir.file("tic.txt"));
  program("p.kx9", 100);
  PtySession::Options opt = in({"p.kx9"});
  std::erase_if(opt.env, [](const std::string& v) { return v.starts_with("TERM="); });
  opt.env.push_back("TERM=kx9test");
  opt.env.push_back("TERMINFO=" + dir.file("terminfo"));
  PtySession p(kEditorBinary, opt);
  ASSERT_TRUE(waitStarted(p));
  ASSERT_TRUE(rowStarts(p.screen(), 2, "line 0"));
  // Up to 20 lines a page.
  p.send("\x1b[46~");
  EXPECT_TRUE(p.waitFor([](const VtScreen& vt) { return lineField(vt) == "  20"; }))
      << p.screen().rowText(1);
  p.send("\x1b[46~");
  EXPECT_TRUE(p.waitFor([](const VtScreen& vt) { return lineField(vt) == "  40"; }))
      << p.screen().rowText(1);
  p.send("\x1b[45~");
  EXPECT_TRUE(p.waitFor([](const VtScreen& vt) { return lineField(vt) == "  20"; }))
      << p.screen().rowText(1);
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_TRUE(p.screen().unknownSequences().empty()) << p.screen().unknownSequences().front();
  p.send("\x1bx");
  EXPECT_EQ(p.waitExit(), 0);
}

// Alt-N as the terminal sends it (Esc n): an unchanged text is emptied at
// once and named NONAME.KX9.
TEST_F(TerminalCases, AltNEmptiesAnUnchangedText) {
  program("p.kx9", 3);
  PtySession p(kEditorBinary, in({"p.kx9"}));
  ASSERT_TRUE(waitStarted(p));
  ASSERT_TRUE(rowStarts(p.screen(), 2, "line 0"));
  EXPECT_EQ(p.screen().rowText(1).substr(54, 12), "p.kx9       ");
  p.send("\x1bn");
  EXPECT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, std::string(79, ' ')); }));
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_EQ(p.screen().rowText(1).substr(54, 12), "NONAME.KX9  ");
  EXPECT_TRUE(rowStarts(p.screen(), 3, std::string(79, ' ')));
  EXPECT_FALSE(p.screen().contains("File not saved!"));
  p.send("\x1bx");
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_EQ(readFile(dir.file("p.kx9")), "line 0\r\nline 1\r\nline 2\r\n");
}

// 30 rows are enough, 60 columns are not: the notice, until the terminal
// is wide enough; then the screen from the top.
TEST_F(TerminalCases, TallEnoughButTooNarrowShowsTheNotice) {
  PtySession::Options opt = in();
  opt.rows = 30;
  opt.cols = 60;
  PtySession p(kEditorBinary, opt);
  EXPECT_TRUE(p.waitForText("needs a terminal of 80 x 24 (this one is 60 x 30)", 10000))
      << p.screen().rowText(1);
  p.resize(30, 80);
  ASSERT_TRUE(waitStarted(p));
  EXPECT_EQ(p.screen().rowText(1).substr(1, 7), "KX9EDIT");
  p.send("\x1bx");
  EXPECT_EQ(p.waitExit(), 0);
}

// Rows below the 25 of the screen are blank, in light grey on black, and
// stay so while the text is edited and scrolled.
TEST_F(TerminalCases, RowsBelowTheScreenAreBlankInGreyOnBlack) {
  program("p.kx9", 60);
  PtySession::Options opt = in({"p.kx9"});
  opt.rows = 30;
  PtySession p(kEditorBinary, opt);
  ASSERT_TRUE(waitStarted(p));
  auto expectScreen = [&](const char* when) {
    const VtScreen& vt = p.screen();
    EXPECT_EQ(vt.cell(1, 1).bg.index, kPcColours[7].xterm256) << when;
    EXPECT_EQ(vt.cell(25, 80).bg.index, kPcColours[1].xterm256) << when;
    for (int r = 26; r <= 30; ++r) {
      EXPECT_EQ(vt.rowText(r), std::string(80, ' ')) << when << ", row " << r;
      for (int c : {1, 40, 80}) {
        EXPECT_EQ(vt.cell(r, c).bg.index, kPcColours[0].xterm256) << when << ", row " << r;
      }
    }
  };
  expectScreen("after the start");
  p.send("\x1b[6~\x1b[6~");  // PgDn twice scrolls the text window
  EXPECT_TRUE(p.waitFor([](const VtScreen& vt) { return lineField(vt) == "  40"; }));
  ASSERT_TRUE(p.waitQuiet());
  expectScreen("after scrolling");
  p.send("\x1b[B\x1b[B\x1b[B\r");  // down past the window's end, a new line
  ASSERT_TRUE(p.waitQuiet());
  expectScreen("after a new line");
  p.sendEsc();
  ASSERT_TRUE(p.waitForText("File not saved!"));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

// The editor needs both: input from the terminal and output to it.
TEST_F(TerminalCases, StandardOutputOrInputThatIsNoTerminalEndsIt) {
  writeFile(dir.file("in.txt"), "");
  for (const char* redirect : {">out.txt", "<in.txt"}) {
    PtySession::Options opt = in({"-c", kEditorBinary + " " + redirect});
    PtySession p("/bin/sh", opt);
    EXPECT_EQ(p.waitExit(), 1) << redirect;
    p.pump(50);
    EXPECT_TRUE(p.screen().contains("kx9edit: standard input and output must be a terminal"))
        << redirect << ": " << p.screen().rowText(1);
    EXPECT_FALSE(p.screen().altScreen()) << redirect;
  }
  EXPECT_EQ(readFile(dir.file("out.txt")), "") << "nothing drawn into the file";
}

// Bytes of characters beyond ASCII are skipped, a sequence cut short
// included; the key right after it is still typed.
TEST_F(TerminalCases, AKeyRightAfterACutUtf8SequenceIsTyped) {
  PtySession p(kEditorBinary, in());
  ASSERT_TRUE(waitStarted(p));
  // Three bytes of four, a whole é, two of three, a lone continuation byte.
  p.send(
      "\xf0\x9f\x98"
      "a\xc3\xa9"
      "b\xe2\x82"
      "c\x80"
      "d");
  EXPECT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "abcd "); }))
      << p.screen().rowText(2);
  EXPECT_EQ(p.screen().cursorCol(), 5);
  p.sendEsc();
  ASSERT_TRUE(p.waitForText("File not saved!"));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

// A shell that printed one character before the editor: the terminal's
// answer to where its cursor is, ESC [ 1 ; 2 R, is also xterm's Shift-F3.
// Awaited, it is the answer: no "Find : " box opens, and on leaving the
// shell's cursor is where it was.
TEST(StartReply, ACursorReplyThatLooksLikeAKeyIsTakenAsTheReply) {
  TempDir dir;
  PtySession::Options o;
  o.cwd = dir.path();
  o.args = {"-c", "printf x; exec " + std::string(KX9_BINARY_DIR) + "/kx9edit +1"};
  PtySession p("/bin/sh", o);
  ASSERT_TRUE(p.waitForText("NONAME.KX9"));
  ASSERT_TRUE(p.waitQuiet(300));
  EXPECT_FALSE(p.screen().contains("Find :")) << "the reply was taken as Shift-F3";
  p.sendEsc();
  ASSERT_EQ(p.waitExit(), 0);
  p.pump(100);
  // The farewell goes where the shell's cursor was: right after the x.
  EXPECT_EQ(p.screen().rowText(1).substr(0, 34), "xGood Bye from the KX 9 - Editor !")
      << "the shell's cursor is not put back";
}

}  // namespace
}  // namespace kx9::test
