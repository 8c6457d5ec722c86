#include "term/frame_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "term/colors.h"
#include "term/cp437.h"
#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

namespace kx9 {
namespace {

using test::VtCell;
using test::VtScreen;

constexpr std::uint8_t kText = 0x1E;    // yellow on blue
constexpr std::uint8_t kStatus = 0x70;  // black on light grey

Screen filled(std::uint8_t ch, std::uint8_t attr) {
  Screen s;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) s.put(c, r, ch, attr);
  }
  return s;
}

// The editor's layout: a grey status bar over a blue text window.
Screen editorLike() {
  Screen s = filled(' ', kText);
  for (int c = 1; c <= kScreenCols; ++c) s.put(c, 1, ' ', kStatus);
  const std::string bar = " KX9EDIT  Line    0   Col  1   insert";
  for (std::size_t i = 0; i < bar.size(); ++i) {
    s.put(static_cast<int>(i) + 1, 1, static_cast<std::uint8_t>(bar[i]), kStatus);
  }
  s.cursorX = 1;
  s.cursorY = 2;
  return s;
}

void writeText(Screen& s, int col, int row, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    s.put(col + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr);
  }
}

// A line of words like a source file's.
std::string randomLine(std::mt19937& rng, int n) {
  static const char* words[] = {"alpha", "LDA", "beta", "MOV", "gamma", "JMP", "delta", "HLT"};
  std::string s = std::to_string(n) + ":";
  std::size_t target = 30 + rng() % 49;
  while (s.size() < target) s += std::string(" ") + words[rng() % 8];
  return s.substr(0, 78);
}

