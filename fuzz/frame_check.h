#pragma once
// What may reach the terminal: the frame writer's own sequences and glyphs,
// nothing else. Every frame is checked twice: its bytes against the grammar
// of what the writer emits, and its effect, by playing it into a terminal
// emulator and comparing the picture with the cell screen.
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/frame_grammar.h"
#include "platform/screen.h"
#include "term/caps.h"
#include "term/cp437.h"
#include "term/frame_writer.h"

namespace kx9::fuzz {

[[noreturn]] inline void die(const std::string& what, std::string_view bytes = {}) {
  std::fprintf(stderr, "FRAME FAULT: %s\n", what.c_str());
  if (!bytes.empty()) {
    std::fprintf(stderr, "frame bytes (%zu):", bytes.size());
    for (unsigned char c : bytes.substr(0, 400)) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
  }
  std::abort();
}

class FrameCheck {
 public:
  explicit FrameCheck(TermCaps caps) : writer_(caps), caps_(caps) {
    vt_ = vterm_new(caps.rows, caps.cols);
    vterm_set_utf8(vt_, caps.utf8 ? 1 : 0);
    vs_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(vs_, 1);
  }
  ~FrameCheck() { vterm_free(vt_); }
  FrameCheck(const FrameCheck&) = delete;
  FrameCheck& operator=(const FrameCheck&) = delete;

  // The terminal lost its contents (as after a resume): the writer must
  // repaint everything.
  void scramble() {
    vterm_input_write(vt_, "\x1b[2J\x1b[HXX", 10);
    writer_.invalidate();
  }

  KX9_NO_COVERAGE void check(const Screen& screen) {
    const std::string bytes = writer_.frame(screen);
    if (std::string fault = grammarFault(bytes, caps_.utf8); !fault.empty()) die(fault, bytes);
    vterm_input_write(vt_, bytes.data(), bytes.size());
    if (writer_.shownRows() != kScreenRows || caps_.cols != kScreenCols) return;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(vs_, VTermPos{r - 1, c - 1}, &cell);
        const std::uint8_t code = screen.ch(c, r);
        char32_t want = caps_.utf8 ? cp437ToUnicode(code) : static_cast<char32_t>(cp437Ascii(code));
        char32_t got = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
        if (want == U'\u00A0') want = U' ';
        if (got == U'\u00A0') got = U' ';
        if (got != want || (cell.chars[0] != 0 && cell.chars[1] != 0))
          die("cell " + std::to_string(c) + "," + std::to_string(r) + " shows U+" +
                  std::to_string(static_cast<unsigned>(got)) + " instead of U+" +
                  std::to_string(static_cast<unsigned>(want)),
              bytes);
      }
    }
    if (screen.cursorVisible) {
      VTermPos pos{};
      vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
      if (pos.row != screen.cursorY - 1 || pos.col != screen.cursorX - 1)
        die("cursor at " + std::to_string(pos.col + 1) + "," + std::to_string(pos.row + 1) +
                " instead of " + std::to_string(screen.cursorX) + "," +
                std::to_string(screen.cursorY),
            bytes);
    }
  }

 private:
  FrameWriter writer_;
  TermCaps caps_;
  VTerm* vt_ = nullptr;
  VTermScreen* vs_ = nullptr;
};

// Terminal capabilities chosen by one byte of fuzz input.
inline TermCaps capsFrom(std::uint8_t b) {
  TermCaps caps;
  caps.utf8 = (b & 1) == 0;
  caps.depth = static_cast<ColorDepth>((b >> 1) & 3);
  caps.saveCursor = (b & 8) == 0;
  caps.rows = (b & 0x30) == 0x30 ? 24 : 25;
  return caps;
}

}  // namespace kx9::fuzz
