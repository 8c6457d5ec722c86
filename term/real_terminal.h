#pragma once
// The platform on a real terminal: the controlling tty in raw mode on its
// alternate screen, frames from FrameWriter, keys from KeyDecoder, and the
// signals that concern a full-screen program (resize, suspend, hang-up,
// termination, crashes).
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "term/frame_writer.h"
#include "term/key_decoder.h"

namespace kx9 {

class RealTerminal : public Platform {
 public:
  // Takes over the controlling terminal; throws std::runtime_error when there
  // is none. Bracketed paste is on while the terminal is held.
  RealTerminal();
  // Gives the terminal back if restoreMode() has not done so.
  ~RealTerminal() override;
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  // Standard input and output are both terminals.
  static bool haveTerminal();

  // Called once from the handler of a fault of the program's own (a crash
  // signal the kernel or the program itself raised), after the terminal is
  // given back and before the program dies by it: only async-signal-safe
  // calls, no memory of its own. A crash signal another process sends asks
  // the program to end, as SIGTERM does.
  using CrashRescue = void (*)(int signo, void* context);
  void setCrashRescue(CrashRescue rescue, void* context);

  bool keyPressed(const Screen& screen) override;
  bool keyQueued() override;
  std::uint8_t readKey(const Screen& screen) override;
  bool waitForKey(const Screen& screen, unsigned ms) override;
  bool keyWasPasted() const override { return keys_.lastPasted(); }
  void delay(const Screen& screen, unsigned ms) override;
  void present(const Screen& screen) override;
  std::uint64_t nowMs() override;
  void restoreMode() override {
    if (held_) leave();
  }
  void writeAfterRestore(const std::string& text) override { writeAll(text); }
  bool interruptPending() override;
  bool endRequested() const override;

 private:
  void enter();
  void leave();
  // Raw mode on the terminal's own modes as found.
  void setRaw();
  void readSize();
  // Shows the screen and handles input and signals until a key is waiting
  // (forKey) or the deadline passes (-1: none). While the terminal is too
  // small to show the screen, keys wait and the deadline's clock stands.
  void wait(const Screen& screen, std::int64_t deadline, bool forKey);
  // One poll of the terminal and the signal pipe, at most timeoutMs long.
  void pump(const Screen* screen, int timeoutMs);
  void readInput();
  // Reads the signal pipe and notes what came; handleSignals then acts on it.
  void drainSignals();
  bool signalsNoted() const { return ending_ || resized_ || stopped_ || continued_; }
  void handleSignals(const Screen* screen);
  void suspend();
  // restoring: the bytes that give the terminal back, sent even after a
  // request to end.
  void writeAll(std::string_view bytes, bool restoring = false);
  std::string restoreBytes() const;
  // Hands the bytes that give the terminal back to the crash handler.
  void publishRestore() const;

  int fd_ = -1;
  int pipe_[2] = {-1, -1};
  void* altStack_ = nullptr;  // the crash handler's stack
  termios found_{};
  bool held_ = false;     // raw mode and the alternate screen are in force
  bool lost_ = false;     // writing failed: the terminal is gone
  bool ending_ = false;   // a signal asked the program to end
  bool resized_ = false;  // SIGWINCH, SIGTSTP, SIGCONT noted, not yet acted on
  bool stopped_ = false;
  bool continued_ = false;
  bool blind_ = false;  // keys waiting were typed while the notice stood
  FrameWriter writer_;
  KeyDecoder keys_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::int64_t lastInputMs_ = 0;
  // Where the cursor stood on the user's screen when it was taken over.
  std::optional<KeyDecoder::CursorReport> userCursor_;
};

}  // namespace kx9
