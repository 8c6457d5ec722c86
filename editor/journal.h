#pragma once
// The recovery journal: every change of a text since its last load or save,
// appended to a hidden file beside its file while the editor is idle, so
// that what no handler can catch (SIGKILL, a power cut, a machine gone)
// can be replayed onto the file at the next start.
//
// The file: "KX9JRNL1", then records, each
//   u32 payload length, u64 sequence number, u8 kind, payload, u32 CRC-32
// of sequence, kind and payload, all little-endian. Record 0 is the header
// ('H'); a record whose length, checksum or number does not follow ends the
// journal there, so a torn end is dropped. The other kinds, each with the
// 0-based line number it starts at:
//   'S' a line's characters before and now;  'I' n lines linked in there,
//   after the lines before and after them (each a flag and the line);
//   'D' n lines taken out from there;  'C'/'c' n lines whose columns (79 bits
//   each) became capitals/small letters.
// Each batch of changes, written between two keys, ends with a 'K': only
// whole batches count, so a text comes back as it was between keys.
// A line is its length, how many characters are stored, and those: the
// blanks at its end are left out.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/changelog.h"
#include "wind/filesystem.h"
#include "wind/process.h"

namespace kx9 {

struct EditorState;

inline constexpr std::string_view kJournalSuffix = ".journal";

struct JournalHeader {
  // The file's absolute name; for a text without one, NONAME.KX9 in the
  // directory the editor ran in.
  std::string path;
  // The file as the text was last read from or written to it; not known
  // when there was no file.
  FileIdentity base;
  ProcessStamp writer;
};

class Journal : public ChangeLog {
 public:
  static constexpr std::uint64_t kSyncAfterMs = 2000;
  static constexpr std::uint64_t kSyncAfterChanges = 200;
  // The pause after a key that counts as the editor being idle.
  static constexpr unsigned kPauseMs = 300;

  explicit Journal(const LineList& text) : text_(text) {}
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Off until told where a journal may go when its file's own directory
  // refuses it, and where an unnamed text's goes: a text of a test or a
  // tool leaves no file behind.
  void enable(std::vector<std::string> places) {
    places_ = std::move(places);
    enabled_ = true;
  }
  bool enabled() const { return enabled_; }
  // Whose journal it says it is: this process unless told otherwise (a
  // test's stand-in for an editor that has ended).
  void writeAs(ProcessStamp s) { as_ = std::move(s); }
  const std::vector<std::string>& places() const { return places_; }

  void changed(TEXTPTR L, const STRING79& before) override;
  void cased(TEXTPTR L, const std::bitset<kLineWidth>& columns, bool capitals) override;
  void linking(TEXTPTR pred) override;
  void linked(TEXTPTR first, std::size_t n) override;
  void unlinking(TEXTPTR first, std::size_t n) override;

  // The text was let go, or written to its file: its journal (and one it was
  // recovered from) goes; the next change begins a new one.
  void restart(FileSystem& fs);
  // After a key: what is pending goes to the file when no key came in a
  // pause, or when it has waited 2 seconds or 200 changes; made first, on
  // the first change, under st's file name.
  void idle(FileSystem& fs, const EditorState& st, std::uint64_t nowMs, bool keyWaiting);
  // Changes not yet written.
  bool pending() const { return open_.kind != 0 || !pending_.empty(); }
  // Milliseconds until written changes are due to be flushed; -1 for none.
  std::int64_t syncDueIn(std::uint64_t nowMs) const;
  void sync(FileSystem& fs, std::uint64_t nowMs);
  // A journal this text was recovered from: removed once this one holds
  // its changes on disk, or with this one.
  void retire(std::string path) { retired_ = std::move(path); }

  // Where the journal stands; empty before the first change is written.
  const std::string& path() const { return path_; }
  // Bytes of the file known to be on the disk (a power cut keeps these).
  std::uint64_t syncedBytes() const { return synced_; }
  std::uint64_t writtenBytes() const { return written_; }
  // The journal could not be made or written: changes go nowhere until
  // the next text or save.
  bool failed() const { return failed_; }

 private:
  // The record being gathered: changes of one line, or of a run of lines,
  // that follow each other add to it until another kind comes.
  struct Open {
    char kind = 0;
    std::size_t at = 0, n = 0;
    std::string payload;          // 'C', 'c', 'D': the items; 'I': the lines around
    STRING79 before;              // 'S'
    std::vector<STRING79> lines;  // 'S': the line now; 'I': the lines
  };
  bool recording() const { return enabled_ && !failed_; }
  // The 0-based number of a line of the text, walked from the nearest of
  // the last line found, the first and the last.
  std::size_t number(TEXTPTR L);
  // Opens a record of kind at `at`, unless the open one goes on there.
  void runOf(char kind, std::size_t at, std::size_t n);
  void close();
  void frame(char kind, const std::string& payload);
  void counted(std::size_t n, std::uint64_t now);
  bool create(FileSystem& fs, const EditorState& st);
  void drop(FileSystem& fs);

  const LineList& text_;
  bool enabled_ = false;
  bool failed_ = false;
  std::vector<std::string> places_;
  std::optional<ProcessStamp> as_;
  // The last line found and its number.
  TEXTPTR known_ = nullptr;
  std::size_t knownAt_ = 0;
  std::size_t linkAt_ = 0;  // where the lines being linked in go
  Open open_;
  std::string pending_;  // whole records not yet written
  std::uint64_t seq_ = 0;
  std::size_t pendingChanges_ = 0, unsyncedChanges_ = 0;
  std::uint64_t pendingSince_ = 0, unsyncedSince_ = 0;
  bool unsynced_ = false;
  std::uint64_t syncedAt_ = 0;  // of the last flush, when synced_ is not 0
  bool haveTime_ = false;
  std::uint64_t lastNow_ = 0;
  int fd_ = -1;
  int dir_ = -1;
  std::string name_, path_, retired_;
  std::uint64_t written_ = 0, synced_ = 0;
};

// What a journal file holds, read back.
struct JournalContent {
  enum class Status { Ok, Unreadable, Foreign, Damaged };
  Status status = Status::Unreadable;
  std::string why;  // for a status other than Ok
  std::string file;
  JournalHeader header;
  struct timespec written {};  // its last change
  std::string records;         // the records after the header, whole batches only
};
JournalContent readJournal(FileSystem& fs, const std::string& file);

// The journals that name `source` (an absolute name, as
// journalSourceName makes it), beside it, in the current directory and in
// places: the newest first.
std::vector<JournalContent> journalsOf(FileSystem& fs, const std::string& source,
                                       const std::vector<std::string>& places);
// The absolute name a journal's header gives a source file.
std::string journalSourceName(FileSystem& fs, const std::string& name);

// Replays j onto st's text through the edit path, as one step of the
// history; false, with why, when a change does not fit the text: the text
// is then as before when `intact` is true.
bool replayJournal(EditorState& st, const JournalContent& j, std::string& why, bool& intact);

}  // namespace kx9
