// The real terminal back end under a terminal emulator: glyphs and colours of
// every code, the editor's start and end, and giving the terminal back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "term/caps.h"
#include "tests/e2e/programs/glyph_screen.h"
#include "tests/support/harness.h"
#include "tests/support/pc_oracle.h"
#include "tests/support/vterm_harness.h"

namespace kx9::test {
namespace {

const std::string kGlyphs = KX9_BINARY_DIR "/tests/kx9glyphs";
const std::string kEditor = KX9_BINARY_DIR "/kx9edit";
constexpr const char* kGoodBye = "Good Bye from the KX 9 - Editor !";

std::vector<std::string> envWith(std::vector<std::string> extra) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

struct GlyphCase {
  const char* name;
  std::vector<std::string> env;
  ColorDepth depth;
  bool utf8;
  friend void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }
};

class GlyphProgram : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphProgram, EveryCodeShowsAsItsGlyphInItsColours) {
  const GlyphCase& gc = GetParam();
  PtySession::Options opt;
  opt.env = envWith(gc.env);
  PtySession p(kGlyphs, opt);
  const Screen want = glyphScreen();
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) {
    return vt.altScreen() && vt.cell(24, 16).ch == U'X';
  })) << "the picture never appeared";
  ASSERT_TRUE(p.waitQuiet());
  const VtScreen& vt = p.screen();
  int bad = 0;
  for (int r = 1; r <= kScreenRows && bad < 5; ++r) {
    for (int c = 1; c <= kScreenCols && bad < 5; ++c) {
      const std::uint8_t code = want.ch(c, r), attr = want.attr(c, r);
      const VtCell cell = vt.cell(r, c);
      const char32_t glyph = gc.utf8 ? pcGlyph(code) : static_cast<char32_t>(pcStandIn(code));
      const PcColour& fg = kPcColours[attr & 15];
      const PcColour& bg = kPcColours[attr >> 4 & 7];
      const bool bright = (attr & 15) >= 8;
      bool ok = cell.ch == glyph;
      if (gc.depth == ColorDepth::TrueColor) {
        ok = ok && cell.bg.rgbIs(bg.r, bg.g, bg.b) &&
             (glyph == U' ' || cell.fg.rgbIs(fg.r, fg.g, fg.b));
      } else if (gc.depth == ColorDepth::Palette256) {
        ok = ok && cell.bg.index == bg.xterm256 && (glyph == U' ' || cell.fg.index == fg.xterm256);
      } else {
        const bool eight = gc.depth == ColorDepth::Ansi8;
        const int fgIndex = fg.ansi + (bright && !eight ? 8 : 0);
        ok = ok && cell.bg.index == bg.ansi &&
             (glyph == U' ' || (cell.fg.index == fgIndex && cell.bold == (eight && bright)));
      }
      ok = ok && (glyph == U' ' || cell.blink == ((attr & 0x80) != 0));
      if (!ok) {
        ++bad;
        ADD_FAILURE() << "cell (" << c << ", " << r << ") code " << int(code) << " attr "
                      << int(attr) << ": U+" << std::hex << int(cell.ch) << std::dec << " fg "
                      << cell.fg.index << " bg " << cell.bg.index;
      }
    }
  }
  EXPECT_TRUE(vt.unknownSequences().empty()) << vt.unknownSequences().front();
  EXPECT_EQ(vt.cursorRow(), want.cursorY);
  EXPECT_EQ(vt.cursorCol(), want.cursorX);
  EXPECT_TRUE(vt.cursorVisible());
  p.send("q");
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_FALSE(p.screen().altScreen());
  EXPECT_TRUE(p.screen().contains("done"));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, GlyphProgram,
    ::testing::Values(
        GlyphCase{
            "xterm256", {"TERM=xterm-256color", "LANG=C.UTF-8"}, ColorDepth::Palette256, true},
        GlyphCase{"truecolor",
                  {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"},
                  ColorDepth::TrueColor,
                  true},
        GlyphCase{"xterm16", {"TERM=xterm", "LC_ALL=C.UTF-8"}, ColorDepth::Ansi16, true},
        GlyphCase{"linux8", {"TERM=linux", "LANG=C.UTF-8"}, ColorDepth::Ansi8, true},
        GlyphCase{"ascii", {"TERM=xterm-256color", "LANG=C"}, ColorDepth::Palette256, false},
        // The locale as users spell it, installed or not, and which variable wins.
        GlyphCase{
            "utf8Spelled", {"TERM=xterm-256color", "LANG=C.utf8"}, ColorDepth::Palette256, true},
        GlyphCase{"utf8NotInstalled",
                  {"TERM=xterm-256color", "LANG=xx_XX.utf8"},
                  ColorDepth::Palette256,
                  true},
        GlyphCase{"lcCtypeNotInstalled",
                  {"TERM=xterm-256color", "LC_CTYPE=xx_XX.UTF8", "LANG=C"},
                  ColorDepth::Palette256,
                  true},
        GlyphCase{"otherNotInstalled",
                  {"TERM=xterm-256color", "LANG=xx_XX.ISO-8859-1"},
                  ColorDepth::Palette256,
                  false},
        GlyphCase{"lcAllWins",
                  {"TERM=xterm-256color", "LC_ALL=C", "LANG=C.UTF-8"},
                  ColorDepth::Palette256,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The glyph program's picture is up (its last row of colours is drawn).
bool pictureShown(const VtScreen& vt) {
  return vt.altScreen() && vt.cell(24, 16).ch == U'X' && vt.cell(1, 2).ch == U'☺';
}

// The glyph program, started and showing its picture.
class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.waitFor(pictureShown, 5000)) << "the picture never appeared";
    ASSERT_TRUE(p.waitQuiet());
  }
  PtySession p{kGlyphs};
};

