#pragma once
// The picture the glyph program shows: every character code in four colour
// schemes, then every foreground on every background.
#include <cstdint>

#include "platform/screen.h"

namespace kx9::test {

// Attributes of the four copies of the code table: plain, bright on red,
// black on grey, blinking green on brown.
inline constexpr std::uint8_t kGlyphAttrs[4] = {0x1E, 0x4F, 0x70, 0xEA};

// Codes 16 * (row - 1) .. 16 * row - 1 on rows 1-16, in four blocks of 16
// columns (1, 21, 41, 61); rows 17-24 show 'X' in foreground 0-15 on
// background (row - 17) in columns 1-16; everything else is blank in 0x07.
inline Screen glyphScreen() {
  Screen s;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) s.put(c, r, ' ', 0x07);
  }
  for (int block = 0; block < 4; ++block) {
    for (int code = 0; code < 256; ++code) {
      s.put(block * 20 + code % 16 + 1, code / 16 + 1, static_cast<std::uint8_t>(code),
            kGlyphAttrs[block]);
    }
  }
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg)
      s.put(fg + 1, 17 + bg, 'X', static_cast<std::uint8_t>(bg << 4 | fg));
  }
  s.cursorX = 40;
  s.cursorY = 20;
  return s;
}

}  // namespace kx9::test
