#include "term/colors.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/vterm_harness.h"

namespace kx9 {
namespace {

using test::VtCell;
using test::VtScreen;

TEST(Colors, PcPalette) {
  const Rgb expected[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                            {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                            {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                            {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(dosRgb(c), expected[c]) << "colour " << c;
}

TEST(Colors, Nearest256IsTheClosestFixedEntry) {
  auto dist = [](Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
  };
  for (int c = 0; c < 16; ++c) {
    int chosen = nearest256(c);
    ASSERT_GE(chosen, 16);
    for (int i = 16; i < 256; ++i) {
      EXPECT_LE(dist(xterm256Rgb(chosen), dosRgb(c)), dist(xterm256Rgb(i), dosRgb(c)))
          << "colour " << c << ": entry " << i << " is closer than " << chosen;
    }
  }
  EXPECT_EQ(nearest256(1), 19);    // blue #0000AF
  EXPECT_EQ(nearest256(6), 130);   // brown #AF5F00
  EXPECT_EQ(nearest256(14), 227);  // yellow #FFFF5F
}

TEST(Colors, AnsiOrderSwapsRedAndBlue) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(ansiColour(c), ansi[c]);
}

// What a cell written after the SGR must look like at each depth.
void expectAttr(const VtCell& cell, std::uint8_t attr, ColorDepth depth) {
  const int fg = attr & 15, bg = attr >> 4 & 7;
  SCOPED_TRACE("attribute " + std::to_string(attr));
  EXPECT_EQ(cell.blink, (attr & 0x80) != 0);
  EXPECT_FALSE(cell.fg.isDefault);
  EXPECT_FALSE(cell.bg.isDefault);
  EXPECT_FALSE(cell.reverse);
  EXPECT_FALSE(cell.underline);
  switch (depth) {
    case ColorDepth::TrueColor:
      EXPECT_TRUE(cell.fg.rgbIs(dosRgb(fg).r, dosRgb(fg).g, dosRgb(fg).b));
      EXPECT_TRUE(cell.bg.rgbIs(dosRgb(bg).r, dosRgb(bg).g, dosRgb(bg).b));
      EXPECT_FALSE(cell.bold);
      break;
    case ColorDepth::Palette256:
      EXPECT_EQ(cell.fg.index, nearest256(fg));
      EXPECT_EQ(cell.bg.index, nearest256(bg));
      EXPECT_FALSE(cell.bold);
      break;
    case ColorDepth::Ansi16:
      EXPECT_EQ(cell.fg.index, ansiColour(fg) + (fg >= 8 ? 8 : 0));
      EXPECT_EQ(cell.bg.index, ansiColour(bg));
      EXPECT_FALSE(cell.bold);
      break;
    case ColorDepth::Ansi8:
      EXPECT_EQ(cell.fg.index, ansiColour(fg));
      EXPECT_EQ(cell.bg.index, ansiColour(bg));
      EXPECT_EQ(cell.bold, fg >= 8);
      break;
  }
}

class SgrTest : public ::testing::TestWithParam<ColorDepth> {};

TEST_P(SgrTest, FromUnknownSetsEverythingAfterAReset) {
  for (int a = 0; a < 256; ++a) {
    VtScreen vt(1, 4);
    vt.write("\x1b[4;7;1mQ\r");  // attributes a shell might leave behind
    vt.write(sgrTransition(-1, static_cast<std::uint8_t>(a), GetParam()) + "X");
    expectAttr(vt.cell(1, 1), static_cast<std::uint8_t>(a), GetParam());
  }
}

TEST_P(SgrTest, TransitionsReachEveryAttributeFromAnyOther) {
  std::mt19937 rng(7);
  VtScreen vt(1, 2);
  int from = -1;
  for (int i = 0; i < 3000; ++i) {
    auto to = static_cast<std::uint8_t>(rng() & 0xFF);
    std::string sgr = sgrTransition(from, to, GetParam());
    EXPECT_EQ(sgr.empty(), from == to);
    vt.write(sgr + "X\r");
    expectAttr(vt.cell(1, 1), to, GetParam());
    from = to;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, SgrTest,
                         ::testing::Values(ColorDepth::Ansi8, ColorDepth::Ansi16,
                                           ColorDepth::Palette256, ColorDepth::TrueColor));

TEST(Colors, DepthFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColorDepth depth;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, ColorDepth::Palette256},
      {"xterm-256color", "truecolor", ColorDepth::TrueColor},
      {"xterm", "24bit", ColorDepth::TrueColor},
      {"screen-256color", "", ColorDepth::Palette256},
      {"xterm", nullptr, ColorDepth::Ansi16},
      {"rxvt-unicode", nullptr, ColorDepth::Ansi16},
      {"linux", nullptr, ColorDepth::Ansi8},
      {"vt220", nullptr, ColorDepth::Ansi8},
      {nullptr, nullptr, ColorDepth::Ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colorDepthFor(c.term, c.colorterm), c.depth)
        << (c.term ? c.term : "(unset)") << " " << (c.colorterm ? c.colorterm : "(unset)");
  }
}

}  // namespace
}  // namespace kx9
