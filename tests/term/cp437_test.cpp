#include "term/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

#include "tests/support/pc_oracle.h"

namespace kx9 {
namespace {

// Takes one character of one to three bytes and lets the length pick the form, without checking
// the bytes. E2 95 90 gives 2 << 12 | 0x15 << 6 | 0x10, which is U+2550.
char32_t decodeUtf8(std::string_view s) {
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char is
  // signed.
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

TEST(Cp437, ControlCodesShowThePcGlyphs) {
  const std::u32string expected = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (int code = 0; code < 32; ++code) {
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)),
              expected[static_cast<std::size_t>(code)])
        << "code " << code;
  }
  EXPECT_EQ(cp437ToUnicode(127), U'⌂');
  for (int code = 32; code < 127; ++code) {
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
  }
}

// The upper half against the C library's own IBM437 converter.
TEST(Cp437, UpperHalfAgreesWithIconv) {
  // Naming the byte order keeps a byte order mark out of the output and lets the bytes be joined
  // the same way on any host.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no IBM437 converter in the C library";
  for (int code = 128; code < 256; ++code) {
    // iconv advances the pointers and lowers the counts, so they are set up afresh for each code.
    char in = static_cast<char>(code);
    char out[8] = {};
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
    // Three bytes are enough, because Unicode ends at U+10FFFF.
    char32_t u = static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
                 static_cast<unsigned char>(out[2]) << 16;
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)), u) << "code " << code;
  }
  iconv_close(cd);
  EXPECT_EQ(cp437ToUnicode(205), U'═');
  EXPECT_EQ(cp437ToUnicode(255), U'\u00A0');
}

TEST(Cp437, Utf8IsTheCharacterAndNeverAControl) {
  std::set<char32_t> seen;
  // Code 0 is left out because it shows as a space, like code 32, and would fail the uniqueness
  // check.
  for (int code = 1; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    char32_t u = decodeUtf8(cp437Utf8(c));
    EXPECT_EQ(u, cp437ToUnicode(c)) << "code " << code;
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "code " << code << " is a control";
    EXPECT_TRUE(seen.insert(u).second) << "code " << code << " shares its character";
  }
  EXPECT_EQ(cp437Utf8(0), " ");
}

TEST(Cp437, AsciiStandInsArePrintable) {
  struct Case {
    std::uint8_t code;
    char shown;
  };
  // Lines become | - or =, corners and crossings +, blocks and shades #, and other codes outside
  // printable ASCII a question mark, except 0, which is blank.
  const Case cases[] = {{0, ' '},   {1, '?'},   {27, '?'},  {65, 'A'},  {126, '~'},
                        {127, '?'}, {128, '?'}, {179, '|'}, {186, '|'}, {196, '-'},
                        {205, '='}, {201, '+'}, {187, '+'}, {200, '+'}, {188, '+'},
                        {218, '+'}, {197, '+'}, {219, '#'}, {176, '#'}, {220, '#'},
                        {223, '#'}, {224, '?'}, {225, '?'}, {254, '?'}, {255, '?'}};
  for (const Case& c : cases) EXPECT_EQ(cp437Ascii(c.code), c.shown) << "code " << int(c.code);
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(cp437Ascii(c), test::pcStandIn(c))
        << "code " << code << " (U+" << std::hex << int(test::pcGlyph(c)) << ")";
  }
}

}  // namespace
}  // namespace kx9
