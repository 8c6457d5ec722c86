/*
 * Turns POSIX file calls into IoResults and lets chosen calls fail on demand. A counted operation
 * first asks hit(), which numbers it by FileOp and may kill the process or answer an errno to
 * inject. The anonymous helpers then return that fault or make the system call and take errno at
 * once. The counters and fault marks are atomics, so several threads can share them.
 */
#include "wind/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kx9 {

namespace {

// Must come straight after the failed call, before a cleanup such as close can overwrite errno.
IoResult fromErrno() {
  return IoResult::fail(errno);
}

IoResult check(int rc) {
  return rc == 0 ? IoResult() : fromErrno();
}

// Each call below is counted by hit() first; fault is the errno it injects,
// else 0, and then the system call is made.
IoResult unless(int fault, auto call) {
  // hit() has already run as an argument, so a faulted call is counted though the system call is
  // skipped.
  return fault != 0 ? IoResult::fail(fault) : check(call());
}

// The same for a call that answers a descriptor, -1 unless ok.
IoResult opened(int fault, int& fd, auto call) {
  // Cleared first, so that after a failure the caller cannot close a stale number.
  fd = -1;
  if (fault != 0) return IoResult::fail(fault);
  fd = call();
  return fd >= 0 ? IoResult() : fromErrno();
}

// The same for what a link holds.
IoResult linkText(int fault, std::string& target, auto call) {
  if (fault != 0) return IoResult::fail(fault);
  char buf[PATH_MAX];
  const ssize_t n = call(buf, sizeof buf - 1);
  if (n < 0) return fromErrno();
  // readlink writes no terminating NUL; the count it returns is the only length.
  target.assign(buf, static_cast<std::size_t>(n));
  return {};
}

// The same for a name the standard library works out.
IoResult named(int fault, std::string& out, auto call) {
  if (fault != 0) return IoResult::fail(fault);
  std::error_code ec;
  // With an error_code the library reports failures there instead of throwing; out is changed only
  // on success.
  std::filesystem::path p = call(ec);
  if (ec) return IoResult::fail(ec.value());
  out = p.string();
  return {};
}

}  // namespace

int FileSystem::hit(FileOp op) {
  const auto i = static_cast<std::size_t>(op);
  // From 1, so that 0 in crashAt_ and failAt_ is never met.
  const std::uint64_t n = calls_[i].fetch_add(1) + 1;
  // SIGKILL cannot be caught, and it comes before the system call, so the k-th operation itself is
  // not carried out.
  if (n == crashAt_[i].load()) ::kill(::getpid(), SIGKILL);
  std::uint64_t at = failAt_[i].load();
  // The exchange disarms the mark, so a fault fires once. If inject() set a new mark since the
  // load, the exchange fails and the new mark stands.
  return n == at && failAt_[i].compare_exchange_strong(at, 0) ? failErr_[i].load() : 0;
}

void FileSystem::inject(FileOp op, std::uint64_t k, int err) {
  // Stored before the mark is armed, so that the call meeting the mark finds its errno. An err of
  // 0 becomes EIO, since a 0 from hit() would mean no fault.
  failErr_[static_cast<std::size_t>(op)] = IoResult::fail(err).error();
  // After 5 calls, k = 2 sets the mark to 7, the second call from now; k = 0 disarms.
  failAt_[static_cast<std::size_t>(op)] = k ? calls(op) + k : 0;
}

void FileSystem::crashAt(FileOp op, std::uint64_t k) {
  crashAt_[static_cast<std::size_t>(op)] = k ? calls(op) + k : 0;
}

void FileSystem::clearFaults() {
  for (auto& at : failAt_) at = 0;
}

void FileSystem::startWriteback([[maybe_unused]] int fd, [[maybe_unused]] off_t from,
                                [[maybe_unused]] off_t n) {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(fd, from, n, SYNC_FILE_RANGE_WRITE);
#endif
}

IoResult FileSystem::readAt(int fd, void* buf, std::size_t n, off_t at, std::size_t& got) {
  got = 0;
  if (int err = hit(FileOp::Read)) return IoResult::fail(err);
  ssize_t r;
  // A retry after a signal is not counted again. One successful pread ends the loop, so got may be
  // less than n before the end of the file.
  while ((r = ::pread(fd, buf, n, at)) < 0)
    if (errno != EINTR) return fromErrno();
  got = static_cast<std::size_t>(r);
  return {};
}

