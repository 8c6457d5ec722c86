#include "wind/safewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

namespace kx9 {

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

namespace {

// The absolute name with links of existing directories resolved and "." and
// ".." taken out.
std::filesystem::path normalised(const std::string& name) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(name, ec);
  if (ec) return std::filesystem::path(name).lexically_normal();
  std::filesystem::path q = std::filesystem::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : q.lexically_normal();
}

}  // namespace

std::string objectNameFor(std::string_view SOURCENAME, std::size_t limit) {
  constexpr std::string_view EXTENSION = "OBJ";
  std::string name(SOURCENAME.substr(0, limit));
  std::size_t slash = name.find_last_of("/\\");
  std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) {
    name += ".";
    name += EXTENSION;
  } else {
    for (std::size_t k = 0; k < EXTENSION.size(); ++k) {
      std::size_t at = dot + 1 + k;
      if (at < name.size())
        name[at] = EXTENSION[k];
      else
        name.push_back(EXTENSION[k]);
    }
  }
  if (name.size() > limit) name.resize(limit);
  return name;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return normalised(a) == normalised(b);
}

}  // namespace kx9
