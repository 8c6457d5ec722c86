#include "editor/kx9edit.h"

namespace kx9 {

// Emergency save: not built yet.
std::string KX9EDIT::emergencySave() { return {}; }

}  // namespace kx9
