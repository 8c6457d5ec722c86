#include "files/loadsave.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "editor/textload.h"
#include "editor/view.h"
#include "files/errorbox.h"
#include "files/filename.h"
#include "files/recovery.h"
#include "files/sourcefile.h"
#include "platform/keys.h"
#include "wind/linesource.h"
#include "wind/modalbox.h"
#include "wind/parallel.h"
#include "wind/safewriter.h"

namespace kx9 {

namespace {

enum class SaveOutcome { Written, Cancelled, Failed };

constexpr std::string_view kFileLabel = "Enter Filename : ";

// Something stands under this name that saving would replace or refuse. A
// file this user may not read still counts, so that it is never replaced
// without the question.
bool nameTaken(Services& svc, const STRING79& name) {
  if (TextFile probe(svc.fs); probe.open(name.str()).ok()) return true;
  struct stat info {};
  return svc.fs.stat(name.str().c_str(), info).ok() && S_ISREG(info.st_mode);
}

bool askOverwrite(Services& svc) {
  ModalBox q(svc, box::Alert);
  q.write(3, 2, "File exists ! Overwrite (Y/N)?").put();
  return isYes(yesNo(svc));
}

// A file stands under the text's name that the text was not read from or
// written to as it is now: another program made or changed it, or the text
// never came from it whole.
bool foreignFile(Services& svc, const EditorState& st) {
  // What is no regular file is refused by the save itself, unasked.
  struct stat info {};
  if (!svc.fs.stat(st.SOURCENAME.str().c_str(), info).ok() || !S_ISREG(info.st_mode)) return false;
  return !st.origin.matches(info);
}

// The field until a name is confirmed that is new or may be replaced; false
// after Esc.
bool askName(Services& svc, const EditorState& st, STRING79& FNAME) {
  bool DONE = true;
  bool OVER = false;
  FieldBox prompt(svc, st, kFileLabel);
  do {
    OVER = false;
    prompt.attempt(FNAME, DONE);
    if (DONE) OVER = !nameTaken(svc, FNAME) || askOverwrite(svc);
  } while (DONE && !OVER);
  return DONE;
}

// Writes the text to SOURCENAME; between lines it asks whether the program
// must end, and then stops with the old file untouched.
IoResult writeText(Services& svc, EditorState& st) {
  SafeWriter out(svc.fs);
  out.copiesMayGoTo(svc.emergencyDirs);
  if (IoResult r = out.begin(st.SOURCENAME.str()); !r.ok()) return r;
  // Lines are put straight into pieces of the writer's size, which it
  // passes on uncopied; the buffer is no larger than the text needs.
  const std::size_t room =
      std::min(st.text.size() * kSourceLineBytes, SafeWriter::kLargestChunk) + kSourceLineBytes;
  const auto buf = std::make_unique_for_overwrite<char[]>(room);
  char* const begin = buf.get();
  char* at = begin;
  std::size_t n = 0;
  st.BOTTOM = false;
  // A walk of its own: AKT and the view stay as they are.
  for (const KNOTEN& HILF : st.text) {
    at = putSourceLine(at, HILF.TEXTI);
    if (static_cast<std::size_t>(at - begin) >= out.chunk()) {
      if (IoResult r = out.write({begin, static_cast<std::size_t>(at - begin)}); !r.ok()) return r;
      at = begin;
    }
    if (++n % kAskEvery == 0 && svc.platform.interruptPending()) return IoResult::fail(EINTR);
  }
  if (IoResult r = out.write({begin, static_cast<std::size_t>(at - begin)}); !r.ok()) return r;
  st.BOTTOM = true;
  return out.commit();
}

SaveOutcome saveText(Services& svc, EditorState& st) {
  const STRING79 oldName = st.SOURCENAME;
  // Without a name, after a failed save, and over a file the text did not
  // come from, the user decides where the text goes.
  bool askForName = st.SOURCENAME == kNoName || st.saveFailed;
  if (!askForName && foreignFile(svc, st)) askForName = !askOverwrite(svc);
  if (askForName) {
    STRING79 FNAME;
    if (!askName(svc, st, FNAME)) return SaveOutcome::Cancelled;
    st.SOURCENAME = FNAME;
  }

  IoResult written = writeText(svc, st);
  if (!written.ok()) {
    // Unwritten: the name typed for it is not taken, and GEAEND stays.
    st.SOURCENAME = oldName;
    st.saveFailed = true;
    if (written.error() == EINTR && svc.platform.interruptPending()) return SaveOutcome::Failed;
    FEHLER(svc, st, "Not saved: " + written.reason(), -1);
    return SaveOutcome::Failed;
  }
  struct stat info {};
  st.origin =
      svc.fs.stat(st.SOURCENAME.str().c_str(), info).ok() ? FileIdentity::of(info) : FileIdentity{};
  st.base = st.origin;
  // Nothing is unsaved: the journal goes, the next change begins a new one.
  st.journal.restart(svc.fs);
  st.saveFailed = false;
  st.GEAEND = false;
  return SaveOutcome::Written;
}

// A load that takes a while shows how far it is on the text window's first
// row, in its colours, and Esc stops it; keys typed meanwhile are dropped,
// since the screen they were meant for is not shown. Asked between the
// reads and every few thousand lines, from the loading thread.
class LoadProgress {
 public:
  static constexpr std::uint64_t kAfterMs = 500;
  static constexpr std::uint64_t kEveryMs = 100;

