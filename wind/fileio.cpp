#include "wind/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace kx9 {

// ---- FileSystem ----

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

// ---- TextReader ----

namespace {
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
constexpr std::size_t kReadChunk = 1 << 16;
}  // namespace

int TextReader::open(const std::string& name) {
  close();
  if (name.empty()) return ENOENT;
  int fd = fs_.open(name.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return errno ? errno : EIO;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return err;
  }
  // Regular file: blocking reads from here on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  buf_.resize(kReadChunk);
  pos_ = len_ = 0;
  atEnd_ = false;
  readError_ = 0;
  return 0;
}

int TextReader::peek() {
  if (pos_ < len_) return static_cast<unsigned char>(buf_[pos_]);
  if (atEnd_ || fd_ < 0) return -1;
  ssize_t r = fs_.read(fd_, buf_.data(), buf_.size());
  if (r <= 0) {
    if (r < 0) readError_ = errno ? errno : EIO;
    atEnd_ = true;
    return -1;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(r);
  return static_cast<unsigned char>(buf_[0]);
}

bool TextReader::eof() {
  int c = peek();
  return c < 0 || c == kCtrlZ;
}

std::string TextReader::readLine(std::size_t n) {
  std::string line;
  readLine(n, line);
  return line;
}

void TextReader::readLine(std::size_t n, std::string& line) {
  line.clear();
  line.reserve(n);
  // A run of ordinary bytes at a time, taken from the buffer as it stands:
  // loading a large source is bound by this loop.
  int c;
  while ((c = peek()) >= 0 && c != kCR && c != kLF && c != kCtrlZ) {
    const char* run = buf_.data() + pos_;
    const char* end = buf_.data() + len_;
    const char* stop = run;
    while (stop < end && *stop != kCR && *stop != kLF && *stop != kCtrlZ) ++stop;
    std::size_t take = std::min(static_cast<std::size_t>(stop - run), n - line.size());
    line.append(run, take);
    // The rest of the line is skipped; Ctrl-Z stays, so that eof() sees it.
    pos_ += static_cast<std::size_t>(stop - run);
  }
  if (c == kCR) {
    advance();
    if (peek() == kLF) advance();
  } else if (c == kLF) {
    advance();
  }
}

void TextReader::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  std::vector<char>().swap(buf_);
  pos_ = len_ = 0;
}

// ---- SafeWriter ----

namespace {

std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the name of the file that is to be replaced; a
// dangling link names the file it would point to.
bool resolveLinks(std::string path, std::string& out, int& err) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = path;
      return true;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) {
      err = errno;
      return false;
    }
    std::string link(buf, static_cast<std::size_t>(n));
    path = (link.front() == '/') ? link : dirOf(path) + "/" + link;
  }
  err = ELOOP;
  return false;
}

std::string tempPrefix(const std::string& base) {
  return "." + base + ".tmp";
}

// A writer killed outright (SIGKILL, a power cut of the process) leaves its
// temporary behind; the next save of the same file takes it away once the
// process that made it is gone. Its target was never touched, so nothing of
// value is in it.
void removeStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = tempPrefix(base);
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) continue;
    if (rest.find_first_not_of("0123456789-") != std::string_view::npos ||
        rest.find('-', dash + 1) != rest.npos)
      continue;
    long pid = 0;
    for (char c : rest.substr(0, dash)) pid = pid * 10 + (c - '0');
    if (dash > 9 || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

mode_t currentUmask() {
  mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

}  // namespace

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

bool SafeWriter::fail(int err) {
  error_ = err ? err : EIO;
  abort();
  return false;
}

bool SafeWriter::begin(const std::string& target) {
  abort();
  error_ = 0;
  existed_ = false;
  if (target.empty()) return fail(ENOENT);
  int err = 0;
  if (!resolveLinks(target, final_, err)) return fail(err);
  struct stat st {};
  if (::stat(final_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    existed_ = true;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  } else if (errno != ENOENT) {
    return fail(errno);
  } else {
    mode_ = 0666 & ~currentUmask();
  }
  std::string dir = dirOf(final_);
  std::string base = baseOf(final_);
  // Kept short so that a long name still leaves room below NAME_MAX.
  if (base.size() > 200) base.resize(200);
  removeStaleTemporaries(dir, base);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp_ =
        dir + "/" + tempPrefix(base) + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd_ = fs_.create(temp_.c_str(), O_WRONLY, 0600);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      int e = errno;
      temp_.clear();
      return fail(e);
    }
  }
  if (fd_ < 0) {
    temp_.clear();
    return fail(EEXIST);
  }
  buf_.clear();
  return true;
}

bool SafeWriter::flush() {
  if (buf_.empty()) return true;
  if (!fs_.writeAll(fd_, buf_.data(), buf_.size())) return fail(errno);
  buf_.clear();
  return true;
}

bool SafeWriter::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  buf_.append(bytes);
  if (buf_.size() >= (1u << 16)) return flush();
  return true;
}

bool SafeWriter::commit() {
  if (fd_ < 0) return false;
  if (!flush()) return false;
  if (existed_) {
    // Keeping the owner needs privileges a user may lack; the group and the
    // mode are kept where allowed.
    if (::fchown(fd_, uid_, gid_) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), gid_);
  }
  // Mode before the flush, so that what reaches the disk before the rename
  // is the finished file, permissions included; the owner first, since a
  // change of owner clears the set-id bits.
  if (fs_.fchmod(fd_, mode_) != 0) return fail(errno);
  if (fs_.fsync(fd_) != 0) return fail(errno);
  int fd = fd_;
  fd_ = -1;
  if (fs_.close(fd) != 0) return fail(errno);
  if (fs_.rename(temp_.c_str(), final_.c_str()) != 0) return fail(errno);
  temp_.clear();
  // The new name is in place; flushing the directory makes it survive a crash.
  int dfd = ::open(dirOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void SafeWriter::abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    // The seam's unlink may be made to fail; the temporary must go anyway.
    if (fs_.unlink(temp_.c_str()) != 0) ::unlink(temp_.c_str());
    temp_.clear();
  }
  buf_.clear();
}

std::string SafeWriter::reason() const {
  return errorReason(error_);
}

}  // namespace kx9