IoResult FileSystem::writeAll(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  // A pipe or terminal is written a piece at a time once poll says it has
  // room, so that a reader that does not read cannot hold a request to stop.
  struct stat st {};
  // If fstat fails, the write goes ahead unwatched and reports the error itself.
  const bool watch = stopWaiting_ && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
  while (n > 0) {
    if (int err = hit(FileOp::Write)) return IoResult::fail(err);
    if (watch) {
      pollfd room{fd, POLLOUT, 0};
      // Error and hang-up flags end the wait too, because the write then tells the cause.
      // stopWaiting_ is asked about every 20 ms while there is no room.
      while (::poll(&room, 1, 20) == 0 ||
             (room.revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) == 0)
        if (stopWaiting_()) return IoResult::fail(EINTR);
    }
    // A pipe that polls writable takes PIPE_BUF bytes without blocking; a larger write could hang.
    std::size_t chunk = watch ? std::min<std::size_t>(n, PIPE_BUF) : n;
    // With n = 10 a fault here stores at most 5 bytes and then fails below. A single byte has no
    // shorter half, so it is not counted.
    const int shortErr = n > 1 ? hit(FileOp::ShortWrite) : 0;
    // The system stored only part of it; the next write reports why.
    if (shortErr != 0) chunk = std::min(chunk, n / 2);
    const ssize_t w = ::write(fd, p, chunk);
    // Nothing was stored, so p and n stand; the next pass counts as another Write.
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fromErrno();
    p += w;
    n -= static_cast<std::size_t>(w);
    if (shortErr != 0 && n > 0) return IoResult::fail(shortErr);
  }
  return {};
}

IoResult FileSystem::allocate(int fd, off_t size) {
  if (int err = hit(FileOp::Allocate)) return IoResult::fail(err);
  // posix_fallocate refuses a length of 0 with EINVAL, yet an empty file needs no room.
  if (size == 0) return {};
  // Answers with the error number itself, not through errno.
  const int rc = ::posix_fallocate(fd, 0, size);
  return rc == 0 ? IoResult() : IoResult::fail(rc);
}

IoResult FileSystem::truncate(int fd, off_t size) {
  return unless(hit(FileOp::Truncate), [&] { return ::ftruncate(fd, size); });
}

IoResult FileSystem::fsync(int fd) {
  return unless(hit(FileOp::Fsync), [&] { return ::fsync(fd); });
}

IoResult FileSystem::close(int fd) {
  const int fault = hit(FileOp::Close);
  const int rc = ::close(fd);  // the descriptor is gone either way, as with a real EIO
  // EINTR is not retried: Linux has already freed the number, and another thread may hold it by
  // now.
  return fault != 0 ? IoResult::fail(fault) : check(rc);
}

IoResult FileSystem::fchmod(int fd, mode_t mode) {
  return unless(hit(FileOp::Chmod), [&] { return ::fchmod(fd, mode); });
}

IoResult FileSystem::fchown(int fd, uid_t uid, gid_t gid) {
  return unless(hit(FileOp::Chown), [&] { return ::fchown(fd, uid, gid); });
}

IoResult FileSystem::unlink(const char* path) {
  return unless(hit(FileOp::Unlink), [&] { return ::unlink(path); });
}

IoResult FileSystem::stat(const char* path, struct stat& st) {
  return unless(hit(FileOp::Stat), [&] { return ::stat(path, &st); });
}

IoResult FileSystem::lstat(const char* path, struct stat& st) {
  return unless(hit(FileOp::Lstat), [&] { return ::lstat(path, &st); });
}

IoResult FileSystem::fstat(int fd, struct stat& st) {
  return unless(hit(FileOp::Fstat), [&] { return ::fstat(fd, &st); });
}

IoResult FileSystem::readlink(const char* path, std::string& target) {
  return linkText(hit(FileOp::Readlink), target,
                  [&](char* buf, std::size_t n) { return ::readlink(path, buf, n); });
}

