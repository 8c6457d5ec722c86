#pragma once
// Which process of which running system: enough to tell, from a file it left,
// whether the program that wrote it still runs. A pid alone is reused; with
// the system's boot and the process's start time it names one process.
#include <cstdint>
#include <string>

#include "wind/filesystem.h"

namespace kx9 {

struct ProcessStamp {
  std::string host;
  std::string boot;  // the kernel's boot id; empty when it cannot be read
  std::uint32_t pid = 0;
  std::uint64_t start = 0;  // clock ticks after boot; 0 when it cannot be read
};

// This process.
ProcessStamp ownStamp(FileSystem& fs);
// The process of `s` runs now on this system (same host and boot, that pid
// started at that time). What cannot be read counts as not running, except
// a host or boot that differ, which cannot be told at all: not running.
bool stillRunning(FileSystem& fs, const ProcessStamp& s);

}  // namespace kx9
