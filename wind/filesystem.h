#pragma once
// Files of the host, reached only through FileSystem so that tests can make
// the k-th call of each kind fail as a real system would (ENOSPC, EIO, ...).
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>

namespace kx9 {

enum class FileOp : int {
  Open,    // open of an existing file
  Create,  // exclusive create of a new file
  Read,
  Write,
  ShortWrite,  // a write that stores only part of its bytes
  Fsync,
  Close,
  Rename,
  Chmod,
  Unlink,
  kCount
};

class FileSystem {
 public:
  int open(const char* path, int flags);
  int create(const char* path, int flags, mode_t mode);
  ssize_t read(int fd, void* buf, std::size_t n);
  // Writes all of buf or fails; a short write that cannot be completed fails
  // with errno set.
  bool writeAll(int fd, const void* buf, std::size_t n);
  int fsync(int fd);
  int close(int fd);
  int rename(const char* from, const char* to);
  int fchmod(int fd, mode_t mode);
  int unlink(const char* path);

  // The k-th call (1-based, counted from now) of kind op fails with err.
  void inject(FileOp op, std::uint64_t k, int err);
  void clearFaults();
  std::uint64_t calls(FileOp op) const { return calls_[static_cast<int>(op)]; }

 private:
  bool hit(FileOp op);
  std::array<std::uint64_t, static_cast<int>(FileOp::kCount)> calls_{};
  std::array<std::uint64_t, static_cast<int>(FileOp::kCount)> failAt_{};
  std::array<int, static_cast<int>(FileOp::kCount)> failErr_{};
};

// Short, user-facing text for an errno value, at most 22 characters.
std::string errorReason(int err);

}  // namespace kx9
