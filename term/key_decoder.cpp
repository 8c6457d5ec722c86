#include "term/key_decoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/keys.h"

namespace kx9 {

namespace {

// The first extended key of the table that `match` accepts.
template <class Match>
const key::Extended* findKey(Match match) {
  const auto k = std::find_if(key::kExtended.begin(), key::kExtended.end(), match);
  return k == key::kExtended.end() ? nullptr : &*k;
}

// The key k, or with Shift among the xterm modifiers (1 + bit 0) its
// shifted key where it has one of its own.
std::uint8_t withModifiers(const key::Extended& k, int modifiers) {
  return k.shifted != 0 && modifiers > 1 && ((modifiers - 1) & 1) != 0 ? k.shifted : k.scan;
}
// The key whose CSI or SS3 sequence ends in `final`, with its modifiers.
std::optional<std::uint8_t> letterKey(char final, int modifiers) {
  const key::Extended* k =
      findKey([final](const key::Extended& e) { return e.final != 0 && e.final == final; });
  if (k == nullptr) return std::nullopt;
  return withModifiers(*k, modifiers);
}

// The number whose digits start at s (0 without any); -1 when it is too
// large for an int, which no key has.
int number(const char* s) {
  int n = 0;
  return std::from_chars(s, s + std::strlen(s), n).ec == std::errc::result_out_of_range ? -1 : n;
}

// Keys of the form CSI number ~ (VT220, xterm, rxvt and the Linux console).
const key::Extended* tildeKey(int n) {
  return findKey(
      [n](const key::Extended& k) { return n != 0 && (k.tilde[0] == n || k.tilde[1] == n); });
}

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
const key::Extended* linuxKey(char final) {
  return findKey(
      [final](const key::Extended& k) { return k.linuxFinal != 0 && k.linuxFinal == final; });
}

// The numeric keypad in application mode sends SS3 and one of these.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyM";
constexpr std::string_view kKeypadChars = "*+,-./0123456789\r";

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool isLetter(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<std::uint8_t>(c));
}

void KeyDecoder::extended(std::uint8_t scan) {
  keys_.insert(keys_.end(), {Key{0, false}, Key{scan, false}});
}

void KeyDecoder::pasted(std::uint8_t b) {
  // What follows an end marker may still be the paste: only its printable
  // characters count, so that nothing in it acts as a key.
  if (pasteTail_ && (b < 32 || b > 126)) return;
  if (auto k = paste_.key(b)) keys_.push_back({*k, true});
}

bool KeyDecoder::described() {
  const auto k = std::ranges::find(sequences_, seq_, &KeySequence::bytes);
  if (k != sequences_.end()) extended(k->scan);
  return k != sequences_.end();
}

std::uint8_t KeyDecoder::popKey() {
  const Key k = keys_.front();
  keys_.pop_front();
  lastPasted_ = k.pasted;
  return k.code;
}

int KeyDecoder::pendingTimeoutMs() const {
  switch (state_) {
    case State::Ground: return -1;
    case State::Paste: return pasteTail_ ? kPasteTailMs : kPasteTimeoutMs;
    case State::Esc: return kEscTimeoutMs;
    case State::Ss3: return params_.empty() ? kEscTimeoutMs : kSequenceTimeoutMs;
    default: return kSequenceTimeoutMs;
  }
}

void KeyDecoder::timeout() {
  if (state_ == State::Esc) plain(kEsc);
  if (state_ == State::Ss3 && params_.empty()) extended(key::altScan('o'));
  state_ = State::Ground;
  pasteTail_ = false;
  pasteEndSeen_ = 0;
  params_.clear();
}

void KeyDecoder::ground(std::uint8_t b) {
  const bool wasCr = std::exchange(lastWasCr_, b == '\r');
  if (b >= 0x80) {
    // Characters beyond ASCII are not keys of the editor: skip the whole
    // UTF-8 sequence (in other encodings, the single byte).
    if (b >= 0xC0) {
      utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      state_ = State::Utf8;
    }
    return;
  }
  switch (b) {
    case kEsc:
      state_ = State::Esc;
      seq_.assign(1, static_cast<char>(kEsc));
      return;
    case 0:  // Ctrl-Space: a 0 alone would read as an extended key
      return;
    case '\n':
      if (!wasCr) plain('\r');  // CR LF is one Enter
      return;
    case 0x7F: plain(8); return;
    default: plain(b);
  }
}

void KeyDecoder::finishCsi(std::uint8_t final) {
  state_ = State::Ground;
  const std::string p = std::exchange(params_, {});
  // Private markers and intermediates belong to replies and modes, not keys.
  if (p.find_first_not_of("0123456789:;") != std::string::npos) return;
  const int first = number(p.c_str());
  const auto semi = p.find(';');
  const int second = semi == std::string::npos ? 0 : number(p.c_str() + semi + 1);
  if (final == '~' && p == "200") {
    state_ = State::Paste;
    paste_ = PasteText{};
    pasteTail_ = false;
    return;
  }
  // The reply awaited comes first: an entry may name a key of the same
  // bytes (xterm's kf15 is ESC [ 1 ; 2 R, the reply at row 1, column 2).
  if (final == 'R' && expectReport_ && semi != std::string::npos) {
    expectReport_ = false;
    report_ = CursorReport{first, second};
    return;
  }
  if (described()) return;
  if (final == '~') {
    if (const key::Extended* k = tildeKey(first); k && second >= 0)
      extended(withModifiers(*k, second));
    return;
  }
  // A letter key carries parameters only as "1;modifiers".
  if (!p.empty() && first != 1) return;
  if (auto k = letterKey(static_cast<char>(final), second); k && second >= 0) extended(*k);
}

void KeyDecoder::pasteByte(std::uint8_t b) {
  if (pasteEndSeen_ > 0 && static_cast<char>(b) != kPasteEnd[pasteEndSeen_]) {
    // Not the end marker: the Esc is dropped and what followed it is text.
    for (std::size_t i = 1; i < pasteEndSeen_; ++i) pasted(static_cast<std::uint8_t>(kPasteEnd[i]));
    pasteEndSeen_ = 0;
  }
  if (static_cast<char>(b) != kPasteEnd[pasteEndSeen_]) {
    pasted(b);
  } else if (++pasteEndSeen_ == kPasteEnd.size()) {
    // An end marker may itself come from the pasted text (a terminal that
    // passes it through): until the input pauses, the rest is text.
    pasteEndSeen_ = 0;
    pasteTail_ = true;
  }
}

void KeyDecoder::escaped(std::uint8_t b) {
  state_ = State::Ground;
  lastWasCr_ = false;
  if (b == '[') {
    state_ = State::Csi;
  } else if (b == 'O') {
    state_ = State::Ss3;
  } else if (b == ']' || b == '_' || b == '^') {
    state_ = State::String;  // OSC, APC, PM: up to BEL or ST
  } else if (described()) {
    // a key of the terminfo entry
  } else if (isLetter(b)) {
    extended(key::altScan(static_cast<char>(b)));
  } else if (b < 0x20 || b == 0x7F) {
    // Esc then a control key: both, as typed.
    plain(kEsc);
    ground(b);
  }
  // Alt with anything else has no DOS code: dropped.
}

void KeyDecoder::ss3(std::uint8_t b) {
  if (b >= '0' && b <= ';') {
    params_ += static_cast<char>(b);  // old xterm modifier form, ESC O 5 A
    return;
  }
  state_ = State::Ground;
  const int modifiers = number(std::exchange(params_, {}).c_str());
  if (described()) return;
  if (auto k = kKeypadFinals.find(static_cast<char>(b)); k != std::string_view::npos) {
    plain(static_cast<std::uint8_t>(kKeypadChars[k]));
    return;
  }
  // The old xterm form puts the modifiers straight after SS3.
  if (auto k = letterKey(static_cast<char>(b), modifiers)) {
    if (modifiers >= 0) extended(*k);
    return;
  }
  if (b < 0x20 || b == 0x7F) ground(b);
}

void KeyDecoder::feed(std::uint8_t b) {
  if (state_ >= State::Esc && state_ <= State::LinuxFn) seq_.push_back(static_cast<char>(b));
  switch (state_) {
    case State::Ground: ground(b); return;
    case State::Paste: pasteByte(b); return;
    case State::Utf8:
      if ((b & 0xC0) == 0x80 && --utf8Left_ > 0) return;
      state_ = State::Ground;
      if ((b & 0xC0) != 0x80) ground(b);
      return;
    case State::Esc: escaped(b); return;
    case State::Csi:
      if (b == '[' && params_.empty()) {
        state_ = State::LinuxFn;
      } else if (b >= 0x20 && b <= 0x3F) {
        params_ += static_cast<char>(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        finishCsi(b);
      } else {
        // A control inside a sequence ends it; the control counts on its own.
        state_ = State::Ground;
        params_.clear();
        ground(b);
      }
      return;
    case State::Ss3: ss3(b); return;
    case State::LinuxFn:
      state_ = State::Ground;
      if (described()) return;
      if (const key::Extended* k = linuxKey(static_cast<char>(b))) extended(k->scan);
      return;
    case State::String:
      if (b == 7) state_ = State::Ground;
      if (b == kEsc) state_ = State::StringEsc;
      return;
    case State::StringEsc: state_ = b == '\\' ? State::Ground : State::String; return;
  }
}

}  // namespace kx9