// Bytes made readable for a failure message.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 0x1B) {
      out += "\\e";
    } else if (b < 0x20) {
      out += "^" + std::string(1, static_cast<char>(b + 64));
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// Checks that the emulator shows exactly what the screen holds.
void expectShows(const VtScreen& vt, const Screen& s, const TermCaps& caps) {
  const int rows = std::min(caps.rows, kScreenRows);
  int bad = 0;
  for (int r = 1; r <= rows && bad < 5; ++r) {
    for (int c = 1; c <= kScreenCols && bad < 5; ++c) {
      const std::uint8_t code = s.ch(c, r), attr = s.attr(c, r);
      const VtCell cell = vt.cell(r, c);
      const char32_t want =
          caps.utf8 ? cp437ToUnicode(code) : static_cast<char32_t>(cp437Ascii(code));
      const int fg = attr & 15, bg = attr >> 4 & 7;
      bool ok = cell.ch == want && !cell.bg.isDefault;
      const bool blank = want == U' ';
      switch (caps.depth) {
        case ColorDepth::TrueColor:
          ok = ok && cell.bg.rgbIs(dosRgb(bg).r, dosRgb(bg).g, dosRgb(bg).b) &&
               (blank || cell.fg.rgbIs(dosRgb(fg).r, dosRgb(fg).g, dosRgb(fg).b));
          break;
        case ColorDepth::Palette256:
          ok = ok && cell.bg.index == nearest256(bg) && (blank || cell.fg.index == nearest256(fg));
          break;
        case ColorDepth::Ansi16:
          ok = ok && cell.bg.index == ansiColour(bg) &&
               (blank || cell.fg.index == ansiColour(fg) + (fg >= 8 ? 8 : 0));
          break;
        case ColorDepth::Ansi8:
          ok = ok && cell.bg.index == ansiColour(bg) &&
               (blank || (cell.fg.index == ansiColour(fg) && cell.bold == (fg >= 8)));
          break;
      }
      ok = ok && (blank || cell.blink == ((attr & 0x80) != 0));
      if (!ok) {
        ++bad;
        ADD_FAILURE() << "cell (" << c << ", " << r << "): code " << int(code) << " attr "
                      << int(attr) << " shows U+" << std::hex << int(cell.ch) << std::dec << " fg "
                      << cell.fg.index << " bg " << cell.bg.index << " bold " << cell.bold
                      << " blink " << cell.blink;
      }
    }
  }
  if (s.cursorVisible && s.cursorY <= rows) {
    EXPECT_TRUE(vt.cursorVisible());
    EXPECT_EQ(vt.cursorRow(), s.cursorY);
    EXPECT_EQ(vt.cursorCol(), s.cursorX);
  } else {
    EXPECT_FALSE(vt.cursorVisible());
  }
  EXPECT_TRUE(vt.unknownSequences().empty()) << vt.unknownSequences().front();
}

// The writer drawing into an emulator of the terminal it was told about.
struct Terminal {
  explicit Terminal(TermCaps c = {}) : caps(c), writer(c), vt(c.rows, c.cols, c.bce) {}
  std::string show(const Screen& s) {
    std::string bytes = writer.frame(s);
    vt.write(bytes);
    return bytes;
  }
  TermCaps caps;
  FrameWriter writer;
  VtScreen vt;
};

// One random change of the kinds the editor makes.
void mutate(Screen& s, std::mt19937& rng, int& lineNo) {
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  const std::uint8_t attrs[] = {kText, kStatus, 0x74, 0x4F, 0x30, 0x8E, 0x07, 0x60};
  auto attr = [&] { return attrs[rng() % 8]; };
  switch (rng() % 9) {
    case 0:  // a typed character and the cursor after it
      s.put(s.cursorX, s.cursorY, static_cast<std::uint8_t>(pick(32, 126)), kText);
      if (s.cursorX < kScreenCols) ++s.cursorX;
      break;
    case 1:  // any code anywhere
      s.put(pick(1, 80), pick(1, 25), static_cast<std::uint8_t>(rng() & 0xFF), attr());
      break;
    case 2: {  // a run of cells in one colour, up to the right edge
      int row = pick(1, 25), col = pick(1, 80);
      std::uint8_t a = attr();
      for (int c = col; c <= kScreenCols; ++c)
        s.put(c, row, static_cast<std::uint8_t>(pick(0, 255)), a);
      break;
    }
    case 3: {  // the text window scrolls by a few rows
      int n = (rng() % 2 ? pick(1, 3) : pick(1, 22)) * (rng() % 2 ? 1 : -1);
      Screen old = s;
      for (int r = 2; r <= 24; ++r) {
        int from = r + n;
        for (int c = 1; c <= kScreenCols; ++c) {
          if (from >= 2 && from <= 24) {
            s.put(c, r, old.ch(c, from), old.attr(c, from));
          } else {
            s.put(c, r, ' ', kText);
          }
        }
        if (from < 2 || from > 24) writeText(s, 1, r, randomLine(rng, ++lineNo), kText);
      }
      break;
    }
    case 4: {  // a pop-up box
      int x = pick(1, 60), y = pick(1, 20), w = pick(3, 20), h = pick(2, 5);
      std::uint8_t a = attr();
      for (int r = y; r < y + h; ++r) {
        for (int c = x; c < x + w; ++c) s.put(c, r, c == x || c == x + w - 1 ? 186 : 205, a);
      }
      break;
    }
    case 5:  // the cursor moves, shows or hides
      s.cursorX = pick(1, 80);
      s.cursorY = pick(1, 25);
      s.cursorVisible = rng() % 5 != 0;
      break;
    case 6: {  // a row blanked
      int row = pick(1, 25);
      for (int c = 1; c <= kScreenCols; ++c) s.put(c, row, rng() % 2 ? ' ' : 0, kText);
      break;
    }
    case 7: {  // the status digits
      writeText(s, 16, 1, std::to_string(pick(1000, 9999)), kStatus);
      break;
    }
    default:  // the last cell of a row and the first of the next
      s.put(80, pick(1, 24), 'E', attr());
      s.put(1, pick(2, 25), 'S', attr());
      break;
  }
}

struct CapsCase {
  const char* name;
  TermCaps caps;
  friend void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }
};

class FrameWriterCaps : public ::testing::TestWithParam<CapsCase> {};

