#pragma once
// The standard descriptors as the program found them at its start.

namespace kx9 {

// Which of descriptors 0, 1 and 2 were closed when the program started.
struct StandardDescriptors {
  bool inputClosed = false;
  bool outputClosed = false;
  bool errorClosed = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later becomes standard input or output by
// accident (a listing written into the object file, say). Call first thing;
// what it found tells the program where its output cannot go.
StandardDescriptors openMissingStandardDescriptors();

// Where a last message goes when standard error was closed at the start:
// the controlling terminal, opened for this message only; else descriptor 2.
// The message is written whole or not at all, as one write.
void tellUser(const StandardDescriptors& found, const char* message);

}  // namespace kx9
