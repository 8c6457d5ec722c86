#pragma once
// What a journal left beside a file asks before the file is loaded: its
// changes, when the editor that wrote them did not end, or a warning, when
// that editor still has the file open.
#include <string>

#include "editor/journal.h"
#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

struct JournalOffer {
  enum class Answer { Load, Recover, Stop };
  Answer answer = Answer::Load;
  JournalContent journal;
};

// Before the file `name` is loaded (empty: a start without a file). Stop
// when another editor has it open and the user does not want it twice;
// Recover when the user wants the changes a journal of it holds. A journal
// that cannot be used is named in a notice and kept.
JournalOffer askAboutJournal(Services& svc, EditorState& st, const std::string& name);
// After the load: the offer's changes replayed onto the text, which then
// counts as changed; the old journal goes once the new one holds them. A
// journal that does not fit the text leaves the text as loaded.
void recoverFromJournal(Services& svc, EditorState& st, const JournalOffer& offer);

}  // namespace kx9
