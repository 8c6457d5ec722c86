#include "keyloop/kx9edit.h"

#include <array>

#include "assembler/editor_view.h"
#include "assembler/labeljump.h"
#include "assembler/labelrename.h"
#include "editor/clipboard.h"
#include "editor/cursor.h"
#include "editor/statusbar.h"
#include "editor/typing.h"
#include "editor/view.h"
#include "files/banner.h"
#include "files/emergency.h"
#include "files/errorbox.h"
#include "files/find.h"
#include "files/help.h"
#include "files/loadsave.h"
#include "files/recovery.h"
#include "keyloop/bindings.h"
#include "platform/keys.h"

namespace kx9 {

namespace {

using Group = History::Group;

void type(Services& svc, EditorState& st) {
  TEXTI(svc, st, static_cast<char>(st.E));
}
// A key that may find no memory for a line says so in the error box.
template <bool (*Key)(Services&, EditorState&)>
void orNoMemory(Services& svc, EditorState& st) {
  if (Key(svc, st)) return;
  releaseView(svc, st);
  FEHLER(svc, st, kNoMemory, -1);
}
void enter(Services& svc, EditorState& st) {
  orNoMemory<RETURN>(svc, st);
  // Enter counts as a change even when its line was refused.
  st.GEAEND = true;
}
// Alt-U and Alt-R: the text and the cursor as they were before the last
// step, or after the next one.
void travel(Services& svc, EditorState& st, bool forward) {
  Cursor c;
  if (!(forward ? st.history.redo(c) : st.history.undo(c))) {
    NOTICE(svc, st, forward ? "Nothing to redo" : "Nothing to undo");
    return;
  }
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
  ASSEMBLE(svc, st);
  if (st.DONE) {
    st.AKT = st.text.first();
    st.LINE = 0;
    st.XCUR = 1;
    st.YCUR = 1;
  }
  AUSGABE(svc, st);
}

constexpr Binding row(std::uint8_t code, Handler h, Group g = Group::Own) {
  return {code, code, h, g};
}
// A row whose handler draws only the text window (Binding::drawsLater).
constexpr Binding later(std::uint8_t code, Handler h, Group g = Group::Own) {
  return {code, code, h, g, true};
}

constexpr auto kPlainKeys = std::to_array<Binding>({
    {32, 126, type, Group::Typing, true},
    row(key::Esc, leave),
    later(key::Enter, enter),
    later(key::Backspace, BACKDELETE, Group::Backspace),
    later(key::Tab, TAB),
    row(key::CtrlF, FIND),
    row(key::CtrlG, GOTO_LINE),
    row(key::CtrlR, REPLACE),
    row(key::CtrlK, orNoMemory<CUT_LINE>, Group::Cut),
    row(key::CtrlU, orNoMemory<PASTE_LINES>),
});

constexpr auto kExtendedKeys = std::to_array<Binding>({
    later(key::Up, CURSOR_UP),
    later(key::Down, CURSOR_DOWN),
    later(key::Left, CURSOR_LEFT),
    later(key::Right, CURSOR_RIGHT),
    later(key::PgUp, PAGE_UP),
    later(key::PgDn, PAGE_DOWN),
    later(key::Home, POS1),
    later(key::End, LINE_END),
    later(key::Ins, toggleInsert),
    later(key::Del, DELETE, Group::Del),
    later(key::AltY, DELETE_LINE),
    row(key::AltC, orNoMemory<COPY_LINE>),
    row(key::AltS, SAVE),
    row(key::AltL, LOAD),
    row(key::AltN, newText),
    row(key::AltX, leave),
    row(key::F1, HELP),
    row(key::AltA, assemble),
    row(key::AltU, undo, Group::Travel),
    row(key::AltR, redo, Group::Travel),
    row(key::F3, FIND_NEXT),
    row(key::ShiftF3, FIND_PREVIOUS),
    row(key::F12, GOTO_LABEL),
    row(key::F2, RENAME_LABEL),
});

// Every extended key bound is one the key table knows how terminals send.
constexpr bool allKnown() {
  for (const Binding& b : kExtendedKeys) {
    if (!key::known(b.code)) return false;
  }
  return true;
}
static_assert(allKnown());

// Runs the row of `code`, if any, in a step of the history: what the key
// changes is one step, or part of the run it goes on; a pasted key is part
// of its paste. A key of no row closes the run before it all the same.
// True when the row draws later: the key may go on a held view.
bool dispatch(std::span<const Binding> table, std::uint8_t code, Services& svc, EditorState& st) {
  const Binding* b = nullptr;
  for (const Binding& r : table) {
    if (code >= r.code && code <= r.last) {
      b = &r;
      break;
    }
  }
  const bool later = b != nullptr && b->drawsLater;
  // What opens a window or reads keys does so over the text as it stands.
  if (!later) releaseView(svc, st);
  Group g = b != nullptr ? b->group : Group::Own;
  if (g != Group::Travel) {
    if (svc.con.PASTED()) g = Group::Paste;
    st.history.key(g, st.cursor());
  }
  if (b != nullptr) b->handler(svc, st);
  if (g != Group::Travel) st.history.after(st.cursor());
  return later;
}

}  // namespace

std::span<const Binding> plainKeys() {
  return kPlainKeys;
}
std::span<const Binding> extendedKeys() {
  return kExtendedKeys;
}

bool SONDERTASTEN(Services& svc, EditorState& st) {
  const std::uint8_t EE = svc.con.READKEY();
  return dispatch(kExtendedKeys, EE, svc, st);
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
  // Coming back from a tool's message to its line: no banner in the way.
  if (!at) COPYRIGHT(svc);
  st.LINE = 0;
  st.SOURCENAME = kNoName;
  st.INSERT = true;
  st.ENDE = false;
  st.GEAEND = false;
  st.history.clear();
  st.journal.restart(svc.fs);
  st.base = {};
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
  } else {
    // A text without a name that was lost is offered at a start without one.
    recoverFromJournal(svc, st, askAboutJournal(svc, st, {}));
    KOPF(svc.wind, st);
  }
  if (at) {
    // Counted from 1 as kx9asm's messages count; past the end, the last line.
    st.XCUR = static_cast<std::uint8_t>(at->column);
    goToLine(svc, st, at->line - 1);
    KOPF(svc.wind, st);
  }
}

