#include "editor/kx9edit.h"

namespace kx9 {

// Load and save: not built yet.
void KX9EDIT::SAVE() {}
void KX9EDIT::LOAD() {}
void KX9EDIT::NONSAVED() {}

}  // namespace kx9
