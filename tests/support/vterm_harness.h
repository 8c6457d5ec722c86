#pragma once
// End-to-end testing through a real terminal emulator (libvterm): VtScreen is
// the emulator in memory, PtySession runs a program in a pseudo-terminal
// (alone or as a shell's foreground job) and feeds everything it writes into
// a VtScreen, the way a person's terminal would show it.
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx9::test {

struct VtColor {
  bool isDefault = false;            // the terminal's default colour: nothing was set
  int index = -1;                    // palette index when set as one, else -1
  std::uint8_t r = 0, g = 0, b = 0;  // the colour as the emulator shows it
  bool rgbIs(std::uint8_t rr, std::uint8_t gg, std::uint8_t bb) const {
    return r == rr && g == gg && b == bb;
  }
};

struct VtCell {
  char32_t ch = U' ';  // an untouched or erased cell reads as a blank
  VtColor fg, bg;
  bool bold = false, blink = false, reverse = false, underline = false;
};

// Turns a byte stream for a terminal with back-colour erase into one that
// shows as it would on a terminal without: every erase, scroll or insertion
// of blanks is done with the default background, then the pen is restored.
// Scrolling by line feed is covered by treating every LF and IND/NEL/RI so.
class NoBceFilter {
 public:
  std::string operator()(std::string_view bytes);

 private:
  enum class State { Ground, Esc, Csi, String, StringEsc };
  void finishCsi(std::string& out);
  void wrapped(std::string& out, const std::string& seq) const;
  State state_ = State::Ground;
  std::string seq_;
  std::string pen_;       // the SGR sequences since the last reset
  std::string savedPen_;  // as DECSC saved it
};

class VtScreen {
 public:
  // bce false: the emulator fills erased cells with the default colour.
  VtScreen(int rows, int cols, bool bce = true);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void write(std::string_view bytes);
  void resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Rows and columns count from 1.
  VtCell cell(int row, int col) const;
  // The row's characters as UTF-8, blanks included.
  std::string rowText(int row) const;
  // True when the text (UTF-8) appears within one row.
  bool contains(std::string_view text) const;
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }
  // Controls and sequences the emulator did not know, one description each.
  const std::vector<std::string>& unknownSequences() const { return unknown_; }
  // Bytes the emulator answered with (cursor reports and the like).
  std::string takeReplies();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rows_, cols_;
  std::optional<NoBceFilter> noBce_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::vector<std::string> unknown_;
  std::string replies_;
  friend struct VtCallbacks;
};

class PtySession {
 public:
  struct Options {
    int rows = 25;
    int cols = 80;
    // The whole environment of the program.
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    std::string cwd;  // empty: the current directory
    std::vector<std::string> args;
    // Answer cursor reports and other queries as a terminal does.
    bool answerQueries = true;
    // Run it as a login shell runs a job: a session leader that stays (the
    // "shell") and the program as the foreground job in a process group of
    // its own, so that job control works (a suspended program really stops)
    // and a hang-up reaches it only as the end of its input. Otherwise the
    // program leads the session itself, and its process group is orphaned.
    bool asForegroundJob = false;
    // The emulator erases in the current background (most terminals) or
    // in the default one (GNU screen's entry has no bce).
    bool bce = true;
  };

  PtySession(const std::string& program, Options options);
  explicit PtySession(const std::string& program) : PtySession(program, Options{}) {}
  // Kills the program (and its process group) if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // Esc as a person presses it: the byte, then enough silence for it to
  // count as the Esc key and not the start of a sequence.
  void sendEsc();

  // Reads the program's output into the screen for up to ms milliseconds.
  void pump(int ms);
  // Until no output came for quietMs; false if maxMs passed first.
  bool waitQuiet(int quietMs = 150, int maxMs = 5000);
  bool waitFor(const std::function<bool(const VtScreen&)>& done, int maxMs = 10000);
  bool waitForText(std::string_view text, int maxMs = 10000);
  // The exit status (128 + signal number when killed by one), or nothing if
  // the program still runs after maxMs.
  std::optional<int> waitExit(int maxMs = 10000);
  // The program's state letter from /proc (R, S, T, ...), or 0 once it is gone.
  char state() const;
  bool waitState(char want, int maxMs = 5000);

  void resize(int rows, int cols);
  void signal(int signo);
  // The terminal goes away, as when its window is closed.
  void hangUp();
  pid_t pid() const { return pid_; }
  bool exited() const { return status_.has_value(); }

  // The terminal's settings before the program started, and now.
  const termios& initialSettings() const { return initial_; }
  termios settings() const;
  const VtScreen& screen() const { return screen_; }
  // Every byte the program wrote.
  const std::string& output() const { return output_; }

 private:
  bool readOnce(int timeoutMs);
  void reap(bool block);

  VtScreen screen_;
  Options options_;
  int master_ = -1;
  pid_t pid_ = -1;
  // The process whose end is the program's: the shell in a job, else pid_.
  pid_t child_ = -1;
  termios initial_{};
  bool eof_ = false;
  std::optional<int> status_;
  std::string output_;
};

// UTF-8 of one character, for building expected row texts.
std::string utf8(char32_t c);

}  // namespace kx9::test
