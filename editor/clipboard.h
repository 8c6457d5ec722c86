#pragma once
// The line clipboard: Ctrl-K cuts the current line into it, Alt-C copies it,
// Ctrl-U puts its lines above the current line. A run of the same key adds to
// it; its lines count against the Heap as the text's do.
#include <cstdint>
#include <vector>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Ctrl-K: the current line goes into the clipboard (after what the same key
// just put there) and out of the text; the only line is kept, blank. False,
// with nothing changed, when memory has no room for the clipboard's line.
[[nodiscard]] bool CUT_LINE(Services& svc, EditorState& st);
// Alt-C: the same without cutting; the cursor goes down a line, so that a
// run copies the lines below.
[[nodiscard]] bool COPY_LINE(Services& svc, EditorState& st);
// Ctrl-U: the clipboard's lines above the current line, which keeps the
// cursor. False, with nothing changed, when memory leaves less than the
// record reserve after them.
[[nodiscard]] bool PASTE_LINES(Services& svc, EditorState& st);

}  // namespace kx9