  LoadProgress(Services& svc, const LineSource& in)
      : svc_(svc),
        in_(in),
        size_(std::max<std::uint64_t>(in.size(), 1)),
        began_(svc.platform.nowMs()) {}

  bool stop() {
    if (svc_.platform.interruptPending()) return true;
    const std::uint64_t now = svc_.platform.nowMs();
    if (now - began_ < kAfterMs) return false;
    if (!shown_ || now - shownAt_ >= kEveryMs) show(now);
    // A terminal lost meanwhile stops the load; the next wait says so.
    try {
      while (!cancelled_ && svc_.platform.keyPressed(svc_.screen)) {
        const std::uint8_t key = svc_.platform.readKey(svc_.screen);
        cancelled_ = key == 27 && !svc_.platform.keyWasPasted();
      }
    } catch (const TerminalLost&) {
      return true;
    }
    return cancelled_;
  }

 private:
  void show(std::uint64_t now) {
    const std::uint64_t percent = std::min<std::uint64_t>(in_.consumed() * 100 / size_, 100);
    std::string line = "Loading ... " + std::to_string(percent) + " %   (Esc stops)";
    line.resize(kLineWidth, ' ');
    svc_.con.GOTOXY(1, 1);
    svc_.con.WRITE(line);
    svc_.platform.present(svc_.screen);
    shown_ = true;
    shownAt_ = now;
  }

