#include <fcntl.h>

#include <cerrno>
#include <string>

#include "editor/kx9edit.h"
#include "files/sourcefile.h"

namespace kx9 {

namespace {

constexpr int kMaxSuffix = 999;

// Writes the text to a new file of exactly this name; on failure no file
// is left, and the result tells why.
IoResult writeNew(KX9EDIT& ed, const std::string& path) {
  int fd = -1;
  if (IoResult r = ed.fs.create(path.c_str(), O_WRONLY, 0600, fd); !r.ok()) return r;
  TEXTPTR HILF = ed.AKT;
  TOP(HILF);
  std::string buf;
  std::string line;
  IoResult r;
  for (; r.ok() && HILF != nullptr; HILF = HILF->NEXT) {
    sourceLine(line, HILF->TEXTI);
    buf += line;
    if (buf.size() >= (1u << 16)) {
      r = ed.fs.writeAll(fd, buf.data(), buf.size());
      buf.clear();
    }
  }
  if (r.ok()) r = ed.fs.writeAll(fd, buf.data(), buf.size());
  // The umask may have narrowed the mode; never widen it beyond the owner.
  if (r.ok()) r = ed.fs.fchmod(fd, 0600);
  if (r.ok()) r = ed.fs.fsync(fd);
  IoResult closed = ed.fs.close(fd);
  if (r.ok()) r = closed;
  if (!r.ok() && !ed.fs.unlink(path.c_str()).ok()) (void)ed.fs.unlink(path.c_str());
  return r;
}

// NAME.save, else NAME.save.1, NAME.save.2, ...: an existing file is never touched.
std::string saveUnder(KX9EDIT& ed, const std::string& base) {
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string path = base + ".save";
    if (n > 0) {
      path += '.';
      path += std::to_string(n);
    }
    IoResult r = writeNew(ed, path);
    if (r.ok()) return path;
    if (r.error() != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string KX9EDIT::emergencySave() {
  if (!GEAEND || AKT == nullptr) return {};
  std::string base = SOURCENAME.str();
  std::string path = saveUnder(*this, base);
  // The source's directory may not take new files; the current one may.
  if (path.empty()) {
    auto slash = base.rfind('/');
    if (slash != std::string::npos) path = saveUnder(*this, base.substr(slash + 1));
  }
  return path;
}

}  // namespace kx9
