#include "wind/safewriter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace kx9 {

std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

std::string tempPrefix(const std::string& base) {
  return "." + base + ".tmp";
}

// A writer killed outright (SIGKILL, a power cut) leaves its temporary,
// .NAME.tmpPID-RANDOM, behind; the next save of the same file takes it away
// once its process is gone, if it is the user's own: its target was never
// touched, so nothing of value is in it. Best effort: one that cannot be
// listed, looked at or removed stays for a later save, and this one goes on.
void removeStaleTemporaries(FileSystem& fs, int dir, const std::string& base) {
  std::vector<std::string> names;
  if (!fs.listDirAt(dir, names).ok()) return;
  const std::string prefix = tempPrefix(base);
  for (const std::string& entry : names) {
    std::string_view name = entry;
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    if (dash > 9 || dash == std::string_view::npos) continue;
    std::string_view pidText = rest.substr(0, dash);
    std::string_view suffix = rest.substr(dash + 1);
    if (pidText.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (suffix.size() != kUnguessableChars ||
        suffix.find_first_not_of(kUnguessableAlphabet) != std::string_view::npos)
      continue;
    long pid = 0;
    for (char c : pidText) pid = pid * 10 + (c - '0');
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    int fd = -1;
    struct stat st {};
    if (!fs.lookAt(dir, entry.c_str(), fd, st).ok()) continue;
    fs.release(fd);
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) (void)fs.unlinkAt(dir, entry.c_str());
  }
}

mode_t currentUmask() {
  mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

// Names stem + unguessableSuffix() in turn while step finds one taken;
// name is the last one tried.
IoResult underNewName(const std::string& stem, std::string& name, auto step) {
  IoResult r;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + unguessableSuffix();
    r = step(name.c_str());
    if (r.error() != EEXIST) break;
  }
  return r;
}

// One failed unlink must not leave the file: an injected fault hits once, and
// a real one is met again the same way.
void removeFile(FileSystem& fs, int dir, std::string& name) {
  if (name.empty()) return;
  if (!fs.unlinkAt(dir, name.c_str()).ok()) (void)fs.unlinkAt(dir, name.c_str());
  name.clear();
}

}  // namespace

IoResult createUnguessable(FileSystem& fs, int dir, const std::string& stem, mode_t mode,
                           std::string& name, int& fd) {
  IoResult made = underNewName(
      stem, name, [&](const char* n) { return fs.createAt(dir, n, O_WRONLY, mode, fd); });
  if (!made.ok()) name.clear();
  return made;
}

IoResult SafeWriter::fail(IoResult r) {
  result_ = r;
  abort();
  return r;
}

IoResult SafeWriter::begin(const std::string& target) {
  abort();
  result_ = IoResult();
  inPlace_ = false;
  if (IoResult r = findWritePlace(fs_, target, place_); !r.ok()) return fail(r);
  shownDir_ = dirOf(target);
  const struct stat& st = place_.info();
  if (place_.exists() && !S_ISREG(st.st_mode)) return fail(IoResult::fail(EINVAL));
  mode_ = place_.exists() ? st.st_mode & 07777 : 0666 & ~currentUmask();
  chunk_ = kFirstChunk;
  written_ = 0;
  // Kept short so that a long name still leaves room below NAME_MAX.
  base_ = place_.name().substr(0, 200);
  // Only a file of the user's own is written into; another's keeps its
  // bytes, and this name gets a new file of the user's instead.
  const bool mayWriteInPlace = place_.exists() && st.st_uid == ::geteuid();
  // Renamed, it would get a new inode, and its other names keep the old text.
  // Both places a temporary or an in-place copy of this file may lie in.
  removeStaleTemporaries(fs_, place_.dir(), base_);
  removeStaleTemporaries(fs_, AT_FDCWD, base_);
  if (mayWriteInPlace && st.st_nlink > 1) return beginInPlace();
  IoResult made = createUnguessable(fs_, place_.dir(), tempStem(), 0600, temp_, fd_);
  if (made.ok()) return {};
  // A file the user may write in a directory they may not: the way other
  // editors save it, in place.
  if (mayWriteInPlace && (made.error() == EACCES || made.error() == EPERM)) return beginInPlace();
  return fail(made);
}

IoResult SafeWriter::beginInPlace() {
  inPlace_ = true;
  // Read as well: the old contents are copied before they are written over.
  struct stat st {};
  if (IoResult r = openFound(fs_, place_, O_RDWR, fd_, st); !r.ok()) return fail(r);
  oldSize_ = st.st_size;
  return {};
}

std::string SafeWriter::tempStem() const {
  return tempPrefix(base_) + std::to_string(::getpid()) + "-";
}

