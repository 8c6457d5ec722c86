/*
 * Stores the text's lines in blocks of raw memory and keeps them doubly linked. An insertion
 * charges the heap budget, takes a record from the free chain or the newest block, constructs it
 * and links it through attach(). Lines taken out by detach() stay charged until release() puts
 * them on the free chain. Blocks themselves are freed only by clear(), so a record's address holds
 * as long as its line does.
 */
#include "editor/linelist.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "wind/pages.h"

namespace kx9 {

namespace {

// Blocks grow from a few records to this many, so that a short text stays
// small and a long one needs few allocations.
constexpr std::size_t kFirstBlock = 16;
// Records whose pages are asked for at once (about 64 KiB).
constexpr std::size_t kPopulateStep = (std::size_t{1} << 16) / sizeof(KNOTEN);
// The blocks are freed without running destructors.
static_assert(std::is_trivially_destructible_v<KNOTEN>);

}  // namespace

void LineList::BlockFree::operator()(KNOTEN* p) const {
  ::operator delete(p, std::nothrow);
}

LineList::Block LineList::makeBlock(std::size_t n) {
  return {std::unique_ptr<KNOTEN, BlockFree>(
              static_cast<KNOTEN*>(::operator new(n * sizeof(KNOTEN), std::nothrow))),
          n};
}

// Given-back records are used up first. A new block doubles the size of the last, 16, 32, 64 and
// so on up to kLargestBlock, and is made only when the newest is full; on failure nothing has
// changed.
void* LineList::take() {
  if (free_ != nullptr) {
    TEXTPTR L = free_;
    free_ = L->NEXT;
    return L;
  }
  if (blockUsed_ == blockSize_) {
    Block b = makeBlock(blockSize_ == 0 ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock));
    if (!b.records) return nullptr;
    blocks_.push_back(std::move(b.records));
    blockSize_ = b.size;
    blockUsed_ = populated_ = 0;
  }
  if (blockUsed_ == populated_) {
    // A step at a time, so that at most one step's pages are held ahead of
    // the records in use.
    populated_ = std::min(blockSize_, blockUsed_ + kPopulateStep);
    populatePages(blocks_.back().get() + blockUsed_, (populated_ - blockUsed_) * sizeof(KNOTEN));
  }
  return blocks_.back().get() + blockUsed_++;
}

std::size_t LineList::adopt(Block b, std::size_t n) {
  KNOTEN* const records = b.records.get();
  blocks_.push_back(std::move(b.records));
  blockSize_ = populated_ = b.size;
  // blockUsed_ is both index and result: if the budget refuses the fourth of five records, 3 are
  // linked and returned, and take() hands out the slots from index 3 on for later lines.
  for (blockUsed_ = 0; blockUsed_ < n; ++blockUsed_) {
    if (!heap_.allocate(sizeof(KNOTEN))) break;
    attach(last_, records + blockUsed_, records + blockUsed_, 1);
  }
  return blockUsed_;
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
  // Constructing anew also clears PRED and NEXT, which in a reused record still hold old links.
  return new (raw) KNOTEN{STRING79(ZSTR)};
}

bool LineList::EINFUEGEN_VOR(TEXTPTR& AKT, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  attach(AKT->PRED, NEU, NEU, 1);
  return true;
}

bool LineList::EINFUEGEN_NACH(TEXTPTR& AKT, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  attach(AKT, NEU, NEU, 1);
  AKT = NEU;
  return true;
}

bool LineList::append(std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  attach(last_, NEU, NEU, 1);
  return true;
}

void LineList::appendRequired(std::string_view ZSTR) {
  if (append(ZSTR)) return;
  // append() may have failed on the budget alone, so a record is tried for again; it is charged
  // only once there is one, which leaves the budget unchanged if this throws.
  void* raw = take();
  if (raw == nullptr) throw std::bad_alloc();
  heap_.charge(sizeof(KNOTEN));
  TEXTPTR NEU = new (raw) KNOTEN{STRING79(ZSTR)};
  attach(last_, NEU, NEU, 1);
}

// The run's own outer links are left as they were, so last->NEXT may still point into the text.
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

// The count ends the walk, not a null link, since the run's last record may still point at a line
// in the text. NEXT is read first because giveBack() overwrites it.
void LineList::release(TEXTPTR first, std::size_t n) {
  for (; n > 0; --n) {
    TEXTPTR next = first->NEXT;
    giveBack(first);
    first = next;
  }
}

void LineList::clear() {
  // Records hold no resources of their own: the blocks go whole.
  heap_.release(size_ * sizeof(KNOTEN));
  blocks_.clear();
  // With both at 0 the next take() makes a block first, which also resets populated_.
  blockUsed_ = blockSize_ = 0;
  free_ = first_ = last_ = nullptr;
  size_ = 0;
}

std::size_t LineList::before(const KNOTEN* L) const {
  std::size_t n = 0;
  for (const KNOTEN* p = L->PRED; p != nullptr; p = p->PRED) ++n;
  return n;
}

}  // namespace kx9