TEST_P(FrameWriterCaps, StaysInStepWithTheTerminalThroughRandomChanges) {
  Terminal t(GetParam().caps);
  std::mt19937 rng(12345);
  int lineNo = 0;
  Screen s = editorLike();
  for (int r = 2; r <= 24; ++r) writeText(s, 1, r, randomLine(rng, ++lineNo), kText);
  std::string before;
  for (int frame = 0; frame < 600; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < changes; ++i) mutate(s, rng, lineNo);
    std::string bytes = t.show(s);
    SCOPED_TRACE("bytes: " + escaped(bytes));
    SCOPED_TRACE("bytes of the frame before: " + escaped(before));
    before = bytes;
    expectShows(t.vt, s, t.caps);
    if (HasFailure()) return;
  }
}

TEST_P(FrameWriterCaps, NoByteOfTheCellsReachesTheTerminalAsAControl) {
  Terminal t(GetParam().caps);
  Screen s;
  for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
    s.put(i % kScreenCols + 1, i / kScreenCols + 1, static_cast<std::uint8_t>(i * 7),
          static_cast<std::uint8_t>(i * 13));
  }
  std::string bytes = t.show(s);
  expectShows(t.vt, s, t.caps);
  // Take out the writer's own sequences; what is left must be glyphs and the
  // plain cursor controls CR, LF and BS.
  static const std::regex own("\x1b(\\[[0-9;?]*[A-Za-z@]|[78])");
  std::string rest = std::regex_replace(bytes, own, "");
  for (std::size_t i = 0; i < rest.size(); ++i) {
    auto b = static_cast<unsigned char>(rest[i]);
    if (b == '\r' || b == '\n' || b == '\b') continue;
    ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " at " << i;
    if (!t.caps.utf8) {
      ASSERT_LT(b, 0x80) << "non-ASCII byte outside UTF-8";
    }
    // A two-byte UTF-8 character of U+0080..U+009F would be a C1 control.
    if (b == 0xC2 && i + 1 < rest.size()) {
      ASSERT_GE(static_cast<unsigned char>(rest[i + 1]), 0xA0) << "C1 control at " << i;
    }
  }
}

