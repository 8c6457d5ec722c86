#pragma once
// The cursor unit: the hardware cursor's shape, normal or hidden.
#include "platform/screen.h"

namespace kx9 {

class CRT1 {
 public:
  explicit CRT1(Screen& screen) : screen_(screen) {}
  void CURSOR_ON() { screen_.cursorVisible = true; }    // scan lines 6 to 7
  void CURSOR_OFF() { screen_.cursorVisible = false; }  // CH bit 5: invisible

 private:
  Screen& screen_;
};

}  // namespace kx9
