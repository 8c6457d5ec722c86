// The terminal's key decoder on arbitrary input: the keys do not depend on
// how reads split the bytes, every extended key is a 0 with a known scan
// code, plain codes are ASCII, nothing stays pending after silence, and text
// without escapes or non-ASCII bytes comes through as typed.
//
// Input: byte 0 flags (bit 0: a cursor report is expected), then segments,
// each a length byte and that many bytes, separated by silence.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "term/key_decoder.h"

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "KEY DECODER FAULT: %s\n", what);
  std::abort();
}

void drain(kx9::KeyDecoder& d, std::vector<std::uint8_t>& out) {
  while (d.hasKey()) {
    std::uint8_t k = d.popKey();
    out.push_back(k);
    if (k == 0) {
      if (!d.hasKey()) die("an extended key without its scan code");
      std::uint8_t scan = d.popKey();
      if (!kx9::key::known(scan)) die("unknown scan code");
      out.push_back(scan);
    } else if (k >= 0x80) {
      die("plain code outside ASCII");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool expectReport = data[0] & 1;
  std::vector<std::string_view> segments;
  for (std::size_t i = 1; i < size;) {
    std::size_t len = data[i++];
    if (len > size - i) len = size - i;
    segments.emplace_back(reinterpret_cast<const char*>(data + i), len);
    i += len;
  }

  // Whole segments at once.
  kx9::KeyDecoder whole;
  if (expectReport) whole.expectCursorReport();
  std::vector<std::uint8_t> a;
  for (auto seg : segments) {
    whole.feed(seg);
    drain(whole, a);
    whole.timeout();
    if (whole.pendingTimeoutMs() != -1) die("still pending after the silence");
    drain(whole, a);
  }

  // Byte by byte, taking keys as they come.
  kx9::KeyDecoder bytewise;
  if (expectReport) bytewise.expectCursorReport();
  std::vector<std::uint8_t> b;
  for (auto seg : segments) {
    for (char c : seg) {
      bytewise.feed(static_cast<std::uint8_t>(c));
      const int t = bytewise.pendingTimeoutMs();
      if (t != -1 && t <= 0) die("a pending sequence without a timeout");
      drain(bytewise, b);
    }
    bytewise.timeout();
    drain(bytewise, b);
  }
  if (a != b) die("keys depend on how the reads split the bytes");
  if (whole.takeCursorReport().has_value() != bytewise.takeCursorReport().has_value())
    die("cursor report depends on the split");

  // Plain text: each byte is its own key (DEL is Backspace, CR LF and a lone
  // LF are one Enter, NUL is dropped).
  for (auto seg : segments) {
    bool plain = true;
    for (char c : seg) plain = plain && c != 0x1b && static_cast<unsigned char>(c) < 0x80;
    if (!plain) continue;
    kx9::KeyDecoder d;
    std::vector<std::uint8_t> got, want;
    d.feed(seg);
    drain(d, got);
    bool afterCr = false;
    for (char c : seg) {
      const auto u = static_cast<std::uint8_t>(c);
      if (u == '\n') {
        if (!afterCr) want.push_back('\r');
      } else if (u == 0x7f) {
        want.push_back(8);
      } else if (u != 0) {
        want.push_back(u);
      }
      afterCr = u == '\r';
    }
    if (got != want) die("plain text is not passed through as typed");
  }
  return 0;
}
