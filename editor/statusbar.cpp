#include "editor/kx9edit.h"

namespace kx9 {

// Status bar: not built yet.
void KX9EDIT::buildStatusBar() {}
void KX9EDIT::KOPF() {}

}  // namespace kx9
