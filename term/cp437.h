#pragma once
// Code page 437 as the PC's character generator drew it: every one of the 256
// codes is a picture, control codes included.
#include <cstdint>
#include <string_view>

namespace kx9 {

// The Unicode character shown for a code; code 0 is a blank.
char32_t cp437ToUnicode(std::uint8_t code);

// The same character encoded as UTF-8 (1 to 3 bytes, never a control).
std::string_view cp437Utf8(std::uint8_t code);

// What a terminal outside UTF-8 shows: ASCII as itself, frame pieces as
// + - | =, blocks as #, anything else as '?'. Always printable ASCII.
char cp437Ascii(std::uint8_t code);

}  // namespace kx9
