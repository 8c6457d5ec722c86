#pragma once

namespace kx9 {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later becomes standard input or output by
// accident (a listing written into the object file, say). Call first thing.
void openMissingStandardDescriptors();

}  // namespace kx9
