#include "editor/kx9edit.h"

namespace kx9 {

TEXTPTR KX9EDIT::newLine(std::string_view ZSTR) {
  TEXTPTR NEU = heap.create<KNOTEN>();
  if (NEU != nullptr) NEU->TEXTI = STRING79(ZSTR);
  return NEU;
}

bool KX9EDIT::EINFUEGEN_VOR(TEXTPTR& P, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  if (P->PRED != nullptr) P->PRED->NEXT = NEU;
  NEU->PRED = P->PRED;
  NEU->NEXT = P;
  P->PRED = NEU;
  return true;
}

bool KX9EDIT::EINFUEGEN_NACH(TEXTPTR& P, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  NEU->PRED = P;
  NEU->NEXT = P->NEXT;
  if (NEU->NEXT != nullptr) NEU->NEXT->PRED = NEU;
  P->NEXT = NEU;
  P = NEU;
  return true;
}

void KX9EDIT::RESTART() {
  TOP(AKT);
  TEXTPTR HILF1 = nullptr;
  if (EINFUEGEN_VOR(AKT, blankLine())) {
    HILF1 = AKT;
    AKT = AKT->PRED;
    AKT->NEXT = nullptr;
    HILF1->PRED = nullptr;
  } else {
    // No room for a new record: the old first line is blanked and kept, so
    // that emptying the text can never fail.
    HILF1 = AKT->NEXT;
    AKT->TEXTI = STRING79(blankLine());
    AKT->NEXT = nullptr;
  }
  while (HILF1 != nullptr) {
    TEXTPTR HILF2 = HILF1->NEXT;
    heap.destroy(HILF1);
    HILF1 = HILF2;
  }
  XCUR = 1;
  YCUR = 1;
  LINE = 0;
  AUSGABE();
  SOURCENAME = kNoName;
}

void KX9EDIT::freeText() {
  if (AKT == nullptr) return;
  TOP(AKT);
  while (AKT != nullptr) {
    TEXTPTR next = AKT->NEXT;
    heap.destroy(AKT);
    AKT = next;
  }
}

}  // namespace kx9