TEST_F(RealTerminal, SmallTerminalShowsANoticeUntilResizedBack) {
  p.resize(20, 70);
  EXPECT_TRUE(p.waitForText("KX9EDIT needs a terminal of 80 x 24 (this one is 70 x 20)", 5000));
  EXPECT_FALSE(p.screen().cursorVisible());
  p.resize(24, 80);
  // 24 rows: rows 1 to 24 of the picture, from the top.
  EXPECT_TRUE(p.waitFor(pictureShown, 5000));
  EXPECT_EQ(p.screen().rowText(1).substr(0, 7), " ☺☻");
  p.resize(25, 80);
  EXPECT_TRUE(p.waitQuiet());
  EXPECT_TRUE(pictureShown(p.screen()));
}

TEST_F(RealTerminal, StopAndContinueRepaintsTheWholeScreen) {
  const std::size_t mark = p.output().size();
  p.signal(SIGSTOP);
  p.signal(SIGCONT);
  EXPECT_TRUE(p.waitFor([&](const VtScreen&) { return p.output().size() > mark; }, 5000));
  EXPECT_TRUE(p.waitQuiet());
  EXPECT_NE(p.output().find("\x1b[2J", mark), std::string::npos) << "no full repaint";
  EXPECT_TRUE(pictureShown(p.screen()));
}

TEST_F(RealTerminal, SuspendGivesTheTerminalBackAndTakesItAgain) {
  const std::size_t mark = p.output().size();
  // The program's process group has no shell to stop it for (it is
  // orphaned), so the kernel lets it go on at once: it must leave the
  // alternate screen, come back and repaint.
  p.signal(SIGTSTP);
  EXPECT_TRUE(p.waitFor(
      [&](const VtScreen&) { return p.output().find("\x1b[?1049h", mark) != std::string::npos; },
      5000));
  EXPECT_TRUE(p.waitQuiet());
  const std::string after = p.output().substr(mark);
  EXPECT_LT(after.find("\x1b[?1049l"), after.find("\x1b[?1049h"));
  EXPECT_TRUE(pictureShown(p.screen()));
}

// Sent by another process, a crash signal is a request to end.
TEST_F(RealTerminal, ACrashSignalFromOutsideGivesTheTerminalBackAndEnds) {
  p.signal(SIGSEGV);
  EXPECT_EQ(p.waitExit(), 1);
  EXPECT_FALSE(p.screen().altScreen());
  EXPECT_TRUE(p.screen().cursorVisible());
}

