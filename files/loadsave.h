#pragma once
// Loading and saving the source file, and the unsaved-changes question.
#include <string_view>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

class TextFile;

// Writes the text under SOURCENAME, asking for a name first while it is
// "NONAME.KX9"; clears GEAEND when the file is written.
void SAVE(Services& svc, EditorState& st);
// Replaces the text with a file the user names.
void LOAD(Services& svc, EditorState& st);
// "File not saved! Save (Y/N)?": Y saves, N leaves the text unsaved; a Y
// whose save is cancelled or fails asks again.
void NONSAVED(Services& svc, EditorState& st);

// The rest of a load once the file is open: the text becomes its lines (and
// GEAEND false), or on a failure the empty text with its error box (false).
bool READTEXT(Services& svc, EditorState& st, TextFile& DAT);
// Loads the file `name` as Alt-L does with that name typed (a name without a
// dot gets ".kx9"), but without the field: a missing file gives the empty
// text under that name, which the first save creates; any other failure
// shows the error box and leaves the empty text named "NONAME.KX9".
void LOADNAMED(Services& svc, EditorState& st, std::string_view name);

}  // namespace kx9
