#include "editor/kx9edit.h"

namespace kx9 {

// Cursor movement: not built yet.
void KX9EDIT::CURSOR_UP() {}
void KX9EDIT::CURSOR_DOWN() {}
void KX9EDIT::CURSOR_LEFT() {}
void KX9EDIT::CURSOR_RIGHT() {}
void KX9EDIT::PAGE_UP() {}
void KX9EDIT::PAGE_DOWN() {}
void KX9EDIT::POS1() {}
void KX9EDIT::LINE_END() {}
void KX9EDIT::TAB() {}

}  // namespace kx9
