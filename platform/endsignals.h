#pragma once
// The signals that end a process unless it catches them, apart from the
// crashes of its own code. Both programs treat each of them as a request to
// stop: the editor saves the text first, kx9asm takes its temporary away.
#include <signal.h>

#include <vector>

namespace kx9 {

inline std::vector<int> endingSignals() {
  std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE,  SIGALRM,
                        SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
  // Real-time signals end a process too when nothing catches them.
  for (int r = SIGRTMIN; r <= SIGRTMAX; ++r) s.push_back(r);
  return s;
}

// The signals of a crash: the program's own faults, which the kernel
// delivers even when they are blocked, and the same numbers sent by kill.
// kx9asm holds them back like the ending ones, so that one sent from
// outside still lets it take its temporary away.
inline std::vector<int> crashSignals() {
  return {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
}

}  // namespace kx9
