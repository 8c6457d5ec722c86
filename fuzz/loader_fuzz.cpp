// The source loader on arbitrary files: LineSource against a plain model of
// the reading rules, then the editor's Alt-L on the same file, which must
// give exactly those lines (or, when the heap or a read fails, the empty
// text), keep its invariants and show every byte as a glyph.
//
// Input: one byte of options, then the file.
//   bits 0-1  line width for the bare reader: 79, 68, 1, 200
//   bit 2     a small heap for the editor
//   bit 3     terminal without UTF-8
//   bits 4-7  the read call that fails with EIO (0: none)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/invariants.h"
#include "fuzz/frame_check.h"
#include "fuzz/workdir.h"
#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"
#include "wind/linesource.h"

namespace kx9::fuzz {
namespace {

constexpr char kCR = 13, kLF = 10, kCtrlZ = 26;

// CR, CR LF or LF ends a line; Ctrl-Z or the end ends the file; a line keeps
// its first n characters.
std::vector<std::string> modelLines(std::string_view f, std::size_t n) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < f.size() && f[i] != kCtrlZ) {
    std::string line;
    while (i < f.size() && f[i] != kCR && f[i] != kLF && f[i] != kCtrlZ) {
      if (line.size() < n) line.push_back(f[i]);
      ++i;
    }
    if (i < f.size() && f[i] == kCR) {
      ++i;
      if (i < f.size() && f[i] == kLF) ++i;
    } else if (i < f.size() && f[i] == kLF) {
      ++i;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void writeWhole(const char* name, std::string_view bytes) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) std::abort();
    done += static_cast<std::size_t>(w);
  }
  ::close(fd);
}

std::vector<std::string> textOf(const KX9EDIT& ed) {
  std::vector<std::string> out;
  TEXTPTR p = ed.st.AKT;
  TOP(p);
  for (; p != nullptr; p = p->NEXT) out.emplace_back(p->TEXTI.view());
  return out;
}

void checkReader(std::string_view file, std::size_t n) {
  FileSystem fs;
  TextFile opened(fs);
  if (!opened.open("f.kx9").ok()) die("cannot open the file just written");
  LineSource r(fs, opened.fd(), 0, opened.end());
  std::vector<std::string> got;
  while (!r.eof()) {
    got.push_back(r.readLine(n));
    if (got.size() > file.size() + 1) die("reader does not advance");
  }
  if (!r.readError().ok()) die("read error on a plain file");
  if (got != modelLines(file, n)) die("reader lines differ from the reading rules");
}

void checkEditorLoad(std::string_view file, std::uint8_t opt) {
  const bool smallHeap = opt & 4;
  const unsigned readFault = opt >> 4;
  TermCaps caps;
  caps.utf8 = (opt & 8) == 0;
  ScriptedPlatform keys;
  KX9EDIT ed(keys, smallHeap ? 24 * 1024 : kHeapBudget);
  ed.svc.helpFallback.clear();
  ed.startUp();
  FrameCheck screen(caps);
  keys.onPresent = [&](const Screen& s) { screen.check(s); };
  if (readFault) ed.svc.fs.inject(FileOp::Read, readFault, EIO);
  // A load shows at most two boxes: long lines cut and text after Ctrl-Z.
  keys.ext(key::AltL).text("f.kx9").key(key::Enter).key(key::Esc).key(key::Esc);
  try {
    ed.step();
  } catch (const ScriptExhausted&) {
    die("loading waited for more keys than the prompt and two error boxes");
  }
  if (std::string v = invariantViolation(ed.st); !v.empty()) die("after loading: " + v);
  if (std::string v = viewViolation(ed.svc.screen, ed.st); !v.empty())
    die("view after loading: " + v);
  if (ed.st.GEAEND) die("a load leaves the text unchanged");

  std::vector<std::string> want;
  for (auto& l : modelLines(file, kLineWidth)) {
    l.resize(kLineWidth, ' ');
    want.push_back(l);
  }
  const std::vector<std::string> empty{std::string(kLineWidth, ' ')};
  if (want.empty()) want = empty;
  const bool faultHit = readFault && ed.svc.fs.calls(FileOp::Read) >= readFault;
  const std::vector<std::string> got = textOf(ed);
  if (faultHit) {
    if (got != empty) die("a failed read must not leave part of the file");
  } else if (got != want && !(smallHeap && got == empty)) {
    die("loaded text differs from the file");
  }
  screen.check(ed.svc.screen);
}

}  // namespace
}  // namespace kx9::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kx9::fuzz;
  if (size < 1) return 0;
  InWorkDir here;
  const std::uint8_t opt = data[0];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  writeWhole("f.kx9", file);
  static constexpr std::size_t kWidths[] = {79, 68, 1, 200};
  checkReader(file, kWidths[opt & 3]);
  checkEditorLoad(file, opt);
  return 0;
}
