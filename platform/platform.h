#pragma once
// The program meets the world only through this seam: the cell screen is shown,
// keys are read as DOS key codes (an extended key is 0 followed by its scan
// code) and time passes. The real terminal and the scripted test back end both
// implement it.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/screen.h"

namespace kx9 {

// Thrown out of a wait when the program must end at once: the terminal went
// away, or SIGHUP/SIGTERM arrived. main() catches it and saves unsaved work.
struct TerminalLost : std::runtime_error {
  explicit TerminalLost(const std::string& why) : std::runtime_error(why) {}
};

class Platform {
 public:
  virtual ~Platform() = default;
  // True when a key code is waiting. Never blocks for long.
  virtual bool keyPressed(const Screen& screen) = 0;
  // True when a key code is already waiting that readKey hands over without
  // showing the screen first (a paste, keys typed ahead): a run of such keys
  // may be drawn once, after its last. Never blocks and reads nothing.
  virtual bool keyQueued() { return false; }
  // Shows the screen, then blocks (without spinning) until a key code is
  // waiting, and returns it.
  virtual std::uint8_t readKey(const Screen& screen) = 0;
  // True when the code readKey returned last came from a paste rather than
  // the keyboard. A paste brings only printable codes, 13 and 9 (see
  // platform/paste.h); a dialog that takes no text drops them.
  virtual bool keyWasPasted() const = 0;
  // Shows the screen and waits at most ms milliseconds for a key: true when
  // one is waiting.
  virtual bool waitForKey(const Screen& screen, unsigned ms) {
    (void)ms;
    return keyPressed(screen);
  }
  // Shows the screen and lets ms milliseconds pass.
  virtual void delay(const Screen& screen, unsigned ms) = 0;
  // Shows the screen (used at the end, before the terminal is given back).
  virtual void present(const Screen& screen) = 0;
  // Milliseconds since some fixed start.
  virtual std::uint64_t nowMs() = 0;
  // TEXTMODE(LASTMODE): give the screen back as it was found. Text written
  // afterwards with writeAfterRestore goes to the user's own screen.
  virtual void restoreMode() = 0;
  virtual void writeAfterRestore(const std::string& text) = 0;
  // Asked between the steps of long work (a load, a save, an assembly): true
  // when the program has been told to end. The work stops early; the next
  // wait then throws TerminalLost. Never blocks.
  virtual bool interruptPending() { return false; }
  // The same question from any thread, for waits outside the key loop's
  // thread (a write to a pipe from the object's writer): true once a signal
  // asked the program to end.
  virtual bool endRequested() const { return false; }
};

}  // namespace kx9
