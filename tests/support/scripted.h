#pragma once
// The test back end: a scripted keyboard and a virtual clock. A scripted key
// becomes available when the program waits for a key, or at a given virtual
// time; DELAY advances the clock without sleeping. A wait with the script used
// up throws ScriptExhausted, so a test fails instead of hanging.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paste.h"
#include "platform/platform.h"

namespace kx9 {

struct ScriptExhausted : std::logic_error {
  ScriptExhausted()
      : std::logic_error("the program waits for a key but the key script is used up") {}
};

class ScriptedPlatform : public Platform {
 public:
  // Each call adds one key, available at the program's next wait.
  ScriptedPlatform& key(std::uint8_t code);
  ScriptedPlatform& ext(std::uint8_t scan);    // 0, then the scan code
  ScriptedPlatform& text(std::string_view s);  // one key per character
  // Codes that arrive together, all available at the next wait (typed ahead).
  ScriptedPlatform& burst(std::vector<std::uint8_t> codes);
  // Codes that arrive at virtual time ms, whether or not the program waits.
  ScriptedPlatform& at(std::uint64_t ms, std::vector<std::uint8_t> codes);
  // A paste of these bytes, all available at the next wait: the codes the
  // real terminal would give for it, each marked as pasted.
  ScriptedPlatform& paste(std::string_view bytes);

  bool keyPressed(const Screen& screen) override;
  // Keys already released are handed over without a present, as the real
  // terminal does with keys it has read.
  bool keyQueued() override { return !ready_.empty(); }
  std::uint8_t readKey(const Screen& screen) override;
  // A key of the script not timed is there at once; a timed one when it
  // comes within ms; else the clock moves on by ms.
  bool waitForKey(const Screen& screen, unsigned ms) override;
  bool keyWasPasted() const override { return lastPasted_; }
  void delay(const Screen& screen, unsigned ms) override;
  void present(const Screen& screen) override;
  std::uint64_t nowMs() override { return now_; }
  void restoreMode() override { restored_ = true; }
  void writeAfterRestore(const std::string& text) override { afterRestore_ += text; }

  // The n-th question from long work (1-based, counted from now) and every
  // later one is answered "end now"; the next wait then throws TerminalLost.
  ScriptedPlatform& interruptAfter(std::uint64_t n);
  bool interruptPending() override;
  std::uint64_t interruptQuestions() const { return questions_; }
  // Long work takes virtual time: each of its questions advances the clock.
  ScriptedPlatform& workTakes(std::uint64_t msPerQuestion) {
    msPerQuestion_ = msPerQuestion;
    return *this;
  }

  std::size_t pendingKeys() const;
  bool scriptDone() const { return script_.empty() && ready_.empty(); }
  bool restored() const { return restored_; }
  const std::string& afterRestore() const { return afterRestore_; }
  std::uint64_t presents() const { return presents_; }
  // Called with the screen whenever the program shows it (waits, delays).
  std::function<void(const Screen&)> onPresent;
  // Called before the program blocks for a key; tests inspect state here.
  std::function<void()> onWait;
  // Called as each key code is handed over, the screen as it stands then.
  std::function<void(const Screen&)> onKey;

 private:
  struct Entry {
    std::vector<std::uint8_t> codes;
    bool timed = false;
    std::uint64_t at = 0;
    bool pasted = false;
  };
  struct Ready {
    std::uint8_t code;
    bool pasted;
  };
  void release(const Entry& e);
  void releaseDue();
  std::deque<Entry> script_;
  std::deque<Ready> ready_;
  bool lastPasted_ = false;
  std::uint64_t now_ = 0;
  std::uint64_t presents_ = 0;
  bool restored_ = false;
  std::string afterRestore_;
  std::uint64_t questions_ = 0;
  std::uint64_t interruptAt_ = 0;  // 0: never
  std::uint64_t msPerQuestion_ = 0;
  bool ending_ = false;
};

}  // namespace kx9
