#pragma once
// Files of the host, reached only through FileSystem so that tests can make
// the k-th call of each kind fail as a real system would (ENOSPC, EIO, ...).
// Every call answers with an IoResult; values come back through out-parameters,
// so no caller ever has to read errno.
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace kx9 {

// Short, user-facing text for an errno value, at most 22 characters.
std::string errorReason(int err);

class [[nodiscard]] IoResult {
 public:
  IoResult() = default;
  // A failure without a cause still has to read as one.
  static IoResult fail(int err) { return IoResult(err != 0 ? err : EIO); }
  bool ok() const { return err_ == 0; }
  // The errno value of the failure, 0 when ok.
  int error() const { return err_; }
  std::string reason() const { return errorReason(err_); }

 private:
  explicit IoResult(int err) : err_(err) {}
  int err_ = 0;
};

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
  Stat,
  Lstat,
  Fstat,
  Readlink,
  Chown,
  SetBlocking,
  ListDir,
  SyncDir,
  Absolute,
  Canonical,
  Allocate,
  Truncate,
  kCount
};

// What tells one state of a file from another: a file replaced, rewritten or
// touched since it was recorded no longer matches.
struct FileIdentity {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};

  static FileIdentity of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  }
  bool matches(const struct stat& st) const {
    return known && dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
           mtime.tv_sec == st.st_mtim.tv_sec && mtime.tv_nsec == st.st_mtim.tv_nsec;
  }
};

class FileSystem {
 public:
  // fd is -1 unless the result is ok.
  IoResult open(const char* path, int flags, int& fd);
  IoResult create(const char* path, int flags, mode_t mode, int& fd);
  // got is 0 at the end of the file.
  IoResult read(int fd, void* buf, std::size_t n, std::size_t& got);
  // The same from offset at, the file's own offset left alone; a Read call.
  IoResult readAt(int fd, void* buf, std::size_t n, off_t at, std::size_t& got);
  // All of buf or a failure; a short write that cannot be completed fails.
  IoResult writeAll(int fd, const void* buf, std::size_t n);
  IoResult fsync(int fd);
  // Has the system begin writing [from, from + n) of the file to disk now,
  // without waiting: the fsync that follows then has less to wait for. Best
  // effort, so no failure is told.
  void startWriteback(int fd, off_t from, off_t n);
  // The descriptor is released even when this fails.
  IoResult close(int fd);
  IoResult rename(const char* from, const char* to);
  IoResult fchmod(int fd, mode_t mode);
  // uid or gid (uid_t)-1 / (gid_t)-1 leaves that one as it is.
  IoResult fchown(int fd, uid_t uid, gid_t gid);
  IoResult unlink(const char* path);
  IoResult stat(const char* path, struct stat& st);
  IoResult lstat(const char* path, struct stat& st);
  IoResult fstat(int fd, struct stat& st);
  // What the symbolic link path holds, unresolved.
  IoResult readlink(const char* path, std::string& target);
  // Clears O_NONBLOCK.
  IoResult setBlocking(int fd);
  // Names in dir, without "." and "..".
  IoResult listDir(const char* dir, std::vector<std::string>& names);
  // Flushes the entries of dir (open, fsync, close).
  IoResult syncDir(const char* dir);
  // name made absolute against the working directory, not normalised.
  IoResult absolute(const std::string& name, std::string& out);
  // Links and "." / ".." resolved as far as the name exists.
  IoResult weaklyCanonical(const std::string& name, std::string& out);
  // Reserves the blocks of the first size bytes, so that writing them cannot
  // run out of room.
  IoResult allocate(int fd, off_t size);
  IoResult truncate(int fd, off_t size);

  // The k-th call (1-based, counted from now) of kind op fails with err.
  void inject(FileOp op, std::uint64_t k, int err);
  void clearFaults();
  std::uint64_t calls(FileOp op) const { return calls_[static_cast<std::size_t>(op)].load(); }

 private:
  // Counts the call; the injected errno when this one is to fail, else 0.
  // Atomic: a file read ahead in another thread counts its reads there.
  int hit(FileOp op);
  static constexpr auto kOps = static_cast<std::size_t>(FileOp::kCount);
  std::array<std::atomic<std::uint64_t>, kOps> calls_{};
  std::array<std::atomic<std::uint64_t>, kOps> failAt_{};
  std::array<std::atomic<int>, kOps> failErr_{};
};

}  // namespace kx9
