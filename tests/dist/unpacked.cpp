/*
 * Locates the built package for this machine's architecture and unpacks it, keeping the outcome
 * for the test to assert.
 */
#include "tests/dist/unpacked.h"

#include "tests/support/shell.h"

namespace kx9::test {

std::string debPath() {
  std::string arch = shell("dpkg --print-architecture").text;
  while (!arch.empty() && arch.back() == '\n') arch.pop_back();
  return KX9_DEB_DIR "/kx9edit_" KX9_VERSION "_" + arch + ".deb";
}

// Needs dir_ declared before root_: members are initialised in declaration order.
Unpacked::Unpacked() : root_(dir_.file("root")) {
  const ShellResult r = shell("dpkg-deb -x " + quoted(debPath()) + " " + quoted(root_) + " 2>&1");
  ok_ = r.status == 0;
  why_ = r.text;
}

}  // namespace kx9::test
