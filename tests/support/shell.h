#pragma once
// Commands run through /bin/sh, for the tests of what the tools around the
// programs (man, groff, dpkg, vim, bash) make of them.
#include <string>

namespace kx9::test {

struct ShellResult {
  int status;        // the exit status, -1 when the command did not exit
  std::string text;  // its standard output
};

ShellResult shell(const std::string& cmd);

// A word for the shell that stands for s as it is.
std::string quoted(const std::string& s);

// What groff and man say about a manual page on standard error: nothing
// when it is clean.
std::string manWarnings(const std::string& page);

}  // namespace kx9::test
