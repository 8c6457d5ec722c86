#include "editor/typing.h"

#include "editor/edit.h"
#include "editor/view.h"

namespace kx9 {

namespace {

// Rewrites the cursor's row only: a character edit changes nothing else.
void redrawLine(Services& svc, const EditorState& st) {
  if (st.viewHeld) return;
  svc.con.GOTOXY(1, st.YCUR);
  svc.con.WRITE(st.AKT->TEXTI.view());
  placeCursor(svc, st);
}

}  // namespace

void TEXTI(Services& svc, EditorState& st, char CH) {
  STRING79 T = st.AKT->TEXTI;
  if (st.INSERT && st.XCUR < kLineWidth) {
    for (int I = kLineWidth; I >= st.XCUR + 1; --I)
      T[static_cast<std::size_t>(I)] = T[static_cast<std::size_t>(I - 1)];
  }
  T[st.XCUR] = CH;
  setLine(st, st.AKT, T);
  // A typed key counts as a change even where it leaves the line as it was.
  st.GEAEND = true;
  if (st.XCUR < kLineWidth) ++st.XCUR;
  redrawLine(svc, st);
}

void DELETE(Services& svc, EditorState& st) {
  STRING79 T = st.AKT->TEXTI;
  for (int I = st.XCUR; I <= kLineWidth - 1; ++I)
    T[static_cast<std::size_t>(I)] = T[static_cast<std::size_t>(I + 1)];
  T[kLineWidth] = ' ';
  // Only a change counts: Del on blanks leaves the text and GEAEND as they were.
  setLine(st, st.AKT, T);
  redrawLine(svc, st);
}

void BACKDELETE(Services& svc, EditorState& st) {
  if (st.XCUR <= 1) return;
  --st.XCUR;
  placeCursor(svc, st);
  DELETE(svc, st);
}

bool RETURN(Services& svc, EditorState& st) {
  TEXTPTR L = insertLine(st, st.AKT, st.XCUR == 1 ? Side::Before : Side::After, blankLine());
  if (L == nullptr) return false;
  if (st.XCUR != 1) st.AKT = L;
  st.XCUR = 1;
  ++st.LINE;
  if (st.YCUR < kViewRows) ++st.YCUR;
  AUSGABE(svc, st);
  return true;
}

void DELETE_LINE(Services& svc, EditorState& st) {
  if (st.AKT->PRED == nullptr && st.AKT->NEXT == nullptr) return;
  TEXTPTR HILF = st.AKT;
  if (HILF->NEXT != nullptr) {
    st.AKT = HILF->NEXT;
  } else {
    st.AKT = HILF->PRED;
    --st.LINE;
    if (st.YCUR > 1) --st.YCUR;
  }
  removeLine(st, HILF);
  st.XCUR = 1;
  AUSGABE(svc, st);
}

}  // namespace kx9
