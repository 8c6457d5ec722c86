#include "tests/support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace kx9::test {
namespace {

struct Ids {
  uid_t uid;
  gid_t gid;
};

Ids nobody() {
  if (const passwd* pw = ::getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
  return {65534, 65534};  // nobody's usual numbers
}

bool handOver(const std::string& dir, Ids to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (::lchown(dir.c_str(), to.uid, to.gid) != 0) return false;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (::lchown(it->path().c_str(), to.uid, to.gid) != 0) return false;
  }
  return !ec;
}

}  // namespace

void asUnprivileged(const std::string& dir, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) {
    const Ids ids = nobody();
    // The group first: once the uid is gone, setgid is no longer allowed.
    const bool dropped = handOver(dir, ids) && ::setgroups(0, nullptr) == 0 &&
                         ::setgid(ids.gid) == 0 && ::setuid(ids.uid) == 0 && ::geteuid() != 0 &&
                         ::setuid(0) != 0;
    if (!dropped) {
      std::fprintf(stderr, "could not drop to the user nobody\n");
      std::fflush(nullptr);
      ::_exit(3);
    }
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the unprivileged part failed (status " << status << "; its failures are printed above)";
}

}  // namespace kx9::test
