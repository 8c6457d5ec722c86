#pragma once
// F12: from a label where it is used or defined to the line that defines
// it, read by the assembler's own rules for a line.
#include <cstdint>
#include <optional>

#include "editor/state.h"
#include "wind/bstring.h"
#include "wind/services.h"

namespace kx9 {

// Where a line names labels, as the passes read it: the definition (pass 1,
// from the scan column up to the first colon) and the address operand (pass
// 2, after the mnemonic up to a blank), each as columns [from, to); empty
// where the line has none.
struct LabelSpans {
  std::size_t defFrom = 0, defTo = 0;
  std::size_t useFrom = 0, useTo = 0;
};
LabelSpans labelSpans(const STRING79& T);
// The line as Alt-A's capitals leave it, which is what the rules read.
STRING79 capitals(const STRING79& T);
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
