#include "term/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/endsignals.h"
#include "term/caps.h"
#include "term/notice.h"
#include "term/terminfo.h"

namespace kx9 {

namespace {

// What the signal handlers may touch. The termination handlers only write to
// the self-pipe; the crash handler gives the terminal back from a copy made
// beforehand, since nothing else is safe inside it.
struct SignalShared {
  std::atomic<int> pipeWrite{-1};
  std::atomic<int> ttyFd{-1};  // -1: nothing to give back
  termios found{};
  char restore[96] = {};
  std::atomic<std::size_t> restoreLength{0};
  // Bit n - 1: signal n asks the program to end; set when one came.
  std::atomic<std::uint64_t> endingMask{0};
  std::atomic<bool> endRequested{false};
  std::atomic<RealTerminal::CrashRescue> rescue{nullptr};
  std::atomic<void*> rescueContext{nullptr};
  std::atomic<bool> crashed{false};  // a crash is being handled; the process ends with it
};
SignalShared gSignals;

// While a paste keeps arriving no frame is sent: it is shown once it is in.
// Silence this long shows what came so far.
constexpr std::int64_t kPasteHoldMs = 200;
// Giving the terminal back after a request to end waits no longer than this
// for a terminal that does not read.
constexpr int kRestoreWaitMs = 500;

// Signal signo asks the program to end; safe in a signal handler.
bool isEnding(int signo) {
  return signo >= 1 && signo <= 64 && ((gSignals.endingMask.load() >> (signo - 1)) & 1) != 0;
}

extern "C" void forwardSignal(int signo, siginfo_t* info, void*) {
  // A write into a closed pipe or past the file size limit fails by itself,
  // and the save says so; only the same signals sent by someone end the program.
  // The kernel sends them for the writer as SI_USER from the writer's own pid.
  if ((signo == SIGPIPE || signo == SIGXFSZ) && info != nullptr &&
      (info->si_code == SI_KERNEL || (info->si_code == SI_USER && info->si_pid == ::getpid())))
    return;
  const int saved = errno;
  if (isEnding(signo)) gSignals.endRequested.store(true);
  const int fd = gSignals.pipeWrite.load();
  if (fd >= 0) {
    const char b = static_cast<char>(signo);
    [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
  }
  errno = saved;
}

using Action = void (*)(int, siginfo_t*, void*);

// With no action the default one.
void install(int signo, int flags, Action action = nullptr) {
  struct sigaction sa {};
  if (action != nullptr)
    sa.sa_sigaction = action;
  else
    sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = action != nullptr ? flags | SA_SIGINFO : flags;
  ::sigaction(signo, &sa, nullptr);
}

extern "C" void crashSignal(int signo, siginfo_t* info, void* context) {
  // kill -SEGV from elsewhere is a request to end like any other: the
  // program's state is sound, and the usual emergency copy is written.
  if (info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid()) {
    forwardSignal(signo, info, context);
    return;
  }
  const int fd = gSignals.ttyFd.load();
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, gSignals.restore, gSignals.restoreLength.load());
    ::tcsetattr(fd, TCSANOW, &gSignals.found);
  }
  // A fault inside the rescue comes back here (SA_NODEFER) and only ends.
  if (!gSignals.crashed.exchange(true)) {
    if (const auto rescue = gSignals.rescue.load()) rescue(signo, gSignals.rescueContext.load());
  }
  install(signo, 0);
  ::raise(signo);
}

constexpr int kForwarding = SA_RESTART | SA_SIGINFO;

// Every signal the terminal's owner handles apart from the crashes.
std::vector<int> forwardedSignals() {
  std::vector<int> s = endingSignals();
  s.insert(s.end(), {SIGWINCH, SIGTSTP, SIGCONT});
  return s;
}

// Bytes (on the pipe: signals) are there to be read now.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

std::int64_t toMs(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

bool RealTerminal::haveTerminal() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

RealTerminal::RealTerminal() {
  // Non-blocking, so that a terminal that stops reading cannot hold a
  // request to end: every write waits in poll beside the signal pipe.
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("no controlling terminal");
  // Everything that can fail comes before the signal handlers are set.
  if (::tcgetattr(fd_, &found_) != 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot take over the terminal");
  }
  const char* term = std::getenv("TERM");
  const std::optional<TermInfo> entry = readTermInfo(term);
  TermCaps caps = describeTerminal(TermCaps{}, entry, term, std::getenv("COLORTERM"));
  caps.utf8 = localeIsUtf8();
  writer_.setCaps(caps);
  if (entry) keys_ = KeyDecoder(entry->keys);

  gSignals.pipeWrite.store(pipe_[1]);
  std::uint64_t mask = 0;
  // A crash signal reaches the pipe only when another process sent it.
  for (int s : endingSignals())
    if (s >= 1 && s <= 64) mask |= std::uint64_t{1} << (s - 1);
  for (int s : crashSignals()) mask |= std::uint64_t{1} << (s - 1);
  gSignals.endingMask.store(mask);
  gSignals.endRequested.store(false);
  for (int s : forwardedSignals()) install(s, kForwarding, forwardSignal);
  // Crashes may come from a blown stack: their handler gets its own.
  static constexpr std::size_t kAltStack = 64 * 1024;
  altStack_ = std::malloc(kAltStack);
  if (altStack_) {
    const stack_t ss{.ss_sp = altStack_, .ss_flags = 0, .ss_size = kAltStack};
    ::sigaltstack(&ss, nullptr);
  }
  for (int s : crashSignals()) install(s, SA_NODEFER | SA_ONSTACK, crashSignal);
  enter();
}

void RealTerminal::setCrashRescue(CrashRescue rescue, void* context) {
  gSignals.rescue.store(nullptr);
  gSignals.rescueContext.store(context);
  gSignals.rescue.store(rescue);
}

RealTerminal::~RealTerminal() {
  if (held_) leave();
  for (int s : forwardedSignals()) install(s, 0);
  for (int s : crashSignals()) install(s, 0);
  gSignals.rescue.store(nullptr);
  gSignals.pipeWrite.store(-1);
  if (altStack_) {
    const stack_t ss{.ss_sp = nullptr, .ss_flags = SS_DISABLE, .ss_size = 0};
    ::sigaltstack(&ss, nullptr);
    std::free(altStack_);
  }
  ::close(pipe_[0]);
  ::close(pipe_[1]);
  ::close(fd_);
}

std::string RealTerminal::restoreBytes() const {
  // The SGR reset comes after leaving the alternate screen: terminals that
  // restore the saved cursor there restore its colours too.
  std::string s = "\x1b[?2004l\x1b[r\x1b[?1049l\x1b[0m\x1b[?25h";
  if (userCursor_)
    s += "\x1b[" + std::to_string(userCursor_->row) + ";" + std::to_string(userCursor_->col) + "H";
  return s;
}

void RealTerminal::publishRestore() const {
  const std::string restore = restoreBytes();
  gSignals.restoreLength.store(0);
  std::memcpy(gSignals.restore, restore.data(), std::min(restore.size(), sizeof gSignals.restore));
  gSignals.restoreLength.store(std::min(restore.size(), sizeof gSignals.restore));
}

void RealTerminal::enter() {
  if (::tcgetattr(fd_, &found_) != 0) throw std::runtime_error("cannot read the terminal's modes");
  setRaw();
  held_ = true;
  // Ask where the cursor stands before leaving the user's screen: terminals
  // that share one saved cursor between both screens lose it to DECSC.
  userCursor_.reset();
  keys_.expectCursorReport();
  writeAll("\x1b[6n\x1b[?1049h\x1b[?7h\x1b[20l\x1b[?2004h");
  gSignals.found = found_;
  publishRestore();
  gSignals.ttyFd.store(fd_);
  readSize();
}

void RealTerminal::setRaw() {
  termios raw = found_;
  ::cfmakeraw(&raw);  // which also has reads return each byte as it comes
  ::tcsetattr(fd_, TCSADRAIN, &raw);
}

void RealTerminal::leave() {
  gSignals.ttyFd.store(-1);
  writeAll(restoreBytes(), true);
  // A terminal that does not read would hold a drain for ever.
  ::tcsetattr(fd_, ending_ ? TCSANOW : TCSADRAIN, &found_);
  held_ = false;
}

void RealTerminal::readSize() {
  TermCaps caps = writer_.caps();
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    caps.rows = ws.ws_row;
    caps.cols = ws.ws_col;
  }
  // Even at the same size the terminal may have reflowed what it shows.
  writer_.setCaps(caps);
}

void RealTerminal::writeAll(std::string_view bytes, bool restoring) {
  // Once the program is told to end, frames are dropped, and the bytes that
  // give the terminal back get a short while.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestoreWaitMs);
  while (!bytes.empty() && !lost_) {
    if (ending_ && !restoring) return;
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      int timeout = -1;
      if (ending_) {
        const auto left = toMs(giveUp - std::chrono::steady_clock::now());
        if (left <= 0) return;
        timeout = static_cast<int>(left);
      }
      pollfd p[2] = {{fd_, POLLOUT, 0}, {pipe_[0], POLLIN, 0}};
      if (::poll(p, 2, timeout) > 0 && (p[1].revents & POLLIN)) drainSignals();
    } else if (!(n < 0 && errno == EINTR)) {
      lost_ = true;
    }
  }
}