  Services& svc_;
  const LineSource& in_;
  std::uint64_t size_;
  std::uint64_t began_;
  std::uint64_t shownAt_ = 0;
  bool shown_ = false;
  bool cancelled_ = false;
};

}  // namespace

void SAVE(Services& svc, EditorState& st) {
  (void)saveText(svc, st);
}

void NONSAVED(Services& svc, EditorState& st) {
  ModalBox q(svc, box::Unsaved);
  q.write(3, 2, "File not saved! Save (Y/N)?").put();
  // Only N lets the text go: a save that failed or was cancelled in the name
  // field is no answer, so the question comes back. The program told to end
  // does not wait for one.
  for (;;) {
    st.E = yesNo(svc);
    svc.crt1.CURSOR_ON();
    if (!isYes(st.E) || saveText(svc, st) == SaveOutcome::Written) break;
    if (svc.platform.interruptPending()) break;
    svc.crt1.CURSOR_OFF();
  }
}

void LOAD(Services& svc, EditorState& st) {
  if (st.GEAEND) NONSAVED(svc, st);
  RESTART(svc, st);
  st.origin = {};
  st.saveFailed = false;
  TextFile DAT(svc.fs);
  bool GUELTIG = false;
  bool DONE = false;
  IoResult refused;
  {
    FieldBox prompt(svc, st, kFileLabel);
    do {
      GUELTIG = false;
      prompt.attempt(st.SOURCENAME, DONE);
      if (DONE) {
        const IoResult opened = DAT.open(st.SOURCENAME.str());
        if (opened.ok()) {
          GUELTIG = true;
        } else if (opened.error() == ENOENT) {
          ModalBox a(svc, box::Alert);
          a.write(3, 2, "File not exist !? ").put();
          svc.con.DELAY(2000);
        } else {
          // The file is there but cannot be read: its name must not become
          // the text's, or the next save would replace it unasked.
          refused = opened;
          break;
        }
      }
    } while (DONE && !GUELTIG);
  }
  if (!refused.ok()) {
    st.SOURCENAME = kNoName;
    FEHLER(svc, st, "Not loaded: " + refused.reason(), -1);
    return;
  }
  if (!DONE) return;
  const JournalOffer offer = askAboutJournal(svc, st, st.SOURCENAME.str());
  if (offer.answer == JournalOffer::Answer::Stop) {
    st.SOURCENAME = kNoName;
    return;
  }
  if (READTEXT(svc, st, DAT)) recoverFromJournal(svc, st, offer);
}

bool READTEXT(Services& svc, EditorState& st, TextFile& DAT) {
  // Changed no more: an interrupted load leaves nothing worth an emergency copy.
  st.GEAEND = false;
  Loaded loaded = Loaded::All;
  bool cut = false;
  bool afterCtrlZ = false;
  IoResult readError;
  {
    LineSource in(svc.fs, DAT.fd(), 0, DAT.end());
    LoadProgress progress(svc, in);
    // In place of the blank line RESTART left; an empty file is one blank line.
    st.text.clear();
    loaded = loadText(st.text, in, [&progress] { return progress.stop(); });
    if (st.text.empty()) st.text.appendRequired(blankLine());
    st.AKT = st.text.first();
    cut = in.cut();
    afterCtrlZ = loaded == Loaded::All && in.textAfterCtrlZ();
    readError = in.readError();
  }
  const FileIdentity identity = FileIdentity::of(DAT.info());
  DAT.close();
  if (loaded != Loaded::All || !readError.ok()) {
    // Never a part of the file that could later be saved over the whole.
    RESTART(svc, st);
    st.GEAEND = false;
    if (loaded == Loaded::Interrupted) return false;
    FEHLER(svc, st,
           loaded == Loaded::All ? "Not loaded: " + readError.reason() : std::string(kNoMemory),
           -1);
    return false;
  }
  // A text that is not the whole file must not replace it unasked.
  if (!cut && !afterCtrlZ) st.origin = identity;
  st.base = identity;
  st.LINE = 0;
  st.XCUR = 1;
  st.YCUR = 1;
  AUSGABE(svc, st);
  // The load is done: a notice says what of the file was left out.
  if (cut) NOTICE(svc, st, "Long lines cut at column 79");
  if (afterCtrlZ) NOTICE(svc, st, "Text after Ctrl-Z not loaded");
  return true;
}

void LOADNAMED(Services& svc, EditorState& st, std::string_view name) {
  RESTART(svc, st);
  st.origin = {};
  st.saveFailed = false;
  // The field's rule: a name without a dot is a source file's.
  std::string full(name);
  if (full.find('.') == std::string::npos) full += ".kx9";
  // A longer name would be cut, and a save would then write another file.
  if (full.size() > STRING79::capacity()) {
    FEHLER(svc, st, "Not loaded: name over 79 characters", -1);
    return;
  }
  TextFile DAT(svc.fs);
  const IoResult opened = DAT.open(full);
  // No such file: the empty text carries its name, and the first save makes
  // it. A failed read names the empty text "NONAME.KX9" again.
  if (opened.ok() || opened.error() == ENOENT) {
    const JournalOffer offer = askAboutJournal(svc, st, full);
    if (offer.answer == JournalOffer::Answer::Stop) return;
    st.SOURCENAME = STRING79(full);
    if (!opened.ok() || READTEXT(svc, st, DAT)) recoverFromJournal(svc, st, offer);
  } else {
    FEHLER(svc, st, "Not loaded: " + opened.reason(), -1);
  }
}

}  // namespace kx9
