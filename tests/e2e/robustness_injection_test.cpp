// Bytes from outside (a loaded file, a typed file name, the help file) reach
// the terminal only as glyphs: a file full of escape sequences, C1 controls
// and broken UTF-8, shown by the real program under a terminal emulator,
// appears as its code page 437 pictures and changes nothing else, and the
// program's whole output holds no sequence but its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/frame_grammar.h"
#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"
#include "tests/support/pc_oracle.h"

namespace kx9::test {
namespace {

// Lines without CR, LF or Ctrl-Z, so each stays one line of the text.
const std::vector<std::string> kHostile = {
    "\x1b[2J\x1b[Hclear screen",
    "\x1b]0;PWNED title\x07 title",
    "\x1b]52;c;aGVsbG8=\x07 clipboard",
    "\x1b[31;1;5mRED\x1b[0m\x1b[38;2;1;2;3m colours",
    "\x9b"
    "2J \x9d"
    "0;T\x9c \x90q\x9c \x85 \x9b?1049l C1",
    "\xc3\x28 \xe2\x82 \xf0\x28\x8c\xbc \xed\xa0\x80 \xc0\xaf \xfe\xff broken UTF-8",
    "\x1bP+q544e\x1b\\ \x1b[6n \x1b"
    "c \x07\x08\x7f\x1b[?25l others",
};

std::string hostileFile() {
  std::string s;
  for (const auto& l : kHostile) s += l + "\r\n";
  return s;
}

// What the program may write: its frames, plus taking the terminal over and
// giving it back (alternate screen, wrap, newline mode, bracketed paste,
// cursor report).
fuzz::Grammar programGrammar() {
  fuzz::Grammar g;
  g.modes = {"?25", "?1049", "?7", "20", "?2004"};
  g.queries = {"6"};
  return g;
}

std::string glyphs(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) s += utf8(pcGlyph(c));
  return s;
}

void expectOnlyOwnSequences(const PtySession& p) {
  EXPECT_EQ(fuzz::grammarFault(p.output(), true, programGrammar()), "");
  EXPECT_TRUE(p.screen().unknownSequences().empty())
      << "the emulator saw " << p.screen().unknownSequences().front();
}

struct Injection : ::testing::Test {
  TempDir dir;
};

TEST_F(Injection, LoadedFileShowsItsBytesAsGlyphs) {
  writeFile(dir.file("evil.kx9"), hostileFile());
  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  p.send("\x1bl");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  ASSERT_TRUE(typeFileName(p, "evil.kx9"));
  const std::string firstRow = glyphs(pad79(kHostile[0])) + " ";
  ASSERT_TRUE(p.waitFor([&](const VtScreen& vt) { return vt.rowText(2) == firstRow; }))
      << "row 2 shows " << p.screen().rowText(2);
  ASSERT_TRUE(p.waitQuiet());

  const VtScreen& vt = p.screen();
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    const int row = 2 + static_cast<int>(i);
    EXPECT_EQ(vt.rowText(row), glyphs(pad79(kHostile[i])) + " ") << "row " << row;
    for (int col = 1; col <= 80; ++col) {
      const VtCell cell = vt.cell(row, col);
      EXPECT_FALSE(cell.blink || cell.underline || cell.reverse) << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(vt.cell(2, 1).fg.index, vt.cell(2, 10).fg.index) << "no colour change inside the text";
  for (int row = 2 + static_cast<int>(kHostile.size()); row <= 25; ++row)
    EXPECT_EQ(vt.rowText(row), std::string(80, ' ')) << "row " << row;
  EXPECT_TRUE(vt.rowText(1).find("KX9EDIT") != std::string::npos)
      << "status bar: " << vt.rowText(1);
  EXPECT_TRUE(vt.altScreen());
  EXPECT_TRUE(vt.cursorVisible());
  EXPECT_EQ(vt.cursorRow(), 2);
  EXPECT_EQ(vt.cursorCol(), 1);
  expectOnlyOwnSequences(p);

  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
  expectOnlyOwnSequences(p);
}

TEST_F(Injection, HelpFileShowsItsBytesAsGlyphs) {
  writeFile(dir.file("kx9edit.hlp"), hostileFile());
  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  p.send("\x1b[11~");  // F1
  ASSERT_TRUE(p.waitForText("clear screen"));
  ASSERT_TRUE(p.waitQuiet());
  for (const auto& line : kHostile) {
    // The viewer's lines are at most 68 characters.
    EXPECT_TRUE(p.screen().contains(glyphs(line.substr(0, 40)))) << glyphs(line.substr(0, 40));
  }
  expectOnlyOwnSequences(p);
  p.sendEsc();
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("clear screen"); }));
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
  expectOnlyOwnSequences(p);
}

TEST_F(Injection, TypedFileNameWithControlKeysShowsAsGlyphs) {
  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  p.send("x");
  ASSERT_TRUE(p.waitQuiet());
  p.send("\x1bs");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  // Control keys a person can type: Ctrl-G, Ctrl-K, Ctrl-N, Ctrl-\ and Ctrl-].
  for (char c : std::string("n\x07\x0b\x0e\x1c\x1dm")) {
    p.send(std::string(1, c));
    p.pump(60);
  }
  p.send("\r");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Enter Filename"); }));
  ASSERT_TRUE(p.waitQuiet());
  expectOnlyOwnSequences(p);
  // Whatever name the field took, the status bar shows it as glyphs.
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    made.push_back(e.path().filename());
  ASSERT_EQ(made.size(), 1u) << "the text was saved under the typed name";
  EXPECT_EQ(made[0].front(), 'n');
  EXPECT_TRUE(p.screen().rowText(1).find(glyphs(made[0])) != std::string::npos)
      << "status bar: " << p.screen().rowText(1) << " name: " << glyphs(made[0]);
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
  expectOnlyOwnSequences(p);
}

}  // namespace
}  // namespace kx9::test
