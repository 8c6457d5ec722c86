#include <string>

#include "editor/kx9edit.h"

namespace kx9 {

std::string KX9EDIT::invariantViolation() const {
  if (AKT == nullptr) return "AKT is nil";
  TEXTPTR first = AKT;
  std::int64_t before = 0;
  while (first->PRED != nullptr) {
    if (first->PRED->NEXT != first) return "PRED/NEXT links disagree before AKT";
    first = first->PRED;
    ++before;
  }
  if (before != LINE)
    return "LINE is " + std::to_string(LINE) + " but " + std::to_string(before) +
           " lines stand before AKT";
  bool seen = false;
  for (TEXTPTR p = first; p != nullptr; p = p->NEXT) {
    if (p == AKT) seen = true;
    if (p->TEXTI.length() != kLineWidth) return "a line's TEXTI is not 79 characters long";
    if (p->NEXT != nullptr && p->NEXT->PRED != p) return "NEXT/PRED links disagree after AKT";
  }
  if (!seen) return "AKT is not on the list";
  if (XCUR < 1 || XCUR > 79) return "XCUR out of 1..79: " + std::to_string(XCUR);
  if (YCUR < 1 || YCUR > 23) return "YCUR out of 1..23: " + std::to_string(YCUR);
  if (YCUR > LINE + 1) return "YCUR > LINE + 1";
  return {};
}

std::string KX9EDIT::viewViolation() const {
  auto rowShows = [&](int row, const KNOTEN* line) {
    int sr = row + 1;  // the text window starts on screen row 2
    for (int c = 1; c <= 80; ++c) {
      std::uint8_t want = ' ';
      if (line != nullptr && c <= kLineWidth)
        want = static_cast<std::uint8_t>(line->TEXTI[static_cast<std::size_t>(c)]);
      if (screen.ch(c, sr) != want) return false;
      if (screen.attr(c, sr) != 0x1E) return false;
    }
    return true;
  };
  const KNOTEN* p = AKT;
  for (int r = YCUR; r >= 1; --r) {
    if (!rowShows(r, p)) return "row " + std::to_string(r) + " does not show its line";
    p = p ? p->PRED : nullptr;
  }
  p = AKT->NEXT;
  for (int r = YCUR + 1; r <= 23; ++r) {
    if (!rowShows(r, p)) return "row " + std::to_string(r) + " does not show its line";
    p = p ? p->NEXT : nullptr;
  }
  if (!rowShows(24, nullptr)) return "row 24 is not blank";
  if (screen.cursorX != XCUR || screen.cursorY != YCUR + 1)
    return "the cursor is not at XCUR, YCUR";
  return {};
}

}  // namespace kx9
