#pragma once
// Which handler each key runs and how its changes make undo steps: the one
// table of keys. A new key is a row here and a handler that changes the text
// only through the edit path (editor/edit.h); a row that says nothing more
// makes each press one step of its own.
#include <cstdint>
#include <span>

#include "editor/history.h"
#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

using Handler = void (*)(Services&, EditorState&);

struct Binding {
  std::uint8_t code;  // the first code of a plain key, the second of an extended one
  std::uint8_t last;  // the row takes the codes code..last
  Handler handler;
  History::Group group;
  // The handler draws only the text window, from the state, and opens no
  // window of its own: in a run of keys waiting it draws nothing, and the run
  // is drawn once after its last key.
  bool drawsLater = false;
};

// Codes 1 to 255 read first; 0 starts an extended key.
std::span<const Binding> plainKeys();
// Second codes of extended keys.
std::span<const Binding> extendedKeys();

}  // namespace kx9
