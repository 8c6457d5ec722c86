#include "files/emergency.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>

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

std::vector<std::string> emergencyPlaces(const char* home, const char* tmpdir) {
  std::vector<std::string> dirs;
  for (const char* d : {home, tmpdir, "/tmp", "/var/tmp"}) {
    if (d != nullptr && *d != '\0' && std::find(dirs.begin(), dirs.end(), d) == dirs.end())
      dirs.emplace_back(d);
  }
  return dirs;
}

}  // namespace kx9
