// Time from the start of a 10,000-line bracketed paste until the editor in a
// pseudo-terminal shows its last line, and the bytes it sent meanwhile
// (median of five runs): into an empty text, and at the top of a text of
// 1,000,000 lines. Usage: paste_bench [KX9EDIT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

namespace {

using namespace kx9::test;

// Milliseconds and bytes of one paste, or a negative time when it failed.
std::pair<double, std::size_t> pasteOnce(const std::string& editor, const std::string& paste,
                                         const std::string& bigText) {
  TempDir dir;
  PtySession::Options opt;
  opt.cwd = dir.path();
  if (!bigText.empty()) {
    writeFile(dir.file("big.kx9"), bigText);
    opt.args = {"big.kx9"};
  }
  PtySession p(editor, opt);
  const char* ready = bigText.empty() ? "NONAME.KX9" : "big.kx9";
  if (!p.waitFor([&](const VtScreen& vt) { return vt.rowText(1).find(ready) != std::string::npos; },
                 30000) ||
      !p.waitQuiet()) {
    std::fprintf(stderr, "paste_bench: the editor did not start\n");
    return {-1, 0};
  }
  const std::size_t before = p.output().size();
  const auto t0 = std::chrono::steady_clock::now();
  p.send(paste);
  // The paste's last line stands on the text window's last row.
  if (!p.waitFor([](const VtScreen& vt) { return vt.rowText(24).rfind("LAST", 0) == 0; }, 60000)) {
    std::fprintf(stderr, "paste_bench: the paste never showed\n");
    return {-1, 0};
  }
  const auto t1 = std::chrono::steady_clock::now();
  p.waitQuiet();
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), p.output().size() - before};
}

bool report(const char* name, const std::string& editor, const std::string& paste,
            const std::string& bigText) {
  std::vector<double> ms;
  std::vector<std::size_t> bytes;
  for (int run = 0; run < 5; ++run) {
    auto [t, b] = pasteOnce(editor, paste, bigText);
    if (t < 0) return false;
    ms.push_back(t);
    bytes.push_back(b);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(bytes.begin(), bytes.end());
  // The best peer's figure on this machine: micro's 51 ms on an empty text.
  const double t = ms[ms.size() / 2];
  std::printf("%s: %.1f ms goal=%s_(<=51_ms)\n", name, t, t <= 51 ? "met" : "NOT_met");
  std::printf("%s_bytes: %zu B\n", name, bytes[bytes.size() / 2]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string editor = argc > 1 ? argv[1] : KX9_BENCH_EDITOR;
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += "L" + std::to_string(i) + " NOP\r\n";
  text += "LAST";
  const std::string paste = "\x1b[200~" + text + "\x1b[201~";
  std::string big;
  for (int i = 1; i <= 1000000; ++i)
    big += "        LDA  VALUE      ; line " + std::to_string(i) + "\n";
  if (!report("paste_10000_lines", editor, paste, {})) return 1;
  if (!report("paste_10000_lines_into_1000000", editor, paste, big)) return 1;
  return 0;
}
