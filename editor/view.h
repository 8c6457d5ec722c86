#pragma once
// The text window: rows 2 to 25 of the screen, 23 of them showing lines
// around the current one.
#include <cstdint>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

inline constexpr int kViewRows = 23;

// Redraws the text window around AKT, which stands on row YCUR; nothing
// while the view is held.
void AUSGABE(Services& svc, const EditorState& st);
void placeCursor(Services& svc, const EditorState& st);
// Ends a held view: the text window and the status bar drawn from the state.
void releaseView(Services& svc, EditorState& st);
// Replaces the whole text with one blank line named "NONAME.KX9", the cursor
// at its start, and redraws. GEAEND is left to the caller.
void RESTART(Services& svc, EditorState& st);
// The row a line jumped to (the error box, a failed assembly) is shown on:
// the twelfth, or higher up near the top of the text.
std::uint8_t rowAfterJump(std::int32_t LINE);
// Makes line L, number LINE, the current line, shown on the row the error
// box's jump gives it, and redraws; XCUR is the caller's. Every jump lands
// here: the error box, Alt-A, Ctrl-G, F12, find and a start at +LINE.
void JUMP(Services& svc, EditorState& st, TEXTPTR L, std::int32_t LINE);
// JUMP to line n (0-based; past the end the last line, below 0 the first),
// walked to from whichever of AKT, the first and the last line is nearest.
void goToLine(Services& svc, EditorState& st, std::int64_t n);

}  // namespace kx9
