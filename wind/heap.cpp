/*
 * Keeps a signed count of reserved bytes against a budget and obtains no memory itself; callers
 * give back through release() the size they reserved.
 */
#include "wind/heap.h"

#include <algorithm>
#include <limits>

namespace kx9 {

bool Heap::allocate(std::size_t size) {
  ++calls_;
  if (calls_ == failAt_) {  // calls_ is 1 or more here: a failAt_ of 0 never hits
    refusedSize_ = size;
    return false;
  }
  if (static_cast<std::int64_t>(size) > budget_ - used_) return false;
  charge(size);
  return true;
}

bool Heap::allocateWindow(std::size_t size) {
  if (allocate(size)) return true;
  // With a budget of 1000 and 990 used, 50 bytes fail above but fit here; MAXAVAIL() then answers
  // 0.
  if (static_cast<std::int64_t>(size) > budget_ + kWindowReserve - used_) return false;
  charge(size);
  return true;
}

void Heap::release(std::size_t size) {
  used_ = std::max<std::int64_t>(0, used_ - static_cast<std::int64_t>(size));
}

std::int32_t Heap::MAXAVAIL() const {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(budget_ - used_, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace kx9
