#pragma once
// The source file format shared by saving and the emergency save: every line
// as its 79 characters, then CR LF, nothing else.
#include <cstring>
#include <string_view>

#include "editor/linelist.h"

namespace kx9 {

inline constexpr std::size_t kSourceLineBytes = kLineWidth + 2;

// Writes the file form of one line to out, which has room for
// kSourceLineBytes; returns the end.
inline char* putSourceLine(char* out, const STRING79& TEXTI) {
  // All 79 characters at a fixed size, which compiles to a few vector
  // moves, and the blanks over what lies beyond the length.
  std::memcpy(out, TEXTI.data(), kLineWidth);
  if (const std::size_t n = TEXTI.length(); n < kLineWidth)
    std::memset(out + n, ' ', kLineWidth - n);
  out[kLineWidth] = '\r';
  out[kLineWidth + 1] = '\n';
  return out + kSourceLineBytes;
}

}  // namespace kx9
