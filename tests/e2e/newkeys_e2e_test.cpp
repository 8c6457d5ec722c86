// The keys beyond the original ones in the real program, as terminals send
// them: +LINE,COLUMN, Ctrl-F, F3, Shift-F3, Ctrl-G, F12, Alt-U and Alt-R,
// Ctrl-K, Alt-C and Ctrl-U, Ctrl-R and F2, under xterm, screen, tmux, the
// Linux console, rxvt and vt100, each with the function keys its own entry
// names (where vt100's names none, the ones xterm sends).
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

struct Term {
  const char* name;
  const char* term;
  bool bce;
  const char* f2;
  const char* f3;
  const char* shiftF3;
  const char* f12;
  friend void PrintTo(const Term& t, std::ostream* os) { *os << t.name; }
};

// Columns 11..28 of the status bar: line number and column.
std::string position(const VtScreen& vt) {
  return vt.rowText(1).substr(10, 18);
}

class NewKeysE2e : public ::testing::TestWithParam<Term> {
 protected:
  void SetUp() override {
    std::string text = "START:  LDA DATA\r\n";
    for (int i = 1; i <= 27; ++i) text += "; note " + std::to_string(i) + "\r\n";
    text += "        JMP START\r\nDATA:   DEF 0042\r\n";
    writeFile(dir.file("prog.kx9"), text);
  }
  PtySession::Options options(std::vector<std::string> args) const {
    PtySession::Options o = asJobIn(dir.path());
    o.env.push_back(std::string("TERM=") + GetParam().term);
    o.env.push_back("LANG=C.UTF-8");
    o.bce = GetParam().bce;
    o.args = std::move(args);
    return o;
  }
  static void waitUntil(PtySession& p, const std::function<bool(const VtScreen&)>& done,
                        const char* what) {
    ASSERT_TRUE(p.waitFor(done, 5000)) << what << "; status bar: " << p.screen().rowText(1);
    ASSERT_TRUE(p.waitQuiet());
  }
  static void at(PtySession& p, const std::string& where, int row, int col) {
    waitUntil(
        p, [&](const VtScreen& vt) { return position(vt) == where; }, where.c_str());
    EXPECT_EQ(p.screen().cursorRow(), row) << where;
    EXPECT_EQ(p.screen().cursorCol(), col) << where;
  }
  TempDir dir;
};

TEST_P(NewKeysE2e, OpenAtALineThenFindJumpUndoAndRedo) {
  PtySession p(kEditorBinary, options({"+29,13", "prog.kx9"}));
  // Line 29 as kx9asm counts is line 28 as the bar shows it, on row 12, at
  // once: coming from a tool's message, no banner stands in the way.
  at(p, "Line   28   Col 13", 13, 13);
  EXPECT_EQ(p.output().find("E D I T O R"), std::string::npos) << "the banner was shown";
  EXPECT_EQ(p.screen().rowText(13).substr(0, 17), "        JMP START");

  p.send(GetParam().f12);  // F12 on START
  at(p, "Line    0   Col  1", 2, 1);

  p.send("\x07");  // Ctrl-G
  ASSERT_TRUE(p.waitForText("Line : "));
  ASSERT_TRUE(typeFileName(p, "28"));
  at(p, "Line   28   Col  1", 13, 1);

  p.send("\x1by");  // Alt-Y takes the line out, Alt-U gives it back
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 13, "DATA:"); }, "Alt-Y");
  p.send("\x1bu");
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 13, "        JMP START"); }, "Alt-U");
  p.send("\x1br");
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 13, "DATA:"); }, "Alt-R");
  p.send("\x1bu");
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 13, "        JMP START"); }, "Alt-U");

  p.send("\x06");  // Ctrl-F, small letters for capitals
  ASSERT_TRUE(p.waitForText("Find : "));
  ASSERT_TRUE(typeFileName(p, "note 2"));
  // From line 28 the search passed the end: it says so, the bar already at
  // the match, and the next key closes the box and counts.
  ASSERT_TRUE(p.waitForText("Search wrapped"));
  EXPECT_EQ(position(p.screen()), "Line    2   Col  3");
  p.send(GetParam().f3);  // F3: "note 20" is next
  at(p, "Line   20   Col  3", 13, 3);
  p.send(GetParam().shiftF3);  // Shift-F3: back to "note 2"
  at(p, "Line    2   Col  3", 3, 3);

  p.send("\x06");
  ASSERT_TRUE(p.waitForText("Find : "));
  ASSERT_TRUE(typeFileName(p, "zzz"));
  ASSERT_TRUE(p.waitForText("Not found: zzz"));
  p.sendEsc();
  waitUntil(
      p, [](const VtScreen& vt) { return !vt.contains("Not found"); }, "the box goes");
  EXPECT_EQ(position(p.screen()), "Line    2   Col  3");
  EXPECT_TRUE(rowStarts(p.screen(), 3, "; note 2"));

  // An undo is a change: leaving asks.
  p.sendEsc();
  ASSERT_TRUE(p.waitForText("File not saved! Save (Y/N)?"));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

