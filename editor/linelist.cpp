#include "editor/linelist.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "wind/pages.h"
#include "wind/parallel.h"
#include "wind/textreader.h"

namespace kx9 {

namespace {

// Blocks grow from a few records to this many, so that a short text stays
// small and a long one needs few allocations.
constexpr std::size_t kFirstBlock = 16;
// A large block is mapped on its own, behind the allocator's header: a
// whole number of records just short of 1 MiB keeps the header inside the
// block's last page, where a round number of records would touch one page
// more for a few bytes (about a byte a line of a large text).
constexpr std::size_t kLargestBlock = ((std::size_t{1} << 20) - 64) / sizeof(KNOTEN);
// Records whose pages are asked for at once (about 64 KiB).
constexpr std::size_t kPopulateStep = (std::size_t{1} << 16) / sizeof(KNOTEN);
// Files from this size on have their records' pages populated by other
// threads: below it, starting them costs more than the faults.
constexpr off_t kFillFrom = off_t{8} << 20;
// The blocks are freed without running destructors.
static_assert(std::is_trivially_destructible_v<KNOTEN>);

}  // namespace

void LineList::BlockFree::operator()(KNOTEN* p) const {
  ::operator delete(p, std::nothrow);
}

void* LineList::take() {
  if (free_ != nullptr) {
    TEXTPTR L = free_;
    free_ = L->NEXT;
    return L;
  }
  if (blockUsed_ == blockSize_) {
    if (next_) {
      // Made ready while the last block filled: its pages are there.
      blockSize_ = nextSize_;
      blocks_.push_back(std::move(next_));
      blockUsed_ = 0;
      populated_ = blockSize_;
    } else {
      const std::size_t n = blockSize_ == 0 ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock);
      auto* raw = static_cast<KNOTEN*>(::operator new(n * sizeof(KNOTEN), std::nothrow));
      if (raw == nullptr) return nullptr;
      blocks_.emplace_back(raw);
      blockSize_ = n;
      blockUsed_ = 0;
      populated_ = 0;
      if (filler_ != nullptr) {
        // The first step is this thread's own; the workers go on from
        // there, no further than the file is expected to fill, so that a
        // load holds no more pages than its records.
        const std::size_t want = std::min(n, expectedRecords());
        if (want > kPopulateStep)
          filler_->ahead(raw + kPopulateStep, (want - kPopulateStep) * sizeof(KNOTEN));
      }
    }
    if (filler_ != nullptr) prepareNext();
  }
  if (blockUsed_ == populated_ && (filler_ == nullptr || blockUsed_ == 0)) {
    // A step at a time, so that at most one step's pages are held ahead of
    // the records in use.
    populated_ = std::min(blockSize_, blockUsed_ + kPopulateStep);
    populatePages(blocks_.back().get() + blockUsed_, (populated_ - blockUsed_) * sizeof(KNOTEN));
  }
  return blocks_.back().get() + blockUsed_++;
}

void LineList::prepareNext() {
  // The block after this one, for the records the file is still expected
  // to need beyond it, handed to the workers whole: this thread then never
  // waits for a page.
  const std::size_t left = blockSize_ - blockUsed_;
  const std::size_t want = expectedRecords();
  if (want <= left) return;
  const std::size_t n = std::min({blockSize_ * 2, kLargestBlock, want - left});
  auto* raw = static_cast<KNOTEN*>(::operator new(n * sizeof(KNOTEN), std::nothrow));
  if (raw == nullptr) return;
  next_.reset(raw);
  nextSize_ = n;
  filler_->ahead(raw, n * sizeof(KNOTEN));
}

void LineList::giveBack(TEXTPTR L) {
  L->NEXT = free_;
  free_ = L;
  heap_.release(sizeof(KNOTEN));
}

TEXTPTR LineList::newLine(std::string_view ZSTR) {
  if (!heap_.allocate(sizeof(KNOTEN))) return nullptr;
  void* raw = take();
  if (raw == nullptr) {
    heap_.release(sizeof(KNOTEN));
    return nullptr;
  }
  return new (raw) KNOTEN{STRING79(ZSTR)};
}

void LineList::linkAfter(TEXTPTR at, TEXTPTR NEU) {
  NEU->PRED = at;
  NEU->NEXT = at != nullptr ? at->NEXT : nullptr;
  if (NEU->NEXT != nullptr) NEU->NEXT->PRED = NEU;
  if (at != nullptr) at->NEXT = NEU;
  if (at == last_) last_ = NEU;
  if (at == nullptr) first_ = NEU;
  ++size_;
}

bool LineList::EINFUEGEN_VOR(TEXTPTR& AKT, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  if (AKT->PRED != nullptr) AKT->PRED->NEXT = NEU;
  NEU->PRED = AKT->PRED;
  NEU->NEXT = AKT;
  AKT->PRED = NEU;
  if (AKT == first_) first_ = NEU;
  ++size_;
  return true;
}

bool LineList::EINFUEGEN_NACH(TEXTPTR& AKT, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  linkAfter(AKT, NEU);
  AKT = NEU;
  return true;
}

