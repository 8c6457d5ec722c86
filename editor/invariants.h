#pragma once
// Checks of the editor's invariants, for tests and fuzzers.
#include <string>

#include "editor/state.h"
#include "platform/screen.h"

namespace kx9 {

// Empty when the line list and editor state keep their invariants, else a
// description of the first one broken.
std::string invariantViolation(const EditorState& st);
// Empty when rows 1..23 of the text window show the lines the state says.
std::string viewViolation(const Screen& screen, const EditorState& st);

}  // namespace kx9
