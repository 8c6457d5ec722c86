#include "wind/outputfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

namespace kx9 {

namespace {

int number(std::string_view digits) {
  int n = -1;
  if (digits.empty() || digits.size() > 9) return -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() ? n : -1;
}

// The descriptor a name reaches through its links, if any hop of the chain
// is one of the descriptor names; else -1.
int descriptorReached(FileSystem& fs, std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    if (const int fd = descriptorNamed(path); fd >= 0) return fd;
    struct stat st {};
    if (!fs.lstat(path.c_str(), st).ok() || !S_ISLNK(st.st_mode)) return -1;
    std::string link;
    if (!fs.readlink(path.c_str(), link).ok()) return -1;
    if (link.empty() || link.front() != '/') {
      const auto slash = path.rfind('/');
      link = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + link;
    }
    path = link;
  }
  return -1;
}

}  // namespace

int descriptorNamed(std::string_view name) {
  if (name == "-" || name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                  std::string_view("/proc/thread-self/fd/"), std::string_view(own)})
    if (name.starts_with(prefix)) return number(name.substr(prefix.size()));
  return -1;
}

bool replaceableFile(FileSystem& fs, const std::string& name) {
  if (descriptorReached(fs, name) >= 0) return false;
  struct stat st {};
  return fs.stat(name.c_str(), st).ok() && S_ISREG(st.st_mode);
}

IoResult OutputFile::fail(IoResult r) {
  result_ = r;
  abort();
  return r;
}

IoResult OutputFile::begin(const std::string& target) {
  abort();
  result_ = IoResult();
  replace_ = false;
  reached_ = {};
  if (const int fd = descriptorReached(fs_, target); fd >= 0) {
    struct stat st {};
    if (IoResult r = fs_.fstat(fd, st); !r.ok()) return fail(r);
    reached_ = FileIdentity::of(st);
    fd_ = fd;
    ownFd_ = false;
    return {};
  }
  // Reached as the safe writer reaches it, so that a link planted in a
  // shared directory cannot send the output to a pipe of someone else's.
  WritePlace place(fs_);
  if (IoResult r = findWritePlace(fs_, target, place); !r.ok()) return fail(r);
  if (place.exists()) reached_ = FileIdentity::of(place.info());
  if (place.exists() && !S_ISREG(place.info().st_mode)) {
    const mode_t type = place.info().st_mode;
    // A directory or a disk is never an object file.
    if (!S_ISFIFO(type) && !S_ISCHR(type)) return fail(IoResult::fail(EINVAL));
    if (IoResult r = openDeviceForWriting(fs_, place, fd_); !r.ok()) return fail(r);
    ownFd_ = true;
    return {};
  }
  replace_ = true;
  return file_.begin(target);
}

IoResult OutputFile::write(std::string_view bytes) {
  if (replace_) return file_.write(bytes);
  if (fd_ < 0) return result_.failureOr(EBADF);
  buf_.append(bytes);
  return {};
}

IoResult OutputFile::commit() {
  if (replace_) return file_.commit();
  if (fd_ < 0) return result_.failureOr(EBADF);
  if (IoResult r = fs_.writeAll(fd_, buf_.data(), buf_.size()); !r.ok()) return fail(r);
  buf_.clear();
  const int fd = std::exchange(fd_, -1);
  IoResult closed = ownFd_ ? fs_.close(fd) : IoResult();
  return closed.ok() ? closed : fail(closed);
}

void OutputFile::abort() {
  file_.abort();
  if (const int fd = std::exchange(fd_, -1); fd >= 0 && ownFd_) (void)fs_.close(fd);
  buf_.clear();
}

}  // namespace kx9
