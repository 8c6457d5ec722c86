#pragma once
// F12: from a label where it is used or defined to the line that defines
// it, read by the assembler's own rules for a line.
#include <cstdint>
#include <optional>

#include "editor/state.h"
#include "wind/bstring.h"
#include "wind/services.h"

namespace kx9 {

// The label the cursor's column XCUR stands on in T, as pass 1 takes a
// label or pass 2 an address operand (letters of either case, cut to eight);
// nothing elsewhere.
std::optional<STRING8> labelAt(const STRING79& T, std::uint8_t XCUR);
// The line that defines `label` (capitals), the last winning as in pass 1; a line
// pass 1 would stop at defines nothing, yet the lines after it are read. False if none.
bool labelDefinition(const EditorState& st, const STRING8& label, TEXTPTR& L, std::int32_t& LINE);
// F12: the jump, placed as the error box places a line, the cursor on the
// label; "Label not defined: " and the label when no line defines it.
void GOTO_LABEL(Services& svc, EditorState& st);

}  // namespace kx9