IoResult FileSystem::setBlocking(int fd) {
  if (int err = hit(FileOp::SetBlocking)) return IoResult::fail(err);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return fromErrno();
  // F_SETFL replaces the whole set of status flags, so the others, such as O_APPEND, are read
  // first and passed back.
  return check(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
}

IoResult FileSystem::openAt(int dir, const char* name, int flags, int& fd) {
  return opened(hit(FileOp::Open), fd, [&] { return ::openat(dir, name, flags | O_CLOEXEC); });
}

IoResult FileSystem::createAt(int dir, const char* name, int flags, mode_t mode, int& fd) {
  return opened(hit(FileOp::Create), fd, [&] {
    // O_EXCL fails with EEXIST on any existing name, even a dangling link.
    return ::openat(dir, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  });
}

IoResult FileSystem::lookAt(int dir, const char* name, int& fd, struct stat& st) {
  IoResult r = opened(hit(FileOp::Lstat), fd,
                      [&] { return ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
  // Asks the descriptor, not the name, so st describes what fd holds even if the name has been
  // replaced meanwhile.
  if (r.ok() && ::fstat(fd, &st) != 0) {
    r = fromErrno();
    ::close(std::exchange(fd, -1));
  }
  return r;
}

IoResult FileSystem::readlinkAt(int linkFd, std::string& target) {
  // The empty name makes readlinkat read the link that linkFd itself refers to.
  return linkText(hit(FileOp::Readlink), target,
                  [&](char* buf, std::size_t n) { return ::readlinkat(linkFd, "", buf, n); });
}

IoResult FileSystem::renameAt(int fromDir, const char* from, int toDir, const char* to) {
  return unless(hit(FileOp::Rename), [&] { return ::renameat(fromDir, from, toDir, to); });
}

IoResult FileSystem::renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  // The kernel tests and renames in one step; a separate look beforehand would leave a gap for
  // another process.
  return unless(hit(FileOp::Rename),
                [&] { return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE); });
}

IoResult FileSystem::unlinkAt(int dir, const char* name) {
  return unless(hit(FileOp::Unlink), [&] { return ::unlinkat(dir, name, 0); });
}

IoResult FileSystem::listDirAt(int dir, std::vector<std::string>& names) {
  names.clear();
  if (int err = hit(FileOp::ListDir)) return IoResult::fail(err);
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fromErrno();
  // On success the stream owns fd and closedir closes it; only the failure branch closes it
  // directly.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    IoResult r = fromErrno();
    ::close(fd);
    return r;
  }
  // readdir tells its end from a failure only by errno, cleared before each.
  errno = 0;
  for (const dirent* e; (e = ::readdir(d)) != nullptr; errno = 0) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Taken before closedir can change errno. After a failure names keeps the entries read so far.
  const IoResult result = errno != 0 ? fromErrno() : IoResult();
  ::closedir(d);
  return result;
}

IoResult FileSystem::syncDirAt(int dir) {
  if (int err = hit(FileOp::SyncDir)) return IoResult::fail(err);
  // An O_PATH descriptor cannot be flushed; the directory opened from it can.
  int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fromErrno();
  IoResult result = check(::fsync(dfd));
  IoResult closed = check(::close(dfd));
  // The close is made either way, but a failed flush is the error told.
  return result.ok() ? closed : result;
}

void FileSystem::release(int fd) {
  // Accepts -1, so an owner that never got a descriptor can call it unconditionally.
  if (fd >= 0) ::close(fd);
}

IoResult FileSystem::absolute(const std::string& name, std::string& out) {
  return named(hit(FileOp::Absolute), out,
               [&](std::error_code& ec) { return std::filesystem::absolute(name, ec); });
}

IoResult FileSystem::weaklyCanonical(const std::string& name, std::string& out) {
  return named(hit(FileOp::Canonical), out,
               [&](std::error_code& ec) { return std::filesystem::weakly_canonical(name, ec); });
}

std::string IoResult::reason() const {
  // Asked before errno: a ForeignLink carries EACCES and would otherwise read "permission denied".
  switch (why_) {
    case Refusal::ForeignLink: return "another user's link";
    case Refusal::ForeignFile: return "another user's file";
    case Refusal::NoReader: return "no reader on the FIFO";
    case Refusal::NotRegular: return "not a regular file";
    case Refusal::None: break;
  }
  return errorReason(err_);
}

std::string errorReason(int err) {
  switch (err) {
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case ENOENT: return "no such directory";
    case ENOTDIR: return "bad directory name";
    // IoResult::refused stores EINVAL for NotRegular, so the bare number gives the same text.
    case EISDIR:
    case EINVAL: return "not a regular file";
    case ENAMETOOLONG: return "name too long";
    case ELOOP: return "too many links";
    case EIO: return "I/O error";
    default: return "write error";
  }
}

}  // namespace kx9
