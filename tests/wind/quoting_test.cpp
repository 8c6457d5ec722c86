#include "wind/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace kx9 {
namespace {

TEST(Escaped, ControlBytesAndBrokenUtf8AreShownAndTheRestStays) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain.kx9", "plain.kx9"},
      {"m\x1b]0;X\a.kx9", "m\\e]0;X\\a.kx9"},
      {"a\nfake.kx9:1:5: b", "a\\nfake.kx9:1:5: b"},
      {"\t\r\b\f\v", "\\t\\r\\b\\f\\v"},
      {std::string("n\0ul", 4), "n\\x00ul"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"back\\slash", "back\\\\slash"},
      // UTF-8 stays, C1 controls in it and bytes that are no UTF-8 do not.
      {"\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xc3", "\\xc3"},
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xe2\x82", "\\xe2\\x82"},           // cut short
      // Bytes that begin no UTF-8 character, whatever follows them.
      {"\xf8\x80\x80", "\\xf8\\x80\\x80"},
      {"\xff\xbf\xbf\xbf", "\\xff\\xbf\\xbf\\xbf"},
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace kx9
