#pragma once
// The heap budget. Every line record, symbol element, window image and saved
// background is counted against a fixed budget, so that MAXAVAIL is real and
// "not enough memory" can be reached (tests shrink the budget).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx9 {

// Large enough for a million-line text; DOS had far less.
inline constexpr std::int64_t kHeapBudget = std::int64_t{1} << 30;
// Kept back beyond the budget for window images and saved screens: every
// pop-up that can be open at once fits in it, so that a box (the error box
// above all) still appears when the text has used up the budget.
inline constexpr std::int64_t kWindowReserve = 32 * 1024;
// Kept free beyond a record that a key can repeat without limit (a text line,
// a label), so that the dialogs that may follow still find room.
inline constexpr std::int32_t kRecordReserve = 1000;
// What the user is told when that rule refuses.
inline constexpr std::string_view kNoMemory = "Sorry ! not enough memory";

class Heap {
 public:
  explicit Heap(std::int64_t budget = kHeapBudget) : budget_(budget) {}

  // Reserves size bytes of the budget; false when they do not fit or when an
  // injected fault hits this call.
  bool allocate(std::size_t size);
  void release(std::size_t size);
  // For window images and saved screens: when allocate() refuses, the block
  // is taken from the window reserve instead.
  bool allocateWindow(std::size_t size);
  // Counts a block that must exist whatever the budget says.
  void charge(std::size_t size) { used_ += static_cast<std::int64_t>(size); }

  // Size of the largest free block, as a signed 32-bit value.
  std::int32_t MAXAVAIL() const;
  // True when a record of size bytes fits and leaves the record reserve free.
  // Signed: with less than the reserve free the difference is negative and
  // must refuse, which an unsigned comparison would not.
  bool roomForRecord(std::size_t size) const {
    return MAXAVAIL() - kRecordReserve >= static_cast<std::int32_t>(size);
  }

  std::int64_t used() const { return used_; }
  std::int64_t budget() const { return budget_; }
  void setBudget(std::int64_t b) { budget_ = b; }

  // Test seam: the k-th allocation from now (1-based) fails; 0 disables.
  void failAllocation(std::uint64_t k) { failAt_ = k ? calls_ + k : 0; }
  std::uint64_t allocationCalls() const { return calls_; }
  // Size of the block the injected fault refused; 0 until it has hit.
  std::size_t refusedSize() const { return refusedSize_; }

 private:
  std::int64_t budget_;
  std::int64_t used_ = 0;
  std::uint64_t calls_ = 0;
  std::uint64_t failAt_ = 0;
  std::size_t refusedSize_ = 0;
};

}  // namespace kx9
