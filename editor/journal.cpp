#include "editor/journal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "editor/edit.h"
#include "editor/state.h"
#include "wind/filesystem_walk.h"
#include "wind/letters.h"
#include "wind/safewriter.h"

namespace kx9 {

namespace {

constexpr std::string_view kMagic = "KX9JRNL1";
// A record's length, sequence number and kind before its payload, its
// checksum after.
constexpr std::size_t kFrameHead = 4 + 8 + 1;
constexpr std::size_t kFrameTail = 4;
constexpr std::size_t kColumnBytes = (kLineWidth + 7) / 8;

std::uint32_t crc32(const char* p, std::size_t n, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i)
    crc = table[(crc ^ static_cast<std::uint8_t>(p[i])) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void put(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putText(std::string& out, std::string_view s) {
  put(out, s.size(), 2);
  out.append(s);
}
void putLine(std::string& out, const STRING79& L) {
  std::string_view v = L.view();
  std::size_t stored = v.size();
  while (stored > 0 && v[stored - 1] == ' ') --stored;
  put(out, v.size(), 1);
  put(out, stored, 1);
  out.append(v.substr(0, stored));
}

// Reads what put wrote; every get fails once past the end.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool ok() const { return ok_; }
  bool done() const { return at_ == s_.size(); }
  std::uint64_t get(int bytes) {
    if (!need(static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(s_[at_ + i])) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return v;
  }
  std::string_view bytes(std::size_t n) {
    if (!need(n)) return {};
    std::string_view v = s_.substr(at_, n);
    at_ += n;
    return v;
  }
  std::string text() { return std::string(bytes(get(2))); }
  STRING79 line() {
    const std::size_t len = get(1), stored = get(1);
    if (len > kLineWidth || stored > len) ok_ = false;
    std::string s(bytes(stored));
    s.resize(ok_ ? len : 0, ' ');
    return STRING79(s);
  }

 private:
  bool need(std::size_t n) {
    if (!ok_ || s_.size() - at_ < n) ok_ = false;
    return ok_;
  }
  std::string_view s_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::string headerPayload(const JournalHeader& h) {
  std::string p;
  const FileIdentity& b = h.base;
  put(p, b.known ? 1 : 0, 1);
  put(p, static_cast<std::uint64_t>(b.dev), 8);
  put(p, static_cast<std::uint64_t>(b.ino), 8);
  put(p, static_cast<std::uint64_t>(b.size), 8);
  put(p, static_cast<std::uint64_t>(b.mtime.tv_sec), 8);
  put(p, static_cast<std::uint64_t>(b.mtime.tv_nsec), 8);
  put(p, static_cast<std::uint64_t>(b.ctime.tv_sec), 8);
  put(p, static_cast<std::uint64_t>(b.ctime.tv_nsec), 8);
  putText(p, h.path);
  putText(p, h.writer.host);
  putText(p, h.writer.boot);
  put(p, h.writer.pid, 4);
  put(p, h.writer.start, 8);
  return p;
}

bool readHeader(std::string_view payload, JournalHeader& h) {
  Reader r(payload);
  FileIdentity& b = h.base;
  b.known = r.get(1) != 0;
  b.dev = static_cast<dev_t>(r.get(8));
  b.ino = static_cast<ino_t>(r.get(8));
  b.size = static_cast<off_t>(r.get(8));
  b.mtime.tv_sec = static_cast<time_t>(r.get(8));
  b.mtime.tv_nsec = static_cast<long>(r.get(8));
  b.ctime.tv_sec = static_cast<time_t>(r.get(8));
  b.ctime.tv_nsec = static_cast<long>(r.get(8));
  h.path = r.text();
  h.writer.host = r.text();
  h.writer.boot = r.text();
  h.writer.pid = static_cast<std::uint32_t>(r.get(4));
  h.writer.start = r.get(8);
  return r.ok() && r.done();
}

std::string framed(std::uint64_t seq, char kind, std::string_view payload) {
  std::string f;
  f.reserve(kFrameHead + payload.size() + kFrameTail);
  put(f, payload.size(), 4);
  put(f, seq, 8);
  f.push_back(kind);
  f.append(payload);
  put(f, crc32(f.data() + 4, f.size() - 4), 4);
  return f;
}

std::string columnsOf(const std::bitset<kLineWidth>& c) {
  std::string s(kColumnBytes, '\0');
  for (std::size_t i = 0; i < kLineWidth; ++i)
    if (c[i]) s[i / 8] = static_cast<char>(s[i / 8] | (1 << (i % 8)));
  return s;
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string joined(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}
// The stem every journal of a source begins with in a directory.
std::string stemFor(const std::string& source) {
  return "." + baseOf(source) + std::string(kJournalSuffix);
}

// Where a journal goes, in the order of the emergency copy: beside its
// file, in the current directory, then the places (home, temporary).
std::vector<std::string> journalDirs(const std::string& source,
                                     const std::vector<std::string>& places) {
  std::vector<std::string> dirs = {dirOf(source), "."};
  for (const std::string& d : places)
    if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
  return dirs;
}

// Line numbers to lines and back for a replay, walked from the nearest of
// the last one found, the first and the last.
class Lines {
 public:
  explicit Lines(const LineList& text) : text_(text) {}
  TEXTPTR at(std::size_t i) {
    if (i >= text_.size()) return nullptr;
    TEXTPTR p = text_.first();
    std::size_t n = 0;
    if (known_ != nullptr && dist(knownAt_, i) < i) p = known_, n = knownAt_;
    if (text_.size() - 1 - i < dist(n, i)) p = text_.last(), n = text_.size() - 1;
    for (; n < i; ++n) p = p->NEXT;
    for (; n > i; --n) p = p->PRED;
    known_ = p;
    knownAt_ = i;
    return p;
  }
  void forget() { known_ = nullptr; }

 private:
  static std::size_t dist(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }
  const LineList& text_;
  TEXTPTR known_ = nullptr;
  std::size_t knownAt_ = 0;
};

}  // namespace

Journal::~Journal() {
  // Left as it stands: a journal is removed only by restart, never because
  // the program ends in a way that did not let the text go.
  if (fd_ >= 0) ::close(fd_);
  if (dir_ >= 0) ::close(dir_);
}

std::size_t Journal::number(TEXTPTR L) {
  if (L == known_) return knownAt_;
  // Four walks side by side: from the last line found both ways, from
  // the first forwards, from the last backwards. Edits cluster, so one of
  // them ends soon.
  TEXTPTR up = known_, down = known_, fromTop = text_.first(), fromEnd = text_.last();
  std::size_t upAt = knownAt_, downAt = knownAt_, topAt = 0, endAt = text_.size() - 1;
  for (;;) {
    if (fromTop == L) return known_ = L, knownAt_ = topAt;
    if (fromEnd == L) return known_ = L, knownAt_ = endAt;
    if (up == L) return known_ = L, knownAt_ = upAt;
    if (down == L) return known_ = L, knownAt_ = downAt;
    // Not in the text: no walk finds it. The journal cannot go on.
    if (fromTop == nullptr && fromEnd == nullptr && up == nullptr && down == nullptr) {
      failed_ = true;
      return 0;
    }
    if (fromTop != nullptr) fromTop = fromTop->NEXT, ++topAt;
    if (fromEnd != nullptr) fromEnd = fromEnd->PRED, --endAt;
    if (up != nullptr) up = up->PRED, --upAt;
    if (down != nullptr) down = down->NEXT, ++downAt;
  }
}

void Journal::counted(std::size_t n, std::uint64_t now) {
  if (pendingChanges_ == 0) pendingSince_ = now;
  pendingChanges_ += n;
}

void Journal::close() {
  if (open_.kind == 0) return;
  std::string p;
  put(p, open_.at, 4);
  if (open_.kind == 'S') {
    putLine(p, open_.before);
    putLine(p, open_.lines.front());
  } else {
    put(p, open_.n, 4);
    p += open_.payload;
    for (const STRING79& L : open_.lines) putLine(p, L);
  }
  pending_ += framed(++seq_, open_.kind, p);
  open_ = {};
}

void Journal::runOf(char kind, std::size_t at, std::size_t n) {
  // A run goes on where the last one ended: a paste's lines, Alt-A's
  // capitals, lines taken out one after another.
  const bool goesOn = open_.kind == kind && kind != 'S' &&
                      (kind == 'D' ? at == open_.at : at == open_.at + open_.n);
  if (!goesOn) {
    close();
    open_.kind = kind;
    open_.at = at;
  }
  open_.n += n;
  counted(n, lastNow_);
}

void Journal::changed(TEXTPTR L, const STRING79& before) {
  if (!recording()) return;
  const std::size_t at = number(L);
  // A line the open record holds takes its new characters there: the keys
  // of one line, a line typed into right after it was linked in (a paste).
  if (open_.kind == 'S' && open_.at == at) {
    open_.lines.front() = L->TEXTI;
    counted(1, lastNow_);
    return;
  }
  if (open_.kind == 'I' && at >= open_.at && at < open_.at + open_.n) {
    open_.lines[at - open_.at] = L->TEXTI;
    counted(1, lastNow_);
    return;
  }
  runOf('S', at, 1);
  open_.before = before;
  open_.lines.assign(1, L->TEXTI);
}

void Journal::cased(TEXTPTR L, const std::bitset<kLineWidth>& columns, bool capitals) {
  if (!recording()) return;
  runOf(capitals ? 'C' : 'c', number(L), 1);
  open_.payload += columnsOf(columns);
}

void Journal::linking(TEXTPTR pred) {
  if (!recording()) return;
  linkAt_ = pred == nullptr ? 0 : number(pred) + 1;
}

void Journal::linked(TEXTPTR first, std::size_t n) {
  if (!recording()) return;
  const bool goesOn = open_.kind == 'I' && linkAt_ == open_.at + open_.n;
  runOf('I', linkAt_, n);
  TEXTPTR last = first;
  for (std::size_t i = 0; i < n; ++i, last = last->NEXT) {
    open_.lines.push_back(last->TEXTI);
    if (i + 1 == n) break;
  }
  // A run that goes on keeps the lines around its start; a new one says
  // which lines it went between, so that a replay onto a file changed
  // since never puts it where those lines are not.
  if (!goesOn) {
    for (TEXTPTR side : {first->PRED, last->NEXT}) {
      put(open_.payload, side != nullptr ? 1 : 0, 1);
      if (side != nullptr) putLine(open_.payload, side->TEXTI);
    }
  }
  known_ = first;
  knownAt_ = linkAt_;
}

void Journal::unlinking(TEXTPTR first, std::size_t n) {
  if (!recording()) return;
  const std::size_t at = number(first);
  runOf('D', at, n);
  TEXTPTR L = first;
  for (std::size_t i = 0; i < n; ++i, L = L->NEXT) putLine(open_.payload, L->TEXTI);
  // The lines go: what is known must stay in the text.
  known_ = first->PRED;
  knownAt_ = at - (known_ != nullptr ? 1 : 0);
}

void Journal::drop(FileSystem& fs) {
  if (fd_ >= 0) {
    (void)fs.close(fd_);
    (void)fs.unlinkAt(dir_, name_.c_str());
    fs.release(dir_);
  }
  fd_ = dir_ = -1;
  name_.clear();
  path_.clear();
}

void Journal::restart(FileSystem& fs) {
  drop(fs);
  if (!retired_.empty()) (void)fs.unlink(retired_.c_str());
  retired_.clear();
  open_ = {};
  pending_.clear();
  seq_ = 0;
  pendingChanges_ = unsyncedChanges_ = 0;
  unsynced_ = false;
  failed_ = false;
  known_ = nullptr;
  written_ = synced_ = 0;
}

bool Journal::create(FileSystem& fs, const EditorState& st) {
  JournalHeader h;
  // A text without a name is NONAME.KX9 of the current directory.
  h.path = journalSourceName(fs, st.SOURCENAME.str());
  h.base = st.base;
  h.writer = as_ ? *as_ : ownStamp(fs);
  const std::vector<std::string> dirs = journalDirs(h.path, places_);
  const std::string stem = stemFor(h.path);
  for (const std::string& dir : dirs) {
    WritePlace place(fs);
    if (!findWritePlace(fs, joined(dir, stem), place, false).ok()) continue;
    std::string made = place.name();
    int fd = -1;
    IoResult r = fs.createAt(place.dir(), made.c_str(), O_WRONLY | O_CLOEXEC, 0600, fd);
    // Another session's journal, kept or running: this one beside it.
    if (!r.ok() && r.error() == EEXIST)
      r = createUnguessable(fs, place.dir(), place.name() + ".", 0600, made, fd);
    if (!r.ok()) continue;
    int dirFd = -1;
    if (!fs.fchmod(fd, 0600).ok() ||
        !fs.openAt(place.dir(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC, dirFd).ok()) {
      (void)fs.close(fd);
      (void)fs.unlinkAt(place.dir(), made.c_str());
      continue;
    }
    fd_ = fd;
    dir_ = dirFd;
    name_ = made;
    path_ = joined(dir, made);
    pending_.insert(0, std::string(kMagic) + framed(0, 'H', headerPayload(h)));
    return true;
  }
  return false;
}

void Journal::idle(FileSystem& fs, const EditorState& st, std::uint64_t now, bool keyWaiting) {
  lastNow_ = now;
  if (!recording()) return;
  const bool due = pendingChanges_ >= kSyncAfterChanges ||
                   (pendingChanges_ > 0 && now - pendingSince_ >= kSyncAfterMs);
  if (keyWaiting && !due) return;
  close();
  if (pending_.empty()) return;
  // Written between keys: the mark makes the batch count only whole, so
  // that a torn end never gives half a key (a line split without its new
  // line).
  pending_ += framed(++seq_, 'K', {});
  if (fd_ < 0 && !create(fs, st)) {
    failed_ = true;
    pending_.clear();
    return;
  }
  if (!fs.writeAll(fd_, pending_.data(), pending_.size()).ok()) {
    // What reached the file before stays readable up to its last whole
    // record; nothing more is added to a file with a hole in it.
    failed_ = true;
    pending_.clear();
    return;
  }
  written_ += pending_.size();
  pending_.clear();
  if (!unsynced_) unsyncedSince_ = now;
  unsynced_ = true;
  unsyncedChanges_ += pendingChanges_;
  pendingChanges_ = 0;
  // At most one flush in 2 seconds, so that a long paste costs a few, not
  // one for every 200 of its keys; the first changes after a quiet time
  // are flushed at once.
  const bool quietBefore = synced_ == 0 || now - syncedAt_ >= kSyncAfterMs;
  if (now - unsyncedSince_ >= kSyncAfterMs ||
      (unsyncedChanges_ >= kSyncAfterChanges && quietBefore))
    sync(fs, now);
}

std::int64_t Journal::syncDueIn(std::uint64_t now) const {
  if (!unsynced_ || fd_ < 0) return -1;
  const std::uint64_t at = unsyncedSince_ + kSyncAfterMs;
  return now >= at ? 0 : static_cast<std::int64_t>(at - now);
}

void Journal::sync(FileSystem& fs, std::uint64_t now) {
  lastNow_ = now;
  if (fd_ < 0 || !unsynced_) return;
  // The first flush also makes the name itself survive a power cut.
  if (synced_ == 0) (void)fs.syncDirAt(dir_);
  if (!fs.fsync(fd_).ok()) {
    failed_ = true;
    return;
  }
  synced_ = written_;
  syncedAt_ = now;
  unsynced_ = false;
  unsyncedChanges_ = 0;
  if (!retired_.empty()) {
    (void)fs.unlink(retired_.c_str());
    retired_.clear();
  }
}

std::string journalSourceName(FileSystem& fs, const std::string& name) {
  std::string abs, canon;
  if (!fs.absolute(name, abs).ok()) return name;
  return fs.weaklyCanonical(abs, canon).ok() ? canon : abs;
}

JournalContent readJournal(FileSystem& fs, const std::string& file) {
  JournalContent j;
  j.file = file;
  int fd = -1;
  // Never waits on a FIFO, never follows a link put in its place.
  IoResult r = fs.open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, fd);
  struct stat info {};
  if (r.ok()) r = fs.fstat(fd, info);
  if (r.ok() && !S_ISREG(info.st_mode)) r = IoResult::refused(Refusal::NotRegular);
  if (!r.ok()) {
    if (fd >= 0) (void)fs.close(fd);
    j.why = r.reason();
    return j;
  }
  j.written = info.st_mtim;
  if (info.st_uid != ::geteuid()) {
    (void)fs.close(fd);
    j.status = JournalContent::Status::Foreign;
    j.why = "another user's";
    return j;
  }
  std::string all;
  std::array<char, 1 << 16> buf{};
  for (std::size_t got = 0;;) {
    r = fs.readAt(fd, buf.data(), buf.size(), static_cast<off_t>(all.size()), got);
    if (!r.ok() || got == 0) break;
    all.append(buf.data(), got);
  }
  (void)fs.close(fd);
  if (!r.ok()) {
    j.why = r.reason();
    return j;
  }
  j.status = JournalContent::Status::Damaged;
  j.why = "damaged";
  if (all.compare(0, kMagic.size(), kMagic) != 0) return j;
  std::size_t at = kMagic.size();
  // Where the batch being read began.
  std::size_t batch = at;
  for (std::uint64_t seq = 0;; ++seq) {
    Reader frame(std::string_view(all).substr(at));
    const std::size_t len = frame.get(4);
    if (!frame.ok() || all.size() - at < kFrameHead + kFrameTail || len > all.size()) break;
    if (all.size() - at - kFrameHead - kFrameTail < len) break;
    const char* body = all.data() + at + 4;
    Reader tail(std::string_view(body + 8 + 1 + len, kFrameTail));
    if (crc32(body, 8 + 1 + len) != tail.get(4)) break;
    Reader head(std::string_view(body, 9));
    if (head.get(8) != seq) break;
    const char kind = body[8];
    const std::string_view payload(body + 9, len);
    if (seq == 0) {
      if (kind != 'H' || !readHeader(payload, j.header)) return j;
      j.status = JournalContent::Status::Ok;
      j.why.clear();
      batch = at + kFrameHead + len + kFrameTail;
    } else if (kind == 'K') {
      // A whole batch: the changes of whole keys.
      j.records.append(all, batch, at - batch);
      batch = at + kFrameHead + len + kFrameTail;
    }
    at += kFrameHead + len + kFrameTail;
  }
  return j;
}

std::vector<JournalContent> journalsOf(FileSystem& fs, const std::string& source,
                                       const std::vector<std::string>& places) {
  const std::vector<std::string> dirs = journalDirs(source, places);
  const std::string stem = stemFor(source);
  std::vector<JournalContent> found;
  // The same directory may come under two names ("." and its own).
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& dir : dirs) {
    int fd = -1;
    if (!fs.open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, fd).ok()) continue;
    struct stat info {};
    if (!fs.fstat(fd, info).ok() ||
        std::find(seen.begin(), seen.end(), std::pair{info.st_dev, info.st_ino}) != seen.end()) {
      fs.release(fd);
      continue;
    }
    seen.emplace_back(info.st_dev, info.st_ino);
    std::vector<std::string> names;
    const IoResult listed = fs.listDirAt(fd, names);
    fs.release(fd);
    if (!listed.ok()) continue;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name != stem && name.rfind(stem + ".", 0) != 0) continue;
      JournalContent j = readJournal(fs, joined(dir, name));
      // Another file's journal of the same name, in a place shared by many.
      if (j.status == JournalContent::Status::Ok && j.header.path != source) continue;
      found.push_back(std::move(j));
    }
  }
  std::stable_sort(
      found.begin(), found.end(), [](const JournalContent& a, const JournalContent& b) {
        return a.written.tv_sec != b.written.tv_sec ? a.written.tv_sec > b.written.tv_sec
                                                    : a.written.tv_nsec > b.written.tv_nsec;
      });
  return found;
}

bool replayJournal(EditorState& st, const JournalContent& j, std::string& why, bool& intact) {
  Lines lines(st.text);
  st.history.key(History::Group::Own, st.cursor());
  const std::string_view all = j.records;
  std::size_t at = 0;
  bool fits = true;
  const std::size_t lines0 = st.text.size();
  const std::size_t undoable0 = st.history.undoable();
  while (fits && at < all.size()) {
    Reader frame(all.substr(at));
    const std::size_t len = frame.get(4);
    const char kind = all[at + 4 + 8];
    Reader r(all.substr(at + kFrameHead, len));
    at += kFrameHead + len + kFrameTail;
    const std::size_t first = r.get(4);
    const std::size_t n = kind == 'S' ? 1 : r.get(4);
    for (std::size_t k = 0; fits && k < n; ++k) {
      switch (kind) {
        case 'S': {
          const STRING79 before = r.line(), now = r.line();
          TEXTPTR L = lines.at(first);
          fits = r.ok() && L != nullptr && L->TEXTI == before;
          if (fits) setLine(st, L, now);
          break;
        }
        case 'C':
        case 'c': {
          const std::string_view cols = r.bytes(kColumnBytes);
          TEXTPTR L = lines.at(first + k);
          fits = r.ok() && L != nullptr;
          if (!fits) break;
          STRING79 T = L->TEXTI;
          for (std::size_t c = 0; fits && c < kLineWidth; ++c) {
            if ((static_cast<std::uint8_t>(cols[c / 8]) & (1 << (c % 8))) == 0) continue;
            char& ch = T[c + 1];
            fits = kind == 'C' ? isSmall(ch) : toSmall(ch) != ch;
            ch = kind == 'C' ? toCapital(ch) : toSmall(ch);
          }
          if (fits) setLine(st, L, T);
          break;
        }
        case 'I': {
          const std::size_t i = first + k;
          if (k == 0) {
            // The lines it went between are where they were.
            for (std::size_t side = 0; side < 2 && fits; ++side) {
              const bool there = r.get(1) != 0;
              const STRING79 T = there ? r.line() : STRING79();
              TEXTPTR L = side == 0 ? (i == 0 ? nullptr : lines.at(i - 1)) : lines.at(i);
              fits = r.ok() && there == (L != nullptr) && (!there || L->TEXTI == T);
            }
          }
          const STRING79 T = r.line();
          fits = fits && r.ok() && i <= st.text.size();
          if (!fits) break;
          TEXTPTR L = i == 0 ? insertLine(st, st.text.first(), Side::Before, T.view())
                             : insertLine(st, lines.at(i - 1), Side::After, T.view());
          lines.forget();
          if (L == nullptr) {
            fits = false;
            why = "no memory";
          }
          break;
        }
        case 'D': {
          const STRING79 T = r.line();
          TEXTPTR L = lines.at(first);
          fits = r.ok() && L != nullptr && st.text.size() > 1 && L->TEXTI == T;
          lines.forget();
          if (fits) removeLine(st, L);
          break;
        }
        default: fits = false;
      }
    }
  }
  st.AKT = st.text.first();
  st.LINE = 0;
  st.XCUR = 1;
  st.YCUR = 1;
  if (fits) {
    st.history.after(st.cursor());
    st.GEAEND = true;
    return true;
  }
  if (why.empty()) why = "does not fit the file";
  // Nothing done yet, or all of it taken back: the text is as loaded.
  const bool untouched = st.history.undoable() == undoable0 && st.text.size() == lines0;
  intact = st.history.cancel() || untouched;
  st.AKT = st.text.first();
  return false;
}

}  // namespace kx9
