/*
 * Drives the editor from a test: text and cursor are set directly, waiting keys are run through
 * the editor's own step, and lines and screen cells are read back as plain strings. Lines go in
 * padded to 79 columns and come out without trailing blanks, so tests can compare short text. The
 * file helpers work on real files, and a TempDir is the current directory from its construction
 * on.
 */
#include "tests/support/harness.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kx9::test {

Harness& Harness::start() {
  ed->startUp();
  return *this;
}

// Returns false as soon as a step does, which may leave keys waiting.
bool Harness::drain() {
  // A key a closed notice handed on waits in the console.
  while (keys.pendingKeys() > 0 || ed->svc.con.KEYPRESSED()) {
    if (!ed->step()) return false;
  }
  return true;
}

void Harness::setText(const std::vector<std::string>& ls, int current, int row, int col) {
  EditorState& st = ed->st;
  st.history.clear();
  st.journal.restart(ed->svc.fs);
  st.text.clear();
  for (const auto& l : ls.empty() ? std::vector<std::string>{""} : ls)
    if (!st.text.append(pad79(l))) throw std::runtime_error("heap budget too small for setText");
  const int n = static_cast<int>(st.text.size());
  // A current past the end lands on the last line: 5 with two lines gives 1. row and col are not
  // clamped.
  const int at = current < n ? current : n - 1;
  st.AKT = st.text.first();
  for (int i = 0; i < at; ++i) st.AKT = st.AKT->NEXT;
  st.LINE = at;
  st.YCUR = static_cast<std::uint8_t>(row);
  st.XCUR = static_cast<std::uint8_t>(col);
  AUSGABE(ed->svc, st);
  KOPF(ed->svc.wind, st);
}

void Harness::nameAs(const std::string& path) {
  ed->st.SOURCENAME = std::string_view(path);
  ed->st.saveFailed = false;
  struct stat st {};
  ed->st.origin = ::stat(path.c_str(), &st) == 0 ? FileIdentity::of(st) : FileIdentity{};
}

std::vector<std::string> Harness::lines() const {
  std::vector<std::string> out;
  for (const KNOTEN& p : ed->st.text) {
    std::string s = p.TEXTI.str();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  return out;
}

std::string Harness::row(int screenRow, int from, int to) const {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(ed->svc.screen.ch(c, screenRow)));
  return s;
}

TempDir::TempDir() {
  char buf[4096];
  if (::getcwd(buf, sizeof buf)) oldCwd_ = buf;
  std::string tmpl = "/tmp/kx9test-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempDir::~TempDir() {
  if (!oldCwd_.empty()) (void)!::chdir(oldCwd_.c_str());
  // A test may have taken the rights away; give them back to remove it all.
  namespace fs = std::filesystem;
  // Errors go into ec, since an exception leaving a destructor would end the test program.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator enters a directory only on increment, after the loop body has given its rights
  // back.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // permissions follows links, so a link is skipped lest a target outside the tree be changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so a dangling one counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// A directory that cannot be opened gives the same empty set as an empty one.
std::set<std::string> dirEntries(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.insert(n);
    }
    ::closedir(d);
  }
  return out;
}

std::string pad79(const std::string& s) {
  std::string r = s.substr(0, 79);
  r.resize(79, ' ');
  return r;
}

}  // namespace kx9::test
