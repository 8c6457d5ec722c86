#pragma once
// Messages for standard error. A file name is the user's (or another
// user's) bytes: written raw, an ESC in it commands the terminal and a line
// feed forges a line of its own. So control bytes are shown as GNU tools
// show them (\e, \n, \t, \x7f, ...), a backslash as \\, and bytes that are no
// UTF-8, or UTF-8 for a C1 control, as \xHH; the rest stays as it is.
#include <string>
#include <string_view>

namespace kx9 {

std::string escaped(std::string_view text);

}  // namespace kx9
