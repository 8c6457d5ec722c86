/*
 * Runs part of a test in a forked process and turns its exit status into one verdict for the
 * calling test.
 */
#include "tests/support/child.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace kx9::test {

void inChild(const std::function<bool()>& prepare, const std::string& unprepared,
             const std::function<void()>& body) {
  // Output still buffered here would be copied by fork and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) {
    if (!prepare()) {
      std::fprintf(stderr, "%s\n", unprepared.c_str());
      std::fflush(nullptr);
      ::_exit(3);
    }
    body();
    // _exit does not flush stdio, so this must come first.
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the part run in a child failed (status " << status << "; its failures are printed above)";
}

}  // namespace kx9::test
