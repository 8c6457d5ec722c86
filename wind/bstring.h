#pragma once
// Length-prefixed strings with a maximum length, as the program's strings are:
// assigning a longer value keeps its first characters; positions count from 1.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx9 {

template <std::size_t N>
class BStr {
  static_assert(N >= 1 && N <= 255);

 public:
  BStr() : ch_{} {}
  // For a string about to be filled through data() and setLength: its
  // characters are left as the memory holds them, not cleared first.
  struct Unfilled {};
  explicit BStr(Unfilled) {}
  BStr(std::string_view s) { assign(s); }  // NOLINT: implicit like the original's assignment
  BStr(const char* s) : BStr(std::string_view(s)) {}

  static constexpr std::size_t capacity() { return N; }
  std::size_t length() const { return len_; }

  void assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::copy_n(s.data(), len_, ch_.begin());
  }
  // Length byte set directly; characters beyond the old length keep what
  // they held, as in the original.
  void setLength(std::size_t n) {
    assert(n <= N);
    len_ = static_cast<std::uint8_t>(std::min(n, N));
  }
  // 1-based access; valid for 1..N (not only up to the length).
  char& operator[](std::size_t i) {
    assert(i >= 1 && i <= N);
    return ch_[i - 1];
  }
  char operator[](std::size_t i) const {
    assert(i >= 1 && i <= N);
    return ch_[i - 1];
  }
  std::string_view view() const { return {ch_.data(), len_}; }
  // All N characters, for filling a string in place before setLength.
  char* data() { return ch_.data(); }
  const char* data() const { return ch_.data(); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  BStr& operator+=(std::string_view s) {
    std::size_t add = std::min(s.size(), N - len_);
    std::copy_n(s.data(), add, ch_.begin() + len_);
    len_ = static_cast<std::uint8_t>(len_ + add);
    return *this;
  }
  friend bool operator==(const BStr& a, const BStr& b) { return a.view() == b.view(); }
  friend bool operator==(const BStr& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t len_ = 0;
  std::array<char, N> ch_;
};

using STRING79 = BStr<79>;
using STR80 = BStr<80>;
using STRING8 = BStr<8>;

// A string of N copies of CH (N below 0 gives the empty string), at most 255.
inline std::string CONSTSTR(char CH, int N) {
  if (N < 0) N = 0;
  return std::string(static_cast<std::size_t>(std::min(N, 255)), CH);
}

}  // namespace kx9