TEST_P(FrameWriterCaps, ResizedTerminalIsRepaintedWhole) {
  Terminal t(GetParam().caps);
  std::mt19937 rng(99);
  int lineNo = 0;
  Screen s = editorLike();
  for (int r = 2; r <= 24; ++r) writeText(s, 1, r, randomLine(rng, ++lineNo), kText);
  t.show(s);
  // The terminal scrambled its contents (as a reflow would); after
  // invalidate() the writer must not rely on any of it.
  t.vt.write("\x1b[0m\x1b[2J\x1b[5;5Hjunk\x1b[?25l");
  t.writer.invalidate();
  t.show(s);
  expectShows(t.vt, s, t.caps);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameWriterCaps,
    ::testing::Values(CapsCase{"xterm256", {ColorDepth::Palette256, true, 25, 80, true}},
                      CapsCase{"truecolor", {ColorDepth::TrueColor, true, 25, 80, true}},
                      CapsCase{"ansi16", {ColorDepth::Ansi16, true, 25, 80, true}},
                      CapsCase{"linux8", {ColorDepth::Ansi8, true, 25, 80, true}},
                      CapsCase{"latin1", {ColorDepth::Ansi16, false, 25, 80, true}},
                      CapsCase{"rows24", {ColorDepth::Palette256, true, 24, 80, true}},
                      CapsCase{"large", {ColorDepth::Palette256, true, 40, 120, true}},
                      CapsCase{"tall", {ColorDepth::Palette256, true, 30, 80, true}},
                      CapsCase{"nosave", {ColorDepth::Palette256, true, 25, 80, false}},
                      // Erased cells come out in the default colour.
                      CapsCase{"nobce", {ColorDepth::Palette256, true, 25, 80, true, false}},
                      CapsCase{"nobce8", {ColorDepth::Ansi8, true, 25, 80, true, false}},
                      CapsCase{"nobceLarge", {ColorDepth::Ansi16, true, 40, 120, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// The banner and then the text window, as a real start shows them.
std::vector<Screen> startScreens() {
  test::Harness h;
  std::vector<Screen> shown;
  h.keys.onPresent = [&](const Screen& s) {
    if (shown.empty() || shown.back().mem != s.mem) shown.push_back(s);
  };
  h.start();
  shown.push_back(h.ed->svc.screen);
  return shown;
}

TEST(FrameWriterWithoutBce, EveryCellOfTheBannerAndTheTextWindowIsInItsColour) {
  const std::vector<Screen> screens = startScreens();
  ASSERT_GE(screens.size(), 2u);
  for (TermCaps caps : {TermCaps{ColorDepth::Palette256, true, 25, 80, true, false},
                        TermCaps{ColorDepth::Ansi8, false, 24, 80, false, false}}) {
    Terminal t(caps);
    for (std::size_t i = 0; i < screens.size(); ++i) {
      SCOPED_TRACE("screen " + std::to_string(i));
      t.show(screens[i]);
      expectShows(t.vt, screens[i], caps);
    }
  }
}

TEST(FrameWriterWithoutBce, AWriterThatErasesLeavesCellsInTheDefaultColour) {
  // The emulator's no-bce mode is what makes the test above able to fail.
  const std::vector<Screen> screens = startScreens();
  TermCaps told;  // bce assumed
  Terminal t(told);
  VtScreen plain(25, 80, false);
  bool defaultSeen = false;
  for (const Screen& s : screens) {
    plain.write(t.writer.frame(s));
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) defaultSeen |= plain.cell(r, c).bg.isDefault;
    }
  }
  EXPECT_TRUE(defaultSeen);
}

// The writer's bytes one control, sequence or character at a time.
std::vector<std::string_view> tokens(std::string_view b) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < b.size()) {
    std::size_t j = i + 1;
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B && j < b.size() && b[j] == '[') {
      ++j;
      while (j < b.size() && !(b[j] >= 0x40 && b[j] <= 0x7E)) ++j;
      ++j;
    } else if (c == 0x1B) {
      ++j;
    } else if (c >= 0x80) {
      while (j < b.size() && (static_cast<unsigned char>(b[j]) & 0xC0) == 0x80) ++j;
    }
    j = std::min(j, b.size());
    out.push_back(b.substr(i, j - i));
    i = j;
  }
  return out;
}

bool isGlyph(std::string_view t) {
  return static_cast<unsigned char>(t[0]) >= 0x20 && t[0] != 0x7F;
}

// Terminals that libvterm is not: it is fed the writer's bytes one token at
// a time, and where such a terminal would behave otherwise the difference is
// put into the emulator.
struct OtherTerminalCase {
  const char* name;
  TermCaps caps;
  // Erased and scrolled-in cells take the default colours: shown as '#' in
  // them, so that any cell the writer leaves to an erase is seen to be wrong.
  bool noBackColourErase = false;
  // DECRC also restores the cursor's visibility from DECSC.
  bool restoreRestoresVisibility = false;
  // DECRC keeps a pending wrap: the next character goes to the row below.
  bool restoreKeepsWrap = false;
  friend void PrintTo(const OtherTerminalCase& c, std::ostream* os) { *os << c.name; }
};

class OtherTerminal {
 public:
  explicit OtherTerminal(const OtherTerminalCase& c) : writer(c.caps), vt(25, 80), c_(c) {}

  void show(const Screen& s) {
    const std::string bytes = writer.frame(s);
    for (std::string_view t : tokens(bytes)) feed(t);
  }

  FrameWriter writer;
  VtScreen vt;

 private:
  // Cells left in default colours by a terminal without back-colour erase.
  void junk(int fromRow, int toRow, int fromCol) {
    std::string j =
        "\x1b"
        "7\x1b[0m";
    for (int r = fromRow; r <= toRow; ++r) {
      j += "\x1b[" + std::to_string(r) + ";" + std::to_string(fromCol) + "H";
      j += std::string(static_cast<std::size_t>(81 - fromCol), '#');
    }
    vt.write(j +
             "\x1b"
             "8");
  }

