#pragma once
// The source file format shared by saving and the emergency save: every line
// as its 79 characters, then CR LF, nothing else.
#include <string>
#include <string_view>

#include "editor/linelist.h"

namespace kx9 {

// Sets buf to the file form of one line.
inline void sourceLine(std::string& buf, const STRING79& TEXTI) {
  buf.assign(TEXTI.view());
  buf.resize(kLineWidth, ' ');
  buf += "\r\n";
}

}  // namespace kx9
