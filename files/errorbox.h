#pragma once
// The error box: the one way a failure is reported to the user.
#include <string_view>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Shows ERROR until Esc. ZEI is -1 for no line, else the 0-based number of a
// source line, which becomes the current line and is shown in the box.
void FEHLER(Services& svc, EditorState& st, std::string_view ERROR, int ZEI);

// A notice, no failure: the text in the red box of "File not exist !? ",
// the status bar showing the state it speaks of, until the next key, which
// is then acted on as usual (Esc only closes it); the cursor back after.
void NOTICE(Services& svc, const EditorState& st, std::string_view text);

// The answer to a question: only Y, y, N and n answer; every other code,
// Esc and either half of an extended key included, is ignored, and so is a
// paste: it is no answer.
std::uint8_t yesNo(Services& svc);
inline bool isYes(std::uint8_t E) {
  return E == 'Y' || E == 'y';
}

}  // namespace kx9
