#pragma once
// The one way long work runs on several threads: an in-order bounded map and
// a parallel for. Threads that cannot be started (a process limit, no memory
// for a stack) are no error here: the work is then done on the caller's
// thread, in the same order, with the same results.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kx9 {

// Lines of long work between two questions whether the program is to end.
inline constexpr std::uint32_t kAskEvery = 4096;

// The processors beside the caller's, at most `most`; 0 on a single one.
unsigned workersHere(unsigned most);

// Up to `count` more threads running body(), fewer when the system refuses;
// each is joined as it is destroyed.
void startThreads(std::vector<std::jthread>& threads, unsigned count,
                  const std::function<void()>& body);

// body(i) for every i below n, on up to `workers` threads besides the
// caller's, which takes part; returns when all are done. The first exception
// a body throws is thrown here, once the others have ended.
void parallelFor(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& body);

// Items 0, 1, 2, ... made by work(i, result, cancel) on a few threads, at
// most `ahead` of them made or being made beyond the one the caller takes
// next; the caller takes them strictly in order. A result's slot is reused
// for a later item as it stands, so that its buffers are kept: work starts
// by setting what it needs.
template <class Result>
class InOrderMap {
 public:
  using Work = std::function<void(std::size_t, Result&, const std::atomic<bool>&)>;
  InOrderMap(std::size_t count, unsigned workers, std::size_t ahead, Work work)
      : count_(count),
        slots_(std::max<std::size_t>(ahead, 1)),
        ready_(slots_.size(), false),
        failed_(slots_.size()),
        work_(std::move(work)) {
    try {
      startThreads(threads_, workers, [this] { make(); });
    } catch (...) {
      cancel();  // lets those started end before they are joined
      throw;
    }
  }
  ~InOrderMap() { cancel(); }
  InOrderMap(const InOrderMap&) = delete;
  InOrderMap& operator=(const InOrderMap&) = delete;

  // Item i, once it is made; `stop` is asked every few milliseconds of
  // waiting, and nullptr returned (the rest cancelled) when it says so, or
  // when the map was cancelled before item i was started.
  Result* take(std::size_t i, const std::function<bool()>& stop = {}) {
    const std::size_t slot = i % slots_.size();
    if (threads_.empty()) {
      // Made here, in its turn.
      work_(i, slots_[slot], cancel_);
      return &slots_[slot];
    }
    std::unique_lock<std::mutex> lock(m_);
    while (!ready_[slot]) {
      // Cancelled before it was started: it never will be.
      if (cancel_ && i >= next_) return nullptr;
      if (cv_.wait_for(lock, std::chrono::milliseconds(5)) == std::cv_status::timeout && stop) {
        lock.unlock();
        if (stop()) {
          cancel();
          return nullptr;
        }
        lock.lock();
      }
    }
    if (std::exception_ptr e = std::exchange(failed_[slot], nullptr)) std::rethrow_exception(e);
    return &slots_[slot];
  }
  // Item i is used up; its slot may take a later one.
  void done(std::size_t i) {
    {
      std::lock_guard<std::mutex> lock(m_);
      ready_[i % slots_.size()] = false;
      ++taken_;
    }
    cv_.notify_all();
  }
  // Nothing more is started; work under way sees `cancel` set.
  void cancel() {
    {
      std::lock_guard<std::mutex> lock(m_);
      cancel_ = true;
    }
    cv_.notify_all();
  }

 private:
  // A worker's loop: the next item while there is a free slot for it.
  void make() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return cancel_ || next_ >= count_ || next_ < taken_ + slots_.size(); });
      if (cancel_ || next_ >= count_) return;
      const std::size_t i = next_++;
      const std::size_t slot = i % slots_.size();
      lock.unlock();
      try {
        work_(i, slots_[slot], cancel_);
      } catch (...) {
        failed_[slot] = std::current_exception();
      }
      lock.lock();
      ready_[slot] = true;
      cv_.notify_all();
    }
  }

  const std::size_t count_;
  std::vector<Result> slots_;
  std::vector<bool> ready_;  // by slot
  std::vector<std::exception_ptr> failed_;
  Work work_;
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t next_ = 0;   // the next item to start
  std::size_t taken_ = 0;  // items used up
  std::atomic<bool> cancel_{false};
  std::vector<std::jthread> threads_;  // last: they end before the rest goes
};

}  // namespace kx9
