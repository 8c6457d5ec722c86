#include "wind/parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace kx9 {

unsigned workersHere(unsigned most) {
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 1 ? std::min(cpus - 1, most) : 0;
}

unsigned ThreadGroup::start(unsigned count, const std::function<void()>& body) {
  unsigned started = 0;
  try {
    for (; started < count; ++started) threads_.emplace_back(body);
  } catch (const std::system_error&) {
    // No more threads to be had: the work is shared by those there are.
  }
  return started;
}

void ThreadGroup::join() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void parallelFor(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& body) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failing{false};
  std::mutex m;
  std::exception_ptr first;
  auto loop = [&] {
    for (std::size_t i; !failing && (i = next.fetch_add(1)) < n;) {
      try {
        body(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        if (!first) first = std::current_exception();
        failing = true;
      }
    }
  };
  {
    ThreadGroup threads;
    if (n > 1) threads.start(static_cast<unsigned>(std::min<std::size_t>(workers, n - 1)), loop);
    loop();
  }
  if (first) std::rethrow_exception(first);
}

struct InOrderCore::Shared {
  std::mutex m;
  std::condition_variable cv;
  std::vector<bool> ready;  // by slot
  std::size_t next = 0;     // the next item to start
  std::size_t taken = 0;    // items used up
};

InOrderCore::InOrderCore(std::size_t count, std::size_t ahead, Run run)
    : count_(count),
      ahead_(ahead),
      run_(std::move(run)),
      shared_(std::make_unique<Shared>()),
      failed_(ahead) {
  shared_->ready.assign(ahead, false);
}

InOrderCore::~InOrderCore() {
  cancel();
  threads_.join();
}

void InOrderCore::start(unsigned workers) {
  threads_.start(workers, [this] { work(); });
}

void InOrderCore::cancel() {
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    cancel_ = true;
  }
  shared_->cv.notify_all();
}

std::size_t InOrderCore::take(std::size_t i, const std::function<bool()>& stop) {
  const std::size_t slot = i % ahead_;
  if (!threaded()) {
    // Made here, in its turn.
    run_(i, slot);
    return slot;
  }
  std::unique_lock<std::mutex> lock(shared_->m);
  while (!shared_->ready[slot]) {
    // Cancelled before it was started: it never will be.
    if (cancel_ && i >= shared_->next) return npos;
    if (shared_->cv.wait_for(lock, std::chrono::milliseconds(5)) == std::cv_status::timeout &&
        stop) {
      lock.unlock();
      const bool quit = stop();
      lock.lock();
      if (quit) {
        cancel_ = true;
        shared_->cv.notify_all();
        return npos;
      }
    }
  }
  if (std::exception_ptr e = std::exchange(failed_[slot], nullptr)) std::rethrow_exception(e);
  return slot;
}

void InOrderCore::done(std::size_t i) {
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->ready[i % ahead_] = false;
    ++shared_->taken;
  }
  shared_->cv.notify_all();
}

void InOrderCore::work() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.m);
  for (;;) {
    s.cv.wait(lock, [&] { return cancel_ || s.next >= count_ || s.next < s.taken + ahead_; });
    if (cancel_ || s.next >= count_) return;
    const std::size_t i = s.next++;
    const std::size_t slot = i % ahead_;
    lock.unlock();
    try {
      run_(i, slot);
    } catch (...) {
      failed_[slot] = std::current_exception();
    }
    lock.lock();
    s.ready[slot] = true;
    s.cv.notify_all();
  }
}

}  // namespace kx9
