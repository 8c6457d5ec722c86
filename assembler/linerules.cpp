#include "assembler/linerules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "editor/linelist.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx9 {

namespace {

constexpr int kLetters = 26;

#if !defined(__SSE2__)
int letter(char c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}
#endif

// The operand of each mnemonic order (1..17), found once as the lists say.
constexpr std::array<Operand, kMnemonicCount + 1> makeOperandTable() {
  std::array<Operand, kMnemonicCount + 1> t{};
  for (std::size_t k = 1; k <= kMnemonicCount; ++k) {
    const std::string_view m = MNEMONICS.substr((k - 1) * 3, 3);
    t[k] = ADRMNEM.find(m) != std::string_view::npos  ? Operand::Address
           : OPMNEM.find(m) != std::string_view::npos ? Operand::Data
                                                      : Operand::None;
  }
  return t;
}
constexpr auto kOperandOf = makeOperandTable();

// Letters 0..25, the blank 26: the only characters MNEMONICS holds.
constexpr int kSymbols = kLetters + 1;
constexpr int symbolOf(char c) {
  return c == ' ' ? kLetters : (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

constexpr std::size_t tripleAt(int a, int b, int c) {
  return static_cast<std::size_t>((a * kSymbols + b) * kSymbols + c);
}
constexpr std::size_t tripleAt(const char* p) {
  return tripleAt(symbolOf(p[0]), symbolOf(p[1]), symbolOf(p[2]));
}

// Of every three letters and blanks: kAnywhere when they stand anywhere in
// MNEMONICS, across the mnemonics' borders too, as its find() would meet them,
// and the order (1..17) of the mnemonic they are: a line's mnemonics in one walk.
constexpr std::uint8_t kAnywhere = 0x80;
constexpr std::array<std::uint8_t, kSymbols * kSymbols * kSymbols> makeTripleTable() {
  std::array<std::uint8_t, kSymbols * kSymbols * kSymbols> t{};
  for (std::size_t i = 0; i + 3 <= MNEMONICS.size(); ++i) t[tripleAt(&MNEMONICS[i])] = kAnywhere;
  for (int k = 0; k < kMnemonicCount; ++k)
    t[tripleAt(&MNEMONICS[3 * static_cast<std::size_t>(k)])] |= static_cast<std::uint8_t>(k + 1);
  return t;
}
constexpr auto kTriple = makeTripleTable();

}  // namespace

std::uint8_t scanColumn(const STRING79& T) {
  for (std::uint8_t c = 1; c <= 78; ++c)
    if (T[c] != ' ') return c;
  return 79;
}

std::uint8_t lastNonBlank(const STRING79& T) {
  for (std::uint8_t c = kLineWidth; c > 1; --c)
    if (T[c] != ' ') return c;
  return 1;
}

// The integer conversion of the original run-time: leading blanks, a sign,
// "$" for hexadecimal digits; anything else (a trailing blank too) fails.
bool originOf(const STRING79& T, std::uint8_t XCUR, std::uint8_t& ZN) {
  const std::string_view ZNSTR = T.view().substr(XCUR, 2);
  std::size_t i = std::min(ZNSTR.find_first_not_of(' '), ZNSTR.size());
  bool negative = false;
  if (i < ZNSTR.size() && (ZNSTR[i] == '+' || ZNSTR[i] == '-')) negative = ZNSTR[i++] == '-';
  const bool hex = i < ZNSTR.size() && ZNSTR[i] == '$';
  if (hex) ++i;
  // The digits up to the end, at least one; from_chars takes no sign of
  // its own for an unsigned number.
  unsigned v = 0;
  const char* end = ZNSTR.data() + ZNSTR.size();
  const auto [stop, error] = std::from_chars(ZNSTR.data() + i, end, v, hex ? 16 : 10);
  if (error != std::errc() || stop != end) return false;
  // The value modulo 256.
  ZN = static_cast<std::uint8_t>(negative ? 0u - v : v);
  return true;
}

Operand operandOf(int order) {
  return kOperandOf[static_cast<std::size_t>(order)];
}

// By one look-up for the three characters a line gives.
bool inMnemonics(std::string_view s) {
  if (s.size() != 3) return MNEMONICS.find(s) != std::string_view::npos;
  return symbolOf(s[0]) >= 0 && symbolOf(s[1]) >= 0 && symbolOf(s[2]) >= 0 &&
         (kTriple[tripleAt(s.data())] & kAnywhere) != 0;
}

std::uint64_t labelKey(std::string_view s) {
  std::uint64_t k = 0;
  std::memcpy(&k, s.data(), std::min(s.size(), sizeof k));
  return k;
}

namespace {

// The order of the group of three letters at T[i], and whether it is the
// best so far; true when nothing can be better (LDA, the first).
bool consider(const char* T, std::size_t i, int& best, int& column) {
  const int order = kTriple[tripleAt(T[i] - 'A', T[i + 1] - 'A', T[i + 2] - 'A')] & ~kAnywhere;
  if (order != 0 && (best == 0 || order < best)) {
    best = order;
    column = static_cast<int>(i) + 1;
  }
  return best == 1;
}

#if defined(__SSE2__)
// Bit k of the result set where p[k] is a letter A..Z, for 16 bytes.
std::uint64_t letterMask(const char* p) {
  const __m128i v =
      _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('A'));
  const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(kLetters - 1)), v);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(letter));
}
#endif

}  // namespace

int findMnemonic(const STRING79& line, int& column) {
  const char* T = line.data();
  const std::size_t length = line.length();
  int best = 0;
#if defined(__SSE2__)
  static_assert(STRING79::capacity() == 79);
  // Where the letters are, columns 1-64 and 65-79, as bits; then the columns where
  // three letters start. A line is a few groups: those alone beat a walk over all.
  std::uint64_t lo = letterMask(T) | letterMask(T + 16) << 16 | letterMask(T + 32) << 32 |
                     letterMask(T + 48) << 48;
  std::uint64_t hi = letterMask(T + 63) >> 1;
  if (length < 64) {
    lo &= (std::uint64_t{1} << length) - 1;
    hi = 0;
  } else {
    hi &= (std::uint64_t{1} << (length - 64)) - 1;
  }
  std::uint64_t groups = lo & (lo >> 1 | hi << 63) & (lo >> 2 | hi << 62);
  for (; groups != 0; groups &= groups - 1)
    if (consider(T, static_cast<std::size_t>(__builtin_ctzll(groups)), best, column)) return best;
  groups = hi & hi >> 1 & hi >> 2;
  for (; groups != 0; groups &= groups - 1)
    if (consider(T, 64 + static_cast<std::size_t>(__builtin_ctzll(groups)), best, column))
      return best;
#else
  for (std::size_t i = 0; i + 2 < length; ++i)
    if (letter(T[i]) >= 0 && letter(T[i + 1]) >= 0 && letter(T[i + 2]) >= 0 &&
        consider(T, i, best, column))
      return best;
#endif
  return best;
}

}  // namespace kx9
