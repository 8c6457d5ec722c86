#pragma once
// Find (Ctrl-F, F3, Shift-F3), replace (Ctrl-R) and go to a line (Ctrl-G):
// fields in the file-name field's box, the jump placed as the error box
// places a line.
#include <cstdint>
#include <string_view>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Where a text is found (letters alike in either case): the line, its
// number and the column the match starts in.
struct Found {
  TEXTPTR line = nullptr;
  std::int32_t LINE = 0;
  int column = 0;
};

// Looks from the character after the cursor onwards (or before it
// backwards), wrapping at the end of the text, the cursor's own place
// last; never copies a line.
Found findText(const EditorState& st, std::string_view text, bool forward);
// The same from column X of line AKT, number LINE (X may be 0: the whole line).
Found findFrom(const LineList& text, TEXTPTR AKT, std::int32_t LINE, int X, std::string_view what,
               bool forward);

// Ctrl-F: "Find : ", then the search forward.
void FIND(Services& svc, EditorState& st);
// F3 and Shift-F3: the last text again, forward or backward; the field
// first when nothing was looked for yet.
void FIND_NEXT(Services& svc, EditorState& st);
void FIND_PREVIOUS(Services& svc, EditorState& st);
// Ctrl-R: "Find : ", then "Replace : " (which may stay empty: the matches
// go). From the character after the cursor, once around the text, each
// match is shown as find shows it and "Replace (Y/N/A)?" asks: Y this one, N
// not, A this and every further one unasked, Esc stop. A replacement that
// would push characters past column 79 is not made, but counted; a notice
// tells how many were made. All of it is one step of Alt-U.
void REPLACE(Services& svc, EditorState& st);
// Ctrl-G: "Line : " takes a line number as the status bar shows it.
void GOTO_LINE(Services& svc, EditorState& st);

}  // namespace kx9
