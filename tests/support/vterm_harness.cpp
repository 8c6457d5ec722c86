/*
 * Runs a program on a real pseudo-terminal and keeps the screen a user would see, in a VtScreen
 * around libvterm. Output comes in through readOnce, which logs the bytes, feeds them to the
 * screen and, if the options say so, sends the terminal's replies back. The waiting methods call
 * it in a loop, so the pty is drained while a test waits. NoBceFilter rewrites the stream to
 * imitate a terminal that does not erase in the current background. A session ends through
 * waitExit or through the destructor, which kills a program still running.
 */
#include "tests/support/vterm_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern "C" {
#include <vterm.h>
}

namespace kx9::test {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string describeCsi(const char* leader, const long args[], int argcount, const char* intermed,
                        char command) {
  std::string s = "CSI ";
  if (leader) s += leader;
  for (int i = 0; i < argcount; ++i) {
    if (i) s += ';';
    // A missing argument leaves its place empty, as in "CSI 1;;3m". CSI_ARG strips the flag bit
    // that libvterm keeps in the same number.
    if (!CSI_ARG_IS_MISSING(args[i])) s += std::to_string(CSI_ARG(args[i]));
  }
  if (intermed) s += intermed;
  s += command;
  return s;
}

}  // namespace

// Picks the length by the size of the code point: U+2500 is below 0x10000 and gives the three
// bytes E2 94 80.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// libvterm keeps pointers to the two callback tables rather than copies, so they live here, as
// long as the terminal does.
struct VtScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  VTermParserCallbacks fallbacks{};
};

// libvterm's callbacks, reaching the VtScreen through their user pointer.
struct VtCallbacks {
  static VtScreen& self(void* user) { return *static_cast<VtScreen*>(user); }

  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) self(user).cursorVisible_ = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self(user).altScreen_ = val->boolean;
    return 1;
  }
  // This and the next three receive what libvterm does not recognise and note it in unknown_ for
  // the test; returning 1 marks it as handled.
  static int control(unsigned char control, void* user) {
    self(user).unknown_.push_back("control " + std::to_string(control));
    return 1;
  }
  static int csi(const char* leader, const long args[], int argcount, const char* intermed,
                 char command, void* user) {
    self(user).unknown_.push_back(describeCsi(leader, args, argcount, intermed, command));
    return 1;
  }
  static int osc(const char* command, size_t len, void* user) {
    self(user).unknown_.push_back("OSC " + std::string(command, len));
    return 1;
  }
  static int dcs(const char* command, size_t len, void* user) {
    self(user).unknown_.push_back("DCS " + std::string(command, len));
    return 1;
  }
  static void output(const char* s, size_t len, void* user) { self(user).replies_.append(s, len); }
};

VtScreen::VtScreen(int rows, int cols, bool bce)
    : impl_(std::make_unique<Impl>()), rows_(rows), cols_(cols) {
  // When noBce_ holds a filter, write sends everything through it; otherwise the bytes go to
  // libvterm as they are.
  if (!bce) noBce_.emplace();
  impl_->vt = vterm_new(rows, cols);
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->callbacks.settermprop = &VtCallbacks::settermprop;
  vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, this);
  impl_->fallbacks.control = &VtCallbacks::control;
  impl_->fallbacks.csi = &VtCallbacks::csi;
  impl_->fallbacks.osc = &VtCallbacks::osc;
  impl_->fallbacks.dcs = &VtCallbacks::dcs;
  vterm_screen_set_unrecognised_fallbacks(impl_->screen, &impl_->fallbacks, this);
  vterm_output_set_callback(impl_->vt, &VtCallbacks::output, this);
  // libvterm ignores the alternate screen until it is enabled, and it wants a reset before the
  // screen is first used.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() {
  // This frees the screen obtained from the terminal as well.
  vterm_free(impl_->vt);
}

void VtScreen::write(std::string_view bytes) {
  if (noBce_) {
    const std::string plain = (*noBce_)(bytes);
    vterm_input_write(impl_->vt, plain.data(), plain.size());
    return;
  }
  vterm_input_write(impl_->vt, bytes.data(), bytes.size());
}

