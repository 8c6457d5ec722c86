#pragma once
// The services every handler of the program works with, built once over the
// platform: the cell screen, the heap budget, the file seam, the console, the
// window table and the cursor unit.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/screen.h"
#include "wind/console.h"
#include "wind/crt1.h"
#include "wind/filesystem.h"
#include "wind/heap.h"
#include "wind/wind.h"

namespace kx9 {

struct Services {
  explicit Services(Platform& p, std::int64_t heapBudget = kHeapBudget)
      : platform(p), heap(heapBudget), con(screen, p), wind(screen, heap), crt1(screen) {
    // A write to a pipe whose reader does not read waits no longer than the
    // program is to run.
    fs.stopWaitingWhen([&p] { return p.endRequested(); });
  }
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  Platform& platform;
  Screen screen;
  Heap heap;
  FileSystem fs;
  Console con;
  WIND wind;
  CRT1 crt1;
  // Where the help file is looked for after the current directory, in order.
  std::vector<std::string> helpFallback;
  // Where copies go that the file's own directory and the current one
  // cannot take (the emergency copy, the journal, an in-place write's copy
  // of the old contents): HOME, TMPDIR, /tmp, /var/tmp, as main() finds them.
  std::vector<std::string> emergencyDirs;
};

}  // namespace kx9
