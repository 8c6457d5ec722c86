#pragma once
// The file-name field and the prompt box it is typed in.
#include <string_view>

#include "editor/state.h"
#include "wind/bstring.h"
#include "wind/modalbox.h"
#include "wind/services.h"

namespace kx9 {

// Reads a name at the console cursor; Enter sets DONE and FNAME, Esc clears
// DONE and leaves FNAME as it was. A name without "." gets ".kx9".
void FILENAME(Services& svc, STRING79& FNAME, bool& DONE);
// The field itself: the keys `accept` takes are typed into HNAME, which
// starts empty; Enter with something typed sets DONE, Esc clears it and
// HNAME.
void FIELD(Services& svc, STRING79& HNAME, bool& DONE, bool (*accept)(std::uint8_t),
           bool emptyAllowed = false);

// The prompt box: its label on the middle row, ending where "Enter
// Filename : " ends, and the field after it in black on cyan. Taking it down
// puts the colours and the cursor back as the editor had them.
class FieldBox {
 public:
  FieldBox(Services& svc, const EditorState& st, std::string_view label);
  ~FieldBox();
  FieldBox(const FieldBox&) = delete;
  FieldBox& operator=(const FieldBox&) = delete;

  // One attempt at a file name on a cleared field.
  void attempt(STRING79& name, bool& done);
  // One attempt at a text (digits only, if asked) on a cleared field.
  void attemptText(STRING79& text, bool& done, bool digitsOnly, bool emptyAllowed = false);

 private:
  // Clears the field, its 46 columns and the cursor's after them, so that
  // nothing of a longer earlier entry is left, and puts the cursor there.
  void clearField();
  Services& svc_;
  const EditorState& st_;
  ModalBox box_;
};

}  // namespace kx9
