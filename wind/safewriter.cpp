#include "wind/safewriter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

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

// The kernel's rule for links in shared directories (fs.protected_symlinks),
// which following links by hand would otherwise bypass: in a sticky
// world-writable directory such as /tmp, a link is followed only when its
// owner is the user or the directory's owner, so that another user cannot
// plant one that sends the save to a file of their choosing.
IoResult mayFollow(FileSystem& fs, const std::string& link, const struct stat& linkInfo) {
  struct stat dir {};
  if (IoResult r = fs.stat(dirOf(link).c_str(), dir); !r.ok()) return r;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  if (shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != dir.st_uid)
    return IoResult::fail(EACCES);
  return {};
}

// Follows symbolic links to the name of the file that is to be replaced; a
// dangling link names the file it would point to. Where nothing stands the
// name is taken as it is; any other failure to look is the save's, since the
// stat that follows would meet it too.
}  // namespace

IoResult resolveLinks(FileSystem& fs, std::string path, std::string& out) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    IoResult looked = fs.lstat(path.c_str(), st);
    if (!looked.ok() && looked.error() != ENOENT) return looked;
    if (!looked.ok() || !S_ISLNK(st.st_mode)) {
      out = path;
      return {};
    }
    if (IoResult r = mayFollow(fs, path, st); !r.ok()) return r;
    std::string link;
    if (IoResult r = fs.readlink(path.c_str(), link); !r.ok()) return r;
    path = (!link.empty() && link.front() == '/') ? link : dirOf(path) + "/" + link;
  }
  return IoResult::fail(ELOOP);
}

namespace {

std::string tempPrefix(const std::string& base) {
  return "." + base + ".tmp";
}

// A writer killed outright (SIGKILL, a power cut of the process) leaves its
// temporary behind; the next save of the same file takes it away once the
// process that made it is gone. Its target was never touched, so nothing of
// value is in it.
// Best effort throughout: a temporary that cannot be listed, looked at or
// removed stays for a later save, and this one goes on.
void removeStaleTemporaries(FileSystem& fs, const std::string& dir, const std::string& base) {
  std::vector<std::string> names;
  if (!fs.listDir(dir.c_str(), names).ok()) return;
  const std::string prefix = tempPrefix(base);
  for (const std::string& entry : names) {
    std::string_view name = entry;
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
    const std::string path = dir + "/" + entry;
    struct stat st {};
    if (fs.lstat(path.c_str(), st).ok() && S_ISREG(st.st_mode)) (void)fs.unlink(path.c_str());
  }
}

mode_t currentUmask() {
  mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

}  // namespace

IoResult SafeWriter::fail(IoResult r) {
  result_ = r;
  abort();
  return r;
}

IoResult SafeWriter::begin(const std::string& target) {
  abort();
  result_ = IoResult();
  existed_ = false;
  inPlace_ = false;
  if (target.empty()) return fail(IoResult::fail(ENOENT));
  if (IoResult r = resolveLinks(fs_, target, final_); !r.ok()) return fail(r);
  struct stat st {};
  IoResult looked = fs_.stat(final_.c_str(), st);
  if (looked.ok()) {
    if (!S_ISREG(st.st_mode)) return fail(IoResult::fail(EINVAL));
    existed_ = true;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  } else if (looked.error() != ENOENT) {
    return fail(looked);
  } else {
    mode_ = 0666 & ~currentUmask();
  }
  buf_.clear();
  chunk_ = kFirstChunk;
  written_ = 0;
  // A rename would give the file a new inode, and its other names would keep
  // the old text.
  if (existed_ && st.st_nlink > 1) return beginInPlace();
  std::string dir = dirOf(final_);
  std::string base = baseOf(final_);
  // Kept short so that a long name still leaves room below NAME_MAX.
  if (base.size() > 200) base.resize(200);
  removeStaleTemporaries(fs_, dir, base);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp_ =
        dir + "/" + tempPrefix(base) + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    IoResult made = fs_.create(temp_.c_str(), O_WRONLY, 0600, fd_);
    if (made.ok()) break;
    if (made.error() != EEXIST) {
      temp_.clear();
      // A file the user may write in a directory they may not: the way
      // other editors save it, in place.
      if (existed_ && (made.error() == EACCES || made.error() == EPERM)) return beginInPlace();
      return fail(made);
    }
  }
  if (fd_ < 0) {
    temp_.clear();
    return fail(IoResult::fail(EEXIST));
  }
  return {};
}

IoResult SafeWriter::beginInPlace() {
  inPlace_ = true;
  // Not through a link that appeared since the name was resolved.
  if (IoResult r = fs_.open(final_.c_str(), O_WRONLY | O_NOFOLLOW, fd_); !r.ok()) return fail(r);
  return {};
}

