/*
 * Lets a test body work on names such as /dev/stdout without reaching the host's nodes. withOwnDev
 * builds a small dev directory under a temporary one, and a forked child binds it over /dev in a
 * mount namespace of its own before the body runs. What ownDev and standardOutputNames return
 * therefore means the private /dev inside the body, and the host's outside it.
 */
#include "tests/support/owndev.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/child.h"

namespace kx9::test {

namespace {
constexpr const char* kDev = "/dev";
constexpr const char* kProc = "/proc";
}  // namespace

std::string ownDev(const std::string& name) {
  return std::string(kDev) + "/" + name;
}

std::vector<std::string> standardOutputNames() {
  return {ownDev("stdout"), ownDev("fd/1"), std::string(kProc) + "/self/fd/1"};
}

void withOwnDev(const std::function<void()>& body) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kx9dev-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  const std::string dev = dir + "/dev";
  // /proc/self is resolved by whichever process follows the link, so the links lead to the child's
  // descriptors although the parent builds the string.
  const std::string fds = std::string(kProc) + "/self/fd";
  // The links are made before the bind, and the first step that fails stops the rest.
  inChild(
      [&] {
        // Private first, so that the bind below stays inside this namespace.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mkdir(dev.c_str(), 0755) == 0 &&
               ::symlink((fds + "/1").c_str(), (dev + "/stdout").c_str()) == 0 &&
               ::symlink((fds + "/2").c_str(), (dev + "/stderr").c_str()) == 0 &&
               ::symlink(fds.c_str(), (dev + "/fd").c_str()) == 0 &&
               ::mount(dev.c_str(), kDev, nullptr, MS_BIND, nullptr) == 0;
      },
      "could not give the test a /dev of its own (needs root and mount namespaces)", body);
  std::error_code ec;
  // The bind was seen in the child's namespace alone, so here dev is a plain directory of links,
  // and remove_all takes links away without following them.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace kx9::test
