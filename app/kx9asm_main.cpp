// The command-line assembler. A signal that is to end it is held back while
// it runs and looked for between lines, so that the run can take its
// temporary file away first; then the signal ends the program as it would
// have at once, with the status the shell expects.
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "assembler/cli.h"
#include "files/emergency.h"
#include "platform/endsignals.h"
#include "wind/stdfds.h"

namespace {

// The signals held back while the run goes on and looked for between lines.
std::vector<int> heldSignals() {
  std::vector<int> all = kx9::endingSignals();
  for (int sig : kx9::crashSignals()) all.push_back(sig);
  return all;
}

sigset_t endingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : heldSignals()) sigaddset(&set, sig);
  return set;
}

// Which ending signal has come. A SIGPIPE the kernel raised for a write of
// this process to a pipe whose reader left is no request to end when the
// write was the object's: that write fails with EPIPE and the run says so
// (status 2). After standard output's reader left it ends the run, as a
// pipeline expects.
class EndWatch {
 public:
  // The first ending signal that has come, else 0.
  int pending() {
    if (taken_ != 0) return taken_;
    sigset_t set;
    if (sigpending(&set) != 0) return 0;
    for (int sig : ending_) {
      if (sigismember(&set, sig) != 1) continue;
      if (sig != SIGPIPE) return sig;
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      siginfo_t info{};
      const timespec now{0, 0};
      if (::sigtimedwait(&pipe, &info, &now) != SIGPIPE) continue;
      const bool ownWrite = info.si_code == SI_USER && info.si_pid == ::getpid();
      if (ownWrite && !outputGone_) continue;
      taken_ = SIGPIPE;
      return taken_;
    }
    return 0;
  }
  // Standard output's write found no reader.
  void outputGone() { outputGone_ = true; }
  // A signal taken off the pending set, which must be raised again to end.
  bool taken() const { return taken_ != 0; }

 private:
  const std::vector<int> ending_ = heldSignals();
  bool outputGone_ = false;
  int taken_ = 0;
};

// Standard output that never blocks past a request to end: a pipe or a
// terminal is written only when poll says there is room, a piece at a time,
// and the wait also watches for the ending signals (which stay pending).
class StoppableOut final : public std::streambuf {
 public:
  StoppableOut(const sigset_t& ending, EndWatch& watch) : watch_(watch) {
    struct stat st {};
    // Files and disks never wait for a reader.
    direct_ = ::fstat(STDOUT_FILENO, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    if (!direct_) signals_ = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
    setp(buf_, buf_ + sizeof buf_);
  }
  ~StoppableOut() override {
    if (signals_ >= 0) ::close(signals_);
  }
  StoppableOut(const StoppableOut&) = delete;
  StoppableOut& operator=(const StoppableOut&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* at = pbase();
    const char* const end = pptr();
    while (at < end && !failed_) {
      if (!direct_ && !room()) {
        failed_ = true;
        break;
      }
      const std::size_t piece =
          direct_ ? static_cast<std::size_t>(end - at)
                  : std::min<std::size_t>(static_cast<std::size_t>(end - at), PIPE_BUF);
      const ssize_t n = ::write(STDOUT_FILENO, at, piece);
      if (n > 0) {
        at += n;
      } else if (!(n < 0 && (errno == EINTR || errno == EAGAIN))) {
        if (n < 0 && errno == EPIPE) watch_.outputGone();
        failed_ = true;
      }
    }
    setp(buf_, buf_ + sizeof buf_);
    return !failed_;
  }

  // Waits until standard output takes a piece; false when told to end first.
  bool room() {
    for (;;) {
      if (watch_.pending() != 0) return false;
      pollfd p[2] = {{STDOUT_FILENO, POLLOUT, 0}, {signals_, POLLIN, 0}};
      // Without a signal descriptor the signals are looked for every 20 ms.
      const int n = ::poll(p, signals_ >= 0 ? 2 : 1, signals_ >= 0 ? -1 : 20);
      if (n < 0 && errno != EINTR) return false;
      if (n > 0 && (p[0].revents & POLLOUT)) return watch_.pending() == 0;
      if (n > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return true;  // write says why
    }
  }

  EndWatch& watch_;
  char buf_[1 << 16];
  bool direct_ = false;
  bool failed_ = false;
  int signals_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const kx9::StandardDescriptors found = kx9::openMissingStandardDescriptors();
  const sigset_t ending = endingSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);

  std::ios::sync_with_stdio(false);
  EndWatch watch;
  StoppableOut stdoutBuf(ending, watch);
  std::ostream out(&stdoutBuf);
  std::vector<std::string> args(argv + 1, argv + argc);
  kx9::AsmSurroundings around;
  around.listingToTerminal = ::isatty(STDOUT_FILENO) == 1;
  around.outputClosed = found.outputClosed;
  around.stop = [&watch] { return watch.pending() != 0; };
  around.spareDirs = kx9::emergencyPlaces(std::getenv("HOME"), std::getenv("TMPDIR"));
  int status = kx9::kx9asmMain(args, out, std::cerr, around);
  out.flush();

  if (const int sig = watch.pending(); sig != 0) {
    // Nothing is left to clean up: let the signal do what it came for.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (watch.taken()) ::raise(sig);
    return 128 + sig;
  }
  if (!out) {
    std::cerr << "kx9asm: write error: standard output\n";
    return 2;
  }
  return status;
}
