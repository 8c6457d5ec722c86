#include "editor/typing.h"

#include "editor/view.h"

namespace kx9 {

namespace {

// Rewrites the cursor's row only: a character edit changes nothing else.
void redrawLine(Services& svc, const EditorState& st) {
  svc.con.GOTOXY(1, st.YCUR);
  svc.con.WRITE(st.AKT->TEXTI.view());
  placeCursor(svc, st);
}

}  // namespace

void TEXTI(Services& svc, EditorState& st, char CH) {
  st.GEAEND = true;
  STRING79& T = st.AKT->TEXTI;
  const STRING79 before = T;
  if (st.INSERT && st.XCUR < kLineWidth) {
    for (int I = kLineWidth; I >= st.XCUR + 1; --I)
      T[static_cast<std::size_t>(I)] = T[static_cast<std::size_t>(I - 1)];
  }
  T[st.XCUR] = CH;
  if (T != before) st.history.lineChanged(st.AKT, before);
  if (st.XCUR < kLineWidth) ++st.XCUR;
  redrawLine(svc, st);
}

void DELETE(Services& svc, EditorState& st) {
  STRING79& T = st.AKT->TEXTI;
  const STRING79 before = T;
  for (int I = st.XCUR; I <= kLineWidth - 1; ++I)
    T[static_cast<std::size_t>(I)] = T[static_cast<std::size_t>(I + 1)];
  T[kLineWidth] = ' ';
  // Only a change counts: Del on blanks leaves the text as it was.
  if (T != before) {
    st.GEAEND = true;
    st.history.lineChanged(st.AKT, before);
  }
  redrawLine(svc, st);
}

void BACKDELETE(Services& svc, EditorState& st) {
  if (st.XCUR <= 1) return;
  --st.XCUR;
  placeCursor(svc, st);
  DELETE(svc, st);
}

bool RETURN(Services& svc, EditorState& st) {
  // The text comes first: the oldest steps of the history go before a line
  // is refused.
  if (!st.history.makeRoom(sizeof(KNOTEN))) return false;
  // The check can pass and the allocation still fail; the text then stays
  // exactly as it was, and the user hears of it the same way.
  const bool linked = st.XCUR == 1 ? st.text.EINFUEGEN_VOR(st.AKT, blankLine())
                                   : st.text.EINFUEGEN_NACH(st.AKT, blankLine());
  if (!linked) return false;
  st.history.lineInserted(st.XCUR == 1 ? st.AKT->PRED : st.AKT);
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
  TEXTPTR pred = HILF->PRED;
  st.text.detach(HILF, HILF, 1);
  st.history.lineRemoved(HILF, pred);
  st.GEAEND = true;
  st.XCUR = 1;
  AUSGABE(svc, st);
}

}  // namespace kx9