// Made under a temporary's name, given its own only when whole: a crash while
// copying leaves no half copy that looks like one (the next save removes it).
IoResult SafeWriter::copyOld() {
  IoResult made = createUnguessable(fs_, place_.dir(), tempStem(), 0600, copy_, copyFd_);
  copyDir_ = place_.dir();
  // A directory that refused the temporary may refuse the copy too.
  auto refused = [&] {
    return !made.ok() && made.error() != EEXIST && made.error() != ENAMETOOLONG;
  };
  if (refused()) {
    made = createUnguessable(fs_, AT_FDCWD, tempStem(), 0600, copy_, copyFd_);
    copyDir_ = AT_FDCWD;
  }
  for (const std::string& dir : spareDirs_) {
    if (!refused()) break;
    if (!findWritePlace(fs_, dir + "/" + base_, spare_, false).ok()) continue;
    removeStaleTemporaries(fs_, spare_.dir(), base_);
    made = createUnguessable(fs_, spare_.dir(), tempStem(), 0600, copy_, copyFd_);
    copyDir_ = spare_.dir();
  }
  if (!made.ok()) return made;
  std::string piece(std::min<off_t>(oldSize_, static_cast<off_t>(kLargestChunk)), '\0');
  for (off_t at = 0; at < oldSize_;) {
    std::size_t got = 0;
    if (IoResult r = fs_.readAt(fd_, piece.data(), piece.size(), at, got); !r.ok()) return r;
    // The file shrank under us: what is there is copied.
    if (got == 0) break;
    if (IoResult r = fs_.writeAll(copyFd_, piece.data(), got); !r.ok()) return r;
    at += static_cast<off_t>(got);
  }
  if (IoResult r = syncAndClose(copyFd_); !r.ok()) return r;
  std::string name;
  IoResult named = underNewName(base_ + ".old.", name, [&](const char* n) {
    return fs_.renameNoReplace(copyDir_, copy_.c_str(), copyDir_, n);
  });
  if (!named.ok()) return named;
  copy_ = name;
  // The copy's name must outlive a crash as well as its bytes.
  return fs_.syncDirAt(copyDir_);
}

void SafeWriter::dropCopy() {
  if (copyFd_ >= 0) (void)fs_.close(std::exchange(copyFd_, -1));
  removeFile(fs_, copyDir_, copy_);
}

IoResult SafeWriter::syncAndClose(int& fd) {
  if (IoResult r = fs_.fsync(fd); !r.ok()) return r;
  return fs_.close(std::exchange(fd, -1));
}

IoResult SafeWriter::commitInPlace() {
  // The copy first, then the room: until both are there, nothing of the
  // old file has been touched.
  if (IoResult r = copyOld(); !r.ok()) return fail(r);
  const auto size = static_cast<off_t>(buf_.size());
  if (IoResult r = fs_.allocate(fd_, size); !r.ok()) return fail(r);
  // From here on the file may be half new: a failure keeps the copy.
  keepCopy_ = true;
  if (IoResult r = fs_.writeAll(fd_, buf_.data(), buf_.size()); !r.ok()) return fail(r);
  buf_.clear();
  if (IoResult r = fs_.truncate(fd_, size); !r.ok()) return fail(r);
  if (IoResult r = syncAndClose(fd_); !r.ok()) return fail(r);
  // The new contents are on the disk: the old ones may go.
  keepCopy_ = false;
  dropCopy();
  (void)fs_.syncDirAt(copyDir_);
  return {};
}

IoResult SafeWriter::put(const char* bytes, std::size_t n) {
  if (IoResult r = fs_.writeAll(fd_, bytes, n); !r.ok()) return fail(r);
  fs_.startWriteback(fd_, written_, static_cast<off_t>(n));
  written_ += static_cast<off_t>(n);
  chunk_ = std::min(2 * chunk_, kLargestChunk);
  return {};
}

IoResult SafeWriter::flush() {
  const IoResult r = buf_.empty() ? IoResult() : put(buf_.data(), buf_.size());
  buf_.clear();
  return r;
}

IoResult SafeWriter::write(std::string_view bytes) {
  if (fd_ < 0) return result_.failureOr(EBADF);
  // In place the whole text waits for commit, which must know its size
  // before it touches the file.
  if (!inPlace_ && buf_.empty() && bytes.size() >= chunk_) return put(bytes.data(), bytes.size());
  buf_.append(bytes);
  if (!inPlace_ && buf_.size() >= chunk_) return flush();
  return {};
}

IoResult SafeWriter::commit() {
  if (fd_ < 0) return result_.failureOr(EBADF);
  if (inPlace_) return commitInPlace();
  if (IoResult r = flush(); !r.ok()) return r;
  mode_t mode = mode_;
  if (place_.exists()) {
    // Keeping the owner needs privileges a user may lack; the group and the
    // mode are kept where allowed. A set-id bit stays only with the owner or
    // group it was given for, as a write by the user would leave it: another
    // user's set-id file must never become the user's own set-id program.
    const struct stat& old = place_.info();
    const bool owner = fs_.fchown(fd_, old.st_uid, old.st_gid).ok();
    const bool group = owner || fs_.fchown(fd_, static_cast<uid_t>(-1), old.st_gid).ok();
    if (!owner && old.st_uid != ::geteuid()) mode &= ~S_ISUID;
    if (!group) mode &= ~S_ISGID;
  }
  // Mode before the flush, so that what reaches the disk before the rename
  // is the finished file, permissions included; the owner first, since a
  // change of owner clears the set-id bits.
  if (IoResult r = fs_.fchmod(fd_, mode); !r.ok()) return fail(r);
  if (IoResult r = syncAndClose(fd_); !r.ok()) return fail(r);
  if (IoResult r = fs_.renameAt(place_.dir(), temp_.c_str(), place_.dir(), place_.name().c_str());
      !r.ok())
    return fail(r);
  temp_.clear();
  // The new name is in place; flushing the directory makes it survive a
  // crash, but the file is whole either way, so a failure does not undo it.
  (void)fs_.syncDirAt(place_.dir());
  return {};
}

void SafeWriter::abort() {
  // The temporary goes below, so what a failed close lost does not matter.
  if (fd_ >= 0) (void)fs_.close(std::exchange(fd_, -1));
  removeFile(fs_, place_.dir(), temp_);
  // After a failure that touched the file, the copy may be the only whole
  // text: it stays.
  if (std::exchange(keepCopy_, false)) copy_.clear();
  dropCopy();
  buf_.clear();
}

}  // namespace kx9