  void feed(std::string_view t) {
    const int row = vt.cursorRow(), col = vt.cursorCol();
    if (t ==
        "\x1b"
        "7")
      saved_ = {row, vt.cursorVisible()};
    if (t == "\x1b"
             "8" &&
        c_.restoreKeepsWrap && pendingWrap_)
      wrapNext_ = true;
    if (wrapNext_ && t != "\x1b"
                          "8") {
      if (isGlyph(t)) vt.write("\x1b[" + std::to_string(std::min(saved_.row + 1, 25)) + ";1H");
      wrapNext_ = false;
    }
    // A character in column 80 leaves a wrap pending; colours and the cursor's
    // visibility keep it, anything else ends it.
    if (isGlyph(t)) {
      pendingWrap_ = col == 80 && !pendingWrap_;
    } else if (t.back() != 'm' && t.substr(0, 4) != "\x1b[?2" &&
               t != "\x1b"
                    "7") {
      pendingWrap_ = false;
    }
    vt.write(t);
    if (t[0] == 0x1B && t.size() > 2 && t[1] == '[') {
      const char fin = t.back();
      const std::string arg(t.substr(2, t.size() - 3));
      if (fin == 'r') region_ = arg.empty() ? std::pair{1, 25} : std::pair{2, 24};
      if (!c_.noBackColourErase) return;
      const int n = arg.empty() ? 1 : std::atoi(arg.c_str());
      if (fin == 'J') junk(1, 25, 1);
      if (fin == 'K') junk(row, row, col);
      if (fin == 'X') {
        vt.write(
            "\x1b"
            "7\x1b[0m" +
            std::string(static_cast<std::size_t>(std::min(n, 81 - col)), '#') +
            "\x1b"
            "8");
      }
      if (fin == 'S') junk(region_.second - n + 1, region_.second, 1);
      if (fin == 'T') junk(region_.first, region_.first + n - 1, 1);
    } else if (c_.noBackColourErase && t == "\n" && row == region_.second) {
      junk(row, row, 1);
    } else if (c_.noBackColourErase &&
               t == "\x1b"
                    "M" &&
               row == region_.first) {
      junk(row, row, 1);
    } else if (c_.restoreRestoresVisibility &&
               t == "\x1b"
                    "8" &&
               saved_.row != 0) {
      vt.write(saved_.visible ? "\x1b[?25h" : "\x1b[?25l");
    }
  }

  struct Saved {
    int row = 0;
    bool visible = true;
  };
  OtherTerminalCase c_;
  Saved saved_;
  std::pair<int, int> region_{1, 25};
  bool pendingWrap_ = false, wrapNext_ = false;
};

class FrameWriterOnOtherTerminals : public ::testing::TestWithParam<OtherTerminalCase> {};

