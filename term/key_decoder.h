#pragma once
// Turns what terminals send for keys into DOS key codes: plain keys as their
// code, extended keys as 0 followed by the PC scan code. Pure and byte-driven,
// so reads may split a sequence anywhere.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kx9 {

class KeyDecoder {
 public:
  // A lone Esc is told from the start of a sequence by this much silence.
  static constexpr int kEscTimeoutMs = 25;
  // A sequence already under way may pause longer (a slow link).
  static constexpr int kSequenceTimeoutMs = 500;

  struct CursorReport {
    int row, col;
  };

  void feed(std::string_view bytes);
  void feed(std::uint8_t byte);
  // Milliseconds of silence after which timeout() must be called, or -1 when
  // no sequence is incomplete.
  int pendingTimeoutMs() const;
  // The input went quiet in the middle of a sequence: an Esc alone is the Esc
  // key, Esc O is Alt-O, anything longer is dropped.
  void timeout();

  bool hasKey() const { return !keys_.empty(); }
  std::uint8_t popKey();

  // A cursor position report (ESC [ row ; col R) is taken as such, not as a
  // key, while one is expected.
  void expectCursorReport() { expectReport_ = true; }
  std::optional<CursorReport> takeCursorReport();

 private:
  enum class State { Ground, Esc, Csi, Ss3, LinuxFn, String, StringEsc, Utf8 };

  void ground(std::uint8_t b);
  void finishCsi(std::uint8_t final);
  void extended(std::uint8_t scan);
  void plain(std::uint8_t code);

  State state_ = State::Ground;
  std::string params_;  // parameter and intermediate bytes of the sequence
  int utf8Left_ = 0;
  bool lastWasCr_ = false;
  bool expectReport_ = false;
  std::optional<CursorReport> report_;
  std::deque<std::uint8_t> keys_;
};

}  // namespace kx9
