#pragma once
// Files of the host, reached only through FileSystem so that tests can make
// the k-th call of each kind fail as a real system would (ENOSPC, EIO, ...).
// Answers are IoResults, values out-parameters: no caller reads errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx9 {

// Short, user-facing text for an errno value, at most 22 characters.
std::string errorReason(int err);

// Why the program refused a name the system would take; errno alone can't say.
enum class Refusal : std::uint8_t {
  None,
  ForeignLink,  // a link another user planted in a shared sticky directory
  ForeignFile,  // a file or FIFO of another user there, or not ours to write into
  NoReader,     // a FIFO that nobody reads, which an open would wait on
  NotRegular,   // a source that is a FIFO, a socket or a device, not a file
};

class [[nodiscard]] IoResult {
 public:
  IoResult() = default;
  // A failure without a cause still has to read as one.
  static IoResult fail(int err) { return IoResult(err != 0 ? err : EIO); }
  static IoResult refused(Refusal why) {
    return IoResult(why == Refusal::NoReader     ? ENXIO
                    : why == Refusal::NotRegular ? EINVAL
                                                 : EACCES,
                    why);
  }
  bool ok() const { return err_ == 0; }
  IoResult failureOr(int err) const { return ok() ? fail(err) : *this; }
  int error() const { return err_; }                      // errno, 0 when ok
  bool refusal() const { return why_ != Refusal::None; }  // the program's own, not the system's
  std::string reason() const;

 private:
  explicit IoResult(int err, Refusal why = Refusal::None) : err_(err), why_(why) {}
  int err_ = 0;
  Refusal why_ = Refusal::None;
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
  // A writer can put the size and mtime back (touch -r), not the ctime.
  struct timespec ctime {};

  static FileIdentity of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool matches(const struct stat& st) const {
    return known && dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
           same(mtime, st.st_mtim) && same(ctime, st.st_ctim);
  }

 private:
  static bool same(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
};

class FileSystem {
 public:
  // fd is -1 unless the result is ok.
  IoResult open(const char* path, int flags, int& fd) { return openAt(AT_FDCWD, path, flags, fd); }
  // From offset at, the file's own offset left alone; got is 0 at the end.
  IoResult readAt(int fd, void* buf, std::size_t n, off_t at, std::size_t& got);
  // All of buf or a failure; a short write that cannot be completed fails.
  IoResult writeAll(int fd, const void* buf, std::size_t n);
  // Asked, from any thread, while a write waits for a pipe or terminal to
  // take more: true ends the wait with EINTR. Unset, such writes block.
  void stopWaitingWhen(std::function<bool()> stop) { stopWaiting_ = std::move(stop); }
  IoResult fsync(int fd);
  // Starts [from, from + n) on its way to disk without waiting, so that the
  // next fsync waits less. Best effort: no failure is told.
  void startWriteback(int fd, off_t from, off_t n);
  // The descriptor is released even when this fails.
  IoResult close(int fd);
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
  // name made absolute against the working directory, not normalised.
  IoResult absolute(const std::string& name, std::string& out);
  // Links and "." / ".." resolved as far as the name exists.
  IoResult weaklyCanonical(const std::string& name, std::string& out);
  // Reserves the first size bytes: writing them then cannot run out of room.
  IoResult allocate(int fd, off_t size);
  IoResult truncate(int fd, off_t size);

  // The same relative to a directory descriptor (an O_PATH one will do), so
  // that a name once reached is not looked up again through links that may
  // have changed since. Each counts as the FileOp of its name.
  IoResult openAt(int dir, const char* name, int flags, int& fd);
  IoResult createAt(int dir, const char* name, int flags, mode_t mode, int& fd);
  // One step of a walk: name in dir opened O_PATH | O_NOFOLLOW and looked
  // at, a link as the link itself. An Lstat call; fd is -1 unless ok.
  IoResult lookAt(int dir, const char* name, int& fd, struct stat& st);
  // What the link opened by lookAt holds.
  IoResult readlinkAt(int linkFd, std::string& target);
  IoResult renameAt(int fromDir, const char* from, int toDir, const char* to);
  // The same, failing with EEXIST where to already stands; a Rename call.
  IoResult renameNoReplace(int fromDir, const char* from, int toDir, const char* to);
  IoResult unlinkAt(int dir, const char* name);
  // Names in dir, without "." and "..".
  IoResult listDirAt(int dir, std::vector<std::string>& names);
  // Flushes the entries of dir (open, fsync, close).
  IoResult syncDirAt(int dir);
  // Closes an O_PATH descriptor, where no data can be lost; not counted.
  void release(int fd);

  // Test hooks: the k-th call (1-based, from now) of kind op fails with err,
  // or (crashAt) ends the process by SIGKILL, as a crash at that moment would.
  void inject(FileOp op, std::uint64_t k, int err);
  void crashAt(FileOp op, std::uint64_t k);
  void clearFaults();
  std::uint64_t calls(FileOp op) const { return calls_[static_cast<std::size_t>(op)].load(); }

 private:
  std::function<bool()> stopWaiting_;
  // Counts the call; the injected errno when this one is to fail, else 0.
  // Atomic: a file read ahead in another thread counts its reads there.
  int hit(FileOp op);
  static constexpr auto kOps = static_cast<std::size_t>(FileOp::kCount);
  std::array<std::atomic<std::uint64_t>, kOps> calls_{};
  std::array<std::atomic<std::uint64_t>, kOps> failAt_{};
  std::array<std::atomic<int>, kOps> failErr_{};
  std::array<std::atomic<std::uint64_t>, kOps> crashAt_{};
};

}  // namespace kx9
