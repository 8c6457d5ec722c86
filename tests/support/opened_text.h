#pragma once
// A file opened by name and read as a load reads it, in one line of a test.
#include <string>

#include "wind/linesource.h"

namespace kx9::test {

struct OpenedText {
  OpenedText(FileSystem& fs, const std::string& name)
      : file(fs), opened(file.open(name)), in(fs, file.fd(), 0, file.end()) {}
  TextFile file;
  IoResult opened;
  LineSource in;
};

}  // namespace kx9::test
