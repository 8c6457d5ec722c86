#pragma once
// Loading and saving the source file, and the unsaved-changes question.
#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Writes the text under SOURCENAME, asking for a name first while it is
// "NONAME.KX9"; clears GEAEND when the file is written.
void SAVE(Services& svc, EditorState& st);
// Replaces the text with a file the user names.
void LOAD(Services& svc, EditorState& st);
// "File not saved! Save (Y/N)?": Y saves, N leaves the text unsaved.
void NONSAVED(Services& svc, EditorState& st);

}  // namespace kx9
