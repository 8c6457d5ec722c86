#include "editor/kx9edit.h"

namespace kx9 {

// File-name field: not built yet.
void KX9EDIT::FILENAME(STRING79&, bool& done) { done = false; }

}  // namespace kx9
