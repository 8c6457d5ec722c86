#include "wind/wind.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "wind/bstring.h"

namespace kx9 {

namespace {

// Top-left, top-right, bottom-left, bottom-right, vertical, horizontal.
constexpr std::string_view FRAMECHARS[3] = {
    "\xDA\xBF\xC0\xD9\xB3\xC4",
    "\xC9\xBB\xC8\xBC\xBA\xCD",
    "\xCB\xCB\xC8\xBC\xBA\xCD",
};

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
  heap_.release(cells.size());
  std::vector<std::uint8_t>().swap(cells);
}

void WIND::release(WINDOWREC& w) {
  giveBack(w.BACKGROUND);
  w.SAVED = false;
  giveBack(w.IMAGE);
}

void WIND::MAKEWINDOW(const WindowPlace& p) {
  WINDOWREC* w = rec(p.NR);
  if (!w) return;
  // A window off the screen would be copied outside it; such a call is refused.
  if (p.X < 1 || p.Y < 1 || p.WIDTH < 1 || p.HEIGHT < 1 || p.X + p.WIDTH - 1 > kScreenCols ||
      p.Y + p.HEIGHT - 1 > kScreenRows)
    return;
  // The old image and background are never looked at again: give them back.
  release(*w);
  std::size_t size = static_cast<std::size_t>(p.WIDTH * p.HEIGHT * 2);
  w->X = static_cast<std::uint8_t>(p.X);
  w->Y = static_cast<std::uint8_t>(p.Y);
  w->WIDTH = static_cast<std::uint8_t>(p.WIDTH);
  w->HEIGHT = static_cast<std::uint8_t>(p.HEIGHT);
  if (!heap_.allocateWindow(size)) return;  // slot stays without an image: nothing shows
  w->IMAGE.assign(size, 0);
  for (std::size_t i = 0; i < size; i += 2) w->IMAGE[i] = p.ATTR;
  if (p.FRAME < 1 || p.FRAME > 3 || p.WIDTH < 2) return;
  const std::string_view f = FRAMECHARS[p.FRAME - 1];
  const auto line = [&](char l, char fill, char r) { return l + CONSTSTR(fill, p.WIDTH - 2) + r; };
  WRITETOWINDOW(p.NR, 1, 1, p.ATTR, line(f[0], f[5], f[1]));
  for (int row = 2; row <= p.HEIGHT - 1; ++row)
    WRITETOWINDOW(p.NR, 1, row, p.ATTR, line(f[4], ' ', f[4]));
  WRITETOWINDOW(p.NR, 1, p.HEIGHT, p.ATTR, line(f[2], f[5], f[3]));
}

void WIND::WRITETOWINDOW(int NR, int X, int Y, std::uint8_t ATTR, std::string_view S) {
  WINDOWREC* w = rec(NR);
  if (!w || w->IMAGE.empty() || X < 1 || Y < 1) return;
  const std::string_view s = S.substr(0, STR80::capacity());
  // The text stops at the end of the image.
  const auto first = static_cast<std::size_t>((Y - 1) * w->WIDTH + X - 1);
  for (std::size_t i = 0; i < s.size() && first + i < w->IMAGE.size() / 2; ++i) {
    w->IMAGE[(first + i) * 2] = static_cast<std::uint8_t>(s[i]);
    w->IMAGE[(first + i) * 2 + 1] = ATTR;
  }
}

void WIND::DELETEWINDOW(int NR) {
  if (WINDOWREC* w = rec(NR)) release(*w);
}

void WIND::copyCells(const WINDOWREC& w, std::uint8_t* buf, bool toScreen) {
  const std::size_t row = static_cast<std::size_t>(w.WIDTH) * 2;
  for (int r = 0; r < w.HEIGHT; ++r, buf += row) {
    std::uint8_t* cells = screen_.at(screen_.segment(), Screen::offset(w.X, w.Y + r));
    std::memcpy(toScreen ? cells : buf, toScreen ? buf : cells, row);
  }
}

void WIND::SHOWWINDOW(int NR) {
  WINDOWREC* w = rec(NR);
  if (!w || w->IMAGE.empty()) return;
  copyCells(*w, w->IMAGE.data(), true);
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
    copyCells(*w, w->BACKGROUND.data(), false);
    w->SAVED = true;
  }
  copyCells(*w, w->IMAGE.data(), true);
}

void WIND::RESTOREWINDOW(int NR) {
  WINDOWREC* w = rec(NR);
  if (!w || !w->SAVED) return;
  copyCells(*w, w->BACKGROUND.data(), true);
  giveBack(w->BACKGROUND);
  w->SAVED = false;
}

}  // namespace kx9
