// Keys per second through the whole key loop (dispatch, handler, drawing,
// status bar) on the scripted back end. Prints "name: value unit" lines.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "editor/view.h"
#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"

namespace {

using kx9::KX9EDIT;
using kx9::ScriptedPlatform;
namespace key = kx9::key;

using Clock = std::chrono::steady_clock;

// Scripts `count` keys in chunks (scripting is not timed), runs them through
// step() and returns keys per second. `next` scripts the i-th key.
double keysPerSecond(KX9EDIT& ed, long count, const std::function<void(long)>& next) {
  constexpr long kChunk = 10000;
  Clock::duration spent{};
  long done = 0;
  while (done < count) {
    long n = std::min(kChunk, count - done);
    for (long i = 0; i < n; ++i) next(done + i);
    auto t0 = Clock::now();
    for (long i = 0; i < n; ++i) ed.step();
    spent += Clock::now() - t0;
    done += n;
  }
  return static_cast<double>(count) / std::chrono::duration<double>(spent).count();
}

// A text of `lines` lines, the first one current on row 1.
void makeText(KX9EDIT& ed, long lines) {
  std::string line = "        LDA  VALUE      ; a line of typical assembly source";
  line.resize(kx9::kLineWidth, ' ');
  for (long i = 1; i < lines; ++i) ed.st.text.append(line);
  ed.st.AKT = ed.st.text.first();
  ed.st.LINE = 0;
  ed.st.XCUR = 1;
  ed.st.YCUR = 1;
  kx9::AUSGABE(ed.svc, ed.st);
}

void report(const char* name, double value, const char* unit) {
  std::printf("%s: %.0f %s\n", name, value, unit);
}

}  // namespace

int main() {
  {
    ScriptedPlatform keys;
    KX9EDIT ed(keys);
    ed.startUp();
    // Characters across the line, back to its start before the end.
    constexpr long kTyped = 3000000;
    double rate = keysPerSecond(ed, kTyped, [&](long i) {
      if (i % 78 == 77)
        keys.ext(key::Home);
      else
        keys.key(static_cast<std::uint8_t>('A' + i % 26));
    });
    report("typing", rate, "keys/s");
  }
  {
    ScriptedPlatform keys;
    KX9EDIT ed(keys);
    ed.startUp();
    ed.st.INSERT = false;
    constexpr long kTyped = 3000000;
    double rate = keysPerSecond(ed, kTyped,
                                [&](long i) { keys.key(static_cast<std::uint8_t>('a' + i % 26)); });
    report("typing_overwrite_col79", rate, "keys/s");
  }
  {
    ScriptedPlatform keys;
    KX9EDIT ed(keys);
    ed.startUp();
    makeText(ed, 100);
    // Moves that stay in the view: only the cursor is placed.
    const std::uint8_t cycle[] = {key::Down, key::Right, key::Down, key::Right, key::Up,
                                  key::Left, key::Up,    key::Left, key::End,   key::Home};
    constexpr long kMoves = 3000000;
    double rate = keysPerSecond(ed, kMoves, [&](long i) { keys.ext(cycle[i % 10]); });
    report("cursor_moves", rate, "keys/s");
  }
  {
    ScriptedPlatform keys;
    KX9EDIT ed(keys);
    ed.startUp();
    constexpr long kLines = 100000;
    makeText(ed, kLines);
    // Through the whole text: every PgDn redraws the view.
    constexpr long kPages = kLines / 20;
    double rate = keysPerSecond(ed, kPages, [&](long) { keys.ext(key::PgDn); });
    if (ed.st.LINE != kLines - 1) std::printf("error: PgDn stopped at line %d\n", ed.st.LINE);
    report("pgdn_100k_lines", rate, "keys/s");
  }
  return 0;
}
