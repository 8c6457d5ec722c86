#pragma once
// The text: a doubly linked list of 79-column lines without a header record.
// The editor reaches it through its current-line pointer AKT; LineList owns
// the records and is the only code that links, unlinks or frees them (a load
// fills blocks of records of its own, which the list adopts whole). Records
// come from blocks of many, so that a line costs its record and nothing
// more; each record is still counted against the Heap on its own, so
// MAXAVAIL and the memory checks see every line.
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wind/bstring.h"
#include "wind/heap.h"

namespace kx9 {

inline constexpr int kLineWidth = 79;

struct KNOTEN {
  STRING79 TEXTI;
  KNOTEN* PRED = nullptr;
  KNOTEN* NEXT = nullptr;
};
using TEXTPTR = KNOTEN*;

// 79 blanks: the empty line.
inline std::string blankLine() {
  return CONSTSTR(' ', kLineWidth);
}

// Moves AKT to the first line.
inline void TOP(TEXTPTR& AKT) {
  while (AKT->PRED != nullptr) AKT = AKT->PRED;
}

class LineList {
 public:
  explicit LineList(Heap& heap) : heap_(heap) {}
  ~LineList() { clear(); }
  LineList(const LineList&) = delete;
  LineList& operator=(const LineList&) = delete;

  // The insertions return false when no record could be had; the list is
  // then unchanged. Each new line holds the first 79 characters of ZSTR.
  // Before AKT; AKT stays on its line.
  bool EINFUEGEN_VOR(TEXTPTR& AKT, std::string_view ZSTR);
  // After AKT; AKT moves to the new line.
  bool EINFUEGEN_NACH(TEXTPTR& AKT, std::string_view ZSTR);
  // After the last line (the first line of an empty list).
  bool append(std::string_view ZSTR);
  // The same, but a record the budget refuses is charged regardless: for the
  // one line the editor cannot exist without.
  void appendRequired(std::string_view ZSTR);
  // For the undo history: a run of n linked lines from first to last taken
  // out without freeing them (they stay counted and keep their links among
  // themselves), linked back after pred (at the top when pred is nullptr),
  // or freed once nothing can link them back.
  void detach(TEXTPTR first, TEXTPTR last, std::size_t n);
  void attach(TEXTPTR pred, TEXTPTR first, TEXTPTR last, std::size_t n);
  void release(TEXTPTR first, std::size_t n);
  void clear();

  // Records filled outside the list, by a load, and then adopted whole.
  struct BlockFree {
    void operator()(KNOTEN* p) const;
  };
  struct Block {
    std::unique_ptr<KNOTEN, BlockFree> records;
    std::size_t size = 0;
  };
  // The most records a block holds. A large block is mapped on its own,
  // behind the allocator's header: a whole number of records just short of
  // 1 MiB keeps the header inside the block's last page, where a round
  // number of records would touch one page more for a few bytes.
  static constexpr std::size_t kLargestBlock = ((std::size_t{1} << 20) - 64) / sizeof(KNOTEN);
  // Room for n records, not yet constructed, with no pages of its own yet;
  // empty when the system has no memory for it.
  static Block makeBlock(std::size_t n);
  // Appends records [0, n) of b, constructed by the caller, after the last
  // line, each charged against the budget, up to the first it refuses;
  // returns how many were appended. The rest of b serves later insertions.
  std::size_t adopt(Block b, std::size_t n);

  TEXTPTR first() const { return first_; }
  TEXTPTR last() const { return last_; }
  bool empty() const { return first_ == nullptr; }
  std::size_t size() const { return size_; }
  // How many lines stand before L: its 0-based line number.
  std::size_t before(const KNOTEN* L) const;
  Heap& heap() const { return heap_; }

  template <class Node>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = KNOTEN;
    using difference_type = std::ptrdiff_t;
    using pointer = Node*;
    using reference = Node&;
    explicit Iter(Node* p = nullptr) : p_(p) {}
    Node& operator*() const { return *p_; }
    Node* operator->() const { return p_; }
    Iter& operator++() {
      p_ = p_->NEXT;
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      p_ = p_->NEXT;
      return old;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.p_ == b.p_; }

   private:
    Node* p_;
  };
  Iter<KNOTEN> begin() { return Iter<KNOTEN>(first_); }
  Iter<KNOTEN> end() { return Iter<KNOTEN>(); }
  Iter<const KNOTEN> begin() const { return Iter<const KNOTEN>(first_); }
  Iter<const KNOTEN> end() const { return Iter<const KNOTEN>(); }

 private:
  // Room for a record from the blocks, not yet constructed, or nullptr; the
  // budget is not touched.
  void* take();
  void giveBack(TEXTPTR L);
  TEXTPTR newLine(std::string_view ZSTR);
  Heap& heap_;
  std::vector<std::unique_ptr<KNOTEN, BlockFree>> blocks_;
  std::size_t blockUsed_ = 0;  // records handed out of the newest block
  std::size_t blockSize_ = 0;  // records in the newest block
  std::size_t populated_ = 0;  // records of the newest block with their pages there
  TEXTPTR free_ = nullptr;     // given-back records, chained through NEXT
  TEXTPTR first_ = nullptr;
  TEXTPTR last_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kx9
