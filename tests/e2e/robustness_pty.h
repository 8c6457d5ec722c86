#pragma once
// The real editor in a pseudo-terminal the way a login shell runs it: a
// session leader that stays (the "shell") and the editor as the foreground
// job in a process group of its own, so that job control works (a suspended
// editor really stops). The test keeps the master side: it can read the
// terminal's settings at any moment and make the terminal go away.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/vterm_harness.h"

namespace kx9::test {

inline const std::string kEditorBinary = KX9_BINARY_DIR "/kx9edit";
inline constexpr std::string_view kBannerTitle = "K X  9  -  E D I T O R";

class ShellPty {
 public:
  ShellPty(const std::string& program, const std::string& cwd, int rows = 25, int cols = 80)
      : screen_(rows, cols) {
    int slave = -1;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
      throw std::runtime_error("openpty");
    if (::tcgetattr(slave, &initial_) != 0) throw std::runtime_error("tcgetattr");
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> envStrings = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                           "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program;
    char* argv[] = {prog.data(), nullptr};

    shell_ = ::fork();
    if (shell_ < 0) throw std::runtime_error("fork");
    if (shell_ == 0) {
      // Only async-signal-safe calls from here on.
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::close(master_);
      pid_t job = ::fork();
      if (job == 0) {
        // Foreground before it runs, or its first change of the settings
        // would stop it.
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(slave, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2) ::close(slave);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
      }
      ::setpgid(job, job);
      (void)!::write(report[1], &job, sizeof job);
      // Like a shell that outlives its terminal: a hang-up reaches the job
      // only as the end of its input.
      ::signal(SIGHUP, SIG_IGN);
      for (;;) {
        int st = 0;
        pid_t r = ::waitpid(job, &st, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r != job) ::_exit(125);
        if (WIFSTOPPED(st)) continue;
        ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
      }
    }
    ::close(slave);
    ::close(report[1]);
    if (::read(report[0], &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) job_ = -1;
    ::close(report[0]);
    if (job_ <= 0) throw std::runtime_error("the job did not start");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  }

  ~ShellPty() {
    if (!status_) {
      ::kill(job_, SIGKILL);
      ::kill(job_, SIGCONT);
      reap(true);
    }
    if (master_ >= 0) ::close(master_);
  }
  ShellPty(const ShellPty&) = delete;
  ShellPty& operator=(const ShellPty&) = delete;

  pid_t job() const { return job_; }
  const VtScreen& screen() const { return screen_; }
  const std::string& output() const { return output_; }
  // The terminal's settings before the program started.
  const termios& initial() const { return initial_; }
  termios now() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
      ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0)
        bytes.remove_prefix(static_cast<std::size_t>(n));
      else if (n < 0 && (errno == EAGAIN || errno == EINTR))
        pump(5);
      else
        return;
    }
  }
  void sendEsc() {
    send("\x1b");
    pump(100);
  }
  // Keys one at a time, each waited for where the screen shows it: the
  // file-name field drops keys typed ahead while it draws.
  bool typeName(const std::string& name, int row = 7, int col = 26) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      send(name.substr(i, 1));
      if (!waitFor([&](const VtScreen& vt) {
            return vt.cell(row, col + static_cast<int>(i)).ch == static_cast<char32_t>(name[i]);
          }))
        return false;
    }
    send("\r");
    return true;
  }

  void pump(int ms) {
    auto start = Clock::now();
    while (elapsed(start) < ms) readOnce(static_cast<int>(ms - elapsed(start)));
  }
  bool waitFor(const std::function<bool(const VtScreen&)>& done, int maxMs = 10000) {
    auto start = Clock::now();
    while (!done(screen_)) {
      if (elapsed(start) >= maxMs) return false;
      readOnce(20);
    }
    return true;
  }
  bool waitForText(std::string_view text, int maxMs = 10000) {
    return waitFor([&](const VtScreen& s) { return s.contains(text); }, maxMs);
  }
  bool waitQuiet(int quietMs = 150, int maxMs = 5000) {
    auto start = Clock::now();
    auto last = Clock::now();
    while (elapsed(start) < maxMs) {
      if (readOnce(10))
        last = Clock::now();
      else if (elapsed(last) >= quietMs || eof_)
        return true;
    }
    return false;
  }
  // The banner came and went and the text window is drawn.
  bool started() {
    return waitForText(kBannerTitle, 15000) &&
           waitFor([](const VtScreen& vt) { return !vt.contains(kBannerTitle); }, 15000) &&
           waitQuiet();
  }
  // The program's state letter from /proc (R, S, T, ...), or 0 once it is gone.
  char state() const {
    std::ifstream in("/proc/" + std::to_string(job_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
  }
  bool waitState(char want, int maxMs = 5000) {
    auto start = Clock::now();
    while (state() != want) {
      if (elapsed(start) >= maxMs) return false;
      readOnce(10);
    }
    return true;
  }

  // The terminal goes away, as when its window is closed.
  void hangUp() {
    ::close(master_);
    master_ = -1;
    eof_ = true;
  }
  void signal(int signo) { ::kill(job_, signo); }
  // Exit status of the program (128 + signal when a signal ended it).
  std::optional<int> waitExit(int maxMs = 10000) {
    auto start = Clock::now();
    while (!status_ && elapsed(start) < maxMs) {
      readOnce(20);
      reap(false);
    }
    while (status_ && readOnce(0)) {
    }
    return status_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static long long elapsed(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  }
  bool readOnce(int timeoutMs) {
    if (eof_ || master_ < 0) {
      if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
      eof_ = true;
      return false;
    }
    output_.append(buf, static_cast<std::size_t>(n));
    screen_.write(std::string_view(buf, static_cast<std::size_t>(n)));
    if (std::string replies = screen_.takeReplies(); !replies.empty()) send(replies);
    return true;
  }
  void reap(bool block) {
    int st = 0;
    if (::waitpid(shell_, &st, block ? 0 : WNOHANG) == shell_)
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  VtScreen screen_;
  int master_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  termios initial_{};
  bool eof_ = false;
  std::optional<int> status_;
  std::string output_;
};

// The settings a program must give back: modes and the special characters.
inline bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

inline mode_t fileMode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace kx9::test
