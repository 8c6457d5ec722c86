#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "wind/parallel.h"

namespace kx9 {

// Has the system back the whole pages of [p, p + n) with memory now, in one
// call instead of a fault for each page on first touch: filling a large text
// is otherwise bound by those faults. Best effort; nothing changes where the
// system cannot.
void populatePages(void* p, std::size_t n);

// Other threads that populate memory ahead of the one that fills it. On a
// large load the kernel's handing over of fresh pages costs more than reading
// the file, and this way the two run side by side. Only a hint: the memory is
// the same whether or not a worker reached it first, and a range not reached
// is faulted in by its first write as ever.
class PageFiller {
 public:
  // At most `threads` workers, started with the first range.
  explicit PageFiller(unsigned threads) : most_(threads) {}
  // Stops the workers; no range is touched once it returns, so the memory
  // may be freed after it.
  ~PageFiller();
  PageFiller(const PageFiller&) = delete;
  PageFiller& operator=(const PageFiller&) = delete;

  // Queues [p, n) to be populated, in steps taken in the order given.
  void ahead(void* p, std::size_t n);
  // How many workers a filler should have on this machine: the processors
  // beside the caller's, a few at most, since more contend in the kernel.
  static unsigned workersHere();

 private:
  void work();
  unsigned most_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<char*, std::size_t>> steps_;
  bool stop_ = false;
  ThreadGroup workers_;  // last: joined before the queue goes
};

}  // namespace kx9
