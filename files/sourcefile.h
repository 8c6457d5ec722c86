#pragma once
// The source file format shared by saving and the emergency save: every line
// as its 79 characters, then CR LF, nothing else.
#include <cstring>
#include <string>
#include <string_view>

#include "editor/linelist.h"

namespace kx9 {

inline constexpr std::size_t kSourceLineBytes = kLineWidth + 2;

// Writes the file form of one line to out, which has room for
// kSourceLineBytes; returns the end.
inline char* putSourceLine(char* out, const STRING79& TEXTI) {
  const std::string_view T = TEXTI.view();
  std::memcpy(out, T.data(), T.size());
  std::memset(out + T.size(), ' ', kLineWidth - T.size());
  out[kLineWidth] = '\r';
  out[kLineWidth + 1] = '\n';
  return out + kSourceLineBytes;
}

// Sets buf to the file form of one line.
inline void sourceLine(std::string& buf, const STRING79& TEXTI) {
  buf.assign(TEXTI.view());
  buf.resize(kLineWidth, ' ');
  buf += "\r\n";
}

}  // namespace kx9
