#pragma once
// The command-line assembler: the editor's Alt-A without the editor.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kx9 {

inline constexpr const char* kAsmVersion = KX9_VERSION;

// What the program's surroundings tell a run.
struct AsmSurroundings {
  // Standard output is a terminal: the listing shows control bytes as ^X and
  // M-X, so that a source cannot send the terminal commands.
  bool listingToTerminal = false;
  // Standard output was closed when the program started (and now leads
  // nowhere): a listing or an object for it would be lost.
  bool outputClosed = false;
  // Asked between lines: true when the program is to end now.
  std::function<bool()> stop;
  // Where the object's in-place copy of its old contents may go when neither
  // its directory nor the current one takes it.
  std::vector<std::string> spareDirs;
};

// Runs kx9asm with args (without the program name). Returns the exit status:
// 0 done, 1 an error in the source, 2 a usage or file error, a failed
// listing or a run broken off by stop.
int kx9asmMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const AsmSurroundings& around = {});

}  // namespace kx9
