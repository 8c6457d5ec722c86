// The command-line assembler. A signal that is to end it is held back while
// it runs and looked for between lines, so that the run can take its
// temporary file away first; then the signal ends the program as it would
// have at once, with the status the shell expects.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "assembler/cli.h"
#include "wind/stdfds.h"

namespace {

constexpr int kEnding[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEnding) sigaddset(&set, sig);
  return set;
}

// The first ending signal that has come, else 0.
int pendingEnd() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int sig : kEnding)
    if (sigismember(&pending, sig) == 1) return sig;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kx9::openMissingStandardDescriptors();
  const sigset_t ending = endingSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);

  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  kx9::AsmSurroundings around;
  around.listingToTerminal = ::isatty(STDOUT_FILENO) == 1;
  around.stop = [] { return pendingEnd() != 0; };
  int status = kx9::kx9asmMain(args, std::cout, std::cerr, around);
  std::cout.flush();

  if (const int sig = pendingEnd(); sig != 0) {
    // Nothing is left to clean up: let the signal do what it came for.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return 128 + sig;
  }
  if (!std::cout) {
    std::cerr << "kx9asm: write error: standard output\n";
    return 2;
  }
  return status;
}
