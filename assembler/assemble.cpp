#include "editor/kx9edit.h"

namespace kx9 {

// Assembler: not built yet.
void KX9EDIT::ASSEMBLE() { DONE = false; }

}  // namespace kx9
