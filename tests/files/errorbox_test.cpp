/*
 * Checks the error box that FEHLER puts over the text and takes down on Esc, with and without a
 * line to go to. The keys are scripted before each call, because FEHLER returns only once it has
 * read code 27; WaitLog copies the screen at every wait, which is how the tests see the box while
 * it is up. Two helpers compare whole areas cell by cell: one the box itself, the other the text
 * around it or, after Esc, the full view.
 */
#include <gtest/gtest.h>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

constexpr std::uint8_t kBox = 0x4F;

std::vector<std::string> numberedLines(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

// The frame and the fixed texts of the box, with or without a line number.
::testing::AssertionResult boxDrawn(const Screen& s, std::string_view message,
                                    const std::string& number) {
  // The box is 40 x 5 cells, columns 20 to 59 of rows 5 to 9, and one attribute covers frame and
  // inside alike.
  for (int r = 5; r <= 9; ++r)
    for (int c = 20; c <= 59; ++c)
      if (s.attr(c, r) != kBox)
        return ::testing::AssertionFailure() << "attribute at " << c << "," << r;
  const std::uint8_t corners[] = {s.ch(20, 5), s.ch(59, 5), s.ch(20, 9), s.ch(59, 9)};
  if (corners[0] != 0xC9 || corners[1] != 0xBB || corners[2] != 0xC8 || corners[3] != 0xBC)
    return ::testing::AssertionFailure() << "not a double-line frame";
  for (int c = 21; c <= 58; ++c)
    if (s.ch(c, 5) != 0xCD || s.ch(c, 9) != 0xCD)
      return ::testing::AssertionFailure() << "frame line at column " << c;
  for (int r = 6; r <= 8; ++r)
    if (s.ch(20, r) != 0xBA || s.ch(59, r) != 0xBA)
      return ::testing::AssertionFailure() << "frame side on row " << r;
  // Inside the frame are 38 columns, 21 to 58. Each expected row is brought to that width, so
  // leftovers behind a short text fail too.
  std::string row6 = " Fatal Error";
  if (!number.empty()) row6 += " in Line  " + number;
  row6.resize(38, ' ');
  std::string row7 = " " + std::string(message);
  row7.resize(38, ' ');
  std::string row8 = " Procedure aborted              <ESC>";
  row8.resize(38, ' ');
  if (cells(s, 21, 6, 38) != row6)
    return ::testing::AssertionFailure() << "row 6 reads [" << cells(s, 21, 6, 38) << "]";
  if (cells(s, 21, 7, 38) != row7)
    return ::testing::AssertionFailure() << "row 7 reads [" << cells(s, 21, 7, 38) << "]";
  if (cells(s, 21, 8, 38) != row8)
    return ::testing::AssertionFailure() << "row 8 reads [" << cells(s, 21, 8, 38) << "]";
  return ::testing::AssertionSuccess();
}

// View rows 1..23 around `line` on `row`, skipping the cells under the box
// when `besideBox` is set.
::testing::AssertionResult textAround(const Screen& s, const std::vector<std::string>& text,
                                      int line, int row, bool besideBox) {
  for (int r = 1; r <= 23; ++r) {
    int i = line - row + r;
    // pad79 fills 79 columns and the added blank the 80th, so a full screen row is compared.
    std::string want = (i >= 0 && i < static_cast<int>(text.size()))
                           ? pad79(text[static_cast<std::size_t>(i)]) + " "
                           : std::string(80, ' ');
    for (int c = 1; c <= 80; ++c) {
      // View row 1 is screen row 2, below the status bar.
      int sr = r + 1;
      if (besideBox && sr >= 5 && sr <= 9 && c >= 20 && c <= 59) continue;
      if (s.ch(c, sr) != static_cast<std::uint8_t>(want[static_cast<std::size_t>(c - 1)]) ||
          s.attr(c, sr) != 0x1E)
        return ::testing::AssertionFailure() << "view row " << r << " column " << c;
    }
  }
  return ::testing::AssertionSuccess();
}

class ErrorBox : public ::testing::Test {
 protected:
  void SetUp() override {
    h.start();
    h.setText(text, 40, 23, 17);
  }
  std::vector<std::string> text = numberedLines(1100);
  Harness h;
};

// A line number of -1 means no line: the heading has no number and the editor stays where it is.
TEST_F(ErrorBox, WithoutALineLeavesScreenAndStateAsTheyWere) {
  WaitLog log(h);
  // A copy of all the cells, compared after the call to show that what lay under the box came
  // back.
  auto screen = h.ed->svc.screen.mem;
  TEXTPTR akt = h.ed->st.AKT;
  h.keys.key(key::Esc);
  FEHLER(h.ed->svc, h.ed->st, "Sorry ! not enough memory", -1);
  ASSERT_EQ(log.screens.size(), 1u);
  const Screen& shown = log.screens[0];
  EXPECT_TRUE(boxDrawn(shown, "Sorry ! not enough memory", ""));
  EXPECT_FALSE(shown.cursorVisible);
  EXPECT_TRUE(textAround(shown, text, 40, 23, true)) << "the box lies over the text as it was";
  EXPECT_EQ(h.ed->svc.screen.mem, screen);
  EXPECT_EQ(h.ed->st.AKT, akt);
  EXPECT_EQ(h.ed->st.LINE, 40);
  EXPECT_EQ(h.ed->st.XCUR, 17);
  EXPECT_EQ(h.ed->st.YCUR, 23);
  EXPECT_TRUE(h.ed->svc.screen.cursorVisible);
  EXPECT_TRUE(h.ed->svc.wind.slot(4)->IMAGE.empty()) << "slot 4 is free again";
  EXPECT_FALSE(h.ed->svc.wind.slot(4)->SAVED);
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

// A message longer than the 37 columns inside the frame is cut there: the
// frame and the cells right of the box stay.
TEST_F(ErrorBox, ALongMessageIsCutInsideTheFrame) {
  // The message starts in column 22, so 37 characters end in column 58. The 38th would fall on the
  // frame in column 59 and the 39th outside the box.
  for (std::size_t len : {37u, 38u, 39u, 60u, 255u}) {
    std::string message;
    for (std::size_t i = 0; i < len; ++i) message.push_back(static_cast<char>('a' + i % 26));
    WaitLog log(h);
    h.keys.key(key::Esc);
    FEHLER(h.ed->svc, h.ed->st, message, -1);
    ASSERT_EQ(log.screens.size(), 1u) << len;
    EXPECT_TRUE(boxDrawn(log.screens[0], message.substr(0, 37), "")) << len;
    EXPECT_TRUE(textAround(log.screens[0], text, 40, 23, true)) << len;
    // The hook points into this pass's log, which is destroyed here while the harness lives on.
    h.keys.onWait = nullptr;
  }
}

struct LineCase {
  int zei;
  int row;  // where line zei is drawn
  std::string shown;
};

class ErrorBoxLine : public ErrorBox, public ::testing::WithParamInterface<LineCase> {};

// The editor has already moved when the box waits, so the text beside the box is that around the
// new line, and it stays there after Esc.
TEST_P(ErrorBoxLine, TakesTheEditorToTheLine) {
  const LineCase& c = GetParam();
  WaitLog log(h);
  h.keys.key(key::Esc);
  FEHLER(h.ed->svc, h.ed->st, "undefined label", c.zei);
  ASSERT_EQ(log.screens.size(), 1u);
  const Screen& shown = log.screens[0];
  EXPECT_TRUE(boxDrawn(shown, "undefined label", c.shown));
  EXPECT_TRUE(textAround(shown, text, c.zei, c.row, true));
  EXPECT_EQ(h.ed->st.LINE, c.zei);
  EXPECT_EQ(h.ed->st.AKT->TEXTI.view(), pad79(text[static_cast<std::size_t>(c.zei)]));
  EXPECT_EQ(h.ed->st.YCUR, c.row);
  EXPECT_EQ(h.ed->st.XCUR, 17) << "the column is the caller's";
  // Now the cells that were under the box are compared as well.
  EXPECT_TRUE(textAround(h.ed->svc.screen, text, c.zei, c.row, false)) << "after Esc";
  EXPECT_TRUE(h.ed->svc.screen.cursorVisible);
  EXPECT_TRUE(h.ed->svc.wind.slot(4)->IMAGE.empty());
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

INSTANTIATE_TEST_SUITE_P(RowRule, ErrorBoxLine,
                         ::testing::Values(LineCase{0, 1, "0"}, LineCase{1, 1, "1"},
                                           LineCase{5, 5, "5"}, LineCase{12, 12, "12"},
                                           LineCase{13, 12, "13"}, LineCase{1000, 12, "1000"}),
                         [](const auto& info) { return "Line" + std::to_string(info.param.zei); });

// The listing sits in slot 4, the slot the box tests expect to be free afterwards. Colours and
// console window are set to the listing's own here, so the checks below show that FEHLER puts back
// the editor's.
TEST_F(ErrorBox, TakesTheListingWindowDownFirst) {
  // The second pass's listing as it stands when an error is found.
  h.ed->svc.con.TEXTCOLOR(0);
  h.ed->svc.con.TEXTBACKGROUND(7);
  h.ed->svc.wind.MAKEWINDOW({4, 2, 3, 78, 22, 0x70, 2});
  h.ed->svc.wind.WRITETOWINDOW(4, 3, 2, 0x70, "0000 LDA 0012");
  h.ed->svc.wind.PUTWINDOW(4);
  h.ed->svc.con.WINDOW(3, 4, 78, 23);
  WaitLog log(h);
  h.keys.key(key::Esc);
  FEHLER(h.ed->svc, h.ed->st, "undefined label", 5);
  ASSERT_EQ(log.screens.size(), 1u);
  EXPECT_TRUE(boxDrawn(log.screens[0], "undefined label", "5"));
  EXPECT_TRUE(textAround(log.screens[0], text, 5, 5, true)) << "no remains of the listing";
  // 0x1E is the attribute the text view is drawn in.
  EXPECT_EQ(h.ed->svc.con.TEXTATTR, 0x1E);
  EXPECT_EQ(h.ed->svc.con.windMinX(), 1);
  EXPECT_EQ(h.ed->svc.con.windMinY(), 2);
  EXPECT_EQ(h.ed->svc.con.windMaxX(), 80);
  EXPECT_EQ(h.ed->svc.con.windMaxY(), 25);
  EXPECT_TRUE(h.ed->svc.wind.slot(4)->IMAGE.empty());
  EXPECT_FALSE(h.ed->svc.wind.slot(4)->SAVED);
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  EXPECT_EQ(h.row(1, 2, 8), "KX9EDIT") << "the status bar outside the listing is untouched";
}

TEST_F(ErrorBox, OnlyEscClosesItAndEachCodeCountsAlone) {
  WaitLog log(h);
  auto screen = h.ed->svc.screen.mem;
  // Plain keys, then the extended keys Up and Alt-X as two codes each, then
  // an extended key whose second code is 27: that 27 closes the box.
  const std::vector<std::vector<std::uint8_t>> keys = {
      {'a'}, {key::Enter}, {key::Backspace}, {key::Tab}, {0, key::Up}, {0, key::AltX}, {0, 27}};
  // The codes of a burst arrive together, so the second code of an extended key is read without
  // another wait: ten codes, but seven waits.
  for (const auto& k : keys) h.keys.burst(k);
  h.keys.key('z');
  FEHLER(h.ed->svc, h.ed->st, "missing KX9EDIT.HLP", -1);
  EXPECT_EQ(log.screens.size(), keys.size()) << "one wait per key, the box up at each";
  EXPECT_EQ(log.count([](const Screen& s) { return errorShown(s, "missing KX9EDIT.HLP"); }),
            static_cast<int>(keys.size()));
  EXPECT_EQ(h.keys.pendingKeys(), 1u) << "the key after the Esc is left";
  EXPECT_EQ(h.ed->svc.screen.mem, screen);
  EXPECT_EQ(h.ed->st.LINE, 40);
  // The box swallowed the Alt-X, so it did not end the editor.
  EXPECT_FALSE(h.ed->st.ENDE);
}

// The box reads the waiting codes in order: 'q' is dropped, Esc closes it and 'r' remains for the
// editor.
TEST_F(ErrorBox, KeysTypedAheadAreNotDiscarded) {
  WaitLog log(h);
  // Arrived before the box came up: the box closes without waiting.
  h.keys.at(0, {'q', key::Esc, 'r'});
  FEHLER(h.ed->svc, h.ed->st, "Sorry ! not enough memory", -1);
  EXPECT_EQ(log.screens.size(), 0u);
  EXPECT_EQ(h.keys.pendingKeys(), 1u);
  // The key loop gets the rest.
  h.drain();
  EXPECT_EQ(h.ed->st.AKT->TEXTI.view(), pad79("line 40         r"));
}

}  // namespace
}  // namespace kx9::test
