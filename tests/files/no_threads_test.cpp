#include <gtest/gtest.h>

#include <string>

#include "tests/files/dialogs.h"
#include "tests/support/no_threads.h"

namespace kx9::test {
namespace {

// A file large enough to be read ahead and to have its pages filled by
// other threads, loaded and saved where no thread can be had: the file the
// text came from is still known as its own, so the save asks nothing.
TEST(NoThreads, ALargeFileLoadedIsSavedOverWithoutTheQuestion) {
  TempDir dir;
  std::string bytes;
  const std::string line = pad79("lda @1 ; a line of a file read ahead") + "\r\n";
  while (bytes.size() < (std::size_t{9} << 20)) bytes += line;
  writeFile("big.kx9", bytes);
  withoutThreads(dir.path(), [&] {
    Harness h;
    h.start();
    WaitLog log(h);
    h.keys.ext(key::AltL).text("big").key(key::Enter);
    h.keys.ext(key::AltS).key(key::Enter);
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(log.count(overwriteShown), 0);
    EXPECT_EQ(h.ed->st.SOURCENAME.view(), "big.kx9");
    EXPECT_EQ(readFile("big.kx9"), bytes);
  });
}

}  // namespace
}  // namespace kx9::test