// Copies the stream byte by byte and changes the operations that would fill cells with the current
// background. state_ and seq_ outlast the call, so a sequence split between two reads is held back
// until its end arrives.
std::string NoBceFilter::operator()(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Ground:
        if (b == 0x1B) {
          state_ = State::Esc;
          seq_.assign(1, ch);
        } else if (b == '\n' || b == 0x0B || b == 0x0C) {
          // A line feed on the bottom line scrolls, and the new line would take the current
          // background, so it is treated like an erase.
          wrapped(out, std::string(1, ch));
        } else {
          out += ch;
        }
        break;
      case State::Esc:
        seq_ += ch;
        state_ = State::Ground;
        if (b == '[') {
          state_ = State::Csi;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^') {
          state_ = State::String;
          out += seq_;
        } else if (b == 'D' || b == 'E' || b == 'M') {
          // These three move by a line and can scroll, just as a line feed can.
          wrapped(out, seq_);
        } else {
          // The terminal saves and restores its colours with the cursor here, so the copy of the
          // pen has to follow or wrapped would replay the wrong one.
          if (b == '7') savedPen_ = pen_;
          if (b == '8') pen_ = savedPen_;
          out += seq_;
        }
        break;
      case State::Csi:
        seq_ += ch;
        if (b >= 0x40 && b <= 0x7E) {
          state_ = State::Ground;
          finishCsi(out);
        }
        break;
      case State::String:
      case State::StringEsc:
        out += ch;
        // A string ends at BEL or at Esc and a backslash. Its bytes have already gone out, so
        // nothing inside it is taken for a control sequence.
        if (b == 0x07 || (state_ == State::StringEsc && b == '\\')) {
          state_ = State::Ground;
        } else {
          state_ = b == 0x1B ? State::StringEsc : State::String;
        }
        break;
    }
  }
  return out;
}

void NoBceFilter::finishCsi(std::string& out) {
  const char final = seq_.back();
  // Drops Esc, the bracket and the final letter: "\x1b[0;44m" has 7 characters and leaves the 4 of
  // "0;44".
  const std::string params = seq_.substr(2, seq_.size() - 3);
  if (final == 'm') {
    // pen_ is the run of colour sequences since the last leading reset. After bold and blue it
    // holds both; "0;32" then clears it and leaves itself alone. A reset further inside a sequence
    // is just appended, and replaying still gives the right result.
    if (params.empty() || params == "0" || params.rfind("0;", 0) == 0) pen_.clear();
    pen_ += seq_;
    // The letters stand for erasing, inserting, deleting and scrolling. Forms marked with ? or >
    // are private ones and pass unchanged.
    out += seq_;
  } else if (std::string_view("KXJLM@PST").find(final) != std::string_view::npos &&
             params.find_first_of("?>") == std::string::npos) {
    wrapped(out, seq_);
  } else {
    // Entering the alternate screen with ?1049 saves the cursor and leaving restores it, as s and
    // u do, and the pen goes with it.
    if (final == 's' || (params == "?1049" && final == 'h')) savedPen_ = pen_;
    if (final == 'u' || (params == "?1049" && final == 'l')) pen_ = savedPen_;
    out += seq_;
  }
}

void NoBceFilter::wrapped(std::string& out, const std::string& seq) const {
  // With a blue pen, "\x1b[K" goes out as "\x1b[49m\x1b[K\x1b[44m": the cleared cells get the
  // default background, and text after it is blue again.
  out += "\x1b[49m" + seq + pen_;
}

void VtScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(impl_->vt, rows, cols);
}

std::string VtScreen::takeReplies() {
  std::string r;
  // The swap empties replies_, so each reply is handed over once.
  r.swap(replies_);
  return r;
}

VtCell VtScreen::cell(int row, int col) const {
  VTermScreenCell c{};
  // Rows and columns count from 1 here and from 0 in libvterm.
  vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, col - 1}, &c);
  VtCell out;
  out.ch = c.chars[0] ? static_cast<char32_t>(c.chars[0]) : U' ';
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  out.underline = c.attrs.underline;
  // The colour is taken by value because the conversion to RGB overwrites it; whether it is the
  // default and which index it has must be read before that.
  auto convert = [&](VTermColor color, bool isFg) {
    VtColor v;
    v.isDefault = isFg ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color);
    if (VTERM_COLOR_IS_INDEXED(&color)) v.index = color.indexed.idx;
    vterm_screen_convert_color_to_rgb(impl_->screen, &color);
    v.r = color.rgb.red;
    v.g = color.rgb.green;
    v.b = color.rgb.blue;
    return v;
  };
  out.fg = convert(c.fg, true);
  out.bg = convert(c.bg, false);
  return out;
}

std::string VtScreen::rowText(int row) const {
  std::string s;
  // A character outside ASCII takes several bytes, so a byte offset in the result is not a column.
  for (int c = 1; c <= cols_; ++c) s += utf8(cell(row, c).ch);
  return s;
}

