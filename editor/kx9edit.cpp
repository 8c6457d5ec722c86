/*
 * Runs the editor from its first screen to its farewell: run() sets up a text of one blank line,
 * then takes one key per step() until ENDE is set. Printable characters are typed in, a few
 * control codes are dispatched directly, and extended keys go on to SONDERTASTEN(). The handlers
 * share AKT, XCUR and YCUR, from which AUSGABE() redraws the text, so startUp() must have set them
 * first.
 */
#include "editor/kx9edit.h"

#include "platform/keys.h"

namespace kx9 {

KX9EDIT::KX9EDIT(Platform& p, std::int64_t heapBudget)
    : platform(p), heap(heapBudget), con(screen, p), wind(screen, heap), crt1(screen) {}

KX9EDIT::~KX9EDIT() {
  freeText();
}

int KX9EDIT::run() {
  startUp();
  while (step()) {
  }
  return shutDown();
}

void KX9EDIT::startUp() {
  COPYRIGHT();
  LINE = 0;
  SOURCENAME = kNoName;
  INSERT = true;
  ENDE = false;
  GEAEND = false;
  freeText();
  AKT = newLine(blankLine());
  if (AKT == nullptr) {
    // The editor cannot exist without its one line; count it regardless.
    AKT = new KNOTEN{STRING79(blankLine()), nullptr, nullptr};
    heap.charge(sizeof(KNOTEN));
  }
  con.TEXTBACKGROUND(kTextBack);
  con.TEXTCOLOR(kTextColor);
  buildStatusBar();
  con.WINDOW(1, 2, 80, 25);
  XCUR = static_cast<std::uint8_t>(con.WHEREX());
  YCUR = static_cast<std::uint8_t>(con.WHEREY());
  KOPF();
  AUSGABE();
}

bool KX9EDIT::step() {
  E = con.READKEY();
  if (E >= 32 && E <= 126) {
    TEXTI(static_cast<char>(E));
  } else {
    switch (E) {
      case key::Esc: ENDE = true; break;
      case key::Enter:
        RETURN();
        GEAEND = true;
        break;
      case key::Backspace: BACKDELETE(); break;
      case key::Tab: TAB(); break;
      // A zero announces a key in two parts; SONDERTASTEN() reads the second, so one pass uses up
      // both.
      case 0: SONDERTASTEN(); break;
      default: break;  // other control codes and codes above 126
    }
  }
  KOPF();
  if (GEAEND && ENDE) NONSAVED();
  return !ENDE;
}

int KX9EDIT::shutDown() {
  wind.DELETEWINDOW(6);
  con.TEXTMODE(con.LASTMODE);
  con.CLRSCR();
  con.WRITELN(kGoodBye);
  con.DELAY(750);
  return 0;
}

// AKT goes on row YCUR and its neighbours are walked outwards from it: with YCUR at 5, later lines
// fill rows 6 to 23 and earlier ones rows 4 to 1. Rows beyond either end of the text stay as
// CLRSCR() left them.
void KX9EDIT::AUSGABE() {
  con.CLRSCR();
  con.GOTOXY(1, YCUR);
  con.WRITE(AKT->TEXTI.view());
  TEXTPTR HILF = AKT->NEXT;
  int I = YCUR + 1;
  while (HILF != nullptr && I < 24) {
    con.GOTOXY(1, I);
    con.WRITE(HILF->TEXTI.view());
    HILF = HILF->NEXT;
    ++I;
  }
  HILF = AKT->PRED;
  I = YCUR - 1;
  while (HILF != nullptr && I > 0) {
    con.GOTOXY(1, I);
    con.WRITE(HILF->TEXTI.view());
    HILF = HILF->PRED;
    --I;
  }
  con.GOTOXY(XCUR, YCUR);
}

void KX9EDIT::SONDERTASTEN() {
  std::uint8_t EE = con.READKEY();
  switch (EE) {
    case key::Up: CURSOR_UP(); break;
    case key::Down: CURSOR_DOWN(); break;
    case key::Left: CURSOR_LEFT(); break;
    case key::Right: CURSOR_RIGHT(); break;
    case key::PgUp: PAGE_UP(); break;
    case key::PgDn: PAGE_DOWN(); break;
    case key::Home: POS1(); break;
    case key::End: LINE_END(); break;
    case key::Ins: INSERT = !INSERT; break;
    case key::Del: DELETE(); break;
    case key::AltY: DELETE_LINE(); break;
    case key::AltS: SAVE(); break;
    case key::AltL: LOAD(); break;
    case key::AltN:
      if (GEAEND) NONSAVED();
      RESTART();
      break;
    case key::AltX: ENDE = true; break;
    case key::F1: HELP(); break;
    case key::AltA:
      ASSEMBLE();
      if (DONE) {
        // Line and row must move together: the first line drawn with YCUR still at 10 would leave
        // rows 1 to 9 empty.
        TOP(AKT);
        LINE = 0;
        XCUR = 1;
        YCUR = 1;
      }
      AUSGABE();
      break;
    default: break;
  }
}

}  // namespace kx9
