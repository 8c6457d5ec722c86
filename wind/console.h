#pragma once
// The console: an output window on the cell screen with a cursor and a
// current attribute, and the keyboard and clock of the platform.
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/screen.h"

namespace kx9 {

inline constexpr std::uint8_t kStartAttr = 0x07;

class Console {
 public:
  Console(Screen& screen, Platform& platform);

  void WINDOW(int X1, int Y1, int X2, int Y2);
  void CLRSCR();
  void GOTOXY(int X, int Y);
  int WHEREX() const { return cx_; }
  int WHEREY() const { return cy_; }
  void TEXTCOLOR(int C);
  void TEXTBACKGROUND(int C);
  std::uint8_t TEXTATTR = kStartAttr;

  // Text output at the cursor: every byte is a glyph of the code page, not a
  // control code; past the right edge output wraps, past the bottom it scrolls.
  void WRITE(std::string_view s);
  void WRITE(char c) { WRITE(std::string_view(&c, 1)); }
  void WRITELN(std::string_view s = {});

  void DELAY(unsigned MS) { platform_.delay(screen_, MS); }
  bool KEYPRESSED() { return next_ < count_ || platform_.keyPressed(screen_); }
  bool keyQueued() { return next_ < count_ || platform_.keyQueued(); }
  std::uint8_t READKEY() {
    lastAgain_ = next_ < count_;
    return lastAgain_ ? codes_[next_++] : platform_.readKey(screen_);
  }
  // The code READKEY returned last came from a paste.
  bool PASTED() const { return lastAgain_ ? pastedAgain_ : platform_.keyWasPasted(); }
  // The key just read (a plain code, or 0 and the scan code) is read again
  // next: a box that closes at any key hands that key on.
  void keyAgain(std::uint8_t first, std::uint8_t second, bool pasted);
  void TEXTMODE(int mode);
  int LASTMODE = 3;

  // The output window, in screen coordinates.
  int windMinX() const { return x1_; }
  int windMinY() const { return y1_; }
  int windMaxX() const { return x2_; }
  int windMaxY() const { return y2_; }

 private:
  void putChar(std::uint8_t c);
  void newLine();
  void scrollUp();
  void syncCursor();
  Screen& screen_;
  Platform& platform_;
  int x1_ = 1, y1_ = 1, x2_ = kScreenCols, y2_ = kScreenRows;
  int cx_ = 1, cy_ = 1;
  bool restored_ = false;
  std::uint8_t codes_[2] = {};  // the key to be read again
  int next_ = 0, count_ = 0;    // its codes read, and all of them
  bool lastAgain_ = false;      // READKEY's last code was one of them
  bool pastedAgain_ = false;
};

}  // namespace kx9
