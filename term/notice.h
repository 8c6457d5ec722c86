#pragma once
// What a terminal too small for the screen shows instead of it.
#include <string>

#include "term/caps.h"

namespace kx9 {

// The smallest terminal the screen is shown on: 25 rows, or 24 without the
// text window's unused last row.
inline constexpr int kMinCols = 80;
inline constexpr int kMinRows = 24;

bool tooSmall(const TermCaps& caps);
// The bytes that clear the terminal and name the size it needs, cut to its width.
std::string tooSmallNotice(const TermCaps& caps);

}  // namespace kx9
