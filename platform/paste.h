#pragma once
// What a paste may carry. A paste is text the user means to insert, never a
// command: printable characters, line ends and tabs pass as keys, every other
// byte (Esc and the rest of the controls, bytes above 126) is dropped. Shared
// by the real terminal's decoder and the scripted test back end, so both give
// the program the same keys for the same paste.
#include <cstdint>
#include <optional>

namespace kx9 {

class PasteText {
 public:
  // The key code that byte b of a paste stands for, if any. CR, LF and CR LF
  // are each one Enter.
  std::optional<std::uint8_t> key(std::uint8_t b) {
    const bool afterCr = lastWasCr_;
    lastWasCr_ = b == '\r';
    if (b == '\r') return std::uint8_t{13};
    if (b == '\n') return afterCr ? std::nullopt : std::optional<std::uint8_t>(13);
    if (b == '\t' || (b >= 32 && b <= 126)) return b;
    return std::nullopt;
  }

 private:
  bool lastWasCr_ = false;
};

}  // namespace kx9
