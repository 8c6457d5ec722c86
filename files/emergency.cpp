#include "files/emergency.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "files/sourcefile.h"
#include "wind/filesystem_walk.h"
#include "wind/safewriter.h"

namespace kx9 {

namespace {

// Writes the text to the new file fd; on failure no file is left, and the
// result tells why.
IoResult writeNew(FileSystem& fs, const LineList& text, int dir, const std::string& name, int fd) {
  std::string buf;
  IoResult r;
  for (const KNOTEN& HILF : text) {
    if (!r.ok()) break;
    const std::size_t at = buf.size();
    buf.resize(at + kSourceLineBytes);
    putSourceLine(buf.data() + at, HILF.TEXTI);
    if (buf.size() >= (1u << 16)) {
      r = fs.writeAll(fd, buf.data(), buf.size());
      buf.clear();
    }
  }
  if (r.ok()) r = fs.writeAll(fd, buf.data(), buf.size());
  // The umask may have narrowed the mode; never widen it beyond the owner.
  if (r.ok()) r = fs.fchmod(fd, 0600);
  if (r.ok()) r = fs.fsync(fd);
  IoResult closed = fs.close(fd);
  if (r.ok()) r = closed;
  if (!r.ok() && !fs.unlinkAt(dir, name.c_str()).ok()) (void)fs.unlinkAt(dir, name.c_str());
  return r;
}

// NAME.save, else NAME.save.RANDOM in dir, which is reached as every name
// written to is: an existing file is never touched, and no set of names
// planted there can make it fail. The path written, or empty with why.
std::string saveUnder(FileSystem& fs, const LineList& text, const std::string& dir,
                      const std::string& name, std::string& why) {
  const std::string prefix = dir == "." ? "" : (dir.back() == '/' ? dir : dir + "/");
  WritePlace place(fs);
  IoResult r = findWritePlace(fs, prefix + name + ".save", place, false);
  std::string made = place.name();
  int fd = -1;
  if (r.ok()) r = fs.createAt(place.dir(), made.c_str(), O_WRONLY, 0600, fd);
  if (!r.ok() && r.error() == EEXIST)
    r = createUnguessable(fs, place.dir(), place.name() + ".", 0600, made, fd);
  if (r.ok()) r = writeNew(fs, text, place.dir(), made, fd);
  if (!r.ok()) {
    why = r.reason();
    return {};
  }
  (void)fs.syncDirAt(place.dir());
  return prefix + made;
}

// Appends text to path at n; false when it would not fit with its NUL.
bool append(std::span<char> path, std::size_t& n, std::string_view text) {
  if (text.size() >= path.size() - n) return false;
  std::memcpy(path.data() + n, text.data(), text.size());
  n += text.size();
  path[n] = '\0';
  return true;
}

bool writeAllRaw(int fd, const char* at, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, at, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// dir/NAME.save, else dir/NAME.save.RANDOM, made new and owner-only: its
// descriptor, or -1 when dir takes no such file.
int createCrashCopy(std::string_view dir, std::string_view name, std::span<char> path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::size_t n = 0;
    if (!append(path, n, dir) || (dir.back() != '/' && !append(path, n, "/")) ||
        !append(path, n, name) || !append(path, n, ".save"))
      return -1;
    if (attempt > 0) {
      unsigned char random[kUnguessableChars];
      if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        return -1;
      char suffix[kUnguessableChars + 1] = {'.'};
      for (std::size_t i = 0; i < kUnguessableChars; ++i)
        suffix[i + 1] = kUnguessableAlphabet[random[i] % kUnguessableAlphabet.size()];
      if (!append(path, n, std::string_view(suffix, sizeof suffix))) return -1;
    }
    const int fd = ::open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool crashSaveIn(const EditorState& st, std::string_view dir, std::string_view name,
                 std::span<char> buffer, std::span<char> path) {
  if (dir.empty() || buffer.size() < kSourceLineBytes) return false;
  const int fd = createCrashCopy(dir, name, path);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t at = 0;
  std::size_t left = st.text.size();
  for (const KNOTEN* p = st.text.first(); ok && p != nullptr && left > 0; p = p->NEXT, --left) {
    if (buffer.size() - at < kSourceLineBytes) {
      ok = writeAllRaw(fd, buffer.data(), at);
      at = 0;
    }
    putSourceLine(buffer.data() + at, p->TEXTI);
    at += kSourceLineBytes;
  }
  ok = ok && writeAllRaw(fd, buffer.data(), at) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.data());
  return ok;
}

// The source's directory and its last name, as the copy is named after it.
std::pair<std::string_view, std::string_view> placeOf(std::string_view source) {
  const auto slash = source.rfind('/');
  if (slash == std::string_view::npos) return {".", source};
  return {slash == 0 ? "/" : source.substr(0, slash), source.substr(slash + 1)};
}

}  // namespace

bool crashSave(const EditorState& st, const std::vector<std::string>& moreDirs,
               std::span<char> buffer, std::span<char> path) {
  if (!st.GEAEND || st.text.empty() || path.empty()) return false;
  const auto [own, name] = placeOf(st.SOURCENAME.view());
  if (crashSaveIn(st, own, name, buffer, path) ||
      (own != "." && crashSaveIn(st, ".", name, buffer, path)))
    return true;
  for (const std::string& dir : moreDirs)
    if (crashSaveIn(st, dir, name, buffer, path)) return true;
  path[0] = '\0';
  return false;
}

std::string emergencySave(Services& svc, const EditorState& st,
                          const std::vector<std::string>& moreDirs, std::string* failure) {
  if (!st.GEAEND || st.text.empty()) return {};
  const auto [own, shortName] = placeOf(st.SOURCENAME.view());
  const std::string name(shortName);
  std::vector<std::string> dirs{std::string(own), "."};
  dirs.insert(dirs.end(), moreDirs.begin(), moreDirs.end());
  std::vector<std::string> tried;
  std::string failures;
  for (const std::string& dir : dirs) {
    if (dir.empty() || std::find(tried.begin(), tried.end(), dir) != tried.end()) continue;
    tried.push_back(dir);
    std::string why;
    std::string path = saveUnder(svc.fs, st.text, dir, name, why);
    if (!path.empty()) return path;
    if (!failures.empty()) failures += "; ";
    failures += dir + ": " + why;
  }
  if (failure != nullptr) *failure = failures;
  return {};
}

std::vector<std::string> emergencyPlaces(const char* home, const char* tmpdir) {
  std::vector<std::string> dirs;
  for (const char* d : {home, tmpdir, "/tmp", "/var/tmp"}) {
    if (d != nullptr && *d != '\0' && std::find(dirs.begin(), dirs.end(), d) == dirs.end())
      dirs.emplace_back(d);
  }
  return dirs;
}

}  // namespace kx9
