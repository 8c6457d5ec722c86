#pragma once
// Memory backed by the system before it is filled.
#include <cstddef>

namespace kx9 {

// Has the system back the whole pages of [p, p + n) with memory now, in one
// call instead of a fault for each page on first touch: filling a large text
// is otherwise bound by those faults. Best effort; nothing changes where the
// system cannot.
void populatePages(void* p, std::size_t n);

}  // namespace kx9
