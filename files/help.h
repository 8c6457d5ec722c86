#pragma once
// The help viewer: kx9edit.hlp in pages of 15 lines.
#include <string>
#include <vector>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Where the help file is looked for when the current directory has none:
// the installed copy, then, in a development build only, the one of the source
// tree the program was built from.
std::vector<std::string> defaultHelpFallback();

void HELP(Services& svc, EditorState& st);

}  // namespace kx9
