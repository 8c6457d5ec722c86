#pragma once
// The edit path: the only functions through which the text changes once it
// is being edited. Each records its own inverse in the step of the history
// the key loop opened for the key, and sets GEAEND, so that a handler built
// on them gets undo, redo and the changed flag right without a line of its
// own. LineList stays the only code that links records. A new text (the
// start, a load, Alt-N) is made without them: it begins a history of its own.
#include <bitset>
#include <string_view>

#include "editor/state.h"

namespace kx9 {

// L's characters become T. Nothing is recorded, and GEAEND stays, when they
// already are.
void setLine(EditorState& st, TEXTPTR L, const STRING79& T);

enum class Side { Before, After };
// A new line holding the first 79 characters of ZSTR, linked in before or
// after `at`. The oldest steps of the history go first when memory is short;
// nullptr, and the text as it was, when there is still no room.
[[nodiscard]] TEXTPTR insertLine(EditorState& st, TEXTPTR at, Side side, std::string_view ZSTR);

// Takes L, never the only line, out of the text; the history keeps it for
// undo, counted against the Heap.
void removeLine(EditorState& st, TEXTPTR L);

// Alt-A's capitals: a..z of L become capitals, the columns recorded in h
// (none when h is nullptr) and charged to the Heap. GEAEND stays: Alt-A
// leaves the flag as it was.
void capitalize(History* h, TEXTPTR L);

}  // namespace kx9