// The line clipboard as a terminal sends its keys: Ctrl-K and Ctrl-U as
// their control bytes, Alt-C as Esc and the letter; a notice's next key.
TEST_P(NewKeysE2e, TheLineClipboardAndANoticesNextKey) {
  PtySession p(kEditorBinary, options({"+1", "prog.kx9"}));
  at(p, "Line    0   Col  1", 2, 1);
  p.send("\x0b\x0b");  // Ctrl-K twice: START and note 1
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 2, "; note 2"); }, "Ctrl-K");
  p.send(
      "\x1b"
      "c");  // Alt-C copies note 2 and goes down
  at(p, "Line    1   Col  1", 3, 1);
  p.send("\x15");  // Ctrl-U puts note 2 above note 3
  waitUntil(
      p,
      [](const VtScreen& vt) {
        return rowStarts(vt, 3, "; note 2") && rowStarts(vt, 4, "; note 3");
      },
      "Ctrl-U");
  p.send("\x1bu");  // Alt-U takes the put back
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 3, "; note 3"); }, "Alt-U");
  p.send("\x1bu");  // the copy changed nothing; the two cuts are one step
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 2, "START:  LDA DATA"); }, "Alt-U twice");
  p.send("\x1bu");  // nothing left: the notice, and the next key types
  ASSERT_TRUE(p.waitForText("Nothing to undo"));
  p.send("Q");
  waitUntil(
      p,
      [](const VtScreen& vt) {
        return !vt.contains("Nothing to undo") && rowStarts(vt, 2, "QSTART");
      },
      "the key after the notice");
  p.sendEsc();
  ASSERT_TRUE(p.waitForText("File not saved! Save (Y/N)?"));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

// Ctrl-R as its control byte, every match at once; F2 as the terminal sends it.
TEST_P(NewKeysE2e, ReplaceAllThenRenameALabel) {
  PtySession p(kEditorBinary, options({"+1", "prog.kx9"}));
  at(p, "Line    0   Col  1", 2, 1);
  p.send("\x12");  // Ctrl-R
  ASSERT_TRUE(p.waitForText("Find : "));
  ASSERT_TRUE(typeFileName(p, "note"));
  ASSERT_TRUE(p.waitForText("Replace : "));
  ASSERT_TRUE(typeFileName(p, "memo"));
  ASSERT_TRUE(p.waitForText("Replace (Y/N/A)?"));
  p.send("a");
  ASSERT_TRUE(p.waitForText("Replaced 27"));
  p.send("\x1b[5~\x1b[5~");  // PgUp twice: the first line on row 2, the box gone
  waitUntil(
      p,
      [](const VtScreen& vt) {
        return !vt.contains("Replaced") && rowStarts(vt, 2, "START:") &&
               rowStarts(vt, 3, "; memo 1");
      },
      "Ctrl-R");
  p.send("\x1b[H");  // Home: the cursor on the label
  at(p, "Line    0   Col  1", 2, 1);
  p.send(GetParam().f2);
  ASSERT_TRUE(p.waitForText("Rename to : "));
  ASSERT_TRUE(typeFileName(p, "BEGIN"));
  // The definition and JMP START's operand.
  ASSERT_TRUE(p.waitForText("Renamed 2"));
  p.sendEsc();
  waitUntil(
      p, [](const VtScreen& vt) { return rowStarts(vt, 2, "BEGIN:  LDA DATA"); }, "F2");
  p.sendEsc();
  ASSERT_TRUE(p.waitForText("File not saved! Save (Y/N)?"));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_P(NewKeysE2e, ABadPositionPrintsTheUsage) {
  PtySession p(kEditorBinary, options({"+0,3", "prog.kx9"}));
  EXPECT_EQ(p.waitExit(), 2);
  EXPECT_NE(p.output().find("Usage: kx9edit"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, NewKeysE2e,
    ::testing::Values(
        Term{"xterm256", "xterm-256color", true, "\x1bOQ", "\x1bOR", "\x1b[1;2R", "\x1b[24~"},
        Term{"screenWithoutBce", "screen", false, "\x1bOQ", "\x1bOR", "\x1b[1;2R", "\x1b[24~"},
        Term{"tmux", "tmux-256color", false, "\x1bOQ", "\x1bOR", "\x1b[1;2R", "\x1b[24~"},
        Term{"linuxConsole", "linux", true, "\x1b[[B", "\x1b[[C", "\x1b[25~", "\x1b[24~"},
        Term{"rxvt", "rxvt", true, "\x1b[12~", "\x1b[13~", "\x1b[25~", "\x1b[24~"},
        Term{"vt100", "vt100", false, "\x1bOQ", "\x1bOR", "\x1b[1;2R", "\x1b[24~"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx9::test