TEST_P(FrameWriterOnOtherTerminals, StaysInStepThroughRandomChanges) {
  OtherTerminal t(GetParam());
  std::mt19937 rng(4242);
  int lineNo = 0;
  Screen s = editorLike();
  for (int r = 2; r <= 24; ++r) writeText(s, 1, r, randomLine(rng, ++lineNo), kText);
  for (int frame = 0; frame < 600; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < changes; ++i) mutate(s, rng, lineNo);
    t.show(s);
    expectShows(t.vt, s, GetParam().caps);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Emulated, FrameWriterOnOtherTerminals,
                         ::testing::Values(
                             // Without the saved cursor, so that the test may use DECSC itself.
                             OtherTerminalCase{"NoBackColourErase",
                                               {ColorDepth::Palette256, true, 25, 80, false, false},
                                               true},
                             OtherTerminalCase{"RestoreRestoresVisibility", {}, false, true},
                             OtherTerminalCase{"RestoreKeepsPendingWrap", {}, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameWriter, UnchangedScreenSendsNothing) {
  Terminal t;
  Screen s = editorLike();
  EXPECT_FALSE(t.show(s).empty());
  EXPECT_EQ(t.show(s), "");
}

TEST(FrameWriter, CharacterTypedInTheColourInEffectIsOneByte) {
  Terminal t;
  Screen s = editorLike();
  t.show(s);
  writeText(s, 1, 2, "ab", kText);
  s.cursorX = 3;
  t.show(s);
  s.put(3, 2, 'c', kText);
  s.cursorX = 4;
  EXPECT_EQ(t.show(s), "c");
  // Blank to blank with another character code is no change either.
  s.put(10, 5, 0, kText);
  EXPECT_EQ(t.show(s), "");
}

TEST(FrameWriter, CursorMovesOnlyWhereTheNextCellDoesNotFollow) {
  Terminal t;
  Screen s = editorLike();
  t.show(s);
  s.put(1, 2, '>', kText);
  s.cursorX = 2;
  t.show(s);
  writeText(s, 1, 5, "hello", kText);
  s.cursorX = 6;
  s.cursorY = 5;
  // One short move (LFs or CUP) to the start of the run, then only glyphs.
  std::string bytes = t.show(s);
  EXPECT_LE(bytes.size(), 4u + 5u) << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "hello");
}

TEST(FrameWriter, ColourIsSentOnlyWhenItChanges) {
  Terminal t;
  Screen s = editorLike();
  t.show(s);
  s.put(1, 2, '>', kText);
  t.show(s);
  writeText(s, 1, 3, "one", kText);
  writeText(s, 1, 4, "two", kText);
  s.cursorX = 4;
  s.cursorY = 4;
  std::string bytes = t.show(s);
  EXPECT_EQ(bytes.find('m'), std::string::npos) << bytes;
}

// A keystroke in the editor changes a text cell and the column number in the
// status bar: the writer keeps the status colour in the saved cursor and
// orders the two colours so that each keystroke costs well under 29 bytes.
TEST(FrameWriter, TypingInTheEditorIsCheap) {
  Terminal t;
  Screen s = editorLike();
  t.show(s);
  std::size_t total = 0;
  const int keys = 60;
  for (int i = 1; i <= keys; ++i) {
    s.put(i, 2, static_cast<std::uint8_t>('a' + i % 26), kText);
    s.cursorX = i + 1;
    std::string col = std::to_string(i + 1);
    writeText(s, 28 - static_cast<int>(col.size()), 1, col, kStatus);
    total += t.show(s).size();
    expectShows(t.vt, s, t.caps);
  }
  EXPECT_LE(total / keys, 24u);
}

TEST(FrameWriter, ScrollByOneRowUsesTheScrollRegion) {
  Terminal t;
  std::mt19937 rng(5);
  Screen s = editorLike();
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back(randomLine(rng, i));
  auto view = [&](int top) {
    for (int r = 2; r <= 24; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) s.put(c, r, ' ', kText);
      writeText(s, 1, r, lines[static_cast<std::size_t>(top + r - 2)], kText);
    }
  };
  view(0);
  s.cursorY = 24;
  t.show(s);
  bool regionSet = false;
  int previous = 0;
  for (int top : {1, 2, 3, 2, 1}) {
    view(top);
    std::string bytes = t.show(s);
    expectShows(t.vt, s, t.caps);
    regionSet = regionSet || bytes.find("\x1b[2;24r") != std::string::npos;
    // The one new line and a few bytes to scroll: far less than a redraw.
    const int newLine = top > previous ? top + 22 : top;
    previous = top;
    const std::size_t line = lines[static_cast<std::size_t>(newLine)].size();
    EXPECT_LT(bytes.size(), line + 40) << "top " << top << ": " << escaped(bytes);
  }
  EXPECT_TRUE(regionSet);
}

