#include "editor/edit.h"

#include "wind/letters.h"

namespace kx9 {

// The history's recording members, open to this file alone.
class Recorder {
 public:
  static void changed(History& h, TEXTPTR L, const STRING79& before) { h.lineChanged(L, before); }
  static void cased(History& h, TEXTPTR L, const std::bitset<kLineWidth>& c) { h.upperCased(L, c); }
  static void inserting(History& h, TEXTPTR pred) { h.lineInserting(pred); }
  static void inserted(History& h, TEXTPTR L) { h.lineInserted(L); }
  static void removing(History& h, TEXTPTR L) { h.lineRemoving(L); }
  static void removed(History& h, TEXTPTR L, TEXTPTR pred) { h.lineRemoved(L, pred); }
};

void setLine(EditorState& st, TEXTPTR L, const STRING79& T) {
  if (L->TEXTI == T) return;
  const STRING79 before = L->TEXTI;
  L->TEXTI = T;
  Recorder::changed(st.history, L, before);
  st.GEAEND = true;
}

TEXTPTR insertLine(EditorState& st, TEXTPTR at, Side side, std::string_view ZSTR) {
  // The text comes first: the oldest steps go before a line is refused.
  if (!st.history.makeRoom(sizeof(KNOTEN))) return nullptr;
  // The check can pass and the allocation still fail; the text then stays
  // exactly as it was.
  TEXTPTR L = at;
  Recorder::inserting(st.history, side == Side::Before ? at->PRED : at);
  const bool linked =
      side == Side::Before ? st.text.EINFUEGEN_VOR(L, ZSTR) : st.text.EINFUEGEN_NACH(L, ZSTR);
  if (!linked) return nullptr;
  if (side == Side::Before) L = at->PRED;
  Recorder::inserted(st.history, L);
  st.GEAEND = true;
  return L;
}

void removeLine(EditorState& st, TEXTPTR L) {
  TEXTPTR pred = L->PRED;
  Recorder::removing(st.history, L);
  st.text.detach(L, L, 1);
  Recorder::removed(st.history, L, pred);
  st.GEAEND = true;
}

void capitalize(History* h, TEXTPTR L) {
  std::bitset<kLineWidth> columns;
  for (std::size_t c = 1; c <= kLineWidth; ++c)
    if (capital(L->TEXTI[c])) columns.set(c - 1);
  if (h != nullptr && columns.any()) Recorder::cased(*h, L, columns);
}

}  // namespace kx9
