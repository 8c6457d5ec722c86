#pragma once
// A private working directory for a fuzz target: every file the program
// under test creates lands there and is swept away before the next input.
// The fuzzer's own directory is current again between inputs, so that
// relative corpus and artifact paths keep working.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kx9::fuzz {

inline const std::string& workDir() {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const std::string* const dir = [] {
    auto* d = new std::string(std::filesystem::temp_directory_path().string() + "/kx9fuzz-XXXXXX");
    if (::mkdtemp(d->data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(workDir(), ec);
    });
    return d;
  }();
  return *dir;
}

// While it lives, the empty working directory is current.
class InWorkDir {
 public:
  InWorkDir() : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    const std::string& dir = workDir();
    if (back_ < 0 || ::chdir(dir.c_str()) != 0) std::abort();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      std::filesystem::remove_all(e.path(), ec);
  }
  ~InWorkDir() {
    if (::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }
  InWorkDir(const InWorkDir&) = delete;
  InWorkDir& operator=(const InWorkDir&) = delete;

 private:
  int back_;
};

}  // namespace kx9::fuzz
