#include "editor/view.h"

#include <utility>

#include "editor/statusbar.h"

namespace kx9 {

void AUSGABE(Services& svc, const EditorState& st) {
  if (st.viewHeld) return;
  Console& con = svc.con;
  con.CLRSCR();
  con.GOTOXY(1, st.YCUR);
  con.WRITE(st.AKT->TEXTI.view());
  const KNOTEN* HILF = st.AKT->NEXT;
  int I = st.YCUR + 1;
  while (HILF != nullptr && I <= kViewRows) {
    con.GOTOXY(1, I);
    con.WRITE(HILF->TEXTI.view());
    HILF = HILF->NEXT;
    ++I;
  }
  HILF = st.AKT->PRED;
  I = st.YCUR - 1;
  while (HILF != nullptr && I > 0) {
    con.GOTOXY(1, I);
    con.WRITE(HILF->TEXTI.view());
    HILF = HILF->PRED;
    --I;
  }
  con.GOTOXY(st.XCUR, st.YCUR);
}

void placeCursor(Services& svc, const EditorState& st) {
  if (!st.viewHeld) svc.con.GOTOXY(st.XCUR, st.YCUR);
}

void releaseView(Services& svc, EditorState& st) {
  if (!std::exchange(st.viewHeld, false)) return;
  AUSGABE(svc, st);
  KOPF(svc.wind, st);
}

void RESTART(Services& svc, EditorState& st) {
  // A new text: nothing of the old one can be taken back. Its blocks go
  // whole, so the memory of a large text is given back; the new blank line
  // then always has room.
  st.history.clear();
  st.journal.restart(svc.fs);
  st.base = {};
  st.text.clear();
  st.text.appendRequired(blankLine());
  st.AKT = st.text.first();
  st.XCUR = 1;
  st.YCUR = 1;
  st.LINE = 0;
  AUSGABE(svc, st);
  st.SOURCENAME = kNoName;
}

void JUMP(Services& svc, EditorState& st, TEXTPTR L, std::int32_t LINE) {
  st.AKT = L;
  st.LINE = LINE;
  st.YCUR = rowAfterJump(LINE);
  AUSGABE(svc, st);
}

void goToLine(Services& svc, EditorState& st, std::int64_t n) {
  const auto last = static_cast<std::int64_t>(st.text.size()) - 1;
  if (n > last) n = last;
  if (n < 0) n = 0;
  const std::int64_t fromHere = n - st.LINE;
  TEXTPTR L = st.AKT;
  std::int64_t steps = fromHere;
  if (n < (fromHere < 0 ? -fromHere : fromHere)) {
    L = st.text.first();
    steps = n;
  } else if (last - n < (fromHere < 0 ? -fromHere : fromHere)) {
    L = st.text.last();
    steps = n - last;
  }
  for (; steps > 0; --steps) L = L->NEXT;
  for (; steps < 0; ++steps) L = L->PRED;
  JUMP(svc, st, L, static_cast<std::int32_t>(n));
}

std::uint8_t rowAfterJump(std::int32_t LINE) {
  return static_cast<std::uint8_t>(LINE > 12 ? 12 : (LINE == 0 ? 1 : LINE));
}

}  // namespace kx9
