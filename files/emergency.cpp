#include "files/emergency.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "files/sourcefile.h"

namespace kx9 {

namespace {

constexpr int kMaxSuffix = 999;

// Writes the text to a new file of exactly this name; on failure no file
// is left, and the result tells why.
IoResult writeNew(FileSystem& fs, const LineList& text, const std::string& path) {
  int fd = -1;
  if (IoResult r = fs.create(path.c_str(), O_WRONLY, 0600, fd); !r.ok()) return r;
  std::string buf;
  std::string line;
  IoResult r;
  for (const KNOTEN& HILF : text) {
    if (!r.ok()) break;
    sourceLine(line, HILF.TEXTI);
    buf += line;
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
  if (!r.ok() && !fs.unlink(path.c_str()).ok()) (void)fs.unlink(path.c_str());
  return r;
}

// NAME.save, else NAME.save.1, NAME.save.2, ...: an existing file is never touched.
std::string saveUnder(FileSystem& fs, const LineList& text, const std::string& base) {
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string path = base + ".save";
    if (n > 0) {
      path += '.';
      path += std::to_string(n);
    }
    IoResult r = writeNew(fs, text, path);
    if (r.ok()) return path;
    if (r.error() != EEXIST) return {};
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
