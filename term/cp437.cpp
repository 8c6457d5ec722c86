#include "term/cp437.h"

#include <array>

namespace kx9 {

namespace {

// Rows of 16 codes, 0x00 to 0xFF.
constexpr char32_t kUnicode[256] = {
    U' ',      U'☺', U'☻',  U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○',  U'◙', U'♂', U'♀', U'♪', U'♫',
    U'☼',      U'►', U'◄',  U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑',  U'↓', U'→', U'←', U'∟', U'↔',
    U'▲',      U'▼', U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',
    U'-',      U'.', U'/',  U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8', U'9', U':', U';',
    U'<',      U'=', U'>',  U'?', U'@', U'A', U'B', U'C', U'D', U'E',  U'F', U'G', U'H', U'I', U'J',
    U'K',      U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W', U'X', U'Y',
    U'Z',      U'[', U'\\', U']', U'^', U'_', U'`', U'a', U'b', U'c',  U'd', U'e', U'f', U'g', U'h',
    U'i',      U'j', U'k',  U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's', U't', U'u', U'v', U'w',
    U'x',      U'y', U'z',  U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü',  U'é', U'â', U'ä', U'à', U'å',
    U'ç',      U'ê', U'ë',  U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É',  U'æ', U'Æ', U'ô', U'ö', U'ò',
    U'û',      U'ù', U'ÿ',  U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  U'á', U'í', U'ó', U'ú', U'ñ',
    U'Ñ',      U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«',  U'»', U'░', U'▒', U'▓', U'│',
    U'┤',      U'╡', U'╢',  U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜',  U'╛', U'┐', U'└', U'┴', U'┬',
    U'├',      U'─', U'┼',  U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', U'╨', U'╤',
    U'╥',      U'╙', U'╘',  U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█',  U'▄', U'▌', U'▐', U'▀', U'α',
    U'ß',      U'Γ', U'π',  U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω',  U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',      U'±', U'≥',  U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙',  U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0',
};

// Each code owns four bytes, starting at code * 4, of which only the first length[code] count.
struct Utf8Table {
  std::array<char, 256 * 4> bytes{};
  std::array<std::uint8_t, 256> length{};
};

constexpr Utf8Table makeUtf8Table() {
  Utf8Table t;
  // A lead byte that tells the length (1 to 3 here), then 6 bits a byte.
  constexpr std::array<char32_t, 4> kLead = {0, 0x00, 0xC0, 0xE0};
  for (std::size_t code = 0; code < 256; ++code) {
    const char32_t u = kUnicode[code];
    // Three bytes suffice because the table holds nothing above U+FFFF. Code 0xB0 is U+2591:
    // shifts of 12, 6 and 0 give E2 96 91.
    const std::size_t n = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t bits = u >> (6 * (n - 1 - i));
      t.bytes[code * 4 + i] = static_cast<char>(i == 0 ? kLead[n] | bits : 0x80 | (bits & 0x3F));
    }
    t.length[code] = static_cast<std::uint8_t>(n);
  }
  return t;
}

constexpr Utf8Table kUtf8 = makeUtf8Table();

// Frame and block pieces in the range 0xB0-0xDF: what stands in for each.
constexpr char kAsciiFrames[] =
    "###|++++++|+++++"   // B0-BF: shades, verticals, corners and tees
    "++++-++++++++=++"   // C0-CF: single and double horizontals
    "+++++++++++#####";  // D0-DF: blocks

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  return kUnicode[code];
}

// The view points into the static table, so it stays valid for the whole run and costs no
// allocation.
std::string_view cp437Utf8(std::uint8_t code) {
  return {&kUtf8.bytes[static_cast<std::size_t>(code) * 4], kUtf8.length[code]};
}

char cp437Ascii(std::uint8_t code) {
  if (code == 0) return ' ';
  // 0x7F is left out because it is a control in ASCII, though a picture here; it ends as '?'.
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  // The bounds match the 48 characters of kAsciiFrames, so the range and the string must change
  // together. Code 0xC4 takes entry 20, the '-' in the second row.
  if (code >= 0xB0 && code <= 0xDF) return kAsciiFrames[code - 0xB0];
  return '?';
}

}  // namespace kx9
