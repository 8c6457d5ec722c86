#include "editor/kx9edit.h"

namespace kx9 {

// Start-up banner: not built yet.
void KX9EDIT::COPYRIGHT() {}

}  // namespace kx9
