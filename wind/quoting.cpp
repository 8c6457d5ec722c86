#include "wind/quoting.h"

namespace kx9 {

namespace {

// Length of the well-formed UTF-8 character at the start of s that is no C1
// control, or 0.
std::size_t printableUtf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  // F5-FF and C0-C1 begin no character; 80-BF only continue one.
  const std::size_t n = b0 >= 0xF5 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0;
  char32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates, beyond Unicode, and C1 controls.
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || cp < 0xA0) return 0;
  return n;
}

}  // namespace

std::string escaped(std::string_view text) {
  // The bytes shown as a backslash and a letter of their own.
  constexpr std::string_view kNamed = "\\\a\b\t\n\v\f\r\x1b";
  constexpr std::string_view kLetters = "\\abtnvfre";
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    // The bytes of a character shown as it is; 0 for no printable UTF-8.
    std::size_t used = c < 0x80 ? 1 : printableUtf8(text);
    if (const std::size_t k = kNamed.find(text[0]); k != std::string_view::npos) {
      out += '\\';
      out += kLetters[k];
    } else if (used == 0 || c < 0x20 || c == 0x7F) {
      used = 1;
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += text.substr(0, used);
    }
    text.remove_prefix(used);
  }
  return out;
}

std::string_view longOption(std::string_view given, std::initializer_list<std::string_view> names) {
  std::string_view found;
  for (std::string_view n : names) {
    if (given.empty() || !n.starts_with(given)) continue;
    if (n == given) return n;
    if (!found.empty()) return {};
    found = n;
  }
  return found;
}

std::string usageLine(std::string_view program, std::string_view why, std::string_view usage) {
  return std::string(program) + ": " + escaped(why) + "; " + std::string(usage);
}

}  // namespace kx9