void KX9EDIT::keepJournal() {
  if (!st.journal.enabled()) return;
  // Most keys of a session change nothing: they cost no question here. What
  // the keys changed goes out in a pause of typing: a write for each key
  // would cost a quarter more than the key itself. Typing without a pause
  // is written after 2 seconds or 200 changes all the same.
  if (st.journal.pending()) {
    const bool waiting =
        svc.con.KEYPRESSED() || svc.platform.waitForKey(svc.screen, Journal::kPauseMs);
    st.journal.idle(svc.fs, st, svc.platform.nowMs(), waiting);
  }
  const std::int64_t due = st.journal.syncDueIn(svc.platform.nowMs());
  if (due < 0 || svc.con.KEYPRESSED()) return;
  if (due == 0 || !svc.platform.waitForKey(svc.screen, static_cast<unsigned>(due)))
    st.journal.sync(svc.fs, svc.platform.nowMs());
}

bool KX9EDIT::step() {
  keepJournal();
  st.E = svc.con.READKEY();
  ++st.keys;
  const bool later = st.E == 0 ? SONDERTASTEN(svc, st) : dispatch(kPlainKeys, st.E, svc, st);
  // A paste of 10,000 lines is drawn once, not 10,000 times: the terminal is
  // shown only the last frame of a run of keys waiting anyway.
  if (later && svc.con.keyQueued()) {
    st.viewHeld = true;
  } else if (st.viewHeld) {
    releaseView(svc, st);
  } else {
    KOPF(svc.wind, st);
  }
  if (st.GEAEND && st.ENDE) NONSAVED(svc, st);
  return !st.ENDE;
}

int KX9EDIT::shutDown() {
  // Left cleanly: whatever was unsaved was let go or saved by the user.
  st.journal.restart(svc.fs);
  svc.wind.DELETEWINDOW(box::StatusBar.NR);
  svc.con.TEXTMODE(svc.con.LASTMODE);
  svc.con.CLRSCR();
  svc.con.WRITELN(kGoodBye);
  svc.con.DELAY(750);
  return 0;
}

std::string KX9EDIT::emergencySave(std::string* failure) {
  // The journal first, so that it too holds the last keys.
  st.journal.idle(svc.fs, st, svc.platform.nowMs(), false);
  st.journal.sync(svc.fs, svc.platform.nowMs());
  return kx9::emergencySave(svc, st, svc.emergencyDirs, failure);
}

}  // namespace kx9
