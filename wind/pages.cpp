#include "wind/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kx9 {

void populatePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto mask = static_cast<std::uintptr_t>(page) - 1;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  // Only pages wholly inside: the ones at the edges may hold other data.
  const std::uintptr_t from = (at + mask) & ~mask;
  const std::uintptr_t to = (at + n) & ~mask;
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

}  // namespace kx9
