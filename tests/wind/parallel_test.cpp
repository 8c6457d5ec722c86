#include "wind/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/no_threads.h"

namespace kx9 {
namespace {

// Items of a map taken in order, and never more of them made or under way
// than `ahead` beyond the one the caller takes; then each index of a
// parallel for once. Run with threads and with none to be had.
void mapAndForKeepTheirPromises(unsigned workers) {
  constexpr std::size_t kItems = 200;
  constexpr std::size_t kAhead = 3;
  std::atomic<std::size_t> taken{0};
  std::atomic<std::size_t> furthest{0};
  InOrderMap<std::size_t> map(kItems, workers, kAhead,
                              [&](std::size_t i, std::size_t& r, const std::atomic<bool>&) {
                                std::size_t seen = furthest.load();
                                while (i > seen && !furthest.compare_exchange_weak(seen, i)) {
                                }
                                EXPECT_LT(i, taken.load() + kAhead) << "item " << i;
                                r = i * i;
                              });
  for (std::size_t i = 0; i < kItems; ++i) {
    const std::size_t* r = map.take(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, i * i);
    taken = i + 1;
    map.done(i);
  }
  EXPECT_EQ(furthest.load(), kItems - 1);

  std::vector<std::atomic<int>> hits(1000);
  parallelFor(hits.size(), workers, [&](std::size_t i) { ++hits[i]; });
  EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](const auto& h) { return h == 1; }));
}

TEST(Parallel, MapAndForWithThreads) {
  mapAndForKeepTheirPromises(4);
}

TEST(Parallel, MapAndForWithoutAThreadToBeHad) {
  test::TempDir dir;
  test::withoutThreads(dir.path(), [] { mapAndForKeepTheirPromises(4); });
}

TEST(Parallel, AStopWhileWaitingCancelsTheWorkUnderWay) {
  std::atomic<bool> sawCancel{false};
  InOrderMap<int> map(10, 2, 2, [&](std::size_t, int&, const std::atomic<bool>& cancel) {
    while (!cancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawCancel = true;
  });
  int asked = 0;
  EXPECT_EQ(map.take(0, [&] { return ++asked == 3; }), nullptr);
  EXPECT_EQ(asked, 3);
  for (int i = 0; i < 2000 && !sawCancel; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(sawCancel);
}

// Cancelled once item 0 is in hand, as a reader does at a file's last
// piece: item 1 was never started, so taking it must give nothing at once
// rather than wait for a worker that has gone.
TEST(Parallel, AnItemNotStartedBeforeTheCancelIsNeverWaitedFor) {
  InOrderMap<int> map(
      10, 1, 1, [](std::size_t i, int& r, const std::atomic<bool>&) { r = static_cast<int>(i); });
  ASSERT_NE(map.take(0), nullptr);
  map.cancel();
  map.done(0);
  bool asked = false;
  EXPECT_EQ(map.take(1, [&] { return asked = true; }), nullptr);
  EXPECT_FALSE(asked) << "the caller waited for an item nobody makes";
}

TEST(Parallel, AFailureOfTheWorkReachesTheCaller) {
  for (unsigned workers : {0u, 3u}) {
    InOrderMap<int> map(5, workers, 2, [](std::size_t i, int& r, const std::atomic<bool>&) {
      if (i == 2) throw std::runtime_error("item 2");
      r = static_cast<int>(i);
    });
    for (std::size_t i = 0; i < 2; ++i) {
      ASSERT_NE(map.take(i), nullptr);
      map.done(i);
    }
    EXPECT_THROW(map.take(2), std::runtime_error) << workers << " workers";
    EXPECT_THROW(parallelFor(50, workers,
                             [](std::size_t i) {
                               if (i == 17) throw std::runtime_error("17");
                             }),
                 std::runtime_error);
  }
}

}  // namespace
}  // namespace kx9
