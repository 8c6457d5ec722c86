#pragma once
// The Debian package of the build, unpacked into the test's own directory.
#include <string>

#include "tests/support/harness.h"

namespace kx9::test {

// kx9edit_VERSION_ARCH.deb as the build made it.
std::string debPath();

class Unpacked {
 public:
  // Unpacks the package into <temp>/root with dpkg-deb -x; the temporary
  // directory is the working directory while this lives.
  Unpacked();
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  // A path of the unpacked tree: at("/usr/bin/kx9asm").
  std::string at(const std::string& installed) const { return root_ + installed; }
  const std::string& root() const { return root_; }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  std::string root_;
  bool ok_ = false;
  std::string why_;
};

}  // namespace kx9::test
