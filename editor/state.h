#pragma once
// The editor's state: the text and the globals of the key loop, handed to
// every handler as its in-out parameter.
#include <cstdint>
#include <string_view>

#include "editor/history.h"
#include "editor/linelist.h"
#include "wind/bstring.h"
#include "wind/filesystem.h"
#include "wind/heap.h"

namespace kx9 {

inline constexpr std::string_view kNoName = "NONAME.KX9";
inline constexpr std::uint8_t kTextColor = 14;  // yellow
inline constexpr std::uint8_t kTextBack = 1;    // on blue

struct EditorState {
  explicit EditorState(Heap& heap) : text(heap), history(text) {}
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  // Owns the lines; AKT is a cursor into it.
  LineList text;
  // What Alt-U and Alt-R take back and do again; a new text starts it empty.
  History history;
  TEXTPTR AKT = nullptr;
  std::uint8_t XCUR = 1;
  std::uint8_t YCUR = 1;
  // Kept as 32 bits: texts of more than 32767 lines would wrap a 16-bit counter.
  std::int32_t LINE = 0;
  bool INSERT = true;
  bool GEAEND = false;
  bool ENDE = false;
  bool DONE = false;
  STRING79 SOURCENAME{kNoName};
  std::uint8_t E = 0;
  bool BOTTOM = false;

  // The file as the text was last read from or written to it, so that a
  // save never replaces a file this text did not come from without asking.
  FileIdentity origin;
  // The last save failed: the next one asks for a name first, so that a
  // text whose file cannot be written can still be kept elsewhere.
  bool saveFailed = false;
  // What Find looked for last, for F3 and Shift-F3.
  STRING79 findText;

  Cursor cursor() const { return {AKT, LINE, XCUR, YCUR}; }
  void setCursor(const Cursor& c) {
    AKT = c.AKT;
    LINE = c.LINE;
    XCUR = c.XCUR;
    YCUR = c.YCUR;
  }
};

}  // namespace kx9