// Down on the last row with the cursor inside the line: each key scrolls the
// text window, brings in one line and changes the line number. The colour of
// the text is set at most every other key, and the new line is drawn from the
// cursor's column round to it, so no move follows it.
TEST(FrameWriter, ScrollingDownWithTheCursorInsideTheLineIsCheap) {
  Terminal t;
  std::mt19937 rng(7);
  Screen s = editorLike();
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back(randomLine(rng, 100 + i));
  auto view = [&](int top) {
    for (int r = 2; r <= 24; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) s.put(c, r, ' ', kText);
      writeText(s, 1, r, lines[static_cast<std::size_t>(top + r - 2)], kText);
    }
    writeText(s, 16, 1, std::to_string(1000 + top), kStatus);
  };
  view(0);
  s.cursorX = 7;
  s.cursorY = 24;
  t.show(s);
  std::size_t overhead = 0;
  const int keys = 30;
  for (int top = 1; top <= keys; ++top) {
    view(top);
    const std::string bytes = t.show(s);
    expectShows(t.vt, s, t.caps);
    const std::size_t line = lines[static_cast<std::size_t>(top + 22)].size();
    ASSERT_GT(bytes.size(), line) << escaped(bytes);
    overhead += bytes.size() - line;
  }
  // Under 22.7 bytes a key on average.
  EXPECT_LE(overhead, 680u);
}

TEST(FrameWriter, PageScrollKeepsTheRowsStillShown) {
  Terminal t;
  std::mt19937 rng(6);
  Screen s = editorLike();
  std::vector<std::string> lines;
  for (int i = 0; i < 80; ++i) lines.push_back(randomLine(rng, i));
  auto view = [&](int top) {
    for (int r = 2; r <= 24; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) s.put(c, r, ' ', kText);
      writeText(s, 1, r, lines[static_cast<std::size_t>(top + r - 2)], kText);
    }
  };
  view(0);
  t.show(s);
  std::size_t full = 0;
  for (int r = 2; r <= 24; ++r) full += lines[static_cast<std::size_t>(20 + r - 2)].size();
  view(20);
  std::string bytes = t.show(s);
  expectShows(t.vt, s, t.caps);
  // Three rows come from the old page: fewer bytes than all 23 new lines.
  EXPECT_LT(bytes.size(), full);
}

TEST(FrameWriter, RedAndBlueTradePlacesOnSixteenColours) {
  Terminal t({ColorDepth::Ansi16, true, 25, 80, true});
  Screen s = filled(' ', 0x07);
  s.put(1, 1, 'R', 0x14);  // red on blue
  s.put(2, 1, 'B', 0x41);  // blue on red
  s.put(3, 1, 'b', 0x06);  // brown
  s.put(4, 1, 'y', 0x0E);  // yellow
  t.show(s);
  EXPECT_EQ(t.vt.cell(1, 1).fg.index, 1);
  EXPECT_EQ(t.vt.cell(1, 1).bg.index, 4);
  EXPECT_EQ(t.vt.cell(1, 2).fg.index, 4);
  EXPECT_EQ(t.vt.cell(1, 2).bg.index, 1);
  EXPECT_EQ(t.vt.cell(1, 3).fg.index, 3);
  EXPECT_EQ(t.vt.cell(1, 4).fg.index, 11);
}

TEST(FrameWriter, BrightForegroundIsBoldOnEightColours) {
  Terminal t({ColorDepth::Ansi8, true, 25, 80, true});
  Screen s = filled(' ', 0x07);
  s.put(1, 1, 'y', 0x0E);
  s.put(2, 1, 'b', 0x06);
  s.put(3, 1, 'w', 0x1F);
  t.show(s);
  EXPECT_EQ(t.vt.cell(1, 1).fg.index, 3);
  EXPECT_TRUE(t.vt.cell(1, 1).bold);
  EXPECT_EQ(t.vt.cell(1, 2).fg.index, 3);
  EXPECT_FALSE(t.vt.cell(1, 2).bold);
  EXPECT_EQ(t.vt.cell(1, 3).fg.index, 7);
  EXPECT_TRUE(t.vt.cell(1, 3).bold);
}

