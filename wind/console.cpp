/*
 * Text goes through a window onto the shared cell screen: writing puts glyphs in cells, advances a
 * window-relative cursor, wraps and scrolls, and then copies the cursor to the screen. Once the
 * starting mode has been restored, writes bypass the cells and go straight to the platform.
 */
#include "wind/console.h"

#include <string>

namespace kx9 {

Console::Console(Screen& screen, Platform& platform) : screen_(screen), platform_(platform) {
  LASTMODE = screen_.videoMode;
  syncCursor();
}

void Console::syncCursor() {
  // Both origins are 1-based, hence the minus 1: window column 3 in a window starting at column 10
  // is screen column 12.
  screen_.cursorX = x1_ + cx_ - 1;
  screen_.cursorY = y1_ + cy_ - 1;
}

void Console::WINDOW(int X1, int Y1, int X2, int Y2) {
  // A rejected window leaves the old one and its cursor untouched.
  if (X1 < 1 || Y1 < 1 || X2 > kScreenCols || Y2 > kScreenRows || X1 > X2 || Y1 > Y2) return;
  x1_ = X1;
  y1_ = Y1;
  x2_ = X2;
  y2_ = Y2;
  cx_ = cy_ = 1;
  syncCursor();
}

void Console::CLRSCR() {
  for (int r = y1_; r <= y2_; ++r)
    for (int c = x1_; c <= x2_; ++c) screen_.put(c, r, ' ', TEXTATTR);
  GOTOXY(1, 1);
}

void Console::GOTOXY(int X, int Y) {
  if (X < 1 || Y < 1 || X > x2_ - x1_ + 1 || Y > y2_ - y1_ + 1) return;
  cx_ = X;
  cy_ = Y;
  syncCursor();
}

void Console::TEXTCOLOR(int C) {
  // Colours above 15 blink.
  TEXTATTR = static_cast<std::uint8_t>((TEXTATTR & 0x70) | (C & 0x0F) | (C > 15 ? 0x80 : 0));
}

void Console::TEXTBACKGROUND(int C) {
  // Mask 0x8F keeps blink and foreground: 0x07 with background 4 becomes 0x47.
  TEXTATTR = static_cast<std::uint8_t>((TEXTATTR & 0x8F) | ((C & 0x07) << 4));
}

void Console::scrollUp() {
  for (int r = y1_; r < y2_; ++r)
    for (int c = x1_; c <= x2_; ++c)
      screen_.put(c, r, screen_.ch(c, r + 1), screen_.attr(c, r + 1));
  for (int c = x1_; c <= x2_; ++c) screen_.put(c, y2_, ' ', TEXTATTR);
}

void Console::newLine() {
  cx_ = 1;
  if (y1_ + cy_ - 1 >= y2_)
    scrollUp();
  else
    ++cy_;
}

void Console::putChar(std::uint8_t c) {
  screen_.put(x1_ + cx_ - 1, y1_ + cy_ - 1, c, TEXTATTR);
  // Wrapping happens as soon as the last column is filled, so a glyph in the bottom right cell
  // scrolls the window at once.
  if (x1_ + cx_ - 1 >= x2_)
    newLine();
  else
    ++cx_;
}

void Console::WRITE(std::string_view s) {
  if (restored_) {
    platform_.writeAfterRestore(std::string(s));
    return;
  }
  for (char c : s) putChar(static_cast<std::uint8_t>(c));
  syncCursor();
}

void Console::WRITELN(std::string_view s) {
  if (restored_) {
    platform_.writeAfterRestore(std::string(s) + "\r\n");
    return;
  }
  WRITE(s);
  newLine();
  syncCursor();
}

void Console::TEXTMODE(int mode) {
  screen_.videoMode = static_cast<std::uint8_t>(mode);
  WINDOW(1, 1, kScreenCols, kScreenRows);
  TEXTATTR = kStartAttr;
  if (mode == LASTMODE && !restored_) {
    // Here the mode of program start is the terminal as it was found.
    platform_.present(screen_);
    platform_.restoreMode();
    restored_ = true;
  }
}

void Console::keyAgain(std::uint8_t first, std::uint8_t second, bool pasted) {
  codes_[0] = first;
  codes_[1] = second;
  next_ = 0;
  // A first code of 0 announces a scan code, so both are replayed; otherwise second is ignored.
  count_ = first == 0 ? 2 : 1;
  pastedAgain_ = pasted;
}

}  // namespace kx9
