// Where a run's lines come from: the editor's text in chunks of a few thousand
// lines, walked with its current-line pointer, or a source file cut into chunks
// of about a megabyte after line feeds, each read by offset from its descriptor.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "assembler/asmrun.h"
#include "editor/edit.h"
#include "wind/linesource.h"
#include "wind/parallel.h"

namespace kx9 {

namespace {

// Below this size the threads cost more than they save: one chunk.
constexpr off_t kChunkedFrom = off_t{4} << 20;
// About this much of the file a chunk; a few chunks a worker, so that a slow
// chunk does not hold the others up.
constexpr off_t kChunkBytes = off_t{1} << 20;
// Measured on a million lines (medians of 41 runs): seven cost 2 to 3 %
// against eight, six 8 to 11 % against seven, four over 20 %.
constexpr unsigned kMostWorkers = 7;

// Chunk borders of a file of `size` bytes: right after a line feed, where a
// line always begins, about kChunkBytes apart; {0, size} when it is not worth
// cutting or cannot be cut (no line feeds, a Ctrl-Z at its very start).
IoResult borders(FileSystem& fs, int fd, off_t size, std::vector<off_t>& at,
                 const std::function<bool()>& stop) {
  at.assign(1, 0);
  if (size < kChunkedFrom || workersHere(kMostWorkers) == 0) {
    at.push_back(size);
    return {};
  }
  std::vector<char> window(std::size_t{1} << 16);
  std::size_t got = 0;
  if (IoResult r = fs.readAt(fd, window.data(), 1, 0, got); !r.ok()) return r;
  // A Ctrl-Z first makes the text empty, which one chunk gives as a blank line.
  for (off_t nominal = kChunkBytes; got == 1 && window[0] != 26 && nominal < size;
       nominal += kChunkBytes) {
    off_t from = std::max(nominal, at.back());
    bool found = false;
    while (!found && from < size) {
      if (stop && stop()) return IoResult::fail(EINTR);
      std::size_t n = 0;
      if (IoResult r = fs.readAt(fd, window.data(), window.size(), from, n); !r.ok()) return r;
      if (n == 0) break;
      if (const void* lf = std::memchr(window.data(), '\n', n)) {
        const off_t border = from + (static_cast<const char*>(lf) - window.data()) + 1;
        if (border < size) at.push_back(border);
        found = true;
      }
      from += static_cast<off_t>(n);
    }
    if (!found) break;
  }
  at.push_back(size);
  return {};
}

}  // namespace

void TextLines::top() {
  TOP(AKT);
  LINE = 0;
}

void TextLines::next() {
  AKT = AKT->NEXT;
  ++LINE;
}

bool TextLines::upperCase(const std::function<bool()>& stop) {
  top();
  for (;;) {
    capitalize(history_, AKT);
    if (AKT->NEXT == nullptr) return true;
    next();
    if (stop()) return false;
  }
}

void TextLines::read(std::size_t i, ChunkLines& c, const std::function<bool()>&,
                     const std::function<bool(const STRING79&)>& line) {
  // In order, each chunk from the line after the last one's; the run asks
  // for a stop between chunks.
  if (i == 0)
    top();
  else
    next();
  for (;; next()) {
    const bool go = line(AKT->TEXTI);
    ++c.lines;
    if (!go || AKT->NEXT == nullptr) {
      c.end = go ? LinesEnd::Last : LinesEnd::Error;
      return;
    }
    if (c.lines == kAskEvery) return;
  }
}

void TextLines::goTo(std::int32_t n) {
  for (; LINE > n && AKT->PRED != nullptr; --LINE) AKT = AKT->PRED;
  for (; LINE < n && AKT->NEXT != nullptr; ++LINE) AKT = AKT->NEXT;
}

IoResult FileLines::open(const std::function<bool()>& stop) {
  failure_ = IoResult();
  changed_ = false;
  IoResult r = file_.open(name_);
  // A file that stat cannot size (under /proc, say) is read to its end, in
  // one chunk.
  if (r.ok() && file_.info().st_size == 0)
    at_ = {0, LineSource::kToEnd};
  else if (r.ok())
    r = borders(fs_, file_.fd(), file_.info().st_size, at_, stop);
  if (!r.ok()) {
    file_.close();
    at_.clear();
    return failure_ = r;
  }
  opened_ = FileIdentity::of(file_.info());
  return {};
}

unsigned FileLines::workers() const {
  return chunks() > 1 ? workersHere(kMostWorkers) : 0;
}

void FileLines::read(std::size_t i, ChunkLines& c, const std::function<bool()>& stop,
                     const std::function<bool(const STRING79&)>& line) {
  if (file_.fd() < 0) {
    c.end = LinesEnd::Failure;
    c.failure = failure_.ok() ? IoResult::fail(EBADF) : failure_;
    return;
  }
  LineSource in(fs_, file_.fd(), at_[i], at_[i + 1]);
  in.askBeforeReads(stop);
  STRING79 T{STRING79::Unfilled{}};
  // The loader's rule: a text without lines is one blank line.
  for (bool blank = i == 0 && in.eof() && !in.stopped() && in.readError().ok(); blank || !in.eof();
       blank = false) {
    if (blank)
      T.assign(blankLine());
    else
      (void)in.readLinePadded(kLineWidth, T.data(), true);
    T.setLength(kLineWidth);
    if (in.stopped()) break;
    const bool go = line(T);
    ++c.lines;
    // A line a failed read cut short: a failure, unless the pass stopped at it.
    if (!go || !in.readError().ok()) {
      c.failure = in.readError();
      c.end = go ? LinesEnd::Failure : LinesEnd::Error;
      return;
    }
    if (c.lines % kAskEvery == 0 && stop()) {
      c.end = LinesEnd::Stopped;
      return;
    }
  }
  if (in.stopped())
    c.end = LinesEnd::Stopped;
  else if (!in.readError().ok())
    c.end = LinesEnd::Failure, c.failure = in.readError();
  else if (in.atCtrlZ())
    c.end = LinesEnd::CtrlZ;
  else
    c.end = i + 1 == chunks() ? LinesEnd::Last : LinesEnd::Range;
}

bool FileLines::unchanged() {
  struct stat now {};
  struct stat named {};
  changed_ = file_.fd() < 0 || !fs_.fstat(file_.fd(), now).ok() || !opened_.matches(now) ||
             !fs_.stat(name_.c_str(), named).ok() || !opened_.matches(named);
  return !changed_;
}

}  // namespace kx9
