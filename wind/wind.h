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

// A window's slot, place, size, colour and frame: what MAKEWINDOW takes.
struct WindowPlace {
  int NR, X, Y, WIDTH, HEIGHT;
  std::uint8_t ATTR;
  int FRAME;
};

// Every window the program makes. Slots 5, 7, 8 and 9 stay free.
namespace box {
// The file-name field, and the Find and Line fields in its look.
inline constexpr WindowPlace Prompt{1, 5, 5, 70, 5, 0x30, 2};
// "File exists ! Overwrite (Y/N)?", "File not exist !? " and the notices.
inline constexpr WindowPlace Alert{2, 20, 6, 40, 3, 0x4F, 2};
// "File not saved! Save (Y/N)?", which the save's own boxes lie over.
inline constexpr WindowPlace Unsaved{3, 20, 6, 40, 3, 0x4F, 2};
// The assembler's listing; the error box takes the slot over from it.
inline constexpr WindowPlace Listing{4, 2, 3, 78, 22, 0x70, 2};
inline constexpr WindowPlace Error{4, 20, 5, 40, 5, 0x4F, 2};
// The journal's questions: a file's changes left by an editor that did not
// end, or a file another editor has open.
inline constexpr WindowPlace Journal{5, 8, 6, 64, 4, 0x4F, 2};
inline constexpr WindowPlace StatusBar{6, 1, 1, 80, 1, 0x70, 0};
inline constexpr WindowPlace Help{10, 5, 3, 70, 19, 0x70, 1};
}  // namespace box

class WIND {
 public:
  static constexpr int kSlots = 10;

  WIND(Screen& screen, Heap& heap) : screen_(screen), heap_(heap) {}
  ~WIND();
  WIND(const WIND&) = delete;
  WIND& operator=(const WIND&) = delete;

  void MAKEWINDOW(const WindowPlace& p);
  void WRITETOWINDOW(int NR, int X, int Y, std::uint8_t ATTR, std::string_view S);
  void DELETEWINDOW(int NR);
  void SHOWWINDOW(int NR);
  void PUTWINDOW(int NR);
  void RESTOREWINDOW(int NR);

  // Read access for tests and the status bar's checks.
  const WINDOWREC* slot(int NR) const;

 private:
  WINDOWREC* rec(int NR);
  // Hands the cells' room back to the heap.
  void giveBack(std::vector<std::uint8_t>& cells);
  // Image and background both: the slot is empty again.
  void release(WINDOWREC& w);
  // w's cells from buf, row after row, to the screen, or the other way.
  void copyCells(const WINDOWREC& w, std::uint8_t* buf, bool toScreen);
  Screen& screen_;
  Heap& heap_;
  std::array<WINDOWREC, kSlots> WINDOWTAB{};
};

}  // namespace kx9
