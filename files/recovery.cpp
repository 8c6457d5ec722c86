#include "files/recovery.h"

#include <ctime>

#include "editor/view.h"
#include "files/errorbox.h"
#include "wind/modalbox.h"

namespace kx9 {

namespace {

// Columns 3 to 62 lie inside the frame.
constexpr std::size_t kInside = 60;

bool ask(Services& svc, std::string_view first, std::string_view second = {}) {
  ModalBox q(svc, box::Journal);
  q.write(3, 2, first.substr(0, kInside));
  if (!second.empty()) q.write(3, 3, second.substr(0, kInside));
  q.put();
  return isYes(yesNo(svc));
}

std::string when(const struct timespec& t) {
  struct tm local {};
  char buf[32] = {};
  const time_t secs = t.tv_sec;
  if (::localtime_r(&secs, &local) == nullptr ||
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local) == 0)
    return "?";
  return buf;
}

// The file is as the journal's changes found it: the same file, untouched,
// or still no file where there was none.
bool sameBase(Services& svc, const std::string& name, const FileIdentity& base) {
  if (name.empty()) return true;
  struct stat info {};
  const IoResult r = svc.fs.stat(name.c_str(), info);
  if (!base.known) return r.error() == ENOENT;
  return r.ok() && base.matches(info);
}

// A name cut at the front to fit beside the rest of a line.
std::string fitted(const std::string& name, std::size_t room) {
  return name.size() <= room ? name : "..." + name.substr(name.size() - (room - 3));
}

}  // namespace

JournalOffer askAboutJournal(Services& svc, EditorState& st, const std::string& name) {
  JournalOffer offer;
  if (!st.journal.enabled()) return offer;
  const std::string source = journalSourceName(svc.fs, name.empty() ? std::string(kNoName) : name);
  bool told = false;
  for (JournalContent& j : journalsOf(svc.fs, source, st.journal.places())) {
    if (j.status != JournalContent::Status::Ok) {
      // Never replayed, never removed: the notice says why.
      if (!told) NOTICE(svc, st, "Journal not used: " + j.why);
      told = true;
      continue;
    }
    if (stillRunning(svc.fs, j.header.writer)) {
      // Two texts without a name are two texts: nothing to warn of.
      if (name.empty()) continue;
      const std::string pid =
          " is open in another kx9edit (pid " + std::to_string(j.header.writer.pid) + ").";
      if (!ask(svc, fitted(name, kInside - pid.size()) + pid, "Open anyway (Y/N)?")) {
        offer.answer = JournalOffer::Answer::Stop;
        return offer;
      }
      continue;
    }
    const bool same = sameBase(svc, name, j.header.base);
    const std::string question =
        "Unsaved changes from " + when(j.written) + " found. Recover (Y/N)?";
    if (ask(svc, question, same ? "" : "... the file has changed since.")) {
      offer.answer = JournalOffer::Answer::Recover;
      offer.journal = std::move(j);
      return offer;
    }
    // One key must not throw the work away.
    if (ask(svc, "Delete them (Y/N)?")) (void)svc.fs.unlink(j.file.c_str());
    return offer;
  }
  return offer;
}

void recoverFromJournal(Services& svc, EditorState& st, const JournalOffer& offer) {
  if (offer.answer != JournalOffer::Answer::Recover) return;
  std::string why;
  bool intact = true;
  if (replayJournal(st, offer.journal, why, intact)) {
    st.journal.retire(offer.journal.file);
    AUSGABE(svc, st);
    NOTICE(svc, st, "Recovered from the journal");
    return;
  }
  // The text is the file as loaded, its journal kept for another try.
  if (!intact) RESTART(svc, st);
  st.journal.restart(svc.fs);
  st.GEAEND = false;
  AUSGABE(svc, st);
  NOTICE(svc, st, "Journal not used: " + why);
}

}  // namespace kx9
