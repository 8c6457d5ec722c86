#pragma once
// A host shared with a hostile second user, inside a test's own directory:
// "shared", a sticky directory everyone may write to (as /tmp is), the
// victim's file "precious", and "attacker", a directory of the second user's
// own. What the second user does runs as nobody in a forked child.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/harness.h"
#include "tests/support/unprivileged.h"

namespace kx9::test {

inline constexpr const char* kPrecious = "the victim's precious file\n";

struct SharedHost {
  // In the current directory, a fresh TempDir of the test's.
  SharedHost() {
    // The second user must reach the shared directory through it.
    EXPECT_EQ(::chmod(".", 0755), 0);
    EXPECT_EQ(::mkdir("shared", 0755), 0);
    EXPECT_EQ(::chmod("shared", 01777), 0);
    EXPECT_EQ(::mkdir("attacker", 0755), 0);
    writeFile("precious", kPrecious);
  }
  // The body as the second user; "attacker" and all in it become theirs.
  void attack(const std::function<void()>& body) { asUnprivileged("attacker", body); }
  bool preciousIntact() const { return readFile("precious") == kPrecious; }
};

}  // namespace kx9::test
