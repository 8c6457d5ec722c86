#pragma once
// The PC's 16 text colours and the SGR sequences that show them at each
// colour depth. An attribute is the cell's second byte: bits 0-3 the
// foreground, 4-6 the background, 7 blink.
#include <cstdint>
#include <string>

#include "term/caps.h"

namespace kx9 {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The CGA/VGA text palette, colour 0 to 15.
Rgb dosRgb(int colour);
// The closest entry of the xterm 256-colour palette outside its first 16
// (which users retheme), and that entry's own colour.
int nearest256(int colour);
Rgb xterm256Rgb(int index);
// ANSI colour number (SGR 30+n) of DOS colour 0-7: red and blue trade places.
int ansiColour(int colour);

// The SGR sequence that takes the terminal from attribute `from` to `to`;
// `from` is -1 when the terminal's attributes are unknown, and then every
// component is set after a reset. Empty when nothing visible changes.
std::string sgrTransition(int from, std::uint8_t to, ColorDepth depth);

}  // namespace kx9
