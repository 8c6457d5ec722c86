/*
 * Moves AKT along the PRED and NEXT links with LINE changed in step, while XCUR and YCUR hold the
 * cursor's column and row. A move among the rows already shown only places the cursor; one that
 * shifts the rows calls AUSGABE. At the ends of the text or line a key stops, without wrapping.
 */
#include "editor/cursor.h"

#include "editor/view.h"

namespace kx9 {

namespace {

constexpr int kPageLines = 20;

}  // namespace

void CURSOR_UP(Services& svc, EditorState& st) {
  if (st.YCUR > 1) {
    // A line stands above every row but the first (YCUR <= LINE + 1).
    st.AKT = st.AKT->PRED;
    --st.YCUR;
    --st.LINE;
    placeCursor(svc, st);
  } else if (st.AKT->PRED != nullptr) {
    st.AKT = st.AKT->PRED;
    --st.LINE;
    AUSGABE(svc, st);
  }
}

void CURSOR_DOWN(Services& svc, EditorState& st) {
  if (st.AKT->NEXT == nullptr) return;
  ++st.LINE;
  st.AKT = st.AKT->NEXT;
  if (st.YCUR < kViewRows)
    ++st.YCUR;
  else
    AUSGABE(svc, st);
  placeCursor(svc, st);
}

void CURSOR_LEFT(Services& svc, EditorState& st) {
  if (st.XCUR > 1) --st.XCUR;
  placeCursor(svc, st);
}

void CURSOR_RIGHT(Services& svc, EditorState& st) {
  if (st.XCUR < kLineWidth) ++st.XCUR;
  placeCursor(svc, st);
}

void PAGE_UP(Services& svc, EditorState& st) {
  int ZEILEN = 0;
  while (ZEILEN != kPageLines && st.AKT->PRED != nullptr) {
    st.AKT = st.AKT->PRED;
    ++ZEILEN;
    --st.LINE;
  }
  st.YCUR = 1;
  AUSGABE(svc, st);
}

void PAGE_DOWN(Services& svc, EditorState& st) {
  int ZEILEN = 0;
  while (ZEILEN != kPageLines && st.AKT->NEXT != nullptr) {
    st.AKT = st.AKT->NEXT;
    ++ZEILEN;
    ++st.LINE;
  }
  // YCUR can stay: LINE only grows here, so YCUR <= LINE + 1 still holds.
  AUSGABE(svc, st);
}

void POS1(Services& svc, EditorState& st) {
  st.XCUR = 1;
  placeCursor(svc, st);
}

void LINE_END(Services& svc, EditorState& st) {
  int X = kLineWidth;
  if (st.AKT->TEXTI[kLineWidth] == ' ') {
    while (X > 0 && st.AKT->TEXTI[static_cast<std::size_t>(X)] == ' ') --X;
    ++X;
  }
  st.XCUR = static_cast<std::uint8_t>(X);
  placeCursor(svc, st);
}

void TAB(Services& svc, EditorState& st) {
  // Stops at 10, 20, ..., 70; from 69 on there is no stop left on the line.
  if (st.XCUR >= 69) return;
  // Division drops the units: column 9 goes to 10, column 10 to 20.
  st.XCUR = static_cast<std::uint8_t>((st.XCUR / 10) * 10 + 10);
  placeCursor(svc, st);
}

}  // namespace kx9
