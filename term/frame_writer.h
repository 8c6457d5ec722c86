#pragma once
// Turns the 80x25 cell screen into the bytes that bring a terminal from what
// it showed last to the new picture. Pure: it keeps a shadow of what the
// terminal shows (cells, cursor, colours, saved cursor) and never talks to a
// terminal itself, so every byte it sends can be checked in a test.
#include <array>
#include <string>

#include "platform/screen.h"
#include "term/caps.h"

namespace kx9 {

class FrameWriter {
 public:
  explicit FrameWriter(const TermCaps& caps = {}) { setCaps(caps); }

  const TermCaps& caps() const { return caps_; }
  // New capabilities (a resize): the next frame repaints everything.
  void setCaps(const TermCaps& caps);
  // The terminal's contents are unknown (it was resized, resumed, or shown
  // something else): the next frame repaints everything.
  void invalidate();

  // Rows of the screen shown: 25, or 24 on a 24-row terminal, or 0 when the
  // terminal is too small and a notice is shown instead.
  int shownRows() const;

  // The bytes that show `screen`; empty when the terminal shows it already.
  std::string frame(const Screen& screen);

  // The shadow's idea of the terminal, kept by the drawing pass in the .cpp file.
  struct Place {
    int row = 0, col = 0;  // row 0: unknown
    bool wrap = false;     // a glyph went into column 80; the next one wraps
  };
  struct Slot {
    int row = 0, col = 0, attr = -1;  // row 0: nothing saved
    int cursorShown = -1;             // some terminals restore it with DECRC
    bool operator==(const Slot&) const = default;
  };
  struct Shown {
    std::array<int, kScreenCols * kScreenRows> cells;  // char << 8 | attr; -1 unknown
    Place at;                                          // the cursor
    int attr = -1;         // SGR in effect; -1 unknown, as are the contents (cleared first)
    int cursorShown = -1;  // -1 unknown
    int region = -1;       // scroll region: 0 whole screen, 1 the text window, -1 unknown
    Slot slot;             // what DECSC saved
  };

 private:
  TermCaps caps_;
  Shown shown_;
  bool noticeShown_ = false;
};

}  // namespace kx9
