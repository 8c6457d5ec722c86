// The recovery journal of the real editor in a pseudo-terminal: its size for
// typing, a 10,000-line paste and Alt-A's capitals of 10,000 lines, and what
// SIGKILL loses of 3 seconds of keys typed at 100 a second. Usage: journal_bench [KX9EDIT]
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

namespace {

using namespace kx9::test;

const std::string kBanner = "K X  9  -  E D I T O R";

long long sizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool started(PtySession& p) {
  return p.waitForText(kBanner, 15000) &&
         p.waitFor([](const VtScreen& vt) { return !vt.contains(kBanner); }, 15000) &&
         p.waitQuiet();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string editor = argc > 1 ? argv[1] : KX9_BENCH_EDITOR;
  const std::string unnamed = ".NONAME.KX9.journal";
  {
    // Typing: 500 keys, each shown before the next, without a pause long
    // enough for a write between them.
    TempDir dir;
    PtySession::Options opt;
    opt.cwd = dir.path();
    PtySession p(editor, opt);
    if (!started(p)) return 1;
    for (int i = 0; i < 500; ++i) {
      p.send(i % 50 == 49 ? "\r" : "x");
      p.waitQuiet(5, 2000);
    }
    // The pause after the last key, in which the journal is written.
    p.waitQuiet();
    p.pump(600);
    std::printf("journal_typing_bytes_per_key: %.1f B\n",
                static_cast<double>(sizeOf(dir.file(unnamed))) / 500);
  }
  {
    // A paste of 10,000 lines into an empty text.
    TempDir dir;
    PtySession::Options opt;
    opt.cwd = dir.path();
    PtySession p(editor, opt);
    if (!started(p)) return 1;
    std::string text;
    for (int i = 1; i <= 10000; ++i) text += "L" + std::to_string(i) + " NOP\r\n";
    text += "LAST";
    p.send("\x1b[200~" + text + "\x1b[201~");
    p.waitFor([](const VtScreen& vt) { return vt.rowText(24).rfind("LAST", 0) == 0; }, 60000);
    p.waitQuiet(300);
    std::printf("journal_paste_10000_lines: %lld B\n", sizeOf(dir.file(unnamed)));
    std::printf("journal_paste_per_pasted_byte: %.2f x\n",
                static_cast<double>(sizeOf(dir.file(unnamed))) / static_cast<double>(text.size()));
  }
  {
    // Alt-A's capitals of 10,000 comment lines of small letters.
    TempDir dir;
    std::string src;
    for (int i = 0; i < 10000; ++i) src += pad79("; a comment of small letters") + "\r\n";
    writeFile(dir.file("low.kx9"), src);
    PtySession::Options opt;
    opt.cwd = dir.path();
    opt.args = {"+1", "low.kx9"};
    PtySession p(editor, opt);
    if (!p.waitForText("low.kx9", 15000) || !p.waitQuiet()) return 1;
    p.send(
        "\x1b"
        "a");
    // The listing stands until Esc; then the capitals are shown.
    p.waitForText("low.OBJ", 60000);
    p.waitQuiet();
    p.sendEsc();
    p.waitFor([](const VtScreen& vt) { return vt.rowText(2).find("; A COMMENT") == 0; }, 60000);
    p.waitQuiet(300);
    std::printf("journal_alt_a_10000_lines: %lld B\n", sizeOf(dir.file(".low.kx9.journal")));
  }
  {
    // Keys at 100 a second for 3 seconds, lines of 50, SIGKILL after the
    // last: how many the next start gives back (median and worst of five).
    std::vector<int> lost;
    for (int run = 0; run < 5; ++run) {
      TempDir dir;
      PtySession::Options opt;
      opt.cwd = dir.path();
      int sent = 0;
      {
        PtySession p(editor, opt);
        if (!started(p)) return 1;
        for (int i = 0; i < 300; ++i) {
          p.send(i % 51 == 50 ? "\r" : "k");
          sent += i % 51 == 50 ? 0 : 1;
          p.pump(10);
        }
        p.signal(SIGKILL);
        p.waitExit();
      }
      PtySession q(editor, opt);
      int got = 0;
      if (q.waitForText("Recover (Y/N)?", 8000)) {
        q.send("y");
        q.waitForText("Recovered from the journal");
        for (int r = 2; r <= 24; ++r) {
          const std::string row = q.screen().rowText(r);
          got += static_cast<int>(std::count(row.begin(), row.end(), 'k'));
        }
      }
      lost.push_back(sent - got);
    }
    std::sort(lost.begin(), lost.end());
    std::printf("journal_keys_lost_after_sigkill: %d keys\n", lost[lost.size() / 2]);
    std::printf("journal_keys_lost_after_sigkill_worst: %d keys\n", lost.back());
  }
  return 0;
}
