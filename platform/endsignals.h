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

}  // namespace kx9
