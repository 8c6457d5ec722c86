#include "wind/parallel.h"

#include <system_error>

namespace kx9 {

unsigned workersHere(unsigned most) {
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 1 ? std::min(cpus - 1, most) : 0;
}

void startThreads(std::vector<std::jthread>& threads, unsigned count,
                  const std::function<void()>& body) {
  try {
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(body);
  } catch (const std::system_error&) {
    // No more threads to be had: the work is shared by those there are.
  }
}

void parallelFor(std::size_t n, unsigned workers, const std::function<void(std::size_t)>& body) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failing{false};
  std::exception_ptr first;  // the one body that set failing writes it
  auto loop = [&] {
    for (std::size_t i; !failing && (i = next.fetch_add(1)) < n;) {
      try {
        body(i);
      } catch (...) {
        if (!failing.exchange(true)) first = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    if (n > 1)
      startThreads(threads, static_cast<unsigned>(std::min<std::size_t>(workers, n - 1)), loop);
    loop();
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace kx9
