#include <cstdint>

#include "editor/kx9edit.h"

namespace kx9 {

namespace {

// Reserve kept free beyond a new line record, so that the dialogs that may
// follow still find room.
constexpr std::int32_t kReserve = 1000;

}  // namespace

void KX9EDIT::TEXTI(char CH) {
  GEAEND = true;
  if (INSERT && XCUR < kLineWidth) {
    for (int I = kLineWidth; I >= XCUR + 1; --I)
      AKT->TEXTI[static_cast<std::size_t>(I)] = AKT->TEXTI[static_cast<std::size_t>(I - 1)];
  }
  AKT->TEXTI[XCUR] = CH;
  con.GOTOXY(1, YCUR);
  con.WRITE(AKT->TEXTI.view());
  if (XCUR < kLineWidth) ++XCUR;
  placeCursor();
}

void KX9EDIT::DELETE() {
  for (int I = XCUR; I <= kLineWidth - 1; ++I)
    AKT->TEXTI[static_cast<std::size_t>(I)] = AKT->TEXTI[static_cast<std::size_t>(I + 1)];
  AKT->TEXTI[kLineWidth] = ' ';
  con.GOTOXY(1, YCUR);
  con.WRITE(AKT->TEXTI.view());
  placeCursor();
}

void KX9EDIT::BACKDELETE() {
  if (XCUR <= 1) return;
  --XCUR;
  placeCursor();
  DELETE();
}

void KX9EDIT::RETURN() {
  // Signed: with less than the reserve free the difference is negative and
  // must refuse, which an unsigned comparison with the record size would not.
  const std::int32_t spare = heap.MAXAVAIL() - kReserve;
  if (spare < static_cast<std::int32_t>(sizeof(KNOTEN))) {
    FEHLER(kNoMemory, -1);
    return;
  }
  // The check can pass and the allocation still fail; the text then stays
  // exactly as it was, and the user hears of it the same way.
  const bool linked =
      XCUR == 1 ? EINFUEGEN_VOR(AKT, blankLine()) : EINFUEGEN_NACH(AKT, blankLine());
  if (!linked) {
    FEHLER(kNoMemory, -1);
    return;
  }
  XCUR = 1;
  ++LINE;
  if (YCUR < 23) ++YCUR;
  AUSGABE();
}

void KX9EDIT::DELETE_LINE() {
  if (AKT->PRED == nullptr && AKT->NEXT == nullptr) return;
  TEXTPTR HILF = AKT;
  if (HILF->PRED != nullptr) HILF->PRED->NEXT = HILF->NEXT;
  if (HILF->NEXT != nullptr) {
    HILF->NEXT->PRED = HILF->PRED;
    AKT = HILF->NEXT;
  } else {
    AKT = HILF->PRED;
    --LINE;
    if (YCUR > 1) --YCUR;
  }
  heap.destroy(HILF);
  XCUR = 1;
  AUSGABE();
}

}  // namespace kx9
