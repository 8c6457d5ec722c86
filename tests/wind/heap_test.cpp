/*
 * Checks the accounting of a heap that has a byte budget but, as used here, hands out no memory:
 * allocate says yes or no, and release is told the size again. Budget, refusals and injected
 * failures all show in used and MAXAVAIL.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "wind/heap.h"

namespace kx9 {
namespace {

TEST(Heap, BudgetIsKeptExactly) {
  Heap heap(1000);
  EXPECT_TRUE(heap.allocate(600));
  EXPECT_EQ(heap.MAXAVAIL(), 400);
  EXPECT_FALSE(heap.allocate(401));
  EXPECT_EQ(heap.used(), 600) << "a refused block takes nothing";
  EXPECT_TRUE(heap.allocate(400));
  EXPECT_EQ(heap.MAXAVAIL(), 0);
  EXPECT_FALSE(heap.allocate(1));
  heap.release(600);
  EXPECT_EQ(heap.MAXAVAIL(), 600);
  heap.setBudget(300);
  EXPECT_EQ(heap.MAXAVAIL(), 0) << "a budget below what is used leaves nothing free";
}

// 2^40 bytes are reported as 2147483647 and do not wrap round.
TEST(Heap, MaxAvailIsASigned32BitValue) {
  Heap big(std::int64_t{1} << 40);
  EXPECT_EQ(big.MAXAVAIL(), std::numeric_limits<std::int32_t>::max());
  // The reserve test of the callers stays meaningful at the limit.
  EXPECT_GT(static_cast<std::int64_t>(big.MAXAVAIL()) - 1000, 0);
  Heap none(0);
  EXPECT_EQ(none.MAXAVAIL(), 0);
}

// The count starts at the call, so the earlier block of 8 is left out: 8 and 9 pass, 10 is
// refused, 11 and 12 pass. The refused call still counts among the six.
TEST(Heap, InjectedFailureHitsTheKthAllocationFromNowOnce) {
  Heap heap(1 << 20);
  ASSERT_TRUE(heap.allocate(8));
  heap.failAllocation(3);
  std::vector<bool> got;
  EXPECT_EQ(heap.refusedSize(), 0u);
  for (int i = 0; i < 5; ++i) got.push_back(heap.allocate(8 + i));
  EXPECT_EQ(got, (std::vector<bool>{true, true, false, true, true}));
  EXPECT_EQ(heap.refusedSize(), 10u);
  EXPECT_EQ(heap.used(), 8 + 8 + 9 + 11 + 12);
  EXPECT_EQ(heap.allocationCalls(), 6u);
  heap.failAllocation(1);
  heap.failAllocation(0);
  EXPECT_TRUE(heap.allocate(8)) << "0 takes the fault back";
}

TEST(Heap, RecordsAreCountedUntilReleased) {
  constexpr std::size_t kRec = 40;
  Heap heap(kRec * 2);
  ASSERT_TRUE(heap.allocate(kRec));
  ASSERT_TRUE(heap.allocate(kRec));
  EXPECT_FALSE(heap.allocate(kRec)) << "over the budget";
  EXPECT_EQ(heap.used(), static_cast<std::int64_t>(2 * kRec));
  heap.release(kRec);
  EXPECT_EQ(heap.used(), static_cast<std::int64_t>(kRec));
  // One record is free by now, so this refusal comes from the injected fault and not from the
  // budget.
  heap.failAllocation(1);
  EXPECT_FALSE(heap.allocate(kRec));
  EXPECT_EQ(heap.used(), static_cast<std::int64_t>(kRec));
  heap.release(kRec);
  EXPECT_EQ(heap.used(), 0);
  heap.release(kRec);
  EXPECT_EQ(heap.used(), 0) << "more given back than taken leaves nothing used";
}

}  // namespace
}  // namespace kx9
