#include "files/emergency.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "files/sourcefile.h"

namespace kx9 {

namespace {

// Writes the text to a new file of exactly this name; on failure no file
// is left, and the result tells why.
IoResult writeNew(FileSystem& fs, const LineList& text, const std::string& path) {
  int fd = -1;
  if (IoResult r = fs.create(path.c_str(), O_WRONLY | O_NOFOLLOW, 0600, fd); !r.ok()) return r;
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
  if (!r.ok() && !fs.unlink(path.c_str()).ok()) (void)fs.unlink(path.c_str());
  return r;
}

constexpr int kMaxSuffix = 99;

// NAME.save, else NAME.save.1 to NAME.save.99 in dir: an existing file is
// never touched. The path written, or empty with why.
std::string saveUnder(FileSystem& fs, const LineList& text, const std::string& dir,
                      const std::string& name, std::string& why) {
  const std::string base = dir == "." ? name : (dir.back() == '/' ? dir : dir + "/") + name;
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string path = base + ".save";
    if (n > 0) {
      path += '.';
      path += std::to_string(n);
    }
    IoResult r = writeNew(fs, text, path);
    if (r.ok()) {
      (void)fs.syncDir(dir.c_str());
      return path;
    }
    why = r.reason();
    if (r.error() != EEXIST) return {};
  }
  why = "every name up to .save." + std::to_string(kMaxSuffix) + " taken";
  return {};
}

}  // namespace

std::string emergencySave(Services& svc, const EditorState& st,
                          const std::vector<std::string>& moreDirs, std::string* failure) {
  if (!st.GEAEND || st.text.empty()) return {};
  const std::string source = st.SOURCENAME.str();
  const auto slash = source.rfind('/');
  const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  std::vector<std::string> dirs;
  dirs.push_back(slash == std::string::npos ? "." : (slash == 0 ? "/" : source.substr(0, slash)));
  dirs.push_back(".");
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

}  // namespace kx9
