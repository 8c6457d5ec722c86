#pragma once
// Typing and deleting: the keys that change the text at the cursor.
#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

void TEXTI(Services& svc, EditorState& st, char CH);
void DELETE(Services& svc, EditorState& st);
void BACKDELETE(Services& svc, EditorState& st);
// Opens a new blank line. False when memory does not allow it (the text is
// then unchanged); the caller tells the user with kNoMemory.
[[nodiscard]] bool RETURN(Services& svc, EditorState& st);
void DELETE_LINE(Services& svc, EditorState& st);

}  // namespace kx9
