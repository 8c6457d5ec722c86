// A source file replaced, rewritten or lengthened while kx9asm assembles it
// gives no object and no error of either version: the run ends as a file
// error that says so.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>

#include "assembler/cli.h"
#include "tests/assembler/asm_support.h"

namespace kx9::test {
namespace {

// Two versions of the same length, each clean, whose mix is not: pass 2 of
// the second against the labels of the first finds B undefined.
std::string version(char label, std::size_t bytes) {
  std::string s = std::string(1, label) + ": hlt\r\njmp " + label + "\r\n";
  while (s.size() < bytes) s += "; comment line of the source, the same in both versions\r\n";
  return s;
}

void rewriteInPlace(const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(::stat("s.kx9", &before), 0);
  const int fd = ::open("s.kx9", O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  // A clock too coarse to tell the write apart must not hide it.
  const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

TEST(SourceChange, DuringTheRunEndsItWithoutObjectOrSourceErrors) {
  struct Case {
    const char* name;
    std::function<void(std::size_t)> change;  // given the size of the source
  };
  const Case cases[] = {
      {"unchanged", nullptr},
      {"renamed over",
       [](std::size_t size) {
         writeFile("other", version('B', size));
         ASSERT_EQ(std::rename("other", "s.kx9"), 0);
       }},
      {"rewritten in place", [](std::size_t size) { rewriteInPlace(version('B', size)); }},
      {"lengthened",
       [](std::size_t) {
         std::FILE* f = std::fopen("s.kx9", "ab");
         ASSERT_NE(f, nullptr);
         std::fputs("jmp nowhere\r\n", f);
         std::fclose(f);
       }},
  };
  // One chunk read on this thread, and many read by workers.
  for (std::size_t size : {std::size_t{100}, std::size_t{6} << 20}) {
    for (const Case& c : cases) {
      TempDir dir;
      writeFile("s.kx9", version('A', size));
      AsmSurroundings around;
      bool changed = false;
      around.stop = [&] {
        if (c.change && !changed) c.change(size);
        changed = true;
        return false;
      };
      std::ostringstream out, err;
      const int status = kx9asmMain({"s.kx9"}, out, err, around);
      const std::string what = std::string(c.name) + ", " + std::to_string(size) + " bytes";
      EXPECT_TRUE(changed) << what << ": the run never asked";
      if (!c.change) {
        EXPECT_EQ(status, 0) << what << ": " << err.str();
        EXPECT_EQ(readFile("s.OBJ"), "0 HLT\r\n1 JMP 0\r\n") << what;
        continue;
      }
      EXPECT_EQ(status, 2) << what;
      EXPECT_EQ(err.str(), "kx9asm: s.kx9: source changed while it was assembled\n") << what;
      EXPECT_EQ(dirEntries(), std::set<std::string>{"s.kx9"}) << what;
    }
  }
}

}  // namespace
}  // namespace kx9::test
