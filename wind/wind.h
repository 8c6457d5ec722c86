#pragma once
// The window unit: up to ten numbered pop-up windows held as off-screen cell
// images in the layout of video memory, put on the screen and taken off again
// with the cells under them given back.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "wind/heap.h"

namespace kx9 {

struct WINDOWREC {
  std::vector<std::uint8_t> IMAGE;       // WIDTH x HEIGHT cells, row-major
  std::vector<std::uint8_t> BACKGROUND;  // the cells under the window while SAVED
  std::uint8_t X = 0, Y = 0, WIDTH = 0, HEIGHT = 0;
  bool SAVED = false;
};

class WIND {
 public:
  static constexpr int kSlots = 10;

  WIND(Screen& screen, Heap& heap) : screen_(screen), heap_(heap) {}
  ~WIND();
  WIND(const WIND&) = delete;
  WIND& operator=(const WIND&) = delete;

  void MAKEWINDOW(int NR, int X, int Y, int WIDTH, int HEIGHT, std::uint8_t ATTR, int FRAME);
  void WRITETOWINDOW(int NR, int X, int Y, std::uint8_t ATTR, std::string_view S);
  void DELETEWINDOW(int NR);
  void SHOWWINDOW(int NR);
  void PUTWINDOW(int NR);
  void RESTOREWINDOW(int NR);

  // Read access for tests and the status bar's checks.
  const WINDOWREC* slot(int NR) const;

 private:
  WINDOWREC* rec(int NR);
  void releaseImage(WINDOWREC& w);
  void releaseBackground(WINDOWREC& w);
  void copyToScreen(const WINDOWREC& w, const std::vector<std::uint8_t>& buf);
  Screen& screen_;
  Heap& heap_;
  std::array<WINDOWREC, kSlots> WINDOWTAB{};
};

}  // namespace kx9
