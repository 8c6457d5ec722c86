// Editing in the real program under a terminal emulator: keys as a terminal
// sends them, the text window and the status bar as the user sees them.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/editor_e2e.h"

namespace kx9::test {
namespace {

// Columns 11..28 of the status bar: line number and column.
std::string position(const VtScreen& vt) {
  return vt.rowText(1).substr(10, 18);
}

struct EditingE2e : ::testing::Test {
  void SetUp() override {
    // The banner stands for three seconds first.
    ASSERT_TRUE(p.waitFor(
        [](const VtScreen& vt) {
          return vt.altScreen() && !vt.contains(kBannerTitle) && rowStarts(vt, 1, " KX9EDIT");
        },
        15000))
        << "no text window after the banner";
    ASSERT_TRUE(p.waitQuiet());
  }
  void TearDown() override {
    if (p.exited()) return;
    p.sendEsc();
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) {
      return vt.contains("Save (Y/N)?") || vt.contains("Good Bye from the KX 9 - Editor !");
    }));
    if (p.screen().contains("Save (Y/N)?")) p.send("n");
    EXPECT_EQ(p.waitExit(), 0);
  }
  // Waits until the screen satisfies done, then for the output to settle.
  void waitUntil(const std::function<bool(const VtScreen&)>& done) {
    ASSERT_TRUE(p.waitFor(done, 5000)) << "screen:\n"
                                       << p.screen().rowText(1) << "\n"
                                       << p.screen().rowText(2) << "\n"
                                       << p.screen().rowText(3);
    ASSERT_TRUE(p.waitQuiet());
  }
  PtySession p{kEditorBinary};
};

TEST_F(EditingE2e, StatusBarAtStart) {
  const VtScreen& vt = p.screen();
  EXPECT_EQ(vt.rowText(1),
            " KX9EDIT  Line    0   Col  1 insert                   NONAME.KX9     F1 - help  ");
  EXPECT_EQ(vt.cursorRow(), 2);
  EXPECT_EQ(vt.cursorCol(), 1);
}

TEST_F(EditingE2e, TypedLineAndTheStatusBarAfterIt) {
  p.send("LDA 12");
  waitUntil([](const VtScreen& vt) { return rowStarts(vt, 2, "LDA 12"); });
  const VtScreen& vt = p.screen();
  EXPECT_EQ(vt.rowText(2), std::string("LDA 12") + std::string(74, ' '));
  EXPECT_EQ(position(vt), "Line    0   Col  7");
  EXPECT_EQ(vt.cursorRow(), 2);
  EXPECT_EQ(vt.cursorCol(), 7);
  // Ins, as ESC [ 2 ~, switches the mode word.
  p.send("\x1b[2~");
  waitUntil([](const VtScreen& s) { return s.rowText(1).substr(29, 9) == "overwrite"; });
  p.send("\x1b[H");  // Home
  p.send("X");
  waitUntil([](const VtScreen& s) { return rowStarts(s, 2, "XDA 12"); });
  EXPECT_EQ(position(p.screen()), "Line    0   Col  2");
}

TEST_F(EditingE2e, ArrowKeyAndAltY) {
  p.send("abc\rdef");
  waitUntil([](const VtScreen& vt) { return rowStarts(vt, 3, "def"); });
  EXPECT_EQ(position(p.screen()), "Line    1   Col  4");
  p.send("\x1b[A");  // Up
  waitUntil([](const VtScreen& vt) { return vt.cursorRow() == 2; });
  EXPECT_EQ(position(p.screen()), "Line    0   Col  4");
  EXPECT_EQ(p.screen().cursorCol(), 4);
  p.send("\x1by");  // Alt-Y: the line goes, the next one moves up
  waitUntil([](const VtScreen& vt) { return rowStarts(vt, 2, "def"); });
  const VtScreen& vt = p.screen();
  EXPECT_EQ(vt.rowText(3), std::string(80, ' '));
  EXPECT_EQ(position(vt), "Line    0   Col  1");
  EXPECT_EQ(vt.cursorRow(), 2);
  EXPECT_EQ(vt.cursorCol(), 1);
}

}  // namespace
}  // namespace kx9::test
