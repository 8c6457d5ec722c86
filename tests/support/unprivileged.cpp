/*
 * Runs a test body without root's power to ignore permission bits. A plain user runs it in place;
 * for root, a forked child hands over the directory, gives up its groups, gid and uid, and then
 * runs the body.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/child.h"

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
  // lchown changes a link itself and not its target, so a link in dir gives away no file outside
  // it.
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
  inChild(
      [&] {
        // The closing setuid(0) has to fail: that proves root cannot be taken back.
        const Ids ids = nobody();
        // The group first: once the uid is gone, setgid is no longer allowed.
        return handOver(dir, ids) && ::setgroups(0, nullptr) == 0 && ::setgid(ids.gid) == 0 &&
               ::setuid(ids.uid) == 0 && ::geteuid() != 0 && ::setuid(0) != 0;
      },
      "could not drop to the user nobody", body);
}

}  // namespace kx9::test
