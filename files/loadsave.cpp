#include <sys/stat.h>

#include <string>

#include "editor/kx9edit.h"
#include "files/sourcefile.h"
#include "platform/keys.h"

namespace kx9 {

namespace {

constexpr std::uint8_t kPromptAttr = 0x30;
constexpr std::uint8_t kAlertAttr = 0x4F;

enum class SaveOutcome { Written, Cancelled, Failed };

void openPrompt(KX9EDIT& ed) {
  ed.wind.MAKEWINDOW(1, 5, 5, 70, 5, kPromptAttr, 2);
  ed.wind.WRITETOWINDOW(1, 3, 3, kPromptAttr, "Enter Filename : ");
  ed.wind.PUTWINDOW(1);
  ed.con.TEXTBACKGROUND(3);
  ed.con.TEXTCOLOR(0);
}

// One attempt: only the first 22 columns of the field are cleared, so the
// tail of a longer earlier name stays until it is typed over.
void promptAttempt(KX9EDIT& ed, STRING79& name, bool& done) {
  ed.con.GOTOXY(26, 6);
  ed.con.WRITE(CONSTSTR(' ', 22));
  ed.con.GOTOXY(26, 6);
  ed.FILENAME(name, done);
}

void closePrompt(KX9EDIT& ed) {
  ed.wind.RESTOREWINDOW(1);
  ed.wind.DELETEWINDOW(1);
  ed.con.TEXTCOLOR(kTextColor);
  ed.con.TEXTBACKGROUND(kTextBack);
  ed.placeCursor();
}

// Only Y, y, N and n answer; every other code, Esc and either half of an
// extended key included, is ignored.
std::uint8_t yesNo(KX9EDIT& ed) {
  for (;;) {
    std::uint8_t E = ed.con.READKEY();
    if (E == 'Y' || E == 'y' || E == 'N' || E == 'n') return E;
  }
}

bool isYes(std::uint8_t E) {
  return E == 'Y' || E == 'y';
}

void openAlert(KX9EDIT& ed, int slot, std::string_view text) {
  ed.wind.MAKEWINDOW(slot, 20, 6, 40, 3, kAlertAttr, 2);
  ed.wind.WRITETOWINDOW(slot, 3, 2, kAlertAttr, text);
  ed.crt1.CURSOR_OFF();
  ed.wind.PUTWINDOW(slot);
}

void closeAlert(KX9EDIT& ed, int slot) {
  ed.wind.RESTOREWINDOW(slot);
  ed.wind.DELETEWINDOW(slot);
  ed.crt1.CURSOR_ON();
}

// Something stands under this name that saving would replace or refuse. A
// file this user may not read still counts, so that it is never replaced
// without the question.
bool nameTaken(KX9EDIT& ed, const STRING79& name) {
  TextReader probe(ed.fs);
  if (probe.open(name.str()).ok()) return true;
  struct stat st {};
  return ed.fs.stat(name.str().c_str(), st).ok() && S_ISREG(st.st_mode);
}

SaveOutcome saveText(KX9EDIT& ed) {
  bool DONE = true;
  const STRING79 oldName = ed.SOURCENAME;
  if (ed.SOURCENAME == kNoName) {
    STRING79 FNAME;
    bool OVER = false;
    openPrompt(ed);
    do {
      OVER = false;
      promptAttempt(ed, FNAME, DONE);
      if (DONE) {
        if (!nameTaken(ed, FNAME)) {
          OVER = true;
        } else {
          openAlert(ed, 2, "File exists ! Overwrite (Y/N)?");
          OVER = isYes(yesNo(ed));
          closeAlert(ed, 2);
        }
      }
    } while (DONE && !OVER);
    closePrompt(ed);
    if (DONE) ed.SOURCENAME = FNAME;
  }
  if (!DONE) return SaveOutcome::Cancelled;

  SafeWriter out(ed.fs);
  bool ok = out.begin(ed.SOURCENAME.str()).ok();
  if (ok) {
    // A walk of its own: AKT and the view stay as they are.
    TEXTPTR HILF = ed.AKT;
    TOP(HILF);
    std::string line;
    ed.BOTTOM = false;
    while (ok && !ed.BOTTOM) {
      sourceLine(line, HILF->TEXTI);
      ok = out.write(line).ok();
      if (HILF->NEXT == nullptr)
        ed.BOTTOM = true;
      else
        HILF = HILF->NEXT;
    }
    ok = ok && out.commit().ok();
  }
  if (!ok) {
    // Unwritten: the name typed for it is not taken, so the next save asks
    // again, and GEAEND stays.
    ed.SOURCENAME = oldName;
    ed.FEHLER("Not saved: " + out.reason(), -1);
    return SaveOutcome::Failed;
  }
  ed.GEAEND = false;
  return SaveOutcome::Written;
}

}  // namespace

void KX9EDIT::SAVE() {
  (void)saveText(*this);
}

void KX9EDIT::NONSAVED() {
  openAlert(*this, 3, "File not saved! Save (Y/N)?");
  // A save that failed is no answer: the text would be lost, so ask again.
  for (;;) {
    E = yesNo(*this);
    crt1.CURSOR_ON();
    if (!isYes(E) || saveText(*this) != SaveOutcome::Failed) break;
    crt1.CURSOR_OFF();
  }
  wind.RESTOREWINDOW(3);
  wind.DELETEWINDOW(3);
}

void KX9EDIT::LOAD() {
  if (GEAEND) NONSAVED();
  RESTART();
  TextReader DAT(fs);
  bool GUELTIG = false;
  bool DONE = false;
  openPrompt(*this);
  do {
    GUELTIG = false;
    promptAttempt(*this, SOURCENAME, DONE);
    if (DONE) {
      if (DAT.open(SOURCENAME.str()).ok()) {
        GUELTIG = true;
      } else {
        openAlert(*this, 2, "File not exist !? ");
        con.DELAY(2000);
        closeAlert(*this, 2);
      }
    }
  } while (DONE && !GUELTIG);
  closePrompt(*this);
  if (!DONE) return;

  bool fits = true;
  std::string ZEI;
  while (fits && !DAT.eof()) {
    DAT.readLine(kLineWidth, ZEI);
    ZEI.resize(kLineWidth, ' ');
    fits = EINFUEGEN_NACH(AKT, ZEI);
  }
  const IoResult readError = DAT.readError();
  DAT.close();
  if (!fits || !readError.ok()) {
    // Never a part of the file that could later be saved over the whole.
    RESTART();
    GEAEND = false;
    FEHLER(fits ? "Not loaded: " + readError.reason() : std::string(kNoMemory), -1);
    return;
  }
  GEAEND = false;
  TOP(AKT);
  LINE = 0;
  YCUR = 1;
  DELETE_LINE();
}

}  // namespace kx9
