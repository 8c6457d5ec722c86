#pragma once
// The command line of kx9edit: `kx9edit [+LINE[,COLUMN]] [FILE]`, --help
// and --version.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kx9 {

inline constexpr const char* kEditVersion = KX9_VERSION;

// Where the editor opens the file: line and column counted from 1, as
// kx9asm's messages count them.
struct StartAt {
  std::int64_t line = 1;
  int column = 1;
  bool operator==(const StartAt&) const = default;
};

struct EditorArgs {
  // Start the editor; false when the program is done (help, version, error).
  bool run = false;
  // The exit status when it is not to run: 0 after help or version, 2 after
  // a usage error.
  int status = 0;
  // The file to load at start.
  std::optional<std::string> file;
  // +LINE[,COLUMN]
  std::optional<StartAt> at;
};

// Reads args (without the program name). Help and version go to out, a
// usage error as one line to err. "--" ends the options, so that a file
// named like one can be given.
EditorArgs parseEditorArgs(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);

}  // namespace kx9
