#include "wind/heap.h"

#include <algorithm>
#include <limits>

namespace kx9 {

bool Heap::allocate(std::size_t size) {
  ++calls_;
  if (failAt_ != 0 && calls_ == failAt_) {
    refusedSize_ = size;
    return false;
  }
  if (static_cast<std::int64_t>(size) > budget_ - used_) return false;
  charge(size);
  return true;
}

bool Heap::allocateWindow(std::size_t size) {
  if (allocate(size)) return true;
  if (static_cast<std::int64_t>(size) > budget_ + kWindowReserve - used_) return false;
  charge(size);
  return true;
}

void Heap::release(std::size_t size) {
  used_ -= static_cast<std::int64_t>(size);
  if (used_ < 0) used_ = 0;
}

std::int32_t Heap::MAXAVAIL() const {
  std::int64_t free = std::max<std::int64_t>(0, budget_ - used_);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(free, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace kx9
