#pragma once
// F2: renames a label with every use the assembler would resolve to it.
#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// On a label or an address operand (what F12 takes), "Rename to : " asks
// for the new name; every definition and address operand that names the
// same label by the assembler's rules (either case, cut to eight
// characters, never in a comment line) gets it, in one step of Alt-U.
// Refused with a notice and no change: a name the assembler would not take
// as a label ("Not a label: "), one defined already ("Label already
// defined: "), or a line that would grow past column 79 ("Line N too long").
// "Renamed N" tells how many places changed.
void RENAME_LABEL(Services& svc, EditorState& st);

}  // namespace kx9
