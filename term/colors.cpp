/*
 * Turns attribute bytes into SGR sequences, with dos() as the one source of RGB values. The
 * 256-colour matches are worked out from it at compile time, so a change there reaches both
 * TrueColor and Palette256 output, while the two ANSI depths send only colour numbers.
 * sgrTransition() compares two attributes, has colourParams() word the colours that changed and
 * joins the parts with add(). No state is kept between calls, so the caller must remember the
 * attribute in effect.
 */
#include "term/colors.h"

#include <array>

namespace kx9 {

namespace {

// Bits 2, 1, 0 give 0xAA of red, green, blue, bit 3 adds 0x55 to all three;
// the CGA monitor halved the green of colour 6 to make brown.
constexpr Rgb dos(int colour) {
  auto level = [&](int bit) {
    return static_cast<std::uint8_t>((colour & bit ? 0xAA : 0) + (colour & 8 ? 0x55 : 0));
  };
  return {level(4), colour == 6 ? std::uint8_t{0x55} : level(2), level(1)};
}

constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The index must be 16 to 255, since below 16 the cube digits can go negative. Red is the slowest
// of the three base-6 digits.
constexpr Rgb cubeOrGrey(int index) {
  if (index >= 232) {
    auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  constexpr std::array<std::uint8_t, 6> kLevel = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return {kLevel[static_cast<std::size_t>(i / 36)], kLevel[static_cast<std::size_t>(i / 6 % 6)],
          kLevel[static_cast<std::size_t>(i % 6)]};
}

constexpr std::array<int, 16> makeNearest() {
  std::array<int, 16> best{};
  for (int c = 0; c < 16; ++c) {
    const Rgb want = dos(c);
    long bestDist = -1;
    for (int i = 16; i < 256; ++i) {
      Rgb p = cubeOrGrey(i);
      long dr = p.r - want.r, dg = p.g - want.g, db = p.b - want.b;
      long d = dr * dr + dg * dg + db * db;
      // Strictly less, so the lowest index wins a tie. Colour 7 (170, 170, 170) is 75 from cube
      // level 175 but 12 from grey 168, and so gets 248.
      if (bestDist < 0 || d < bestDist) {
        bestDist = d;
        best[static_cast<std::size_t>(c)] = i;
      }
    }
  }
  return best;
}

constexpr std::array<int, 16> kNearest = makeNearest();

void add(std::string& params, const std::string& p) {
  if (!params.empty()) params += ';';
  params += p;
}

// The parameters that set colour 0-15 as the foreground (base 30) or 0-7 as
// the background (base 40).
std::string colourParams(int base, int colour, ColorDepth depth) {
  const Rgb rgb = dos(colour);
  switch (depth) {
    case ColorDepth::TrueColor:
      return std::to_string(base + 8) + ";2;" + std::to_string(rgb.r) + ";" +
             std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
    case ColorDepth::Palette256:
      return std::to_string(base + 8) + ";5;" +
             std::to_string(kNearest[static_cast<std::size_t>(colour)]);
    case ColorDepth::Ansi16:
      if (colour >= 8) return std::to_string(base + 60 + ansiColour(colour & 7));
      break;
    case ColorDepth::Ansi8: break;
  }
  // Ansi8 loses the bright bit here; sgrTransition() makes up for it with bold.
  return std::to_string(base + ansiColour(colour & 7));
}

}  // namespace

Rgb dosRgb(int colour) {
  return dos(colour & 15);
}
int nearest256(int colour) {
  return kNearest[static_cast<std::size_t>(colour & 15)];
}
Rgb xterm256Rgb(int index) {
  return cubeOrGrey(index);
}
int ansiColour(int colour) {
  return kAnsi[static_cast<std::size_t>(colour & 7)];
}

std::string sgrTransition(int from, std::uint8_t to, ColorDepth depth) {
  const int fg = to & 15, bg = (to >> 4) & 7;
  const bool blink = to & 0x80;
  const bool eight = depth == ColorDepth::Ansi8;
  std::string params;
  if (from < 0) {
    // Reset first: the shell may have left underline or reverse on.
    params = "0";
    add(params, colourParams(30, fg, depth));
    add(params, colourParams(40, bg, depth));
    if (blink) add(params, "5");
    if (eight && fg >= 8) add(params, "1");
  } else {
    const int oldFg = from & 15, oldBg = (from >> 4) & 7;
    const bool oldBlink = from & 0x80;
    // With eight colours, 7 and 15 share one number: 0x07 to 0x1F sends only 44 for the background
    // and 1 for bold.
    if (eight ? (oldFg & 7) != (fg & 7) : oldFg != fg) add(params, colourParams(30, fg, depth));
    if (oldBg != bg) add(params, colourParams(40, bg, depth));
    if (oldBlink != blink) add(params, blink ? "5" : "25");
    if (eight && (oldFg >= 8) != (fg >= 8)) add(params, fg >= 8 ? "1" : "22");
  }
  // An SGR without parameters would act as a reset.
  if (params.empty()) return {};
  return "\x1b[" + params + "m";
}

}  // namespace kx9
