#include "files/loadsave.h"

#include <sys/stat.h>

#include <string>

#include "editor/typing.h"
#include "editor/view.h"
#include "files/errorbox.h"
#include "files/filename.h"
#include "files/sourcefile.h"
#include "platform/keys.h"
#include "wind/safewriter.h"
#include "wind/textreader.h"

namespace kx9 {

namespace {

constexpr std::uint8_t kPromptAttr = 0x30;
constexpr std::uint8_t kAlertAttr = 0x4F;

enum class SaveOutcome { Written, Cancelled, Failed };

void openPrompt(Services& svc) {
  svc.wind.MAKEWINDOW(1, 5, 5, 70, 5, kPromptAttr, 2);
  svc.wind.WRITETOWINDOW(1, 3, 3, kPromptAttr, "Enter Filename : ");
  svc.wind.PUTWINDOW(1);
  svc.con.TEXTBACKGROUND(3);
  svc.con.TEXTCOLOR(0);
}

// One attempt: only the first 22 columns of the field are cleared, so the
// tail of a longer earlier name stays until it is typed over.
void promptAttempt(Services& svc, STRING79& name, bool& done) {
  svc.con.GOTOXY(26, 6);
  svc.con.WRITE(CONSTSTR(' ', 22));
  svc.con.GOTOXY(26, 6);
  FILENAME(svc, name, done);
}

void closePrompt(Services& svc, const EditorState& st) {
  svc.wind.RESTOREWINDOW(1);
  svc.wind.DELETEWINDOW(1);
  svc.con.TEXTCOLOR(kTextColor);
  svc.con.TEXTBACKGROUND(kTextBack);
  placeCursor(svc, st);
}

// Only Y, y, N and n answer; every other code, Esc and either half of an
// extended key included, is ignored.
std::uint8_t yesNo(Services& svc) {
  for (;;) {
    std::uint8_t E = svc.con.READKEY();
    if (E == 'Y' || E == 'y' || E == 'N' || E == 'n') return E;
  }
}

bool isYes(std::uint8_t E) {
  return E == 'Y' || E == 'y';
}

void openAlert(Services& svc, int slot, std::string_view text) {
  svc.wind.MAKEWINDOW(slot, 20, 6, 40, 3, kAlertAttr, 2);
  svc.wind.WRITETOWINDOW(slot, 3, 2, kAlertAttr, text);
  svc.crt1.CURSOR_OFF();
  svc.wind.PUTWINDOW(slot);
}

void closeAlert(Services& svc, int slot) {
  svc.wind.RESTOREWINDOW(slot);
  svc.wind.DELETEWINDOW(slot);
  svc.crt1.CURSOR_ON();
}

// Something stands under this name that saving would replace or refuse. A
// file this user may not read still counts, so that it is never replaced
// without the question.
bool nameTaken(Services& svc, const STRING79& name) {
  TextReader probe(svc.fs);
  if (probe.open(name.str()).ok()) return true;
  struct stat info {};
  return svc.fs.stat(name.str().c_str(), info).ok() && S_ISREG(info.st_mode);
}

SaveOutcome saveText(Services& svc, EditorState& st) {
  bool DONE = true;
  const STRING79 oldName = st.SOURCENAME;
  if (st.SOURCENAME == kNoName) {
    STRING79 FNAME;
    bool OVER = false;
    openPrompt(svc);
    do {
      OVER = false;
      promptAttempt(svc, FNAME, DONE);
      if (DONE) {
        if (!nameTaken(svc, FNAME)) {
          OVER = true;
        } else {
          openAlert(svc, 2, "File exists ! Overwrite (Y/N)?");
          OVER = isYes(yesNo(svc));
          closeAlert(svc, 2);
        }
      }
    } while (DONE && !OVER);
    closePrompt(svc, st);
    if (DONE) st.SOURCENAME = FNAME;
  }
  if (!DONE) return SaveOutcome::Cancelled;

  SafeWriter out(svc.fs);
  bool ok = out.begin(st.SOURCENAME.str()).ok();
  if (ok) {
    // A walk of its own: AKT and the view stay as they are.
    std::string line;
    st.BOTTOM = false;
    for (const KNOTEN& HILF : st.text) {
      sourceLine(line, HILF.TEXTI);
      if (!(ok = out.write(line).ok())) break;
    }
    st.BOTTOM = ok;
    ok = ok && out.commit().ok();
  }
  if (!ok) {
    // Unwritten: the name typed for it is not taken, so the next save asks
    // again, and GEAEND stays.
    st.SOURCENAME = oldName;
    FEHLER(svc, st, "Not saved: " + out.reason(), -1);
    return SaveOutcome::Failed;
  }
  st.GEAEND = false;
  return SaveOutcome::Written;
}

}  // namespace

void SAVE(Services& svc, EditorState& st) {
  (void)saveText(svc, st);
}

void NONSAVED(Services& svc, EditorState& st) {
  openAlert(svc, 3, "File not saved! Save (Y/N)?");
  // A save that failed is no answer: the text would be lost, so ask again.
  for (;;) {
    st.E = yesNo(svc);
    svc.crt1.CURSOR_ON();
    if (!isYes(st.E) || saveText(svc, st) != SaveOutcome::Failed) break;
    svc.crt1.CURSOR_OFF();
  }
  svc.wind.RESTOREWINDOW(3);
  svc.wind.DELETEWINDOW(3);
}

void LOAD(Services& svc, EditorState& st) {
  if (st.GEAEND) NONSAVED(svc, st);
  RESTART(svc, st);
  TextReader DAT(svc.fs);
  bool GUELTIG = false;
  bool DONE = false;
  openPrompt(svc);
  do {
    GUELTIG = false;
    promptAttempt(svc, st.SOURCENAME, DONE);
    if (DONE) {
      if (DAT.open(st.SOURCENAME.str()).ok()) {
        GUELTIG = true;
      } else {
        openAlert(svc, 2, "File not exist !? ");
        svc.con.DELAY(2000);
        closeAlert(svc, 2);
      }
    }
  } while (DONE && !GUELTIG);
  closePrompt(svc, st);
  if (!DONE) return;

  // Appended after the blank line RESTART left, which goes at the end.
  const bool fits = st.text.load(DAT);
  const IoResult readError = DAT.readError();
  DAT.close();
  if (!fits || !readError.ok()) {
    // Never a part of the file that could later be saved over the whole.
    RESTART(svc, st);
    st.GEAEND = false;
    FEHLER(svc, st, fits ? "Not loaded: " + readError.reason() : std::string(kNoMemory), -1);
    return;
  }
  st.GEAEND = false;
  st.AKT = st.text.first();
  st.LINE = 0;
  st.YCUR = 1;
  DELETE_LINE(svc, st);
}

}  // namespace kx9
