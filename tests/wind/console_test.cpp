#include <gtest/gtest.h>

#include <string>

#include "tests/support/scripted.h"
#include "wind/console.h"

namespace kx9 {
namespace {

struct ConsoleTest : ::testing::Test {
  Screen screen;
  ScriptedPlatform keys;
  Console con{screen, keys};
  std::string row(int r, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(screen.ch(c, r)));
    return s;
  }
};

TEST_F(ConsoleTest, WrapsAndScrollsInsideItsWindow) {
  con.TEXTBACKGROUND(1);
  con.TEXTCOLOR(14);
  EXPECT_EQ(con.TEXTATTR, 0x1E);
  con.WINDOW(10, 5, 14, 7);  // 5 columns, 3 rows
  con.CLRSCR();
  screen.put(15, 5, '#', 0x07);  // just right of the window
  con.WRITE("abcdefg");
  EXPECT_EQ(row(5, 10, 14), "abcde");
  EXPECT_EQ(row(6, 10, 14), "fg   ");
  EXPECT_EQ(con.WHEREX(), 3);
  EXPECT_EQ(con.WHEREY(), 2);
  con.WRITELN("h");
  con.WRITELN("row3");
  // The line end in the last row scrolled the window up by one row.
  EXPECT_EQ(row(5, 10, 14), "fgh  ");
  EXPECT_EQ(row(6, 10, 14), "row3 ");
  EXPECT_EQ(row(7, 10, 14), "     ");
  EXPECT_EQ(screen.attr(10, 7), 0x1E);
  EXPECT_EQ(screen.ch(15, 5), '#');
  EXPECT_EQ(con.WHEREY(), 3);
  // Writing the last cell of the last row scrolls as well.
  con.WRITE("12345");
  EXPECT_EQ(row(6, 10, 14), "12345");
  EXPECT_EQ(row(7, 10, 14), "     ");
  EXPECT_EQ(screen.cursorX, 10);
  EXPECT_EQ(screen.cursorY, 7);
}

TEST_F(ConsoleTest, GotoxyAndWindowOutsideAreIgnored) {
  con.WINDOW(1, 2, 80, 25);
  con.GOTOXY(5, 6);
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 25}, {-4, 3}}) {
    con.GOTOXY(x, y);
    EXPECT_EQ(con.WHEREX(), 5);
    EXPECT_EQ(con.WHEREY(), 6);
  }
  EXPECT_EQ(screen.cursorX, 5);
  EXPECT_EQ(screen.cursorY, 7);
  // The window's own corners are inside it.
  for (auto [x, y] : {std::pair{80, 24}, {1, 1}, {80, 1}, {1, 24}}) {
    con.GOTOXY(x, y);
    EXPECT_EQ(con.WHEREX(), x);
    EXPECT_EQ(con.WHEREY(), y);
    EXPECT_EQ(screen.cursorX, x);
    EXPECT_EQ(screen.cursorY, y + 1);
  }
  for (auto [a, b, c, d] :
       {std::tuple{0, 1, 10, 10}, {1, 1, 81, 10}, {5, 5, 4, 10}, {1, 5, 10, 26}, {1, 9, 10, 8}}) {
    con.WINDOW(a, b, c, d);
    EXPECT_EQ(con.windMinX(), 1);
    EXPECT_EQ(con.windMinY(), 2);
    EXPECT_EQ(con.windMaxY(), 25);
  }
}

TEST_F(ConsoleTest, EveryByteIsAGlyphNotAControl) {
  con.WRITE(std::string("\r\n\a\b\x1b\x00\xff", 7));
  const std::uint8_t want[] = {13, 10, 7, 8, 27, 0, 255};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(screen.ch(1 + i, 1), want[i]);
  EXPECT_EQ(con.WHEREX(), 8);
}

// Colour numbers up to 15 are the sixteen plain colours; only 16 and up
// blink, and a plain colour after a blinking one stops the blinking.
TEST_F(ConsoleTest, OnlyColoursAbove15Blink) {
  con.TEXTBACKGROUND(1);
  const std::pair<int, std::uint8_t> steps[] = {{15, 0x1F}, {16, 0x90}, {15, 0x1F}, {31, 0x9F},
                                                {0, 0x10},  {14, 0x1E}, {17, 0x91}, {7, 0x17}};
  for (auto [colour, attr] : steps) {
    con.TEXTCOLOR(colour);
    EXPECT_EQ(con.TEXTATTR, attr) << "TEXTCOLOR(" << colour << ")";
  }
}

TEST_F(ConsoleTest, ColoursKeepTheirOwnBits) {
  con.TEXTBACKGROUND(7);
  con.TEXTCOLOR(0);
  EXPECT_EQ(con.TEXTATTR, 0x70);
  con.TEXTBACKGROUND(11);  // mod 8
  EXPECT_EQ(con.TEXTATTR, 0x30);
  con.TEXTCOLOR(8 + 16);  // above 15 sets blink
  EXPECT_EQ(con.TEXTATTR, 0xB8);
  con.TEXTBACKGROUND(2);  // blink and foreground stay
  EXPECT_EQ(con.TEXTATTR, 0xA8);
  con.TEXTCOLOR(14 + 32);  // mod 16, still blinking
  EXPECT_EQ(con.TEXTATTR, 0xAE);
}

TEST_F(ConsoleTest, ClearFillsOnlyTheWindowInTheCurrentAttribute) {
  screen.put(9, 4, '#', 0x07);
  screen.put(13, 6, '#', 0x07);
  con.WINDOW(10, 5, 12, 5);
  con.WRITE("ab");
  con.TEXTBACKGROUND(3);
  con.TEXTCOLOR(0);
  con.CLRSCR();
  for (int c = 10; c <= 12; ++c) {
    EXPECT_EQ(screen.ch(c, 5), ' ');
    EXPECT_EQ(screen.attr(c, 5), 0x30);
  }
  EXPECT_EQ(screen.ch(9, 4), '#');
  EXPECT_EQ(screen.ch(13, 6), '#');
  EXPECT_EQ(con.WHEREX(), 1);
  EXPECT_EQ(con.WHEREY(), 1);
  EXPECT_EQ(screen.cursorX, 10);
  EXPECT_EQ(screen.cursorY, 5);
}

TEST_F(ConsoleTest, KeysAndDelayUseThePlatform) {
  keys.ext(72);
  EXPECT_FALSE(con.KEYPRESSED());  // scripted keys come when the program waits
  EXPECT_EQ(con.READKEY(), 0);
  EXPECT_TRUE(con.KEYPRESSED());  // the second code waits
  EXPECT_EQ(con.READKEY(), 72);
  keys.at(500, {'x'});
  con.DELAY(499);
  EXPECT_FALSE(con.KEYPRESSED());
  con.DELAY(1);
  EXPECT_TRUE(con.KEYPRESSED());
  EXPECT_EQ(keys.nowMs(), 500u);
}

TEST_F(ConsoleTest, TextModeOfStartGivesTheTerminalBack) {
  con.WINDOW(1, 2, 80, 25);
  con.TEXTCOLOR(14);
  con.TEXTMODE(con.LASTMODE);
  EXPECT_TRUE(keys.restored());
  EXPECT_EQ(con.TEXTATTR, kStartAttr);
  EXPECT_EQ(con.windMinY(), 1);
  con.WRITELN("bye");
  EXPECT_EQ(keys.afterRestore(), "bye\r\n");
}

}  // namespace
}  // namespace kx9
