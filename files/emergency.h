#pragma once
// The emergency copy, for when the program must end without the user.
#include <string>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Writes unsaved work to NAME.save (NAME.save.N when taken) when the text
// has changed. Returns the file written, or an empty string.
std::string emergencySave(Services& svc, const EditorState& st);

}  // namespace kx9
