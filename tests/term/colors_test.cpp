/*
 * Checks the mapping from PC text attributes to terminal colours in two ways: against the
 * reference table kPcColours, and by feeding generated SGR sequences to a VtScreen and reading
 * back the cell written after them. expectAttr holds what such a cell must look like at a given
 * depth, and the SgrTest cases use it at four depths. The transition test keeps one emulator for
 * its whole run, so each sequence starts from the pen the one before it left. The last test covers
 * the choice of depth from TERM and COLORTERM values.
 */
#include "term/colors.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/pc_oracle.h"
#include "tests/support/vterm_harness.h"

namespace kx9 {
namespace {

using test::VtCell;
using test::VtScreen;

using test::kPcColours;

TEST(Colors, PcPalette) {
  for (int c = 0; c < 16; ++c) {
    const auto& want = kPcColours[c];
    EXPECT_EQ(dosRgb(c), (Rgb{want.r, want.g, want.b})) << want.name;
  }
}

TEST(Colors, Nearest256IsTheClosestFixedEntry) {
  for (int c = 0; c < 16; ++c) {
    const auto& want = kPcColours[c];
    EXPECT_EQ(nearest256(c), want.xterm256) << want.name;
    const test::XtermRgb got = test::xtermFixed(want.xterm256);
    const Rgb product = xterm256Rgb(want.xterm256);
    EXPECT_EQ(product, (Rgb{static_cast<std::uint8_t>(got.r), static_cast<std::uint8_t>(got.g),
                            static_cast<std::uint8_t>(got.b)}))
        << "entry " << want.xterm256;
  }
  // The table's choices really are the closest.
  auto dist = [](test::XtermRgb a, const test::PcColour& b) {
    // Squared distance is enough, since only the order matters and a square root would not change
    // it.
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
  };
  for (const auto& want : kPcColours) {
    // Entries 0 to 15 are left out because users can redefine them in many terminals; the cube and
    // grey ramp from 16 up are fixed. A tie passes.
    for (int i = 16; i < 256; ++i)
      EXPECT_LE(dist(test::xtermFixed(want.xterm256), want), dist(test::xtermFixed(i), want))
          << want.name << ": entry " << i;
  }
}

// PC colours hold blue in bit 0 and red in bit 2, ANSI the reverse, so PC blue 1 becomes ANSI 4
// and PC red 4 becomes ANSI 1.
TEST(Colors, AnsiOrderSwapsRedAndBlue) {
  for (int c = 0; c < 8; ++c) EXPECT_EQ(ansiColour(c), kPcColours[c].ansi) << kPcColours[c].name;
}

// From an unknown state: a reset, then foreground, background, blink and,
// with eight colours only, bold for the bright half.
TEST(Colors, SgrFromUnknownAsWrittenOut) {
  struct Case {
    std::uint8_t attr;
    ColorDepth depth;
    const char* sgr;
  };
  // Attribute 0x1E is foreground 14 on background 1. Sixteen colours give 93 (90 + 3, bright
  // yellow) and 44 (40 + 4, blue); eight colours give 33 with a final 1 for bold.
  const Case cases[] = {
      {0x1E, ColorDepth::TrueColor, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x1E, ColorDepth::Palette256, "\x1b[0;38;5;227;48;5;19m"},
      {0x1E, ColorDepth::Ansi16, "\x1b[0;93;44m"},
      {0x1E, ColorDepth::Ansi8, "\x1b[0;33;44;1m"},
      {0x4F, ColorDepth::Palette256, "\x1b[0;38;5;231;48;5;124m"},
      {0x4F, ColorDepth::Ansi8, "\x1b[0;37;41;1m"},
      {0x70, ColorDepth::TrueColor, "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
      {0x74, ColorDepth::Ansi16, "\x1b[0;31;47m"},
      {0x30, ColorDepth::Palette256, "\x1b[0;38;5;16;48;5;37m"},
      {0x61, ColorDepth::Ansi16, "\x1b[0;34;43m"},
      {0xEA, ColorDepth::Ansi16, "\x1b[0;92;43;5m"},
      {0xEA, ColorDepth::Ansi8, "\x1b[0;32;43;5;1m"},
      {0x08, ColorDepth::Palette256, "\x1b[0;38;5;240;48;5;16m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sgrTransition(-1, c.attr, c.depth), c.sgr)
        << "attribute " << int(c.attr) << " depth " << int(c.depth);
}

// What a cell written after the SGR must look like at each depth.
void expectAttr(const VtCell& cell, std::uint8_t attr, ColorDepth depth) {
  // Bits 0-3 are the foreground, 4-6 the background and 7 blink: 0xEA is foreground 10 on
  // background 6, blinking.
  const auto& fg = kPcColours[attr & 15];
  const auto& bg = kPcColours[attr >> 4 & 7];
  const bool bright = (attr & 15) >= 8;
  SCOPED_TRACE("attribute " + std::to_string(attr));
  EXPECT_EQ(cell.blink, (attr & 0x80) != 0);
  // Black on black must be set explicitly too, as a terminal's default colours can be anything.
  EXPECT_FALSE(cell.fg.isDefault);
  EXPECT_FALSE(cell.bg.isDefault);
  EXPECT_FALSE(cell.reverse);
  EXPECT_FALSE(cell.underline);
  switch (depth) {
    case ColorDepth::TrueColor:
      EXPECT_TRUE(cell.fg.rgbIs(fg.r, fg.g, fg.b));
      EXPECT_TRUE(cell.bg.rgbIs(bg.r, bg.g, bg.b));
      EXPECT_FALSE(cell.bold);
      break;
    case ColorDepth::Palette256:
      EXPECT_EQ(cell.fg.index, fg.xterm256);
      EXPECT_EQ(cell.bg.index, bg.xterm256);
      EXPECT_FALSE(cell.bold);
      break;
    case ColorDepth::Ansi16:
      // Bright colours are palette entries 8 to 15, so yellow is 3 + 8 = 11.
      EXPECT_EQ(cell.fg.index, fg.ansi + (bright ? 8 : 0));
      EXPECT_EQ(cell.bg.index, bg.ansi);
      EXPECT_FALSE(cell.bold);
      break;
    case ColorDepth::Ansi8:
      EXPECT_EQ(cell.fg.index, fg.ansi);
      EXPECT_EQ(cell.bg.index, bg.ansi);
      // With eight colours the index is the same for both halves, so bold alone tells yellow from
      // brown.
      EXPECT_EQ(cell.bold, bright);
      break;
  }
}

class SgrTest : public ::testing::TestWithParam<ColorDepth> {};

TEST_P(SgrTest, FromUnknownSetsEverythingAfterAReset) {
  for (int a = 0; a < 256; ++a) {
    VtScreen vt(1, 4);
    // The carriage return puts the cursor back on the Q, so the X lands in the cell that
    // expectAttr reads.
    vt.write("\x1b[4;7;1mQ\r");  // attributes a shell might leave behind
    vt.write(sgrTransition(-1, static_cast<std::uint8_t>(a), GetParam()) + "X");
    expectAttr(vt.cell(1, 1), static_cast<std::uint8_t>(a), GetParam());
  }
}

TEST_P(SgrTest, TransitionsReachEveryAttributeFromAnyOther) {
  // The fixed seed repeats the same transitions in every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  VtScreen vt(1, 2);
  int from = -1;
  for (int i = 0; i < 3000; ++i) {
    auto to = static_cast<std::uint8_t>(rng() & 0xFF);
    std::string sgr = sgrTransition(from, to, GetParam());
    // The unknown state -1 equals no attribute, so the first step must send something; later only
    // a repeated attribute may send nothing.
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
  // A null pointer stands for an unset variable. COLORTERM wins over TERM, as "xterm" with "24bit"
  // shows, while an empty one leaves the choice to TERM.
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
