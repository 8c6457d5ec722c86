#include "editor/kx9edit.h"

namespace kx9 {

// Help viewer: not built yet.
void KX9EDIT::HELP() {}

}  // namespace kx9
