#include "keyloop/kx9edit.h"

#include <array>
#include <bitset>
#include <utility>
#include <vector>

#include "assembler/editor_view.h"
#include "assembler/labeljump.h"
#include "editor/cursor.h"
#include "editor/statusbar.h"
#include "editor/typing.h"
#include "editor/view.h"
#include "files/banner.h"
#include "files/emergency.h"
#include "files/errorbox.h"
#include "files/help.h"
#include "files/loadsave.h"
#include "files/search.h"
#include "platform/keys.h"

namespace kx9 {

namespace {

using Handler = void (*)(Services&, EditorState&);

struct Binding {
  std::uint8_t code;
  Handler handler;
};

void enter(Services& svc, EditorState& st) {
  if (!RETURN(svc, st)) FEHLER(svc, st, kNoMemory, -1);
  st.GEAEND = true;
}
// Alt-U and Alt-R: the text and the cursor as they were before the last
// step, or after the next one.
void travel(Services& svc, EditorState& st, bool forward) {
  Cursor c;
  if (!(forward ? st.history.redo(c) : st.history.undo(c))) return;
  st.setCursor(c);
  st.GEAEND = true;
  AUSGABE(svc, st);
}
void undo(Services& svc, EditorState& st) {
  travel(svc, st, false);
}
void redo(Services& svc, EditorState& st) {
  travel(svc, st, true);
}
void leave(Services&, EditorState& st) {
  st.ENDE = true;
}
void toggleInsert(Services&, EditorState& st) {
  st.INSERT = !st.INSERT;
}
void newText(Services& svc, EditorState& st) {
  if (st.GEAEND) NONSAVED(svc, st);
  RESTART(svc, st);
}
void assemble(Services& svc, EditorState& st) {
  // The small letters the assembly will make capitals, so that Alt-U can
  // give them back: a line and its columns, for the lines that have any.
  std::vector<std::pair<TEXTPTR, std::bitset<kLineWidth>>> small;
  for (KNOTEN& L : st.text) {
    std::bitset<kLineWidth> columns;
    for (std::size_t c = 1; c <= kLineWidth; ++c) {
      if (L.TEXTI[c] >= 'a' && L.TEXTI[c] <= 'z') columns.set(c - 1);
    }
    if (columns.any()) small.emplace_back(&L, columns);
  }
  ASSEMBLE(svc, st);
  // Made capitals by this run (a run broken off gives them back itself).
  for (const auto& [L, columns] : small) {
    std::size_t c = 0;
    while (!columns[c]) ++c;
    if (L->TEXTI[c + 1] >= 'A' && L->TEXTI[c + 1] <= 'Z') st.history.upperCased(L, columns);
  }
  if (st.DONE) {
    st.AKT = st.text.first();
    st.LINE = 0;
    st.XCUR = 1;
    st.YCUR = 1;
  }
  AUSGABE(svc, st);
}

// Plain control codes; 32 to 126 are typed, 0 starts an extended key.
constexpr auto kPlainKeys = std::to_array<Binding>({
    {key::Esc, leave},
    {key::Enter, enter},
    {key::Backspace, BACKDELETE},
    {key::Tab, TAB},
    {key::CtrlF, FIND},
    {key::CtrlG, GOTO_LINE},
});

// Second codes of extended keys.
constexpr auto kExtendedKeys = std::to_array<Binding>({
    {key::Up, CURSOR_UP},
    {key::Down, CURSOR_DOWN},
    {key::Left, CURSOR_LEFT},
    {key::Right, CURSOR_RIGHT},
    {key::PgUp, PAGE_UP},
    {key::PgDn, PAGE_DOWN},
    {key::Home, POS1},
    {key::End, LINE_END},
    {key::Ins, toggleInsert},
    {key::Del, DELETE},
    {key::AltY, DELETE_LINE},
    {key::AltS, SAVE},
    {key::AltL, LOAD},
    {key::AltN, newText},
    {key::AltX, leave},
    {key::F1, HELP},
    {key::AltA, assemble},
    {key::AltU, undo},
    {key::AltR, redo},
    {key::F3, FIND_NEXT},
    {key::ShiftF3, FIND_PREVIOUS},
    {key::F12, GOTO_LABEL},
});

// Every extended key bound is one the key table knows how terminals send.
constexpr bool allKnown() {
  for (const Binding& b : kExtendedKeys) {
    if (!key::known(b.code)) return false;
  }
  return true;
}
static_assert(allKnown());

template <std::size_t N>
void dispatch(const std::array<Binding, N>& table, std::uint8_t code, Services& svc,
              EditorState& st) {
  for (const Binding& b : table) {
    if (b.code == code) {
      b.handler(svc, st);
      return;
    }
  }
  // Any other code is no key of the editor's.
}

}  // namespace

void SONDERTASTEN(Services& svc, EditorState& st) {
  const std::uint8_t EE = svc.con.READKEY();
  st.history.key(EE == key::Del    ? History::Kind::Del
                 : EE == key::AltY ? History::Kind::DeleteLine
                 : EE == key::AltA ? History::Kind::Assemble
                                   : History::Kind::None,
                 st.cursor());
  dispatch(kExtendedKeys, EE, svc, st);
}

KX9EDIT::KX9EDIT(Platform& p, std::int64_t heapBudget) : svc(p, heapBudget), st(svc.heap) {
  svc.helpFallback = defaultHelpFallback();
}

int KX9EDIT::run(std::string_view file, const std::optional<StartAt>& at) {
  startUp(file, at);
  while (step()) {
  }
  return shutDown();
}

void KX9EDIT::startUp(std::string_view file, const std::optional<StartAt>& at) {
  COPYRIGHT(svc);
  st.LINE = 0;
  st.SOURCENAME = kNoName;
  st.INSERT = true;
  st.ENDE = false;
  st.GEAEND = false;
  st.history.clear();
  st.text.clear();
  // The editor cannot exist without its one line: counted whatever the budget.
  st.text.appendRequired(blankLine());
  st.AKT = st.text.first();
  svc.con.TEXTBACKGROUND(kTextBack);
  svc.con.TEXTCOLOR(kTextColor);
  buildStatusBar(svc.wind, st.SOURCENAME.view());
  svc.con.WINDOW(1, 2, 80, 25);
  st.XCUR = static_cast<std::uint8_t>(svc.con.WHEREX());
  st.YCUR = static_cast<std::uint8_t>(svc.con.WHEREY());
  KOPF(svc.wind, st);
  AUSGABE(svc, st);
  if (!file.empty()) {
    LOADNAMED(svc, st, file);
    KOPF(svc.wind, st);
  }
  if (at) {
    // Counted from 1 as kx9asm's messages count; past the end, the last line.
    std::int64_t n = at->line - 1;
    TEXTPTR L = lineNumber(st, n);
    st.XCUR = static_cast<std::uint8_t>(at->column);
    JUMP(svc, st, L, static_cast<std::int32_t>(n));
    KOPF(svc.wind, st);
  }
}

bool KX9EDIT::step() {
  st.E = svc.con.READKEY();
  // One paste is one step of the history, whatever keys it brings.
  if (svc.con.PASTED())
    st.history.key(History::Kind::Paste, st.cursor());
  else if (st.E != 0)
    st.history.key(st.E >= 32 && st.E <= 126 ? History::Kind::Typing
                   : st.E == key::Enter      ? History::Kind::Enter
                   : st.E == key::Backspace  ? History::Kind::Backspace
                                             : History::Kind::None,
                   st.cursor());
  if (st.E >= 32 && st.E <= 126)
    TEXTI(svc, st, static_cast<char>(st.E));
  else if (st.E == 0)
    SONDERTASTEN(svc, st);
  else
    dispatch(kPlainKeys, st.E, svc, st);
  st.history.after(st.cursor());
  KOPF(svc.wind, st);
  if (st.GEAEND && st.ENDE) NONSAVED(svc, st);
  return !st.ENDE;
}

int KX9EDIT::shutDown() {
  svc.wind.DELETEWINDOW(box::StatusBar.NR);
  svc.con.TEXTMODE(svc.con.LASTMODE);
  svc.con.CLRSCR();
  svc.con.WRITELN(kGoodBye);
  svc.con.DELAY(750);
  return 0;
}

std::string KX9EDIT::emergencySave(std::string* failure) {
  return kx9::emergencySave(svc, st, emergencyDirs, failure);
}

}  // namespace kx9
