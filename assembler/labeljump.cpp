/*
 * Finds which label the cursor's column touches and jumps to the line defining it. GOTO_LABEL asks
 * labelAt for the label, which tests the column against the ranges of labelSpans, then
 * labelDefinition runs pass 1's firstLine over the text with a sink that only compares names.
 */
#include "assembler/labeljump.h"

#include <string>
#include <string_view>

#include "assembler/linerules.h"
#include "editor/view.h"
#include "files/errorbox.h"

namespace kx9 {

STRING79 capitals(const STRING79& T) {
  STRING79 U = T;
  for (std::size_t c = 1; c <= kLineWidth; ++c) (void)capital(U[c]);
  return U;
}

LabelSpans labelSpans(const STRING79& T) {
  LabelSpans at;
  const STRING79 U = capitals(T);
  const std::string_view L = U.view();
  const std::uint8_t s = scanColumn(U);
  if (s > 78 || U[s] == ';') return at;
  // As in firstLine, a line starting with "@" or a mnemonic defines nothing, even if a colon
  // follows.
  if (U[s] != '@' && !inMnemonics(L.substr(s - 1, 3))) {
    const std::size_t DOPP = L.find(':');
    // DOPP counts from 0, so DOPP + 1 is the colon's own column, left out of the range: "LOOP: JMP
    // LOOP" gives [1, 5) here and [11, 15) for the operand.
    if (DOPP != std::string_view::npos && DOPP + 1 > s) at.defFrom = s, at.defTo = DOPP + 1;
  }
  int m = 0;
  const int order = findMnemonic(U, m);
  if (order == 0 || operandOf(order) != Operand::Address) return at;
  const std::size_t c = operandColumn(U, m);
  // After "@" pass 2 copies two characters instead of looking up a label.
  if (c > 78 || U[c] == '@') return at;
  at.useFrom = c;
  at.useTo = wordEnd(U, c);
  return at;
}

std::optional<STRING8> labelAt(const STRING79& T, std::uint8_t XCUR) {
  const LabelSpans at = labelSpans(T);
  const STRING79 U = capitals(T);
  const std::string_view L = U.view();
  for (auto [from, to] : {std::pair{at.defFrom, at.defTo}, std::pair{at.useFrom, at.useTo}}) {
    if (from < to && XCUR >= from && XCUR < to) return STRING8(L.substr(from - 1, to - from));
  }
  return std::nullopt;
}

bool labelDefinition(const EditorState& st, const STRING8& label, TEXTPTR& L, std::int32_t& LINE) {
  struct Sink {
    const STRING8& wanted;
    bool found = false;
    void error(std::string_view) {}
    void origin() {}
    bool label(const STRING8& SYM, std::uint8_t) {
      found = found || SYM == wanted;
      return true;
    }
  };
  L = nullptr;
  // firstLine needs an address to count on; the comparison ignores it.
  std::uint8_t ZN = 0;
  std::int32_t n = 0;
  for (TEXTPTR line = st.text.first(); line != nullptr; line = line->NEXT, ++n) {
    Sink sink{label};
    std::uint8_t XCUR = 1;
    (void)firstLine(capitals(line->TEXTI), ZN, XCUR, sink);
    if (sink.found) {
      L = line;
      LINE = n;
    }
  }
  return L != nullptr;
}

void GOTO_LABEL(Services& svc, EditorState& st) {
  const std::optional<STRING8> label = labelAt(st.AKT->TEXTI, st.XCUR);
  if (!label) return;
  TEXTPTR L = nullptr;
  std::int32_t LINE = 0;
  if (!labelDefinition(st, *label, L, LINE)) {
    NOTICE(svc, st, "Label not defined: " + label->str());
    return;
  }
  st.XCUR = scanColumn(L->TEXTI);
  JUMP(svc, st, L, LINE);
}

}  // namespace kx9