// The editor's text window: rows 2 to 24 blank in yellow on blue.
bool textWindowShown(const VtScreen& vt) {
  for (int r : {2, 12, 24}) {
    VtCell c = vt.cell(r, 40);
    if (c.bg.index != kPcColours[1].xterm256) return false;
  }
  return vt.cell(1, 40).bg.index == kPcColours[7].xterm256;
}

// Starts the editor behind a line of shell output, as from a prompt.
PtySession startEditor() {
  PtySession::Options opt;
  opt.args = {"-c", "printf 'shell line\\r\\n'; exec " + kEditor};
  return PtySession("/bin/sh", opt);
}

void expectGivenBack(const PtySession& p) {
  const VtScreen& vt = p.screen();
  EXPECT_FALSE(vt.altScreen());
  EXPECT_TRUE(vt.cursorVisible());
  EXPECT_EQ(vt.rowText(1).substr(0, 10), "shell line");
}

struct EndCase {
  const char* name;
  bool alone;  // Esc needs silence after it; Alt-X arrives as one write
  std::string keys;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class EditorEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(EditorEnd, LeavesWithTheMessageAndStatusZero) {
  PtySession p = startEditor();
  ASSERT_TRUE(p.waitFor(textWindowShown, 15000)) << "no text window after the banner";
  EXPECT_EQ(p.screen().cell(12, 40).bg.index, kPcColours[1].xterm256);
  EXPECT_TRUE(p.screen().altScreen());
  if (GetParam().alone) {
    p.sendEsc();
  } else {
    p.send(GetParam().keys);
  }
  EXPECT_EQ(p.waitExit(10000), 0);
  expectGivenBack(p);
  EXPECT_EQ(p.screen().rowText(2).substr(0, 33), kGoodBye);
  EXPECT_TRUE(p.screen().unknownSequences().empty()) << p.screen().unknownSequences().front();
}

INSTANTIATE_TEST_SUITE_P(Keys, EditorEnd,
                         ::testing::Values(EndCase{"AltX", false, "\x1bx"},
                                           EndCase{"Esc", true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorEnd, SigtermGivesTheTerminalBackWithStatusOne) {
  PtySession p = startEditor();
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return vt.altScreen(); }, 5000));
  p.waitQuiet();
  p.signal(SIGTERM);
  EXPECT_EQ(p.waitExit(10000), 1);
  expectGivenBack(p);
}

TEST(EditorEnd, WithoutATerminalSaysSoAndExitsOne) {
  TempDir dir;
  writeFile("in.txt", "");
  const std::string cmd = kEditor + " <in.txt >out.txt 2>err.txt";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = readFile("err.txt");
  EXPECT_NE(text.find("terminal"), std::string::npos) << text;
}

// A lone Esc acts after the short wait that tells it from the start of a
// sequence (25 ms), not after the long one for a sequence begun (500 ms).
// The bound is a deadline far beyond the short wait, not a measurement;
// three tries keep a busy machine from failing it once.
TEST(EditorKeys, ALoneEscActsWithoutTheLongWait) {
  constexpr int kDeadlineMs = 250;
  PtySession p = startEditor();
  ASSERT_TRUE(p.waitFor(textWindowShown, 15000)) << "no text window after the banner";
  auto promptShown = [](const VtScreen& vt) { return vt.contains("Enter Filename :"); };
  bool inTime = false;
  for (int attempt = 0; attempt < 3 && !inTime; ++attempt) {
    p.send("\x1bl");  // Alt-L opens the file-name field, which Esc closes
    ASSERT_TRUE(p.waitFor(promptShown, 5000));
    ASSERT_TRUE(p.waitQuiet());
    p.send("\x1b");
    inTime = p.waitFor([&](const VtScreen& vt) { return !promptShown(vt); }, kDeadlineMs);
    ASSERT_TRUE(p.waitFor([&](const VtScreen& vt) { return !promptShown(vt); }, 5000));
  }
  EXPECT_TRUE(inTime) << "the field stayed up " << kDeadlineMs << " ms after a lone Esc";
  p.sendEsc();
  EXPECT_EQ(p.waitExit(10000), 0);
}

}  // namespace
}  // namespace kx9::test
