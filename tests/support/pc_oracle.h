#pragma once
// What the PC showed, written down here from the published code page 437,
// the C library's IBM437 converter and the documented CGA/VGA text palette,
// so that the tests of the terminal back end never take their expected
// glyphs or colours from the tables they test.
#include <iconv.h>

#include <cstdint>
#include <string>

namespace kx9::test {

// Codes 1 to 31 and 127 as the PC's character generator drew them; the C
// library's converter maps these to control characters instead.
inline constexpr char32_t kPcControlGlyphs[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

// The character shown for a code: the picture above below 32 and at 127,
// ASCII up to 126, the C library's IBM437 table from 128 on. Code 0 is a
// blank. 0 when the C library has no IBM437 converter.
inline char32_t pcGlyph(std::uint8_t code) {
  if (code < 32) return kPcControlGlyphs[code];
  if (code == 127) return U'⌂';
  if (code < 127) return code;
  iconv_t cd = ::iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in = static_cast<char>(code);
  unsigned char out[4] = {};
  char* inp = &in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  const bool ok = ::iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return 0;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// What a terminal outside UTF-8 must show: ASCII as itself; of the box
// drawing characters the single and double horizontals as - and =, the
// verticals as |, every other piece as +; the block elements (shades
// included) as #; anything else as ?.
inline char pcStandIn(std::uint8_t code) {
  const char32_t g = pcGlyph(code);
  if (code == 0) return ' ';
  if (code >= 32 && code < 127) return static_cast<char>(code);
  if (g == U'─') return '-';
  if (g == U'═') return '=';
  if (g == U'│' || g == U'║') return '|';
  if (g >= 0x2500 && g <= 0x257F) return '+';
  if (g >= 0x2580 && g <= 0x259F) return '#';
  return '?';
}

// One of the PC's sixteen text colours and how a terminal shows it.
struct PcColour {
  const char* name;
  std::uint8_t r, g, b;
  // ANSI colour number (SGR 30 + n): the PC counts blue, green, red in its
  // bits, ANSI red, green, blue, so red and blue trade places.
  int ansi;
  // The nearest entry of xterm's fixed 6x6x6 cube and grey ramp (16-255).
  int xterm256;
};

inline constexpr PcColour kPcColours[16] = {
    {"black", 0x00, 0x00, 0x00, 0, 16},       {"blue", 0x00, 0x00, 0xAA, 4, 19},
    {"green", 0x00, 0xAA, 0x00, 2, 34},       {"cyan", 0x00, 0xAA, 0xAA, 6, 37},
    {"red", 0xAA, 0x00, 0x00, 1, 124},        {"magenta", 0xAA, 0x00, 0xAA, 5, 127},
    {"brown", 0xAA, 0x55, 0x00, 3, 130},      {"light grey", 0xAA, 0xAA, 0xAA, 7, 248},
    {"dark grey", 0x55, 0x55, 0x55, 0, 240},  {"light blue", 0x55, 0x55, 0xFF, 4, 63},
    {"light green", 0x55, 0xFF, 0x55, 2, 83}, {"light cyan", 0x55, 0xFF, 0xFF, 6, 87},
    {"light red", 0xFF, 0x55, 0x55, 1, 203},  {"light magenta", 0xFF, 0x55, 0xFF, 5, 207},
    {"yellow", 0xFF, 0xFF, 0x55, 3, 227},     {"white", 0xFF, 0xFF, 0xFF, 7, 231},
};

// xterm's fixed palette entries 16 to 255 as xterm documents them.
struct XtermRgb {
  int r, g, b;
};
inline XtermRgb xtermFixed(int index) {
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return {kLevel[i / 36], kLevel[i / 6 % 6], kLevel[i % 6]};
}

}  // namespace kx9::test
