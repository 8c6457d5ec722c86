#include "wind/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace kx9 {

namespace {
// Small enough that several workers share a block, large enough that the
// queue costs nothing beside the kernel's work.
constexpr std::size_t kStep = std::size_t{1} << 16;
// Measured on a load of 96 MB of records: four populate at about the speed
// one thread reads and splits the file; more slow each other down.
constexpr unsigned kMostWorkers = 4;
}  // namespace

void populatePages(void* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  static_assert(sizeof(std::uintptr_t) >= sizeof(void*));
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto mask = static_cast<std::uintptr_t>(page) - 1;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  // Only pages wholly inside: the ones at the edges may hold other data.
  const std::uintptr_t from = (at + mask) & ~mask;
  const std::uintptr_t to = (at + n) & ~mask;
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

PageFiller::~PageFiller() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  workers_.join();
}

unsigned PageFiller::workersHere() {
  return kx9::workersHere(kMostWorkers);
}

void PageFiller::ahead(void* p, std::size_t n) {
  if (most_ == 0 || n == 0) return;
  // The pages at the edges too, which populatePages leaves alone: the range
  // lies inside memory of ours, and populating changes no byte of a page.
  const auto page = static_cast<std::uintptr_t>(std::max(::sysconf(_SC_PAGESIZE), 1L));
  const auto from = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n + page - 1) & ~(page - 1);
  {
    std::lock_guard<std::mutex> lock(m_);
    for (std::uintptr_t at = from; at < to; at += kStep)
      steps_.emplace_back(reinterpret_cast<char*>(at), std::min<std::uintptr_t>(kStep, to - at));
  }
  if (workers_.size() < most_) {
    // Fewer workers, or none: the pages come by their faults instead.
    workers_.start(most_ - static_cast<unsigned>(workers_.size()), [this] { work(); });
    most_ = static_cast<unsigned>(workers_.size());
  }
  cv_.notify_all();
}

void PageFiller::work() {
  for (;;) {
    std::pair<char*, std::size_t> step;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return stop_ || !steps_.empty(); });
      if (stop_) return;
      step = steps_.front();
      steps_.pop_front();
    }
    populatePages(step.first, step.second);
  }
}

}  // namespace kx9