IoResult SafeWriter::commitInPlace() {
  // The room first: when the disk cannot take the new text, nothing of the
  // old file has been touched yet.
  const auto size = static_cast<off_t>(buf_.size());
  if (IoResult r = fs_.allocate(fd_, size); !r.ok()) return fail(r);
  if (IoResult r = fs_.writeAll(fd_, buf_.data(), buf_.size()); !r.ok()) return fail(r);
  buf_.clear();
  if (IoResult r = fs_.truncate(fd_, size); !r.ok()) return fail(r);
  if (IoResult r = fs_.fsync(fd_); !r.ok()) return fail(r);
  int fd = fd_;
  fd_ = -1;
  if (IoResult r = fs_.close(fd); !r.ok()) return fail(r);
  return {};
}

IoResult SafeWriter::put(const char* bytes, std::size_t n) {
  if (IoResult r = fs_.writeAll(fd_, bytes, n); !r.ok()) return fail(r);
  fs_.startWriteback(fd_, written_, static_cast<off_t>(n));
  written_ += static_cast<off_t>(n);
  return {};
}

IoResult SafeWriter::flush() {
  if (buf_.empty()) return {};
  if (IoResult r = put(buf_.data(), buf_.size()); !r.ok()) return r;
  buf_.clear();
  chunk_ = std::min(2 * chunk_, kLargestChunk);
  return {};
}

IoResult SafeWriter::notOpen() const {
  return result_.ok() ? IoResult::fail(EBADF) : result_;
}

IoResult SafeWriter::write(std::string_view bytes) {
  if (fd_ < 0) return notOpen();
  // In place the whole text waits for commit, which must know its size
  // before it touches the file.
  if (!inPlace_ && buf_.empty() && bytes.size() >= chunk_) {
    if (IoResult r = put(bytes.data(), bytes.size()); !r.ok()) return r;
    chunk_ = std::min(2 * chunk_, kLargestChunk);
    return {};
  }
  buf_.append(bytes);
  if (!inPlace_ && buf_.size() >= chunk_) return flush();
  return {};
}

IoResult SafeWriter::commit() {
  if (fd_ < 0) return notOpen();
  if (inPlace_) return commitInPlace();
  if (IoResult r = flush(); !r.ok()) return r;
  if (existed_) {
    // Keeping the owner needs privileges a user may lack; the group and the
    // mode are kept where allowed.
    if (!fs_.fchown(fd_, uid_, gid_).ok()) (void)fs_.fchown(fd_, static_cast<uid_t>(-1), gid_);
  }
  // Mode before the flush, so that what reaches the disk before the rename
  // is the finished file, permissions included; the owner first, since a
  // change of owner clears the set-id bits.
  if (IoResult r = fs_.fchmod(fd_, mode_); !r.ok()) return fail(r);
  if (IoResult r = fs_.fsync(fd_); !r.ok()) return fail(r);
  int fd = fd_;
  fd_ = -1;
  if (IoResult r = fs_.close(fd); !r.ok()) return fail(r);
  if (IoResult r = fs_.rename(temp_.c_str(), final_.c_str()); !r.ok()) return fail(r);
  temp_.clear();
  // The new name is in place; flushing the directory makes it survive a
  // crash, but the file is whole either way, so a failure does not undo it.
  (void)fs_.syncDir(dirOf(final_).c_str());
  return {};
}

void SafeWriter::abort() {
  if (fd_ >= 0) {
    // The temporary goes below, so what a failed close lost does not matter.
    (void)fs_.close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    // One failed unlink must not leave the temporary: an injected fault hits
    // once, and a real one is met again the same way.
    if (!fs_.unlink(temp_.c_str()).ok()) (void)fs_.unlink(temp_.c_str());
    temp_.clear();
  }
  buf_.clear();
}

namespace {

// The absolute name with links of existing directories resolved and "." and
// ".." taken out.
std::filesystem::path normalised(FileSystem& fs, const std::string& name) {
  std::string absolute;
  if (!fs.absolute(name, absolute).ok()) return std::filesystem::path(name).lexically_normal();
  std::string real;
  if (!fs.weaklyCanonical(absolute, real).ok())
    return std::filesystem::path(absolute).lexically_normal();
  return std::filesystem::path(real).lexically_normal();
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

bool sameFile(FileSystem& fs, const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (fs.stat(a.c_str(), sa).ok() && fs.stat(b.c_str(), sb).ok())
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // In this order, so that a fault meant for the first name meets it.
  const std::filesystem::path first = normalised(fs, a);
  return first == normalised(fs, b);
}

}  // namespace kx9
