#include "files/emergency.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/sourcefile.h"

namespace kx9 {

namespace {

constexpr int kMaxSuffix = 999;

// Writes the text to a new file of exactly this name; false (and no file)
// when that is impossible, with errno telling why.
bool writeNew(FileSystem& fs, const LineList& text, const std::string& path) {
  int fd = fs.create(path.c_str(), O_WRONLY, 0600);
  if (fd < 0) return false;
  std::string buf;
  std::string line;
  bool ok = true;
  for (const KNOTEN& HILF : text) {
    if (!ok) break;
    sourceLine(line, HILF.TEXTI);
    buf += line;
    if (buf.size() >= (1u << 16)) {
      ok = fs.writeAll(fd, buf.data(), buf.size());
      buf.clear();
    }
  }
  ok = ok && fs.writeAll(fd, buf.data(), buf.size());
  // The umask may have narrowed the mode; never widen it beyond the owner.
  ok = ok && fs.fchmod(fd, 0600) == 0;
  ok = ok && fs.fsync(fd) == 0;
  int err = errno;
  if (fs.close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    if (fs.unlink(path.c_str()) != 0) (void)!::unlink(path.c_str());
    errno = err;
  }
  return ok;
}

// NAME.save, else NAME.save.1, NAME.save.2, ...: an existing file is never touched.
std::string saveUnder(FileSystem& fs, const LineList& text, const std::string& base) {
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string path = base + ".save";
    if (n > 0) {
      path += '.';
      path += std::to_string(n);
    }
    if (writeNew(fs, text, path)) return path;
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string emergencySave(Services& svc, const EditorState& st) {
  if (!st.GEAEND || st.text.empty()) return {};
  std::string base = st.SOURCENAME.str();
  std::string path = saveUnder(svc.fs, st.text, base);
  // The source's directory may not take new files; the current one may.
  if (path.empty()) {
    auto slash = base.rfind('/');
    if (slash != std::string::npos) path = saveUnder(svc.fs, st.text, base.substr(slash + 1));
  }
  return path;
}

}  // namespace kx9