TEST(FrameWriter, BlinkBitShowsAsBlink) {
  Terminal t;
  Screen s = filled(' ', 0x07);
  s.put(1, 1, '*', 0x9E);
  s.put(2, 1, '*', 0x1E);
  t.show(s);
  EXPECT_TRUE(t.vt.cell(1, 1).blink);
  EXPECT_FALSE(t.vt.cell(1, 2).blink);
  EXPECT_EQ(t.vt.cell(1, 1).fg.index, nearest256(14));
}

TEST(FrameWriter, TrueColourShowsThePcPalette) {
  Terminal t({ColorDepth::TrueColor, true, 25, 80, true});
  Screen s = filled(' ', 0x60);  // brown background
  s.put(1, 1, 'x', 0x6E);
  t.show(s);
  EXPECT_TRUE(t.vt.cell(1, 1).bg.rgbIs(0xAA, 0x55, 0x00));
  EXPECT_TRUE(t.vt.cell(1, 1).fg.rgbIs(0xFF, 0xFF, 0x55));
  EXPECT_TRUE(t.vt.cell(20, 70).bg.rgbIs(0xAA, 0x55, 0x00));
}

TEST(FrameWriter, OutsideUtf8FramesAreAsciiAndOtherHighCodesQuestionMarks) {
  Terminal t({ColorDepth::Ansi16, false, 25, 80, true});
  Screen s = filled(' ', 0x07);
  const std::uint8_t codes[] = {201, 205, 187, 186, 200, 188, 196, 179, 0x84, 1, 'a'};
  for (std::size_t i = 0; i < sizeof codes; ++i) s.put(static_cast<int>(i) + 1, 1, codes[i], 0x07);
  std::string bytes = t.show(s);
  EXPECT_EQ(t.vt.rowText(1).substr(0, 11), "+=+|++-|??a");
  for (char b : bytes) EXPECT_LT(static_cast<unsigned char>(b), 0x80);
}

TEST(FrameWriter, TwentyFourRowTerminalShowsRowsOneToTwentyFour) {
  Terminal t({ColorDepth::Palette256, true, 24, 80, true});
  EXPECT_EQ(t.writer.shownRows(), 24);
  Screen s = editorLike();
  writeText(s, 1, 24, "last shown", kText);
  writeText(s, 1, 25, "never shown", kText);
  t.show(s);
  EXPECT_EQ(t.vt.rowText(24).substr(0, 10), "last shown");
  EXPECT_FALSE(t.vt.contains("never"));
  // The bottom row must never scroll the terminal.
  EXPECT_EQ(t.vt.rowText(1).substr(0, 8), " KX9EDIT");
}

TEST(FrameWriter, TooSmallTerminalShowsANoticeUntilLargeEnough) {
  Terminal t({ColorDepth::Palette256, true, 20, 70, true});
  Screen s = editorLike();
  EXPECT_EQ(t.writer.shownRows(), 0);
  t.show(s);
  EXPECT_TRUE(t.vt.contains("KX9EDIT needs a terminal of 80 x 24"));
  EXPECT_FALSE(t.vt.cursorVisible());
  EXPECT_EQ(t.show(s), "");
  TermCaps big{ColorDepth::Palette256, true, 25, 80, true};
  t.writer.setCaps(big);
  t.vt.resize(25, 80);
  t.caps = big;
  t.show(s);
  expectShows(t.vt, s, t.caps);
}

TEST(FrameWriter, HiddenCursorIsHiddenAndShownAgain) {
  Terminal t;
  Screen s = editorLike();
  s.cursorVisible = false;
  t.show(s);
  EXPECT_FALSE(t.vt.cursorVisible());
  s.cursorVisible = true;
  s.cursorX = 7;
  s.cursorY = 9;
  t.show(s);
  EXPECT_TRUE(t.vt.cursorVisible());
  EXPECT_EQ(t.vt.cursorRow(), 9);
  EXPECT_EQ(t.vt.cursorCol(), 7);
}

}  // namespace
}  // namespace kx9
