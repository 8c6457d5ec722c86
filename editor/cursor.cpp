#include "editor/kx9edit.h"

namespace kx9 {

namespace {

constexpr int kViewRows = 23;
constexpr int kPageLines = 20;

}  // namespace

void KX9EDIT::CURSOR_UP() {
  if (YCUR > 1) {
    // A line stands above every row but the first (YCUR <= LINE + 1).
    AKT = AKT->PRED;
    --YCUR;
    --LINE;
    placeCursor();
  } else if (AKT->PRED != nullptr) {
    AKT = AKT->PRED;
    --LINE;
    AUSGABE();
  }
}

void KX9EDIT::CURSOR_DOWN() {
  if (AKT->NEXT == nullptr) return;
  ++LINE;
  AKT = AKT->NEXT;
  if (YCUR < kViewRows)
    ++YCUR;
  else
    AUSGABE();
  placeCursor();
}

void KX9EDIT::CURSOR_LEFT() {
  if (XCUR > 1) --XCUR;
  placeCursor();
}

void KX9EDIT::CURSOR_RIGHT() {
  if (XCUR < kLineWidth) ++XCUR;
  placeCursor();
}

void KX9EDIT::PAGE_UP() {
  int ZEILEN = 0;
  while (ZEILEN != kPageLines && AKT->PRED != nullptr) {
    AKT = AKT->PRED;
    ++ZEILEN;
    --LINE;
  }
  YCUR = 1;
  AUSGABE();
}

void KX9EDIT::PAGE_DOWN() {
  int ZEILEN = 0;
  while (ZEILEN != kPageLines && AKT->NEXT != nullptr) {
    AKT = AKT->NEXT;
    ++ZEILEN;
    ++LINE;
  }
  AUSGABE();
}

void KX9EDIT::POS1() {
  XCUR = 1;
  placeCursor();
}

void KX9EDIT::LINE_END() {
  int X = kLineWidth;
  if (AKT->TEXTI[kLineWidth] == ' ') {
    while (X > 0 && AKT->TEXTI[static_cast<std::size_t>(X)] == ' ') --X;
    ++X;
  }
  XCUR = static_cast<std::uint8_t>(X);
  placeCursor();
}

void KX9EDIT::TAB() {
  // Stops at 10, 20, ..., 70; from 69 on there is no stop left on the line.
  if (XCUR >= 69) return;
  XCUR = static_cast<std::uint8_t>((XCUR / 10) * 10 + 10);
  placeCursor();
}

}  // namespace kx9
