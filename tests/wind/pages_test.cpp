#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "wind/pages.h"

namespace kx9 {
namespace {

// Fresh memory whose first and last pages hold data. A range that starts and
// ends inside pages gets the pages wholly inside it, and no others; a range
// inside one page gets none. The data keeps every byte, and the rest is zero.
TEST(PopulatePages, PopulatesTheWholePagesOfTheRangeAndChangesNoByte) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = 64;
  void* map =
      ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  // Page by page, whatever the system does with large pages elsewhere.
  (void)::madvise(map, pages * page, MADV_NOHUGEPAGE);
  auto* mem = static_cast<unsigned char*>(map);
  std::memset(mem, 0xA5, page);
  std::memset(mem + (pages - 1) * page, 0x5A, page);
  std::vector<unsigned char> want(pages, 0);
  want[0] = want[pages - 1] = 1;
#ifdef MADV_POPULATE_WRITE
  for (std::size_t i = 11; i < 49; ++i) want[i] = 1;
#endif
  populatePages(mem + 10 * page + 100, 39 * page);
  populatePages(mem + page - 50, 100);
  std::vector<unsigned char> in(pages);
  ASSERT_EQ(::mincore(map, pages * page, in.data()), 0);
  for (unsigned char& c : in) c &= 1;
  EXPECT_EQ(in, want) << "the pages present, first to last";
  for (std::size_t i = 0; i < page; ++i) {
    ASSERT_EQ(mem[i], 0xA5) << "first page, byte " << i;
    ASSERT_EQ(mem[(pages - 1) * page + i], 0x5A) << "last page, byte " << i;
  }
  for (std::size_t i = page; i < (pages - 1) * page; ++i) ASSERT_EQ(mem[i], 0) << "byte " << i;
  ::munmap(map, pages * page);
}

}  // namespace
}  // namespace kx9
