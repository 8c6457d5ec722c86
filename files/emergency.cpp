#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "editor/kx9edit.h"
#include "files/sourcefile.h"

namespace kx9 {

namespace {

constexpr int kMaxSuffix = 999;

// Writes the text to a new file of exactly this name; false (and no file)
// when that is impossible, with errno telling why.
bool writeNew(KX9EDIT& ed, const std::string& path) {
  int fd = ed.fs.create(path.c_str(), O_WRONLY, 0600);
  if (fd < 0) return false;
  TEXTPTR HILF = ed.AKT;
  TOP(HILF);
  std::string buf;
  std::string line;
  bool ok = true;
  for (; ok && HILF != nullptr; HILF = HILF->NEXT) {
    sourceLine(line, HILF->TEXTI);
    buf += line;
    if (buf.size() >= (1u << 16)) {
      ok = ed.fs.writeAll(fd, buf.data(), buf.size());
      buf.clear();
    }
  }
  ok = ok && ed.fs.writeAll(fd, buf.data(), buf.size());
  // The umask may have narrowed the mode; never widen it beyond the owner.
  ok = ok && ed.fs.fchmod(fd, 0600) == 0;
  ok = ok && ed.fs.fsync(fd) == 0;
  int err = errno;
  if (ed.fs.close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    if (ed.fs.unlink(path.c_str()) != 0) (void)!::unlink(path.c_str());
    errno = err;
  }
  return ok;
}

// NAME.save, else NAME.save.1, NAME.save.2, ...: an existing file is never touched.
std::string saveUnder(KX9EDIT& ed, const std::string& base) {
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string path = base + ".save";
    if (n > 0) {
      path += '.';
      path += std::to_string(n);
    }
    if (writeNew(ed, path)) return path;
    if (errno != EEXIST) return {};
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
