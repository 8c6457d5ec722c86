#include "wind/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kx9 {

bool FileSystem::hit(FileOp op) {
  int i = static_cast<int>(op);
  ++calls_[i];
  if (failAt_[i] != 0 && calls_[i] == failAt_[i]) {
    failAt_[i] = 0;
    errno = failErr_[i];
    return true;
  }
  return false;
}

void FileSystem::inject(FileOp op, std::uint64_t k, int err) {
  int i = static_cast<int>(op);
  failAt_[i] = k ? calls_[i] + k : 0;
  failErr_[i] = err;
}

void FileSystem::clearFaults() {
  failAt_.fill(0);
}

int FileSystem::open(const char* path, int flags) {
  if (hit(FileOp::Open)) return -1;
  return ::open(path, flags | O_CLOEXEC);
}

int FileSystem::create(const char* path, int flags, mode_t mode) {
  if (hit(FileOp::Create)) return -1;
  return ::open(path, flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

ssize_t FileSystem::read(int fd, void* buf, std::size_t n) {
  if (hit(FileOp::Read)) return -1;
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

bool FileSystem::writeAll(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    if (hit(FileOp::Write)) return false;
    std::size_t chunk = n;
    int shortErr = 0;
    if (n > 1 && hit(FileOp::ShortWrite)) {
      // The system stored only part of it; the next write reports why.
      chunk = n / 2;
      shortErr = errno;
    }
    ssize_t w = ::write(fd, p, chunk);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    if (shortErr != 0 && n > 0) {
      errno = shortErr;
      return false;
    }
  }
  return true;
}

int FileSystem::fsync(int fd) {
  if (hit(FileOp::Fsync)) return -1;
  return ::fsync(fd);
}

int FileSystem::close(int fd) {
  if (hit(FileOp::Close)) {
    int saved = errno;
    ::close(fd);  // the descriptor is gone either way, as with a real EIO
    errno = saved;
    return -1;
  }
  return ::close(fd);
}

int FileSystem::rename(const char* from, const char* to) {
  if (hit(FileOp::Rename)) return -1;
  return ::rename(from, to);
}

int FileSystem::fchmod(int fd, mode_t mode) {
  if (hit(FileOp::Chmod)) return -1;
  return ::fchmod(fd, mode);
}

int FileSystem::unlink(const char* path) {
  if (hit(FileOp::Unlink)) return -1;
  return ::unlink(path);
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
    case EISDIR:
    case EINVAL: return "not a regular file";
    case ENAMETOOLONG: return "name too long";
    case ELOOP: return "too many links";
    case EIO: return "I/O error";
    default: return "write error";
  }
}

}  // namespace kx9
