// Memory after loading the same 1,000,000-line source again and again with
// Alt-L (scripted platform): the resident size after the first load and
// after the 20th, which a text that gives its memory back keeps level.
// Usage: reload_bench [LINES]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"

namespace {

double rssMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  char dir[] = "/tmp/kx9reload-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string name = std::string(dir) + "/r.kx9";
  {
    std::ofstream out(name, std::ios::binary);
    for (long i = 0; i < lines; ++i) {
      std::string line = "L" + std::to_string(i) + ": LDA @12";
      line.resize(79, ' ');
      out << line << "\r\n";
    }
  }
  kx9::ScriptedPlatform keys;
  kx9::KX9EDIT ed(keys);
  ed.startUp();
  double first = 0, last = 0;
  for (int load = 1; load <= 20; ++load) {
    keys.ext(kx9::key::AltL).text(name).key(kx9::key::Enter);
    while (keys.pendingKeys() > 0) ed.step();
    if (static_cast<long>(ed.st.text.size()) != lines) {
      std::fprintf(stderr, "reload_bench: load %d gave %zu lines\n", load, ed.st.text.size());
      return 1;
    }
    (load == 1 ? first : last) = rssMb();
  }
  ::unlink(name.c_str());
  ::rmdir(dir);
  std::printf("rss_after_1_load: %.1f MB\n", first);
  std::printf("rss_after_20_loads: %.1f MB\n", last);
  std::printf("rss_20_loads_vs_1: %.2f x (goal<=1.1)\n", last / first);
  return 0;
}
