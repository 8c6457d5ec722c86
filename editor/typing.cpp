#include "editor/kx9edit.h"

namespace kx9 {

// Typing and deleting: not built yet.
void KX9EDIT::TEXTI(char) {}
void KX9EDIT::DELETE() {}
void KX9EDIT::BACKDELETE() {}
void KX9EDIT::RETURN() {}
void KX9EDIT::DELETE_LINE() {}

}  // namespace kx9
