#include "editor/clipboard.h"

#include "editor/cursor.h"
#include "editor/edit.h"
#include "editor/typing.h"
#include "editor/view.h"

namespace kx9 {

namespace {

// The clipboard starts anew unless the key before this one was the same.
// Its line comes before the history, as the text's do: the oldest steps go
// first.
bool take(EditorState& st, std::uint8_t by) {
  if (st.clip.lastKey + 1 != st.keys || st.clip.by != by) st.clip.clear();
  st.clip.lastKey = st.keys;
  st.clip.by = by;
  return st.history.makeRoom(sizeof(KNOTEN)) && st.clip.add(st.AKT->TEXTI);
}

}  // namespace

bool CUT_LINE(Services& svc, EditorState& st) {
  if (!take(st, 'K')) return false;
  if (st.AKT->PRED != nullptr || st.AKT->NEXT != nullptr) {
    DELETE_LINE(svc, st);
    return true;
  }
  // The only line stays, blank, as Alt-Y would leave it were it allowed to.
  setLine(st, st.AKT, STRING79(blankLine()));
  st.XCUR = 1;
  AUSGABE(svc, st);
  return true;
}

bool COPY_LINE(Services& svc, EditorState& st) {
  if (!take(st, 'C')) return false;
  CURSOR_DOWN(svc, st);
  return true;
}

bool PASTE_LINES(Services& svc, EditorState& st) {
  const std::vector<STRING79>& lines = st.clip.lines();
  if (lines.empty()) return true;
  // All of them or none: the room is made and checked before the first.
  if (!st.history.makeRoom(lines.size() * sizeof(KNOTEN))) return false;
  std::size_t n = 0;
  for (; n < lines.size(); ++n) {
    if (insertLine(st, st.AKT, Side::Before, lines[n].view()) == nullptr) break;
  }
  if (n < lines.size()) {
    // An allocation the budget allowed failed: the lines put in go again.
    for (; n > 0; --n) removeLine(st, st.AKT->PRED);
    AUSGABE(svc, st);
    return false;
  }
  st.LINE += static_cast<std::int32_t>(n);
  st.YCUR = static_cast<std::uint8_t>(std::min<std::size_t>(st.YCUR + n, kViewRows));
  AUSGABE(svc, st);
  return true;
}

}  // namespace kx9
