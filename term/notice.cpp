/*
 * Judges the fit from the given size alone and returns the notice as bytes, leaving the sending to
 * the caller.
 */
#include "term/notice.h"

#include <algorithm>

namespace kx9 {

bool tooSmall(const TermCaps& caps) {
  return caps.cols < kMinCols || caps.rows < kMinRows;
}

std::string tooSmallNotice(const TermCaps& caps) {
  std::string text = "KX9EDIT needs a terminal of " + std::to_string(kMinCols) + " x " +
                     std::to_string(kMinRows) + " (this one is " + std::to_string(caps.cols) +
                     " x " + std::to_string(caps.rows) + ")";
  // Widths below 1 count as 1; a negative one cast to size_t would be huge and cut nothing.
  text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(caps.cols, 1))));
  return "\x1b[0m\x1b[?25l\x1b[2J\x1b[H" + text;
}

}  // namespace kx9
