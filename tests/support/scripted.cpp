/*
 * Plays a key script against a clock that moves without sleeping. Entries wait in script_ until
 * they are released code by code into ready_, from which readKey hands them out: timed ones when
 * the clock has reached them, untimed ones when readKey finds nothing ready. Delays, waits that
 * run out, jumps to a timed entry and questions from long work move the clock. Once ending_ is
 * set, keyPressed, readKey and waitForKey throw TerminalLost.
 */
#include "tests/support/scripted.h"

#include <algorithm>

namespace kx9 {

ScriptedPlatform& ScriptedPlatform::key(std::uint8_t code) {
  return burst({code});
}

ScriptedPlatform& ScriptedPlatform::ext(std::uint8_t scan) {
  return burst({0, scan});
}

ScriptedPlatform& ScriptedPlatform::text(std::string_view s) {
  for (char c : s) key(static_cast<std::uint8_t>(c));
  return *this;
}

ScriptedPlatform& ScriptedPlatform::burst(std::vector<std::uint8_t> codes) {
  script_.push_back({std::move(codes), false, 0});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::at(std::uint64_t ms, std::vector<std::uint8_t> codes) {
  script_.push_back({std::move(codes), true, ms});
  return *this;
}

ScriptedPlatform& ScriptedPlatform::paste(std::string_view bytes) {
  Entry e;
  e.pasted = true;
  PasteText filter;
  for (char c : bytes) {
    if (auto k = filter.key(static_cast<std::uint8_t>(c))) e.codes.push_back(*k);
  }
  script_.push_back(std::move(e));
  return *this;
}

void ScriptedPlatform::release(const Entry& e) {
  for (auto c : e.codes) ready_.push_back({c, e.pasted});
}

void ScriptedPlatform::releaseDue() {
  // Entries leave in script order: an untimed entry at the front holds back the timed ones behind
  // it, even those already due.
  while (!script_.empty() && script_.front().timed && script_.front().at <= now_) {
    release(script_.front());
    script_.pop_front();
  }
}

bool ScriptedPlatform::keyPressed(const Screen&) {
  if (ending_) throw TerminalLost("ended by a signal");
  releaseDue();
  return !ready_.empty();
}

ScriptedPlatform& ScriptedPlatform::interruptAfter(std::uint64_t n) {
  // With 3 questions asked so far, interruptAfter(2) sets 5, so the second question from now is
  // the first one answered true.
  interruptAt_ = n ? questions_ + n : 0;
  return *this;
}

bool ScriptedPlatform::interruptPending() {
  ++questions_;
  now_ += msPerQuestion_;
  if (interruptAt_ != 0 && questions_ >= interruptAt_) ending_ = true;
  return ending_;
}

std::uint8_t ScriptedPlatform::readKey(const Screen& screen) {
  if (ending_) throw TerminalLost("ended by a signal");
  releaseDue();
  if (ready_.empty()) {
    present(screen);
    if (onWait) onWait();
    if (script_.empty()) throw ScriptExhausted();
    Entry e = std::move(script_.front());
    script_.pop_front();
    if (e.timed) now_ = std::max(now_, e.at);
    release(e);
    releaseDue();
    // A paste that filtered down to nothing gives no key: wait again.
    if (ready_.empty()) return readKey(screen);
  }
  const Ready r = ready_.front();
  ready_.pop_front();
  lastPasted_ = r.pasted;
  if (onKey) onKey(screen);
  return r.code;
}

bool ScriptedPlatform::waitForKey(const Screen& screen, unsigned ms) {
  if (ending_) throw TerminalLost("ended by a signal");
  releaseDue();
  if (!ready_.empty()) return true;
  present(screen);
  if (!script_.empty() && (!script_.front().timed || script_.front().at <= now_ + ms)) {
    // An untimed entry has at 0, so max leaves the clock alone; one timed at 120, with the clock
    // at 100 and ms 50, moves it to 120. The entry stays in script_ until a later call releases
    // it.
    now_ = std::max(now_, script_.front().at);
    return true;
  }
  now_ += ms;
  return false;
}

void ScriptedPlatform::delay(const Screen& screen, unsigned ms) {
  present(screen);
  now_ += ms;
  releaseDue();
}

void ScriptedPlatform::present(const Screen& screen) {
  ++presents_;
  if (onPresent) onPresent(screen);
}

std::size_t ScriptedPlatform::pendingKeys() const {
  std::size_t n = ready_.size();
  for (const auto& e : script_) n += e.codes.size();
  return n;
}

}  // namespace kx9
