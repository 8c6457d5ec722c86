/*
 * Walks the line list back from AKT to its head, then forward over the whole list, and compares
 * what it finds with LINE and the list's own first, last and size. The screen check also starts at
 * AKT and works outwards from the cursor's row. It follows AKT without a null test, so it needs a
 * state that has passed invariantViolation.
 */
#include "editor/invariants.h"

#include <string>

namespace kx9 {

std::string invariantViolation(const EditorState& st) {
  if (st.AKT == nullptr) return "AKT is nil";
  const KNOTEN* first = st.AKT;
  std::int64_t before = 0;
  while (first->PRED != nullptr) {
    if (first->PRED->NEXT != first) return "PRED/NEXT links disagree before AKT";
    first = first->PRED;
    ++before;
  }
  // LINE counts from 0: it is 0 on the first line.
  if (before != st.LINE)
    return "LINE is " + std::to_string(st.LINE) + " but " + std::to_string(before) +
           " lines stand before AKT";
  if (first != st.text.first()) return "the list's first line is not the first line";
  bool seen = false;
  std::size_t count = 0;
  const KNOTEN* last = nullptr;
  // Starting at the head passes the lines before AKT again, now through NEXT, so that count covers
  // the whole list.
  for (const KNOTEN* p = first; p != nullptr; p = p->NEXT) {
    ++count;
    last = p;
    if (p == st.AKT) seen = true;
    if (p->TEXTI.length() != kLineWidth) return "a line's TEXTI is not 79 characters long";
    if (p->NEXT != nullptr && p->NEXT->PRED != p) return "NEXT/PRED links disagree after AKT";
  }
  if (!seen) return "AKT is not on the list";
  if (last != st.text.last()) return "the list's last line is not the last line";
  if (count != st.text.size())
    return "the list counts " + std::to_string(st.text.size()) + " lines but holds " +
           std::to_string(count);
  if (st.XCUR < 1 || st.XCUR > 79) return "XCUR out of 1..79: " + std::to_string(st.XCUR);
  if (st.YCUR < 1 || st.YCUR > 23) return "YCUR out of 1..23: " + std::to_string(st.YCUR);
  if (st.YCUR > st.LINE + 1) return "YCUR > LINE + 1";
  return {};
}

std::string viewViolation(const Screen& screen, const EditorState& st) {
  auto rowShows = [&](int row, const KNOTEN* line) {
    int sr = row + 1;  // the text window starts on screen row 2
    for (int c = 1; c <= 80; ++c) {
      // Column 80 and rows without a line must hold blanks.
      std::uint8_t want = ' ';
      if (line != nullptr && c <= kLineWidth)
        want = static_cast<std::uint8_t>(line->TEXTI[static_cast<std::size_t>(c)]);
      if (screen.ch(c, sr) != want) return false;
      if (screen.attr(c, sr) != 0x1E) return false;
    }
    return true;
  };
  const KNOTEN* p = st.AKT;
  // Once p runs off the start of the text it stays null, and the rows left must be blank; the loop
  // below does the same past the end.
  for (int r = st.YCUR; r >= 1; --r) {
    if (!rowShows(r, p)) return "row " + std::to_string(r) + " does not show its line";
    p = p ? p->PRED : nullptr;
  }
  p = st.AKT->NEXT;
  for (int r = st.YCUR + 1; r <= 23; ++r) {
    if (!rowShows(r, p)) return "row " + std::to_string(r) + " does not show its line";
    p = p ? p->NEXT : nullptr;
  }
  if (!rowShows(24, nullptr)) return "row 24 is not blank";
  // Row 1 of the text window is screen row 2, hence the 1 added to YCUR.
  if (screen.cursorX != st.XCUR || screen.cursorY != st.YCUR + 1)
    return "the cursor is not at XCUR, YCUR";
  return {};
}

}  // namespace kx9
