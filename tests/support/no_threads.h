#pragma once
// Runs a case where no thread can be started, as on a system whose process
// limit the user has reached: the limit of processes is lowered to one for a
// plain user (nobody, in a child, when the tests run as root).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/unprivileged.h"

namespace kx9::test {

inline void withoutThreads(const std::string& dir, const std::function<void()>& body) {
  asUnprivileged(dir, [&] {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &old), 0);
    rlimit one = old;
    one.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &one), 0);
    bool started = false;
    try {
      std::thread([] {}).join();
      started = true;
    } catch (const std::system_error&) {
    }
    EXPECT_FALSE(started) << "a thread could still be started";
    body();
    (void)::setrlimit(RLIMIT_NPROC, &old);
  });
}

}  // namespace kx9::test
