#pragma once
// The command-line assembler: the editor's Alt-A without the editor.
#include <ostream>
#include <string>
#include <vector>

namespace kx9 {

inline constexpr const char* kAsmVersion = "1.4";

// Runs kx9asm with args (without the program name). Returns the exit status:
// 0 done, 1 an error in the source, 2 a usage or file error.
int kx9asmMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kx9
