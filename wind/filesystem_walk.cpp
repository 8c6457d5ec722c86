#include "wind/filesystem_walk.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <utility>
#include <vector>

namespace kx9 {

namespace {

constexpr int kMaxLinks = 40;

// Names of path in reverse order, so that the next is at the back; "." and
// empty names (from "//" or a trailing "/") take no step.
void pushNames(std::string_view path, std::vector<std::string>& stack) {
  while (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.empty() && name != ".") stack.emplace_back(name);
    path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
  }
}

// Sticky and writable by everyone, as /tmp is.
bool sharedDirectory(const struct stat& dir) {
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

bool mayFollow(const struct stat& dir, const struct stat& link) {
  const uid_t me = ::geteuid();
  return !sharedDirectory(dir) || link.st_uid == me || link.st_uid == dir.st_uid;
}

bool foreign(const struct stat& dir, const struct stat& file) {
  return (S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode)) && !mayFollow(dir, file);
}

// getrandom fails here only when a signal breaks in; then it is asked again.
void fillRandom(unsigned char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::getrandom(buf + got, n - got, 0);
    if (r > 0) got += static_cast<std::size_t>(r);
    if (r < 0 && errno != EINTR) break;
  }
}

}  // namespace

IoResult findWritePlace(FileSystem& fs, const std::string& path, WritePlace& place,
                        bool followLast) {
  fs.release(std::exchange(place.dir_, -1));
  place.exists_ = false;
  place.name_.clear();
  if (path.empty()) return IoResult::fail(ENOENT);

  std::vector<std::string> rest;
  pushNames(path, rest);
  // The place itself is a directory: no name in it to write.
  if (rest.empty()) return IoResult::fail(EISDIR);

  int dir = -1;
  struct stat dirInfo {};
  const auto startAt = [&](const char* root) {
    fs.release(std::exchange(dir, -1));
    return fs.lookAt(AT_FDCWD, root, dir, dirInfo);
  };
  // The directory reached goes with a failure, and to place with the last
  // name and what stands there (st, or nothing).
  const auto failed = [&](IoResult r) {
    fs.release(dir);
    return r;
  };
  const auto found = [&](const std::string& name, const struct stat* st) {
    place.dir_ = dir;
    place.name_ = name;
    place.exists_ = st != nullptr;
    if (st != nullptr) place.info_ = *st;
    return IoResult();
  };
  if (IoResult r = startAt(path.front() == '/' ? "/" : "."); !r.ok()) return r;

  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    const bool last = rest.empty();
    int fd = -1;
    struct stat st {};
    IoResult looked = fs.lookAt(dir, name.c_str(), fd, st);
    if (!looked.ok())
      return last && looked.error() == ENOENT ? found(name, nullptr) : failed(looked);
    if (S_ISLNK(st.st_mode) && (!last || followLast)) {
      std::string target;
      IoResult r = !mayFollow(dirInfo, st) ? IoResult::refused(Refusal::ForeignLink)
                   : ++links > kMaxLinks   ? IoResult::fail(ELOOP)
                                           : fs.readlinkAt(fd, target);
      fs.release(fd);
      if (r.ok() && target.empty()) r = IoResult::fail(ENOENT);
      if (r.ok() && target.front() == '/') r = startAt("/");
      if (!r.ok()) return failed(r);
      pushNames(target, rest);
      continue;
    }
    if (last) {
      fs.release(fd);
      if (followLast && foreign(dirInfo, st))
        return failed(IoResult::refused(Refusal::ForeignFile));
      return found(name, &st);
    }
    fs.release(std::exchange(dir, fd));
    dirInfo = st;
    if (!S_ISDIR(st.st_mode)) return failed(IoResult::fail(ENOTDIR));
  }
  // A link to "/" or "." left no name: the walk stands on a directory.
  return failed(IoResult::fail(EISDIR));
}

IoResult openFound(FileSystem& fs, const WritePlace& place, int flags, int& fd, struct stat& st) {
  if (IoResult r = fs.openAt(place.dir(), place.name().c_str(), flags | O_NOFOLLOW, fd); !r.ok())
    return r;
  if (IoResult r = fs.fstat(fd, st); !r.ok()) return r;
  // Swapped for something else since the walk looked: not what was meant.
  if (st.st_dev != place.info().st_dev || st.st_ino != place.info().st_ino)
    return IoResult::fail(EAGAIN);
  return {};
}

IoResult openDeviceForWriting(FileSystem& fs, const WritePlace& place, int& fd) {
  struct stat st {};
  IoResult r = openFound(fs, place, O_WRONLY | O_NOCTTY | O_NONBLOCK, fd, st);
  if (fd < 0) return r.error() == ENXIO ? IoResult::refused(Refusal::NoReader) : r;
  if (r.ok()) r = fs.setBlocking(fd);
  if (!r.ok()) (void)fs.close(std::exchange(fd, -1));
  return r;
}

std::string unguessableSuffix() {
  std::array<unsigned char, 2 * kUnguessableChars> bytes{};
  std::string out;
  // 248 is the largest multiple of 62 below 256: no character comes up more
  // often than another.
  while (out.size() < kUnguessableChars) {
    fillRandom(bytes.data(), bytes.size());
    for (unsigned char b : bytes)
      if (b < 248 && out.size() < kUnguessableChars)
        out += kUnguessableAlphabet[b % kUnguessableAlphabet.size()];
  }
  return out;
}

}  // namespace kx9
