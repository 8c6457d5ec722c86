// Time from the start of a 10,000-line bracketed paste until the editor in a
// pseudo-terminal shows its last line, and the bytes it sent meanwhile
// (median of five runs). Usage: paste_bench [KX9EDIT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

int main(int argc, char** argv) {
  using namespace kx9::test;
  const std::string editor = argc > 1 ? argv[1] : KX9_BENCH_EDITOR;
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += "L" + std::to_string(i) + " NOP\r\n";
  text += "LAST";
  const std::string paste = "\x1b[200~" + text + "\x1b[201~";
  std::vector<double> ms;
  std::vector<std::size_t> bytes;
  for (int run = 0; run < 5; ++run) {
    TempDir dir;
    PtySession::Options opt;
    opt.cwd = dir.path();
    PtySession p(editor, opt);
    if (!p.waitForText("K X  9  -  E D I T O R", 15000) ||
        !p.waitFor([](const VtScreen& vt) { return !vt.contains("K X  9  -  E D I T O R"); },
                   15000) ||
        !p.waitQuiet()) {
      std::fprintf(stderr, "paste_bench: the editor did not start\n");
      return 1;
    }
    const std::size_t before = p.output().size();
    const auto t0 = std::chrono::steady_clock::now();
    p.send(paste);
    if (!p.waitFor([](const VtScreen& vt) { return vt.rowText(24).rfind("LAST", 0) == 0; },
                   60000)) {
      std::fprintf(stderr, "paste_bench: the paste never showed\n");
      return 1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    p.waitQuiet();
    bytes.push_back(p.output().size() - before);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(bytes.begin(), bytes.end());
  std::printf("paste_10000_lines: %.1f ms\n", ms[ms.size() / 2]);
  std::printf("paste_10000_lines_bytes: %zu B\n", bytes[bytes.size() / 2]);
  return 0;
}
