#pragma once
// The one way long work runs on several threads: an in-order bounded map and
// a parallel for. Threads that cannot be started (a process limit, no memory
// for a stack) are no error here: the work is then done on the caller's
// thread, in the same order, with the same results.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kx9 {

// Lines of long work between two questions whether the program is to end.
inline constexpr std::uint32_t kAskEvery = 4096;

// The processors beside the caller's, at most `most`; 0 on a single one.
unsigned workersHere(unsigned most);

// Up to `count` threads running body(); they are joined by the destructor,
// after which body() runs nowhere. Fewer start when the system refuses.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { join(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  // Returns how many of `count` more were started.
  unsigned start(unsigned count, const std::function<void()>& body);
  std::size_t size() const { return threads_.size(); }
  void join();

 private:
  std::vector<std::thread> threads_;
};

// body(i) for every i below n, on up to `workers` threads besides the
// caller's, which takes part; returns when all are done. The first exception
// a body throws is thrown here, once the others have ended.
void parallelFor(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& body);

// The bookkeeping of an InOrderMap, apart from its results' type.
class InOrderCore {
 public:
  // run(i, slot): make item i in result slot `slot`.
  using Run = std::function<void(std::size_t, std::size_t)>;
  InOrderCore(std::size_t count, std::size_t ahead, Run run);
  ~InOrderCore();
  InOrderCore(const InOrderCore&) = delete;
  InOrderCore& operator=(const InOrderCore&) = delete;
  void start(unsigned workers);
  // The slot of item i once it is made, or npos when `stop` said stop.
  std::size_t take(std::size_t i, const std::function<bool()>& stop);
  void done(std::size_t i);
  void cancel();
  const std::atomic<bool>& cancelled() const { return cancel_; }
  bool threaded() const { return threads_.size() != 0; }
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  void work();
  struct Shared;
  const std::size_t count_;
  const std::size_t ahead_;
  Run run_;
  std::unique_ptr<Shared> shared_;
  std::vector<std::exception_ptr> failed_;
  std::atomic<bool> cancel_{false};
  ThreadGroup threads_;
};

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
      : slots_(std::max<std::size_t>(ahead, 1)),
        work_(std::move(work)),
        core_(count, slots_.size(), [this](std::size_t i, std::size_t slot) {
          work_(i, slots_[slot], core_.cancelled());
        }) {
    core_.start(workers);
  }
  InOrderMap(const InOrderMap&) = delete;
  InOrderMap& operator=(const InOrderMap&) = delete;

  // Item i, once it is made; `stop` is asked every few milliseconds of
  // waiting, and nullptr returned (the rest cancelled) when it says so, or
  // when the map was cancelled before item i was started.
  Result* take(std::size_t i, const std::function<bool()>& stop = {}) {
    const std::size_t slot = core_.take(i, stop);
    return slot == InOrderCore::npos ? nullptr : &slots_[slot];
  }
  // Item i is used up; its slot may take a later one.
  void done(std::size_t i) { core_.done(i); }
  // Nothing more is started; work under way sees `cancel` set.
  void cancel() { core_.cancel(); }

 private:
  std::vector<Result> slots_;
  Work work_;
  InOrderCore core_;  // last: its threads end before the slots go
};

}  // namespace kx9