bool VtScreen::contains(std::string_view text) const {
  // Rows are searched one at a time, so text that wraps onto the next row is not found.
  for (int r = 1; r <= rows_; ++r) {
    if (rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

int VtScreen::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

int VtScreen::cursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

namespace {

// In a forked child: the pty as the standard streams, then the program.
// Only async-signal-safe calls.
[[noreturn]] void execOnTerminal(int slave, const char* cwd, char* const argv[],
                                 char* const envp[]) {
  ::dup2(slave, 0);
  ::dup2(slave, 1);
  ::dup2(slave, 2);
  // A slave numbered 0 to 2 is itself one of the standard streams and must stay open. The copies
  // made by dup2 lack the close-on-exec flag and so survive execve.
  if (slave > 2) ::close(slave);
  // Exit status 126 means that the directory could not be entered, 127 that execve failed.
  if (cwd && ::chdir(cwd) != 0) ::_exit(126);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// The shell of a job: the program in a foreground process group of its own,
// waited for until it ends, its pid reported first.
[[noreturn]] void runAsShell(int slave, int report, const char* cwd, char* const argv[],
                             char* const envp[]) {
  // The caller has become session leader; this second fork lets the program run as a job below it,
  // as under an interactive shell.
  pid_t job = ::fork();
  if (job == 0) {
    // Foreground before it runs, or its first change of the settings would
    // stop it.
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(slave, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    execOnTerminal(slave, cwd, argv, envp);
  }
  // Both sides set the group, so it is there whichever runs first.
  if (job > 0) ::setpgid(job, job);
  (void)!::write(report, &job, sizeof job);
  ::close(report);
  // The failed pid has been reported by now, so the constructor reads -1 and throws.
  if (job < 0) ::_exit(125);
  // Like a shell that outlives its terminal: a hang-up reaches the job only
  // as the end of its input.
  ::signal(SIGHUP, SIG_IGN);
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(job, &st, WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r != job) ::_exit(125);
    // A stopped job is not over: the shell goes on waiting, so a test can stop the program and
    // continue it.
    if (WIFSTOPPED(st)) continue;
    ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
  }
}

}  // namespace

// Opens the pty, forks, and gives the child the slave as its controlling terminal while this side
// keeps a non-blocking master. Throws when the pty cannot be set up or no program process was
// started; a failing execve shows up later as exit status 127.
PtySession::PtySession(const std::string& program, Options options)
    : screen_(options.rows, options.cols, options.bce), options_(std::move(options)) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options_.rows);
  ws.ws_col = static_cast<unsigned short>(options_.cols);
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> argv, envp;
  // argv and envp point into argStrings and options_.env, so neither may change before the fork.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : options_.env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* cwd = options_.cwd.empty() ? nullptr : options_.cwd.c_str();

  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error("openpty failed");
  // Other sessions' programs, started from other threads, must not keep
  // this terminal open.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  int report[2] = {-1, -1};
  // The settings are noted before the program can change them. The pipe's close-on-exec flag keeps
  // the program from inheriting it.
  if (::tcgetattr(slave, &initial_) != 0 ||
      (options_.asForegroundJob && ::pipe2(report, O_CLOEXEC) != 0)) {
    ::close(slave);
    ::close(master_);
    throw std::runtime_error("pty set-up failed");
  }

  child_ = ::fork();
  if (child_ == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::close(master_);
    // setsid came first because only a session leader can take a controlling terminal. Neither of
    // these two calls returns.
    if (options_.asForegroundJob) runAsShell(slave, report[1], cwd, argv.data(), envp.data());
    execOnTerminal(slave, cwd, argv.data(), envp.data());
  }
  ::close(slave);
  // child_ is the process to wait for and pid_ the program itself; they differ when a shell stands
  // in between.
  pid_ = child_;
  if (options_.asForegroundJob) {
    ::close(report[1]);
    // The write end is closed on this side first, so the read ends instead of hanging if the child
    // dies without a report.
    if (child_ > 0 && ::read(report[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_))
      pid_ = -1;
    ::close(report[0]);
  }
  // Catches a failed fork here, a failed fork in the shell and a missing report alike.
  if (pid_ <= 0) {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      reap(true);
    }
    ::close(master_);
    throw std::runtime_error("the program did not start");
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // In both modes pid_ leads a process group, through setsid or setpgid, so the first kill also
  // reaches what the program started in that group. A shell in between ends once its job is dead,
  // so the blocking reap returns.
  if (!status_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The program reads while it writes: take its output, and go on as
      // soon as there is room again rather than after a fixed pause.
      pollfd p{master_, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) readOnce(0);
    } else {
      // On any other error the rest of the bytes is dropped without a report.
      return;
    }
  }
}

void PtySession::sendEsc() {
  send("\x1b");
  // Well beyond the 25 ms that tell a lone Esc from a sequence.
  pump(100);
}

bool PtySession::readOnce(int timeoutMs) {
  if (eof_ || master_ < 0) {
    // Sleeping out the timeout keeps the waiting loops from spinning once there is nothing left to
    // read.
    if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[65536];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    eof_ = true;  // EIO: the program and everything it started closed the pty
    return false;
  }
  output_.append(buf, static_cast<std::size_t>(n));
  screen_.write(std::string_view(buf, static_cast<std::size_t>(n)));
  // Replies are taken even when answerQueries is off, so they are dropped instead of piling up.
  std::string replies = screen_.takeReplies();
  if (options_.answerQueries && !replies.empty()) send(replies);
  return true;
}

void PtySession::pump(int ms) {
  auto start = Clock::now();
  while (msSince(start) < ms) readOnce(static_cast<int>(ms - msSince(start)));
}

// Quiet counts from the last bytes read: output at 30 ms with quietMs 50 gives true at about 80
// ms. The end of the output counts as quiet too; false means that maxMs ran out first.
bool PtySession::waitQuiet(int quietMs, int maxMs) {
  auto start = Clock::now();
  auto last = Clock::now();
  while (msSince(start) < maxMs) {
    if (readOnce(10)) {
      last = Clock::now();
    } else if (msSince(last) >= quietMs || eof_) {
      return true;
    }
  }
  return false;
}

bool PtySession::waitFor(const std::function<bool(const VtScreen&)>& done, int maxMs) {
  auto start = Clock::now();
  // The condition is tested before the time, so it is checked at least once, and what the last
  // read brought still counts.
  while (!done(screen_)) {
    if (msSince(start) >= maxMs) return false;
    readOnce(20);
  }
  return true;
}

bool PtySession::waitForText(std::string_view text, int maxMs) {
  return waitFor([&](const VtScreen& s) { return s.contains(text); }, maxMs);
}

void PtySession::reap(bool block) {
  int status = 0;
  // Without block, waitpid returns 0 while the child runs, and status_ stays empty.
  pid_t r = ::waitpid(child_, &status, block ? 0 : WNOHANG);
  if (r == child_) {
    // An end by a signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

std::optional<int> PtySession::waitExit(int maxMs) {
  auto start = Clock::now();
  while (!status_ && msSince(start) < maxMs) {
    // Reading goes on during the wait, as a program blocked on a full pty could not reach its end.
    readOnce(20);
    reap(false);
  }
  // Whatever was written before the end is still to be shown.
  while (status_ && readOnce(0)) {
  }
  // Empty when the program was still running after maxMs.
  return status_;
}

void PtySession::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The screen changes before the program hears of it, so a redraw in answer to the signal lands
  // on the new size.
  screen_.resize(rows, cols);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::signal(int signo) {
  ::kill(pid_, signo);
}

void PtySession::hangUp() {
  if (master_ >= 0) ::close(master_);
  // With -1 here and eof_ set, later sends and reads do nothing, and the destructor does not close
  // the descriptor twice.
  master_ = -1;
  eof_ = true;
}

termios PtySession::settings() const {
  // Linux answers for the slave through the master, so these are the settings the program has
  // made.
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

char PtySession::state() const {
  // Read by hand: a child reaped between the open and the read makes the
  // read fail (ESRCH), which a stream would throw instead of ending.
  std::string all;
  const int fd = ::open(("/proc/" + std::to_string(pid_) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      all.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  }
  // The name in parentheses may hold anything; the state follows the last one.
  auto close = all.rfind(')');
  // In "42 (ed) S 1" the last parenthesis is at 6 and the state letter at 8. The result is 0 when
  // nothing could be read, as for a process already reaped.
  return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
}

bool PtySession::waitState(char want, int maxMs) {
  auto start = Clock::now();
  while (state() != want) {
    if (msSince(start) >= maxMs) return false;
    // Output is drained while waiting, so a full pty does not hold the program back from the
    // wanted state.
    readOnce(10);
  }
  return true;
}

}  // namespace kx9::test
