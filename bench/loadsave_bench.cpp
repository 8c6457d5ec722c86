// Load and save of a large source through the editor's own keys, on the
// scripted platform: Alt-L, the name, Enter; then Alt-S.
//   loadsave_bench gen LINES FILE   writes a source of LINES lines
//   loadsave_bench readmem FILE     reads FILE into new memory, prints microseconds
//   loadsave_bench run FILE         loads and saves FILE (a name of at most 79
//                                   characters, relative to the current directory)
// Prints one line: lines, load ms, save ms, peak RSS growth per line.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"

namespace {

long maxRssKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

int generate(long lines, const char* path) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (long i = 0; i < lines; ++i) {
    line = "L" + std::to_string(i) + ": LDA @12 ; generated line for the load and save benchmark";
    line.resize(79, ' ');
    line += "\r\n";
    out << line;
  }
  return out.good() ? 0 : 1;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int run(const std::string& name) {
  kx9::ScriptedPlatform keys;
  kx9::KX9EDIT ed(keys);
  ed.startUp();
  const long rssBefore = maxRssKb();

  keys.ext(kx9::key::AltL).text(name).key(kx9::key::Enter);
  auto t = std::chrono::steady_clock::now();
  while (keys.pendingKeys() > 0) ed.step();
  const double loadMs = msSince(t);
  const long rssLoaded = maxRssKb();

  const auto lines = static_cast<long>(ed.st.text.size());

  keys.ext(kx9::key::AltS);
  t = std::chrono::steady_clock::now();
  while (keys.pendingKeys() > 0) ed.step();
  const double saveMs = msSince(t);
  if (ed.st.GEAEND || ed.st.SOURCENAME.view() != name) {
    std::fprintf(stderr, "load or save did not complete\n");
    return 1;
  }
  std::printf("lines %ld load_ms %.1f save_ms %.1f rss_growth_kb %ld bytes_per_line %.1f\n", lines,
              loadMs, saveMs, rssLoaded - rssBefore,
              lines ? (rssLoaded - rssBefore) * 1024.0 / static_cast<double>(lines) : 0.0);
  return 0;
}

}  // namespace

// The floor a load stands on: the file read whole into memory just taken
// from the system (its pages are handed over as they are first written).
// Prints the microseconds.
int readIntoMemory(const char* path) {
  const auto t = std::chrono::steady_clock::now();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::size_t>(in.tellg());
  in.seekg(0);
  const auto buf = std::make_unique_for_overwrite<char[]>(size);
  in.read(buf.get(), static_cast<std::streamsize>(size));
  if (!in) return 1;
  std::printf("%.0f\n", msSince(t) * 1000);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "gen") return generate(std::atol(argv[2]), argv[3]);
  if (argc == 3 && std::string(argv[1]) == "readmem") return readIntoMemory(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "run") return run(argv[2]);
  std::fprintf(stderr, "usage: %s gen LINES FILE | run FILE\n", argv[0]);
  return 2;
}
