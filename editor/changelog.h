#pragma once
// What the history passes on of every change of the text, for the recovery
// journal: each change by the lines it touched, told while those lines are
// still where the change found them, so that a listener can count line
// numbers without walking the text again.
#include <bitset>
#include <cstddef>

#include "editor/linelist.h"

namespace kx9 {

class ChangeLog {
 public:
  virtual ~ChangeLog() = default;
  // L's characters were `before` and are L->TEXTI now.
  virtual void changed(TEXTPTR L, const STRING79& before) = 0;
  // These columns of L became capitals (or, undone, small letters again).
  virtual void cased(TEXTPTR L, const std::bitset<kLineWidth>& columns, bool capitals) = 0;
  // n lines are about to be linked in after pred (at the top when nullptr);
  // linked() follows with them in place.
  virtual void linking(TEXTPTR pred) = 0;
  virtual void linked(TEXTPTR first, std::size_t n) = 0;
  // n lines from first are about to be taken out of the text.
  virtual void unlinking(TEXTPTR first, std::size_t n) = 0;
};

}  // namespace kx9
