#include "tests/support/owndev.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/child.h"

namespace kx9::test {

void withOwnDev(const std::function<void()>& body) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kx9dev-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  inChild(
      [&] {
        // Private first, so that the bind below stays inside this namespace.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::symlink("/proc/self/fd/1", (dir + "/stdout").c_str()) == 0 &&
               ::symlink("/proc/self/fd/2", (dir + "/stderr").c_str()) == 0 &&
               ::symlink("/proc/self/fd", (dir + "/fd").c_str()) == 0 &&
               ::mount(dir.c_str(), "/dev", nullptr, MS_BIND, nullptr) == 0;
      },
      "could not give the test a /dev of its own (needs root and mount namespaces)", body);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace kx9::test
