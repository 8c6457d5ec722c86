#pragma once
// Turns what terminals send for keys into DOS key codes: plain keys as their
// code, extended keys as 0 followed by the PC scan code. Pure and byte-driven,
// so reads may split a sequence anywhere. The common sequences of xterm, the
// Linux console, rxvt and VT220 are built in; those of the user's terminal
// entry come in as data and take precedence. Between the bracketed-paste
// markers (ESC [ 200 ~ and ESC [ 201 ~) bytes are text, never commands.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paste.h"

namespace kx9 {

// A key's sequence as a terminfo entry gives it, and the scan code of
// the DOS extended key it stands for.
struct KeySequence {
  std::string bytes;
  std::uint8_t scan;
  bool operator==(const KeySequence&) const = default;
};

class KeyDecoder {
 public:
  // A lone Esc is told from the start of a sequence by this much silence.
  static constexpr int kEscTimeoutMs = 25;
  // A sequence already under way may pause longer (a slow link).
  static constexpr int kSequenceTimeoutMs = 500;
  // A paste whose end marker never comes (a terminal that died mid-paste)
  // ends after this much silence, so that keys act again.
  static constexpr int kPasteTimeoutMs = 3000;
  // The bytes after a paste's end marker up to the next pause this long are
  // the paste's too: a pasted end marker cannot turn the rest into keys.
  static constexpr int kPasteTailMs = 20;

  KeyDecoder() = default;
  explicit KeyDecoder(std::vector<KeySequence> sequences) : sequences_(std::move(sequences)) {}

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
  // The code popKey returned last came from a paste.
  bool lastPasted() const { return lastPasted_; }
  // The start marker of a paste came and its end has not.
  bool inPaste() const { return state_ == State::Paste; }
  // An end marker came and the input has not paused since.
  bool inPasteTail() const { return inPaste() && pasteTail_; }

  // A cursor position report (ESC [ row ; col R) is taken as such, not as a
  // key, while one is expected.
  void expectCursorReport() { expectReport_ = true; }
  std::optional<CursorReport> takeCursorReport() { return std::exchange(report_, std::nullopt); }

 private:
  // Esc to LinuxFn are the states inside a key's sequence.
  enum class State { Ground, Esc, Csi, Ss3, LinuxFn, String, StringEsc, Utf8, Paste };
  struct Key {
    std::uint8_t code;
    bool pasted;
  };

  void ground(std::uint8_t b);
  void escaped(std::uint8_t b);
  void ss3(std::uint8_t b);
  void pasteByte(std::uint8_t b);
  void pasted(std::uint8_t b);
  // The sequence just ended is one of the terminfo entry's: its key.
  bool described();
  void finishCsi(std::uint8_t final);
  void extended(std::uint8_t scan);
  void plain(std::uint8_t code) { keys_.push_back({code, false}); }

  State state_ = State::Ground;
  std::string params_;  // parameter and intermediate bytes of the sequence
  std::string seq_;     // the whole sequence so far, from its Esc
  std::vector<KeySequence> sequences_;
  PasteText paste_;
  std::size_t pasteEndSeen_ = 0;  // bytes of the end marker matched so far
  bool pasteTail_ = false;        // after an end marker, before the pause
  bool lastPasted_ = false;
  int utf8Left_ = 0;
  bool lastWasCr_ = false;
  bool expectReport_ = false;
  std::optional<CursorReport> report_;
  std::deque<Key> keys_;
};

}  // namespace kx9
