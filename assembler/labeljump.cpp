#include "assembler/labeljump.h"

#include <string>
#include <string_view>

#include "assembler/linerules.h"
#include "editor/view.h"
#include "files/errorbox.h"

namespace kx9 {

namespace {

// The line as Alt-A's capitals leave it, which is what the rules read.
STRING79 capitals(const STRING79& T) {
  STRING79 U = T;
  for (std::size_t c = 1; c <= kLineWidth; ++c) (void)capital(U[c]);
  return U;
}

}  // namespace

std::optional<STRING8> labelAt(const STRING79& T, std::uint8_t XCUR) {
  const STRING79 U = capitals(T);
  const std::string_view L = U.view();
  const std::uint8_t s = scanColumn(U);
  if (s > 78 || U[s] == ';') return std::nullopt;
  // A label: from the scan column up to the line's first colon (pass 1).
  if (U[s] != '@' && !inMnemonics(L.substr(s - 1, 3))) {
    const std::size_t DOPP = L.find(':');
    if (DOPP != std::string_view::npos && XCUR >= s && XCUR <= DOPP)
      return STRING8(L.substr(s - 1, DOPP - (s - 1)));
  }
  // An address operand: after the mnemonic and its blanks up to a blank (pass 2).
  int m = 0;
  const int order = findMnemonic(U, m);
  if (order == 0 || operandOf(order) != Operand::Address) return std::nullopt;
  const std::size_t c = operandColumn(U, m);
  if (c > 78 || U[c] == '@') return std::nullopt;
  const std::size_t K = wordEnd(U, c);
  if (XCUR < c || XCUR >= K) return std::nullopt;
  return STRING8(L.substr(c - 1, K - c));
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
    NOTICE(svc, "Label not defined: " + label->str());
    placeCursor(svc, st);
    return;
  }
  st.XCUR = scanColumn(L->TEXTI);
  JUMP(svc, st, L, LINE);
}

}  // namespace kx9
