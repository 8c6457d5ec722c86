#pragma once
// The command-line convention both programs keep: long options taken by any
// unique prefix, and a bad command line told in one line on standard error,
// "PROGRAM: WHY; Usage: ...", with the user's bytes escaped.
#include <initializer_list>
#include <string>
#include <string_view>

namespace kx9 {

// The one of `names` that `given` (an argument after its "--") is a prefix
// of, when exactly one is; empty otherwise.
std::string_view longOption(std::string_view given, std::initializer_list<std::string_view> names);
// The line for a bad command line; usage is the "Usage: ..." text with its line end.
std::string usageLine(std::string_view program, std::string_view why, std::string_view usage);

}  // namespace kx9
