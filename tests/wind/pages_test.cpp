#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "wind/pages.h"

namespace kx9 {
namespace {

// Fresh memory whose first and last pages hold data. The filler is given one
// range that starts and ends inside pages of its own, and one across the end
// of the first page, which it shares with other data: the pages of both, and
// no others, must be there; the data keeps every byte, and the rest is zero.
TEST(PageFiller, PopulatesTheRangesPagesAndChangesNoByte) {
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
  want[0] = want[1] = want[pages - 1] = 1;
  for (std::size_t i = 10; i < 50; ++i) want[i] = 1;

  auto resident = [&] {
    std::vector<unsigned char> in(pages);
    EXPECT_EQ(::mincore(map, pages * page, in.data()), 0);
    for (unsigned char& c : in) c &= 1;
    return in;
  };
  {
    PageFiller filler(2);
    filler.ahead(mem + 10 * page + 100, 40 * page - 200);
    filler.ahead(mem + page - 50, 100);
    // The workers run on their own: wait, with a generous bound, for them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (resident() != want && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(resident(), want) << "the pages present, first to last";
  for (std::size_t i = 0; i < page; ++i) {
    ASSERT_EQ(mem[i], 0xA5) << "first page, byte " << i;
    ASSERT_EQ(mem[(pages - 1) * page + i], 0x5A) << "last page, byte " << i;
  }
  for (std::size_t i = page; i < (pages - 1) * page; ++i) ASSERT_EQ(mem[i], 0) << "byte " << i;
  ::munmap(map, pages * page);
}

// A filler with no workers, and one destroyed with work queued, leave the
// memory as it was and return at once.
TEST(PageFiller, WithoutWorkersOrWithWorkLeftItIsOnlyAHint) {
  std::vector<char> data(1 << 20, 'x');
  {
    PageFiller none(0);
    none.ahead(data.data(), data.size());
  }
  {
    PageFiller some(1);
    for (int i = 0; i < 64; ++i) some.ahead(data.data(), data.size());
  }
  EXPECT_EQ(std::count(data.begin(), data.end(), 'x'), static_cast<long>(data.size()));
}

}  // namespace
}  // namespace kx9