std::uint64_t RealTerminal::nowMs() {
  return static_cast<std::uint64_t>(toMs(std::chrono::steady_clock::now() - start_));
}

void RealTerminal::present(const Screen& screen) {
  // On a terminal too small for it the writer shows the notice, once.
  if (held_) writeAll(writer_.frame(screen));
}

void RealTerminal::readInput() {
  char buf[4096];
  ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw TerminalLost(n == 0 ? "the terminal closed" : "the terminal failed");
  lastInputMs_ = static_cast<std::int64_t>(nowMs());
  keys_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  if (auto report = keys_.takeCursorReport()) {
    userCursor_ = report;
    publishRestore();
  }
}

void RealTerminal::suspend() {
  leave();
  install(SIGTSTP, 0);
  ::raise(SIGTSTP);
  // Continued: the shell has had the terminal and may have changed it.
  install(SIGTSTP, kForwarding, forwardSignal);
  enter();
}

void RealTerminal::drainSignals() {
  char buf[64];
  ssize_t n;
  while ((n = ::read(pipe_[0], buf, sizeof buf)) > 0) {
    for (const unsigned char signo : std::string_view(buf, static_cast<std::size_t>(n))) {
      ending_ = ending_ || isEnding(signo);
      resized_ = resized_ || signo == SIGWINCH;
      stopped_ = stopped_ || signo == SIGTSTP;
      continued_ = continued_ || signo == SIGCONT;
    }
  }
}

