// F2 on a label used on every line of texts of 100,000 to 1,000,000 lines:
// the time of the whole rename (the walk, the changes, the undo step) and
// its cost per line, which should not grow with the text.
// Prints "name: value unit" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of one rename of LOOP on a text of `lines` lines, or -1.
double renameMs(long lines) {
  kx9::ScriptedPlatform keys;
  kx9::KX9EDIT ed(keys);
  ed.startUp();
  std::string first = "LOOP:   LDA  VALUE      ; the label every line jumps to";
  std::string use = "        JMP  LOOP       ; a use of it";
  first.resize(kx9::kLineWidth, ' ');
  use.resize(kx9::kLineWidth, ' ');
  ed.st.text.clear();
  ed.st.text.appendRequired(first);
  for (long i = 1; i < lines; ++i) ed.st.text.append(use);
  ed.st.AKT = ed.st.text.first();
  ed.st.LINE = 0;
  ed.st.XCUR = 1;
  ed.st.YCUR = 1;
  keys.ext(kx9::key::F2).text("AGAIN").key(kx9::key::Enter).key(kx9::key::Esc);
  const auto t = Clock::now();
  while (keys.pendingKeys() > 0) ed.step();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  if (ed.st.text.last()->TEXTI.view().substr(13, 5) != "AGAIN") return -1;
  return ms;
}

}  // namespace

int main() {
  double perLineFirst = 0;
  for (long lines : {100000L, 1000000L}) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) best = std::min(best, renameMs(lines));
    if (best < 0) {
      std::fprintf(stderr, "rename_bench: the uses were not renamed\n");
      return 1;
    }
    const double perLine = best * 1e6 / static_cast<double>(lines);
    if (perLineFirst == 0) perLineFirst = perLine;
    std::printf("rename_label_%ld_uses_ms: %.1f ms\n", lines - 1, best);
    std::printf("rename_label_%ld_ns_per_line: %.1f ns\n", lines - 1, perLine);
  }
  return 0;
}
