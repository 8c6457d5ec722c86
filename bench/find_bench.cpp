// Find on a 1,000,000-line text against `grep -ci` on the same file, and
// what the undo history costs: the heap bytes one step holds for typing, an
// Alt-Y and a paste of 10,000 lines, and the time to undo and redo an Alt-Y
// in the large text; and go to line at nine tenths and half way down.
//   find_bench [LINES]   (default 1000000; the file goes to a temporary directory)
// Prints "name: value unit" lines.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/view.h"
#include "files/find.h"
#include "files/loadsave.h"
#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

template <class F>
double bestOf(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    f();
    best = std::min(best, msSince(t));
  }
  return best;
}

double grepMs(const std::string& needle, const std::string& file) {
  return bestOf(7, [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      execlp("grep", "grep", "-ci", "--", needle.c_str(), file.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kx9findbench-" + std::to_string(static_cast<long>(getpid())));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "big.kx9").string();
  {
    std::ofstream out(file, std::ios::binary);
    std::string line;
    for (long i = 0; i < lines; ++i) {
      line = "L" + std::to_string(i) + ": lda @12 ; a generated line for the find benchmark";
      line.resize(79, ' ');
      out << line << "\r\n";
    }
  }

  kx9::ScriptedPlatform keys;
  kx9::KX9EDIT ed(keys);
  ed.startUp(file);
  if (static_cast<long>(ed.st.text.size()) != lines) {
    std::fprintf(stderr, "the file did not load whole\n");
    return 1;
  }
  // Absent: the whole text is read. Last line: found after all others.
  const std::string absent = "NoSuchText";
  const std::string last = "L" + std::to_string(lines - 1) + ": LDA";
  kx9::Found f;
  const double findAbsent = bestOf(7, [&] { f = kx9::findText(ed.st, absent, true); });
  if (f.line != nullptr) return 1;
  const double findLast = bestOf(7, [&] { f = kx9::findText(ed.st, last, true); });
  if (f.LINE != lines - 1) return 1;
  const double findBack = bestOf(7, [&] { f = kx9::findText(ed.st, absent, false); });
  const double grepAbsent = grepMs(absent, file);
  const double grepLast = grepMs(last, file);
  std::printf("find_absent_ms: %.1f ms\n", findAbsent);
  std::printf("find_last_line_ms: %.1f ms\n", findLast);
  std::printf("find_backward_absent_ms: %.1f ms\n", findBack);
  std::printf("grep_ci_absent_ms: %.1f ms\n", grepAbsent);
  std::printf("grep_ci_last_line_ms: %.1f ms\n", grepLast);
  std::printf("find_vs_grep_ci: %.2f x\n", findAbsent / grepAbsent);

  // Go to line: from the first line to nine tenths down, and to the middle,
  // where the walk from the nearest of the current, first and last line is
  // longest; and what a step of that walk costs.
  auto jumpMs = [&](long target) {
    double best = 1e300;
    for (int i = 0; i < 7; ++i) {
      kx9::goToLine(ed.svc, ed.st, 0);
      const auto t = Clock::now();
      kx9::goToLine(ed.svc, ed.st, target);
      best = std::min(best, msSince(t));
    }
    return best;
  };
  const long nineTenths = lines / 10 * 9, middle = lines / 2;
  const double toNineTenths = jumpMs(nineTenths);
  const double toMiddle = jumpMs(middle);
  std::printf("goto_line_%ld_of_%ld_ms: %.3f ms\n", nineTenths, lines, toNineTenths);
  std::printf("goto_line_%ld_of_%ld_ms: %.3f ms\n", middle, lines, toMiddle);
  std::printf("goto_walk_ns_per_line: %.2f ns\n", toMiddle * 1e6 / static_cast<double>(middle));
  kx9::goToLine(ed.svc, ed.st, 0);

  // History: heap bytes one step holds.
  kx9::History& h = ed.st.history;
  auto drain = [&] {
    while (keys.pendingKeys() > 0) ed.step();
  };
  keys.ext(kx9::key::PgDn).ext(kx9::key::Down);  // a step of its own begins at a move
  drain();
  std::size_t before = h.bytes();
  keys.text("typed once");
  drain();
  std::printf("history_bytes_typing_run: %zu bytes\n", h.bytes() - before);
  before = h.bytes();
  keys.ext(kx9::key::AltY);
  drain();
  std::printf("history_bytes_alt_y: %zu bytes\n", h.bytes() - before);
  const double undoAltY = bestOf(1, [&] {
    keys.ext(kx9::key::AltU);
    drain();
  });
  const double redoAltY = bestOf(1, [&] {
    keys.ext(kx9::key::AltR);
    drain();
  });
  std::printf("undo_alt_y_ms: %.3f ms\n", undoAltY);
  std::printf("redo_alt_y_ms: %.3f ms\n", redoAltY);
  std::string paste;
  for (int i = 0; i < 10000; ++i) paste += "PASTED LINE " + std::to_string(i) + "\r";
  before = h.bytes();
  keys.ext(kx9::key::Home).paste(paste);
  drain();
  std::printf("history_bytes_paste_10000_lines: %zu bytes\n", h.bytes() - before);
  const double undoPaste = bestOf(1, [&] {
    keys.ext(kx9::key::AltU);
    drain();
  });
  std::printf("undo_paste_10000_lines_ms: %.3f ms\n", undoPaste);
  std::printf("history_bytes_undone_paste_10000_lines: %zu bytes\n", h.bytes() - before);

  std::filesystem::remove_all(dir);
  return 0;
}
