#include "assembler/labelrename.h"

#include <string>
#include <utility>
#include <vector>

#include "assembler/labeljump.h"
#include "assembler/linerules.h"
#include "editor/edit.h"
#include "editor/view.h"
#include "files/errorbox.h"
#include "files/filename.h"

namespace kx9 {

namespace {

constexpr std::string_view kRenameLabel = "Rename to : ";

// A name that pass 1 takes as a whole label and pass 2 as a whole address
// operand, on a line whose mnemonic it cannot change: one to eight
// characters, no blank, colon or semicolon, no "@" first, and no mnemonic
// in it (the passes find one anywhere in a line).
bool takenAsLabel(const STRING79& name) {
  const std::size_t n = name.length();
  if (n == 0 || n > STRING8::capacity() || name[1] == '@') return false;
  std::string up;
  for (std::size_t c = 1; c <= n; ++c) {
    const char ch = name[c];
    if (ch == ' ' || ch == ':' || ch == ';') return false;
    up.push_back(toCapital(ch));
  }
  for (std::size_t c = 0; c + 3 <= up.size(); ++c)
    if (inMnemonics(std::string_view(up).substr(c, 3))) return false;
  return true;
}

}  // namespace

void RENAME_LABEL(Services& svc, EditorState& st) {
  const std::optional<STRING8> label = labelAt(st.AKT->TEXTI, st.XCUR);
  if (!label) return;
  STRING79 name;
  {
    FieldBox field(svc, st, kRenameLabel);
    bool done = false;
    field.attemptText(name, done, false);
    if (!done) return;
  }
  const STRING8 wanted = STRING8(capitals(name).view());
  TEXTPTR L = nullptr;
  std::int32_t LINE = 0;
  std::string refused;
  if (!takenAsLabel(name))
    refused = "Not a label: " + name.str();
  else if (!(wanted == *label) && labelDefinition(st, wanted, L, LINE))
    refused = "Label already defined: " + name.str();
  // Every line that changes, made first: a line too long leaves them all.
  std::vector<std::pair<TEXTPTR, STRING79>> changes;
  long places = 0;
  std::int32_t n = 0;
  for (TEXTPTR line = st.text.first(); refused.empty() && line != nullptr; line = line->NEXT, ++n) {
    const LabelSpans at = labelSpans(line->TEXTI);
    const STRING79 U = capitals(line->TEXTI);
    std::string text(line->TEXTI.view());
    text.resize(kLineWidth, ' ');
    bool changed = false;
    // The operand first: it stands after the definition.
    for (auto [from, to] : {std::pair{at.useFrom, at.useTo}, std::pair{at.defFrom, at.defTo}}) {
      if (from >= to || !(STRING8(U.view().substr(from - 1, to - from)) == *label)) continue;
      text.replace(from - 1, to - from, name.view());
      changed = true;
      ++places;
    }
    if (!changed) continue;
    if (text.find_last_not_of(' ') >= static_cast<std::size_t>(kLineWidth)) {
      refused = "Line " + std::to_string(n) + " too long";
      break;
    }
    text.resize(kLineWidth, ' ');
    changes.emplace_back(line, STRING79(text));
  }
  if (refused.empty()) {
    for (const auto& [line, text] : changes) setLine(st, line, text);
    AUSGABE(svc, st);
  }
  NOTICE(svc, st, refused.empty() ? "Renamed " + std::to_string(places) : refused);
}

}  // namespace kx9
