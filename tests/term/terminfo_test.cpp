/*
 * Checks how terminal descriptions are read and turned into a colour depth and a bce flag. The
 * fixture compiles small entries with tic and points TERMINFO at the result, and its tests look
 * them up by name through readTermInfo. The table of cases further down gives describeTerminal
 * entries built in memory, so its choice between entry, built-in table and COLORTERM is checked
 * without a terminfo database. TERMINFO belongs to the whole process, so the fixture puts it back
 * after each test.
 */
#include "term/terminfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/harness.h"

namespace kx9 {
namespace {

// Two made-up entries compiled with tic into the test's own directory.
constexpr const char* kEntries = R"(kx9term-a|a test terminal with bce,
	colors#256, bce,
	kcuu1=\E[A, kf1=\E[25~, khome=\EOw, kbs=^H, kdch1=\177,
	setaf=\E[3%p1%dm,
kx9term-b|a test terminal without bce,
	colors#8,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m,
kx9term-c|a user's broken entry,
	colors#8,
	setaf=%P%g%l, setab=%p1%s, cup=%p1%p2%P,
kx9term-d|one whose setaf takes the colour for a string,
	colors#8,
	setaf=%p1%l,
)";

class TermInfoEntries : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of its statement, so tic finds the source
  // complete. TERMINFO is set last, once the compiled database exists.
  void SetUp() override {
    { std::ofstream(dir.file("entries.src")) << kEntries; }
    // Single quotes keep a path with blanks one word for the shell.
    const std::string cmd = "tic -o '" + dir.file("db") + "' '" + dir.file("entries.src") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The value is copied into a string before setenv runs, which may make the pointer from getenv
    // invalid.
    const char* old = std::getenv("TERMINFO");
    if (old != nullptr) oldTerminfo = old;
    ::setenv("TERMINFO", dir.file("db").c_str(), 1);
  }
  // TermInfoSystem reads the machine's own entries in the same process, so the variable must not
  // go on naming this directory.
  void TearDown() override {
    if (oldTerminfo) {
      ::setenv("TERMINFO", oldTerminfo->c_str(), 1);
    } else {
      ::unsetenv("TERMINFO");
    }
  }
  test::TempDir dir;
  // Empty when TERMINFO was not set, which is not the same as set to an empty string: the one is
  // undone by unsetenv, the other by setenv.
  std::optional<std::string> oldTerminfo;
};

// Wants exactly one match of bytes and scan code together, so a key listed twice fails just as a
// missing one does.
bool hasKey(const TermInfo& info, const std::string& bytes, int scan) {
  return std::count(info.keys.begin(), info.keys.end(),
                    KeySequence{bytes, static_cast<std::uint8_t>(scan)}) == 1;
}

TEST_F(TermInfoEntries, ColoursBceAndKeysComeFromTheEntry) {
  const std::optional<TermInfo> a = readTermInfo("kx9term-a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->colors, 256);
  EXPECT_TRUE(a->bce);
  // The capability decides the scan code and its value the bytes: kcuu1 gives 72, kf1 59 and khome
  // 71.
  EXPECT_TRUE(hasKey(*a, "\x1b[A", 72));
  EXPECT_TRUE(hasKey(*a, "\x1b[25~", 59));
  EXPECT_TRUE(hasKey(*a, "\x1bOw", 71));
  // Backspace and Delete as single bytes are plain keys, not sequences.
  EXPECT_EQ(a->keys.size(), 3u);

  const std::optional<TermInfo> b = readTermInfo("kx9term-b");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->colors, 8);
  EXPECT_FALSE(b->bce);
  EXPECT_TRUE(b->keys.empty());
}

// The entry's strings are the user's: one that libtinfo's interpreter would
// crash on is read as any other entry, since no parameterised string is run.
TEST_F(TermInfoEntries, ABrokenParameterisedStringIsNotUsed) {
  for (const char* name : {"kx9term-c", "kx9term-d"}) {
    const std::optional<TermInfo> broken = readTermInfo(name);
    ASSERT_TRUE(broken.has_value()) << name;
    EXPECT_EQ(broken->colors, 8) << name;
  }
  const std::optional<TermInfo> c = readTermInfo("kx9term-c");
  // The built-in table decides the depth alone.
  EXPECT_EQ(describeTerminal(TermCaps{}, c, "kx9term-c", nullptr).depth,
            describeTerminal(TermCaps{}, std::nullopt, "kx9term-c", nullptr).depth);
}

// An unknown name, an empty one and a null pointer come back alike, as an empty optional.
TEST_F(TermInfoEntries, NoEntryOrNoNameIsNothing) {
  EXPECT_FALSE(readTermInfo("kx9term-none").has_value());
  EXPECT_FALSE(readTermInfo("").has_value());
  EXPECT_FALSE(readTermInfo(nullptr).has_value());
}

// Runs outside the fixture, so the system's terminfo database must hold both entries.
TEST(TermInfoSystem, GnuScreenHasNoBceAndXtermHasIt) {
  const std::optional<TermInfo> screen = readTermInfo("screen");
  ASSERT_TRUE(screen.has_value());
  EXPECT_FALSE(screen->bce);
  const std::optional<TermInfo> xterm = readTermInfo("xterm-256color");
  ASSERT_TRUE(xterm.has_value());
  EXPECT_TRUE(xterm->bce);
  EXPECT_EQ(xterm->colors, 256);
  // The bytes differ from those kx9term-a has for kf1, yet the scan code is the same 59.
  EXPECT_TRUE(hasKey(*xterm, "\x1bOP", 59));
}

// An empty entry stands for a terminal without one, a null colorterm for a variable that is not
// set.
struct DescribeCase {
  const char* what;
  std::optional<TermInfo> entry;
  const char* term;
  const char* colorterm;
  ColorDepth depth;
  bool bce;
};

TermInfo entry(int colors, bool bce) {
  TermInfo t;
  t.colors = colors;
  t.bce = bce;
  return t;
}

// Where a case has an entry, bce is the entry's own value, while depth is the greatest that entry,
// table or COLORTERM offers: 8 colours under xterm-256color still give Palette256, and truecolor
// lifts an 8-colour screen to TrueColor.
TEST(DescribeTerminal, DepthAndBceFromEntryTableAndColorterm) {
  const DescribeCase cases[] = {
      {"no entry: the table", std::nullopt, "xterm-256color", nullptr, ColorDepth::Palette256,
       true},
      {"no entry, Linux console", std::nullopt, "linux", nullptr, ColorDepth::Ansi8, true},
      {"entry of 256 under a name the table does not know", entry(256, false), "alacritty", nullptr,
       ColorDepth::Palette256, false},
      {"direct colour entry", entry(1 << 24, true), "xterm-direct", nullptr, ColorDepth::TrueColor,
       true},
      {"eight colours only", entry(8, true), "linux", nullptr, ColorDepth::Ansi8, true},
      {"an understating entry does not lower the table", entry(8, true), "xterm-256color", nullptr,
       ColorDepth::Palette256, true},
      {"no colours in the entry", entry(-1, false), "vt100", nullptr, ColorDepth::Ansi8, false},
      {"COLORTERM truecolor", entry(8, false), "screen", "truecolor", ColorDepth::TrueColor, false},
      {"COLORTERM 24bit", std::nullopt, "vt100", "24bit", ColorDepth::TrueColor, true},
      {"another COLORTERM is no promise", entry(256, true), "foot", "yes", ColorDepth::Palette256,
       true},
      // Each depth from its least number of colours on, under a name whose table says eight.
      {"15 colours", entry(15, true), "vt100", nullptr, ColorDepth::Ansi8, true},
      {"16 colours", entry(16, true), "vt100", nullptr, ColorDepth::Ansi16, true},
      {"255 colours", entry(255, true), "vt100", nullptr, ColorDepth::Ansi16, true},
      {"256 colours", entry(256, true), "vt100", nullptr, ColorDepth::Palette256, true},
      {"one short of direct colour", entry((1 << 24) - 1, true), "vt100", nullptr,
       ColorDepth::Palette256, true},
  };
  for (const DescribeCase& c : cases) {
    TermCaps base;
    // Neither depth nor bce: it has to come through describeTerminal unchanged.
    base.rows = 30;
    const TermCaps got = describeTerminal(base, c.entry, c.term, c.colorterm);
    EXPECT_EQ(got.depth, c.depth) << c.what;
    EXPECT_EQ(got.bce, c.bce) << c.what;
    EXPECT_EQ(got.rows, 30) << c.what;
  }
}

}  // namespace
}  // namespace kx9
