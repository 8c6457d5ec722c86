#pragma once
// The main program: start-up, the key loop with its dispatch tables, and
// shut-down. It owns the services and the editor state, so that a test
// builds a fresh editor in one line: `KX9EDIT ed(platform);`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/state.h"
#include "keyloop/cmdline.h"
#include "platform/platform.h"
#include "wind/heap.h"
#include "wind/services.h"

namespace kx9 {

inline constexpr std::string_view kGoodBye = "Good Bye from the KX 9 - Editor !";

class KX9EDIT {
 public:
  explicit KX9EDIT(Platform& platform, std::int64_t heapBudget = kHeapBudget);
  KX9EDIT(const KX9EDIT&) = delete;
  KX9EDIT& operator=(const KX9EDIT&) = delete;

  // Start-up, the key loop and shut-down; returns the exit status. A file
  // named at start is loaded after the banner (see LOADNAMED).
  int run(std::string_view file = {}, const std::optional<StartAt>& at = {});
  void startUp(std::string_view file = {}, const std::optional<StartAt>& at = {});
  // One pass of the key loop: read a key, dispatch it, refresh the status
  // bar, ask about unsaved changes when leaving. False once the loop ends.
  bool step();
  int shutDown();
  // Before a key is read: the journal gets what the last keys changed when
  // none waits, and is flushed when due, waiting for a key meanwhile.
  void keepJournal();
  // The unsaved text to NAME.save; see files/emergency.h.
  std::string emergencySave(std::string* failure = nullptr);

  Services svc;
  EditorState st;
};

// The extended-key dispatcher: reads the second code and runs its handler;
// true when its row draws later (Binding::drawsLater).
bool SONDERTASTEN(Services& svc, EditorState& st);

}  // namespace kx9