void RealTerminal::handleSignals(const Screen* screen) {
  drainSignals();
  if (ending_) throw TerminalLost("ended by a signal");
  if (std::exchange(resized_, false) && held_) readSize();
  if (std::exchange(stopped_, false) && held_) suspend();
  // After a stop we did not see coming (SIGSTOP): raw mode again, a full repaint.
  if (std::exchange(continued_, false) && held_) {
    setRaw();
    writer_.invalidate();
  }
  if (screen) present(*screen);
}

void RealTerminal::pump(const Screen* screen, int timeoutMs) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {pipe_[0], POLLIN, 0}};
  if (::poll(fds, 2, signalsNoted() ? 0 : timeoutMs) < 0) {
    if (errno == EINTR) return;
    throw TerminalLost("cannot wait for the terminal");
  }
  if ((fds[1].revents & POLLIN) || signalsNoted()) handleSignals(screen);
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
}

bool RealTerminal::endRequested() const {
  return gSignals.endRequested.load();
}

bool RealTerminal::interruptPending() {
  if (ending_) return true;
  if (!signalsNoted() && !readable(pipe_[0])) return false;
  try {
    handleSignals(nullptr);
  } catch (const TerminalLost&) {
    ending_ = true;
  }
  return ending_;
}

void RealTerminal::wait(const Screen& screen, std::int64_t deadline, bool forKey) {
  if (ending_) throw TerminalLost("ended by a signal");
  constexpr std::int64_t kNever = INT64_MAX;
  std::int64_t hiddenSince = -1;
  for (;;) {
    if (lost_) throw TerminalLost("the terminal went away");
    const auto now = static_cast<std::int64_t>(nowMs());
    // Nothing is acted on blind: under the notice keys wait, and a delay
    // counts only the time its screen was seen.
    const bool shown = !held_ || !tooSmall(writer_.caps());
    if (!shown && hiddenSince < 0) hiddenSince = now;
    if (shown && hiddenSince >= 0 && deadline >= 0)
      deadline += now - std::exchange(hiddenSince, -1);
    // Keys typed under the notice act each on a screen that was shown.
    blind_ = keys_.hasKey() && (blind_ || !shown);
    if (forKey && shown && keys_.hasKey()) {
      if (blind_) present(screen);
      return;
    }
    const bool hold = keys_.inPaste() && now - lastInputMs_ < kPasteHoldMs;
    // The hold counts from the last read. A program slower than the paste
    // finds more of it waiting: that is read first, not shown half done.
    if (keys_.inPaste() && !hold && readable(fd_)) {
      pump(&screen, 0);
      continue;
    }
    if (!hold) present(screen);
    if (shown && deadline >= 0 && now >= deadline) return;
    // The first of the deadline, the hold's end and the decoder's timeout.
    std::int64_t timeout = shown && deadline >= 0 ? deadline - now : kNever;
    if (hold) timeout = std::min(timeout, lastInputMs_ + kPasteHoldMs - now);
    if (int pending = keys_.pendingTimeoutMs(); pending >= 0) {
      const std::int64_t left = lastInputMs_ + pending - now;
      if (left <= 0) {
        // A paste's end is a pause of the input, not of this program: what
        // waited while it was busy is read first.
        if (keys_.inPasteTail() && readable(fd_))
          pump(&screen, 0);
        else
          keys_.timeout();
        continue;
      }
      timeout = std::min(timeout, left);
    }
    pump(&screen, timeout == kNever ? -1 : static_cast<int>(timeout));
  }
}

