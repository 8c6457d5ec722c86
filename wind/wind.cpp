#include "wind/wind.h"

#include <cstring>
#include <string>
#include <utility>

#include "wind/bstring.h"

namespace kx9 {

namespace {

// Top-left, top-right, bottom-left, bottom-right, vertical, horizontal.
constexpr std::uint8_t FRAMECHARS[3][6] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},
    {0xCB, 0xCB, 0xC8, 0xBC, 0xBA, 0xCD},
};

char chr(std::uint8_t c) {
  return static_cast<char>(c);
}

}  // namespace

WIND::~WIND() {
  for (auto& w : WINDOWTAB) release(w);
}

WINDOWREC* WIND::rec(int NR) {
  return const_cast<WINDOWREC*>(std::as_const(*this).slot(NR));
}

const WINDOWREC* WIND::slot(int NR) const {
  if (NR < 1 || NR > kSlots) return nullptr;
  return &WINDOWTAB[static_cast<std::size_t>(NR - 1)];
}

void WIND::giveBack(std::vector<std::uint8_t>& cells) {
  if (cells.empty()) return;
  heap_.release(cells.size());
  std::vector<std::uint8_t>().swap(cells);
}

void WIND::release(WINDOWREC& w) {
  giveBack(w.BACKGROUND);
  w.SAVED = false;
  giveBack(w.IMAGE);
}

void WIND::MAKEWINDOW(int NR, int X, int Y, int WIDTH, int HEIGHT, std::uint8_t ATTR, int FRAME) {
  WINDOWREC* w = rec(NR);
  if (!w) return;
  // A window off the screen would be copied outside it; such a call is refused.
  if (X < 1 || Y < 1 || WIDTH < 1 || HEIGHT < 1 || X + WIDTH - 1 > kScreenCols ||
      Y + HEIGHT - 1 > kScreenRows)
    return;
  // The old image and background are never looked at again: give them back.
  release(*w);
  std::size_t size = static_cast<std::size_t>(WIDTH * HEIGHT * 2);
  w->X = static_cast<std::uint8_t>(X);
  w->Y = static_cast<std::uint8_t>(Y);
  w->WIDTH = static_cast<std::uint8_t>(WIDTH);
  w->HEIGHT = static_cast<std::uint8_t>(HEIGHT);
  if (!heap_.allocateWindow(size)) return;  // slot stays without an image: nothing shows
  w->IMAGE.assign(size, 0);
  for (std::size_t i = 0; i < size; i += 2) w->IMAGE[i] = ATTR;
  if (FRAME < 1 || FRAME > 3 || WIDTH < 2) return;
  const std::uint8_t* f = FRAMECHARS[FRAME - 1];
  std::string top = chr(f[0]) + CONSTSTR(chr(f[5]), WIDTH - 2) + chr(f[1]);
  std::string mid = chr(f[4]) + CONSTSTR(' ', WIDTH - 2) + chr(f[4]);
  std::string bottom = chr(f[2]) + CONSTSTR(chr(f[5]), WIDTH - 2) + chr(f[3]);
  WRITETOWINDOW(NR, 1, 1, ATTR, top);
  for (int row = 2; row <= HEIGHT - 1; ++row) WRITETOWINDOW(NR, 1, row, ATTR, mid);
  WRITETOWINDOW(NR, 1, HEIGHT, ATTR, bottom);
}

void WIND::WRITETOWINDOW(int NR, int X, int Y, std::uint8_t ATTR, std::string_view S) {
  WINDOWREC* w = rec(NR);
  if (!w || w->IMAGE.empty() || X < 1 || Y < 1) return;
  STR80 s(S);
  std::size_t cells = w->IMAGE.size() / 2;
  std::size_t k = static_cast<std::size_t>((Y - 1) * w->WIDTH + X);  // 1-based cell
  for (std::size_t i = 1; i <= s.length(); ++i) {
    std::size_t cell = k + i - 1;
    if (cell > cells) break;  // never past the end of the image
    w->IMAGE[(cell - 1) * 2] = static_cast<std::uint8_t>(s[i]);
    w->IMAGE[(cell - 1) * 2 + 1] = ATTR;
  }
}

void WIND::DELETEWINDOW(int NR) {
  if (WINDOWREC* w = rec(NR)) release(*w);
}

void WIND::copyToScreen(const WINDOWREC& w, const std::vector<std::uint8_t>& buf) {
  std::uint8_t* base = screen_.at(screen_.segment(), Screen::offset(w.X, w.Y));
  std::size_t row = static_cast<std::size_t>(w.WIDTH) * 2;
  for (int r = 0; r < w.HEIGHT; ++r)
    std::memcpy(base + r * kScreenCols * 2, buf.data() + static_cast<std::size_t>(r) * row, row);
}

void WIND::SHOWWINDOW(int NR) {
  WINDOWREC* w = rec(NR);
  if (!w || w->IMAGE.empty()) return;
  copyToScreen(*w, w->IMAGE);
}

void WIND::PUTWINDOW(int NR) {
  WINDOWREC* w = rec(NR);
  if (!w || w->IMAGE.empty()) return;
  // A second put would lose the first saved screen; keep the first one.
  if (!w->SAVED) {
    // Without room to save the cells under it, the window is not shown, so
    // that the screen can never be left spoiled.
    const std::size_t size = w->IMAGE.size();
    if (!heap_.allocateWindow(size)) return;
    w->BACKGROUND.resize(size);
    const std::uint8_t* base = screen_.at(screen_.segment(), Screen::offset(w->X, w->Y));
    std::size_t row = static_cast<std::size_t>(w->WIDTH) * 2;
    for (int r = 0; r < w->HEIGHT; ++r)
      std::memcpy(w->BACKGROUND.data() + static_cast<std::size_t>(r) * row,
                  base + r * kScreenCols * 2, row);
    w->SAVED = true;
  }
  copyToScreen(*w, w->IMAGE);
}

void WIND::RESTOREWINDOW(int NR) {
  WINDOWREC* w = rec(NR);
  if (!w || !w->SAVED) return;
  copyToScreen(*w, w->BACKGROUND);
  giveBack(w->BACKGROUND);
  w->SAVED = false;
}

}  // namespace kx9
