#include <gtest/gtest.h>

#include <string>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

struct Banner : ::testing::Test {
  ScriptedPlatform keys;
  KX9EDIT ed{keys};
  Screen shown;  // the screen while the banner waits
  // Starts true, so a banner that presents nothing fails the check for a hidden cursor.
  bool cursorDuring = true;
  void SetUp() override {
    keys.onPresent = [this](const Screen& s) {
      shown = s;
      cursorDuring = s.cursorVisible;
    };
  }
};

TEST_F(Banner, PanelShadowAndTexts) {
  COPYRIGHT(ed.svc);
  const Screen& s = shown;
  // The panel is tested first because the areas overlap: the shadow shows only in columns 61 and
  // 62 of rows 6 to 12 and along row 12 from column 21.
  auto region = [](int c, int r) {
    if (c >= 20 && c <= 60 && r >= 5 && r <= 11) return 'P';
    if (c >= 21 && c <= 62 && r >= 6 && r <= 12) return 'S';
    return 'B';
  };
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const std::uint8_t bg = s.attr(c, r) >> 4;
      switch (region(c, r)) {
        case 'B':
          ASSERT_EQ(bg, 6) << c << "," << r;
          ASSERT_EQ(s.ch(c, r), ' ');
          break;
        case 'S':
          ASSERT_EQ(bg, 0) << c << "," << r;
          ASSERT_EQ(s.ch(c, r), ' ');
          break;
        default: ASSERT_EQ(bg, 7) << c << "," << r; break;
      }
    }
  EXPECT_TRUE(shows(s, 29, 6, "K X  9  -  E D I T O R", 0x71));
  EXPECT_TRUE(shows(s, 29, 7, std::string(22, '\xCD'), 0x71));
  EXPECT_TRUE(shows(s, 20, 8, "              Version 1.4", 0x71));
  EXPECT_EQ(cells(s, 20, 9, 41), std::string(41, ' '));
  // The credit line: dark grey, from the panel's first column, within 40 columns.
  const std::string credit = cells(s, 20, 10, 41);
  EXPECT_NE(credit, std::string(41, ' '));
  EXPECT_EQ(credit.back(), ' ');
  for (int c = 20; c <= 59; ++c) {
    if (s.ch(c, 10) != ' ') {
      EXPECT_EQ(s.attr(c, 10), 0x78) << c;
    }
  }
  EXPECT_EQ(cells(s, 20, 11, 41), std::string(41, ' '));
  // The rows after the title and rule are the panel's own: nothing scrolled.
  EXPECT_EQ(cells(s, 20, 5, 41), std::string(41, ' '));
  EXPECT_FALSE(cursorDuring);
  EXPECT_TRUE(ed.svc.screen.cursorVisible);
}

TEST_F(Banner, StaysThreeSecondsAndReadsNoKey) {
  keys.at(1000, {'x'}).at(2000, {0, key::AltX});
  COPYRIGHT(ed.svc);
  EXPECT_EQ(keys.nowMs(), 3000u);
  // The 'x' counts one and Alt-X two, its 0 and its second code.
  EXPECT_EQ(keys.pendingKeys(), 3u);
}

TEST(BannerKeys, KeysTypedDuringItReachTheKeyLoop) {
  Harness h;
  // 2999 is the last millisecond before the banner ends at 3000.
  h.keys.at(500, {0, key::Ins}).at(2999, {key::Esc});
  h.start();
  EXPECT_EQ(h.keys.nowMs(), 3000u);
  EXPECT_TRUE(h.ed->step());
  EXPECT_FALSE(h.ed->st.INSERT);
  EXPECT_FALSE(h.ed->step());
}

}  // namespace
}  // namespace kx9::test
