#pragma once
// Messages for standard error. A file name is the user's (or another
// user's) bytes: written raw, an ESC in it commands the terminal and a line
// feed forges a line of its own. So control bytes are shown as GNU tools
// show them (\e, \n, \t, \x7f, ...), a backslash as \\, and bytes that are no
// UTF-8, or UTF-8 for a C1 control, as \xHH; the rest stays as it is.
#include <initializer_list>
#include <string>
#include <string_view>

namespace kx9 {

std::string escaped(std::string_view text);

// The command-line convention of both programs: long options by any unique
// prefix, and a bad command line told in one line, "PROGRAM: WHY; Usage: ...".
// longOption is the one of `names` that `given` (after its "--") is a prefix
// of, when exactly one is, else empty; usage ends in its line end.
std::string_view longOption(std::string_view given, std::initializer_list<std::string_view> names);
std::string usageLine(std::string_view program, std::string_view why, std::string_view usage);

}  // namespace kx9