bool RealTerminal::keyPressed(const Screen& screen) {
  if (ending_) throw TerminalLost("ended by a signal");
  if (lost_) throw TerminalLost("the terminal went away");
  if (!keys_.hasKey()) {
    pump(held_ ? &screen : nullptr, 0);
    if (int pending = keys_.pendingTimeoutMs();
        pending >= 0 && static_cast<std::int64_t>(nowMs()) - lastInputMs_ >= pending) {
      keys_.timeout();
    }
  }
  return keys_.hasKey() && !tooSmall(writer_.caps());
}

bool RealTerminal::keyQueued() {
  // Keys typed under the notice are each shown (wait), so they make no run.
  return keys_.hasKey() && !blind_ && !ending_ && !lost_ && !tooSmall(writer_.caps());
}

std::uint8_t RealTerminal::readKey(const Screen& screen) {
  wait(screen, -1, true);
  return keys_.popKey();
}

bool RealTerminal::waitForKey(const Screen& screen, unsigned ms) {
  wait(screen, static_cast<std::int64_t>(nowMs()) + ms, true);
  return keys_.hasKey() && !tooSmall(writer_.caps());
}

void RealTerminal::delay(const Screen& screen, unsigned ms) {
  // After restoreMode the screen is the user's: only time passes.
  if (!held_)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else
    wait(screen, static_cast<std::int64_t>(nowMs()) + ms, false);
}

}  // namespace kx9
