#pragma once
// The text: a doubly linked list of 79-column lines without a header record,
// reached only through the current-line pointer.
#include "wind/bstring.h"

namespace kx9 {

inline constexpr int kLineWidth = 79;

struct KNOTEN {
  STRING79 TEXTI;
  KNOTEN* PRED = nullptr;
  KNOTEN* NEXT = nullptr;
};
using TEXTPTR = KNOTEN*;

// 79 blanks: the empty line.
inline std::string blankLine() {
  return CONSTSTR(' ', kLineWidth);
}

// Moves AKT to the first line.
inline void TOP(TEXTPTR& AKT) {
  while (AKT->PRED != nullptr) AKT = AKT->PRED;
}

}  // namespace kx9