bool LineList::append(std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  linkAfter(last_, NEU);
  return true;
}

void LineList::appendRequired(std::string_view ZSTR) {
  if (append(ZSTR)) return;
  void* raw = take();
  if (raw == nullptr) throw std::bad_alloc();
  heap_.charge(sizeof(KNOTEN));
  linkAfter(last_, new (raw) KNOTEN{STRING79(ZSTR)});
}

void LineList::unlink(TEXTPTR L) {
  if (L->PRED != nullptr)
    L->PRED->NEXT = L->NEXT;
  else
    first_ = L->NEXT;
  if (L->NEXT != nullptr)
    L->NEXT->PRED = L->PRED;
  else
    last_ = L->PRED;
  --size_;
  giveBack(L);
}

void LineList::detach(TEXTPTR first, TEXTPTR last, std::size_t n) {
  if (first->PRED != nullptr)
    first->PRED->NEXT = last->NEXT;
  else
    first_ = last->NEXT;
  if (last->NEXT != nullptr)
    last->NEXT->PRED = first->PRED;
  else
    last_ = first->PRED;
  size_ -= n;
}

void LineList::attach(TEXTPTR pred, TEXTPTR first, TEXTPTR last, std::size_t n) {
  TEXTPTR next = pred != nullptr ? pred->NEXT : first_;
  first->PRED = pred;
  last->NEXT = next;
  if (pred != nullptr)
    pred->NEXT = first;
  else
    first_ = first;
  if (next != nullptr)
    next->PRED = last;
  else
    last_ = last;
  size_ += n;
}

void LineList::release(TEXTPTR first, std::size_t n) {
  for (; n > 0; --n) {
    TEXTPTR next = first->NEXT;
    giveBack(first);
    first = next;
  }
}

void LineList::truncateAfter(TEXTPTR L) {
  TEXTPTR HILF1 = L->NEXT;
  L->NEXT = nullptr;
  last_ = L;
  while (HILF1 != nullptr) {
    TEXTPTR HILF2 = HILF1->NEXT;
    giveBack(HILF1);
    --size_;
    HILF1 = HILF2;
  }
}

void LineList::clear() {
  // Records hold no resources of their own: the blocks go whole.
  heap_.release(size_ * sizeof(KNOTEN));
  blocks_.clear();
  next_.reset();
  blockUsed_ = blockSize_ = 0;
  free_ = first_ = last_ = nullptr;
  size_ = 0;
}

std::size_t LineList::before(const KNOTEN* L) const {
  std::size_t n = 0;
  for (const KNOTEN* p = L->PRED; p != nullptr; p = p->PRED) ++n;
  return n;
}

std::size_t LineList::expectedRecords() const {
  const std::size_t lines = size_ - sizeAtLoad_;
  const std::size_t done = loading_->consumed();
  const auto total = static_cast<std::size_t>(loading_->info().st_size);
  if (lines == 0 || done == 0 || done >= total) return 0;
  // A few over, for lines a little shorter than the average so far.
  return (total - done) / std::max<std::size_t>(done / lines, 1) + 64;
}

LineList::Loaded LineList::load(TextReader& in, const std::function<bool()>& interrupted) {
  std::optional<PageFiller> filler;
  // Without processors to spare the pages come by their faults, a step at a
  // time, as for a small file.
  if (in.info().st_size >= kFillFrom && PageFiller::workersHere() > 0)
    filler.emplace(PageFiller::workersHere());
  struct Loading {
    LineList& list;
    ~Loading() { list.loading_ = nullptr, list.filler_ = nullptr; }
  } loading{*this};
  loading_ = &in;
  sizeAtLoad_ = size_;
  filler_ = filler ? &*filler : nullptr;
  const Loaded result = loadLines(in, interrupted);
  // A block made ready that the file did not need goes, once no worker can
  // be touching it.
  filler.reset();
  next_.reset();
  return result;
}

LineList::Loaded LineList::loadLines(TextReader& in, const std::function<bool()>& interrupted) {
  if (interrupted) in.askBeforeReads(interrupted);
  for (std::size_t n = 1; !in.eof(); ++n) {
    if (!heap_.allocate(sizeof(KNOTEN))) return Loaded::NoMemory;
    void* raw = take();
    if (raw == nullptr) {
      heap_.release(sizeof(KNOTEN));
      return Loaded::NoMemory;
    }
    // The line is read straight into its record, blanks after it: no copy,
    // no string per line, and no clearing of what is written next.
    TEXTPTR NEU = new (raw) KNOTEN{STRING79(STRING79::Unfilled{})};
    (void)in.readLinePadded(kLineWidth, NEU->TEXTI.data());
    NEU->TEXTI.setLength(kLineWidth);
    if (in.stopped()) {
      giveBack(NEU);
      return Loaded::Interrupted;
    }
    linkAfter(last_, NEU);
    if (interrupted && n % kAskEvery == 0 && interrupted()) return Loaded::Interrupted;
  }
  return in.stopped() ? Loaded::Interrupted : Loaded::All;
}

}  // namespace kx9
