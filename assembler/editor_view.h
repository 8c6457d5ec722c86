#pragma once
// Alt-A: the assembler run on the editor's text, shown in the editor's
// windows (the listing in slot 4, errors in the error box).
#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Assembles the text into the object file of SOURCENAME; DONE tells
// whether it was written. After an error, AKT stands on the faulty line.
void ASSEMBLE(Services& svc, EditorState& st);

}  // namespace kx9
