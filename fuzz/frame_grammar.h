#pragma once
// The byte grammar of what the program may send to a terminal: the frame
// writer's CSI sequences, DECSC/DECRC, reverse index, CR, LF, BS and
// printable text. Any
// other control, escape or C1 byte is a byte that escaped from the text.
#include <string>
#include <string_view>
#include <vector>

namespace kx9::fuzz {

// The checks themselves are not what is being explored: no coverage for them.
#if defined(__clang__)
#define KX9_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define KX9_NO_COVERAGE
#endif

struct Grammar {
  std::string_view finals = "HABCDGJKXrLMm";      // with numeric parameters only
  std::vector<std::string_view> modes = {"?25"};  // parameters allowed with h and l
  std::vector<std::string_view> queries = {};     // parameters allowed with n
};

// Empty when the bytes hold only CSI sequences with the writer's final bytes,
// ESC 7 / ESC 8 / ESC M, CR, LF, BS and printable text (UTF-8 without C0 or C1
// controls, or printable ASCII on a terminal outside UTF-8).
KX9_NO_COVERAGE inline std::string grammarFault(std::string_view s, bool utf8,
                                                const Grammar& g = {}) {
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    unsigned char c = at(i);
    if (c == 0x1b) {
      if (i + 1 >= s.size()) return "ESC at the end of a frame";
      unsigned char n = at(i + 1);
      if (n == '7' || n == '8' || n == 'M') {  // DECSC, DECRC, reverse index
        i += 2;
        continue;
      }
      if (n != '[') return "ESC followed by " + std::to_string(n);
      std::size_t j = i + 2;
      std::string params;
      while (j < s.size() && at(j) >= 0x30 && at(j) <= 0x3f) params.push_back(s[j++]);
      if (j >= s.size()) return "unfinished CSI";
      unsigned char f = at(j);
      auto listed = [&](const std::vector<std::string_view>& allowed) {
        for (auto a : allowed)
          if (a == params) return true;
        return false;
      };
      if (f == 'h' || f == 'l') {
        if (!listed(g.modes)) return "mode change " + params + static_cast<char>(f);
      } else if (f == 'n') {
        if (!listed(g.queries)) return "query " + params + "n";
      } else if (g.finals.find(static_cast<char>(f)) == std::string_view::npos) {
        return "CSI with final byte " + std::to_string(f);
      } else if (params.find_first_not_of("0123456789;") != std::string::npos) {
        return "CSI parameters " + params;
      }
      i = j + 1;
      continue;
    }
    if (c == '\r' || c == '\n' || c == '\b') {
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7f) return "control byte " + std::to_string(c);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (!utf8) return "byte " + std::to_string(c) + " outside ASCII on a terminal without UTF-8";
    const int len = c >= 0xc2 && c <= 0xdf   ? 2
                    : c >= 0xe0 && c <= 0xef ? 3
                    : c >= 0xf0 && c <= 0xf4 ? 4
                                             : 0;
    if (len == 0) return "bad UTF-8 lead byte " + std::to_string(c);
    if (i + static_cast<std::size_t>(len) > s.size()) return "UTF-8 cut off";
    char32_t u = c & (0x7f >> len);
    for (int k = 1; k < len; ++k) {
      unsigned char t = at(i + static_cast<std::size_t>(k));
      if ((t & 0xc0) != 0x80) return "bad UTF-8 continuation";
      u = (u << 6) | (t & 0x3f);
    }
    if ((len == 3 && u < 0x800) || (len == 4 && (u < 0x10000 || u > 0x10ffff)) ||
        (u >= 0xd800 && u <= 0xdfff))
      return "overlong or invalid UTF-8";
    if (u >= 0x80 && u <= 0x9f) return "C1 control U+" + std::to_string(static_cast<unsigned>(u));
    i += static_cast<std::size_t>(len);
  }
  return {};
}

}  // namespace kx9::fuzz
