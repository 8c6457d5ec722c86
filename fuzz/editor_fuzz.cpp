// The whole editor on arbitrary key streams: scripted keyboard, virtual
// clock, a heap budget that may be tiny. After every pass of the key loop the
// line list and the view keep their invariants; every frame the terminal
// writer makes of the screen holds only its own sequences and shows exactly
// the cells. The directory holds a source file and a help file full of
// terminal controls, so that loading, saving, assembling and help all see
// hostile bytes.
//
// Input: byte 0 the terminal (see capsFrom), byte 1 the heap budget and
// whether a help file exists, then one key token per byte (keyFor).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/invariants.h"
#include "files/sourcefile.h"
#include "fuzz/frame_check.h"
#include "fuzz/workdir.h"
#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"

namespace kx9::fuzz {
namespace {

constexpr std::string_view kHostile =
    "\x1b[2J\x1b[H\x1b]0;owned\x07\x1b]52;c;aGVsbG8=\x07\x1b[31;1mred\x1b[0m\r\n"
    "\x9b"
    "6n \x9d"
    "0;t\x9c \xc2\x9b"
    "1m \xff\xfe\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80\r\n"
    "LDA X\r\nX: DEF 0001\r\n@12\r\nl\x1b"
    "cX: JMP X\r\n\x1b"
    "P+q544e\x1b\\\r\n\x1a";

void writeWhole(const char* name, std::string_view bytes) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::close(fd);
}

// Key tokens: the keys of the key map, the answers and names that open the
// dialogs' deeper paths, and any code at all.
void keyFor(ScriptedPlatform& keys, const std::uint8_t*& p, const std::uint8_t* end) {
  static constexpr std::uint8_t kExt[] = {key::Up,   key::Down, key::Left, key::Right, key::PgUp,
                                          key::PgDn, key::Home, key::End,  key::Ins,   key::Del,
                                          key::F1,   key::AltY, key::AltA, key::AltS,  key::AltL,
                                          key::AltX, key::AltN};
  constexpr std::uint8_t kExtCount = sizeof kExt;
  const std::uint8_t b = *p++;
  if (b < kExtCount) {
    keys.ext(kExt[b]);
    return;
  }
  switch (b) {
    case kExtCount + 0: keys.key(key::Enter); return;
    case kExtCount + 1: keys.key(key::Backspace); return;
    case kExtCount + 2: keys.key(key::Tab); return;
    case kExtCount + 3: keys.key(key::Esc); return;
    case kExtCount + 4:  // any code
      if (p < end) keys.key(*p++);
      return;
    case kExtCount + 5:  // any extended key
      if (p < end) keys.ext(*p++);
      return;
    case kExtCount + 6: keys.text("a.kx9"); return;
    case kExtCount + 7: keys.text("y"); return;
    case kExtCount + 8: keys.text("n"); return;
    case kExtCount + 9: keys.text("kx9edit.hlp"); return;
    case kExtCount + 10: {  // a paste of the next n bytes, ESC and controls included
      const std::size_t n = p < end ? *p++ % 64 : 0;
      const std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(end - p));
      std::string bytes(reinterpret_cast<const char*>(p), take);
      for (char& c : bytes)
        if (c == '/') c = '_';
      p += take;
      keys.paste(bytes);
      return;
    }
    default:
      // Names stay inside the working directory.
      keys.key(b == '/' ? '_' : b);
  }
}

std::string sourceBytes(const KX9EDIT& ed) {
  std::string all;
  char line[kSourceLineBytes];
  TEXTPTR p = ed.st.AKT;
  TOP(p);
  for (; p != nullptr; p = p->NEXT) all.append(line, putSourceLine(line, p->TEXTI));
  return all;
}

std::string readWhole(const std::string& name) {
  std::string s;
  int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) return s;
  char buf[65536];
  for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;)
    s.append(buf, static_cast<std::size_t>(r));
  ::close(fd);
  return s;
}

}  // namespace
}  // namespace kx9::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kx9;
  using namespace kx9::fuzz;
  if (size < 2) return 0;
  InWorkDir here;
  writeWhole("a.kx9", kHostile);
  if ((data[1] & 1) == 0) writeWhole("kx9edit.hlp", kHostile);
  const std::int64_t budget = data[1] < 128 ? kHeapBudget : 2000 + (data[1] - 128) * 1500;

  ScriptedPlatform keys;
  KX9EDIT ed(keys, budget);
  ed.svc.helpFallback.clear();
  FrameCheck screen(capsFrom(data[0]));
  keys.onPresent = [&](const Screen& s) { screen.check(s); };
  const std::uint8_t* p = data + 2;
  const std::uint8_t* end = data + size;
  while (p < end) keyFor(keys, p, end);

  try {
    ed.startUp();
    while (ed.step()) {
      if (std::string v = invariantViolation(ed.st); !v.empty()) die("invariant: " + v);
      // A held view is drawn after the last key of its run, not before.
      if (std::string v = ed.st.viewHeld ? "" : viewViolation(ed.svc.screen, ed.st); !v.empty())
        die("view: " + v);
    }
    if (std::string v = invariantViolation(ed.st); !v.empty()) die("invariant at the end: " + v);
    ed.shutDown();
  } catch (const ScriptExhausted&) {
    // The input ended; whatever waited for a key is cut short.
  }
  // Work not saved when the input ends goes where the emergency save puts it,
  // byte for byte in the source format.
  if (ed.st.GEAEND) {
    const std::string want = sourceBytes(ed);
    const std::string saved = ed.emergencySave();
    if (!saved.empty() && readWhole(saved) != want) die("emergency save differs from the text");
  }
  return 0;
}
