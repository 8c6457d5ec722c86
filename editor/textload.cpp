#include "editor/textload.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "wind/linesource.h"
#include "wind/pages.h"
#include "wind/parallel.h"

namespace kx9 {

namespace {

// Sources from this size on have their blocks' pages populated by other
// threads: below it, starting them costs more than the page faults.
constexpr std::size_t kFillFrom = std::size_t{8} << 20;
// Measured on a load of 96 MB of records: one thread populating whole blocks
// keeps ahead of the one that reads and fills them; two or four were no
// faster.
constexpr unsigned kMostFillers = 1;
// One more than the fillers, so that none of them waits for a free slot.
constexpr std::size_t kBlocksAhead = kMostFillers + 1;
// Blocks grow from this many records to the largest, so that a short text
// stays small.
constexpr std::size_t kFirstBlock = 64;
constexpr std::size_t kEndless = static_cast<std::size_t>(-1);

std::size_t blockSize(std::size_t i) {
  return i < 16 ? std::min(kFirstBlock << i, LineList::kLargestBlock) : LineList::kLargestBlock;
}

// The number of records before block i.
std::size_t firstRecord(std::size_t i) {
  std::size_t n = 0;
  std::size_t j = 0;
  for (; j < i && blockSize(j) < LineList::kLargestBlock; ++j) n += blockSize(j);
  return n + (i - j) * LineList::kLargestBlock;
}

// How far the filling thread is, for the fillers' guess of how many records
// the source needs in all: a load then holds few more pages than records.
class Progress {
 public:
  explicit Progress(std::size_t size) : size_(size) {}
  void set(std::size_t lines, std::size_t bytes) {
    lines_.store(lines, std::memory_order_relaxed);
    bytes_.store(bytes, std::memory_order_relaxed);
  }
  std::size_t expected() const {
    if (size_ == 0) return kEndless;  // read to an end not known
    const std::size_t lines = lines_.load(std::memory_order_relaxed);
    const std::size_t bytes = bytes_.load(std::memory_order_relaxed);
    // Until lines are known, as many as lines of 79 columns and CR LF give,
    // which longer lines (cut) cannot exceed.
    const std::size_t perLine =
        lines == 0 ? kLineWidth + 2 : std::max<std::size_t>(bytes / lines, 1);
    // A few over, for lines a little shorter than the average so far.
    return lines + (size_ - std::min(bytes, size_)) / perLine + 64;
  }

 private:
  const std::size_t size_;
  std::atomic<std::size_t> lines_{0};
  std::atomic<std::size_t> bytes_{0};
};

}  // namespace

Loaded loadText(LineList& text, LineSource& in, const std::function<bool()>& interrupted) {
  if (interrupted) in.askBeforeReads(interrupted);
  Progress progress(in.size());
  // Without processors to spare the blocks are made in their turn here.
  InOrderMap<LineList::Block> blocks(
      kEndless, in.size() >= kFillFrom ? workersHere(kMostFillers) : 0, kBlocksAhead,
      [&progress](std::size_t i, LineList::Block& b, const std::atomic<bool>&) {
        b = LineList::makeBlock(blockSize(i));
        const std::size_t first = firstRecord(i);
        const std::size_t want = progress.expected();
        if (b.records && want > first)
          populatePages(b.records.get(), std::min(b.size, want - first) * sizeof(KNOTEN));
      });
  std::size_t lines = 0;
  for (std::size_t i = 0; !in.eof(); ++i) {
    LineList::Block& b = *blocks.take(i);
    if (!b.records) return Loaded::NoMemory;
    std::size_t n = 0;
    bool stop = false;
    while (n < b.size && !in.eof()) {
      // Straight into its record, blanks after it: no copy, no string per
      // line, and no clearing of what is written next.
      KNOTEN* L = new (b.records.get() + n) KNOTEN{STRING79(STRING79::Unfilled{})};
      (void)in.readLinePadded(kLineWidth, L->TEXTI.data());
      if (in.stopped()) break;
      L->TEXTI.setLength(kLineWidth);
      ++n;
      if (++lines % kAskEvery == 0 && interrupted && interrupted()) {
        stop = true;
        break;
      }
    }
    progress.set(lines, in.consumed());
    if (text.adopt(std::move(b), n) < n) return Loaded::NoMemory;
    blocks.done(i);
    if (stop) return Loaded::Interrupted;
  }
  return in.stopped() ? Loaded::Interrupted : Loaded::All;
}

}  // namespace kx9
