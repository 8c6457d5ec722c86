/*
 * Drives a text-mode window manager against an in-memory 80 by 25 screen and a heap that counts
 * its bytes. Making a window builds its image on the heap; putting it saves the cells beneath and
 * draws the image; restoring brings those cells back, and deleting releases the memory. The tests
 * copy screen.mem at chosen moments and compare it later, so a single wrong cell fails them, while
 * heap.used() shows whether blocks were given back. Overlapping windows must be restored in the
 * reverse order of their puts.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"
#include "wind/bstring.h"
#include "wind/heap.h"
#include "wind/wind.h"

namespace kx9 {
namespace {

// The framework builds a new fixture for each test, so slots, heap and screen never carry over.
// The member wind is declared last because it is constructed from the other two.
struct WindowUnit : ::testing::Test {
  Screen screen;
  Heap heap{1 << 20};
  WIND wind{screen, heap};

  // Character and attribute both depend on the position, so a cell put back in the wrong place
  // shows up. Two cells match in both bytes only when they lie 13 rows and 39 columns apart.
  void fillScreen() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        screen.put(c, r, static_cast<std::uint8_t>('A' + (r * 7 + c) % 26),
                   static_cast<std::uint8_t>(r * 3 + c));
  }
  // Gives the characters of one image row, counted from 1, without the attributes. A cell is two
  // bytes, character first: row 2 of a 40-column window starts at byte (1 * 40 + 0) * 2 = 80.
  // Nothing is range-checked, so the window must have been made and the row must exist.
  std::string imageRow(int nr, int row) {
    const WINDOWREC* w = wind.slot(nr);
    std::string s;
    for (int c = 0; c < w->WIDTH; ++c)
      s.push_back(
          static_cast<char>(w->IMAGE[static_cast<std::size_t>(((row - 1) * w->WIDTH + c) * 2)]));
    return s;
  }
};

TEST_F(WindowUnit, DoubleFrameCellByCell) {
  fillScreen();
  auto before = screen.mem;
  // The values are slot, column, row, width, height, attribute and frame style.
  wind.MAKEWINDOW({4, 20, 5, 40, 5, 0x4F, 2});
  EXPECT_EQ(screen.mem, before) << "making a window must not touch the screen";
  wind.PUTWINDOW(4);
  const std::string h38(38, '\xCD');
  const std::string b38(38, ' ');
  const std::string want[5] = {"\xC9" + h38 + "\xBB", "\xBA" + b38 + "\xBA", "\xBA" + b38 + "\xBA",
                               "\xBA" + b38 + "\xBA", "\xC8" + h38 + "\xBC"};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(imageRow(4, r + 1), want[r]) << "image row " << r + 1;
    for (int c = 0; c < 40; ++c) {
      ASSERT_EQ(screen.ch(20 + c, 5 + r),
                static_cast<std::uint8_t>(want[r][static_cast<std::size_t>(c)]));
      ASSERT_EQ(screen.attr(20 + c, 5 + r), 0x4F);
    }
  }
  // Cells just outside the window are untouched.
  EXPECT_EQ(screen.ch(19, 5), before[Screen::offset(19, 5)]);
  // The window covers columns 20 to 59 and rows 5 to 9, so column 60 and row 10 are the first
  // cells beyond it.
  EXPECT_EQ(screen.ch(60, 9), before[Screen::offset(60, 9)]);
  EXPECT_EQ(screen.ch(20, 10), before[Screen::offset(20, 10)]);
}

TEST_F(WindowUnit, FrameStylesAndShapes) {
  wind.MAKEWINDOW({1, 1, 1, 3, 3, 0x70, 1});
  EXPECT_EQ(imageRow(1, 1), "\xDA\xC4\xBF");
  EXPECT_EQ(imageRow(1, 2), "\xB3 \xB3");
  EXPECT_EQ(imageRow(1, 3), "\xC0\xC4\xD9");
  wind.MAKEWINDOW({2, 1, 1, 4, 2, 0x70, 3});
  EXPECT_EQ(imageRow(2, 1), "\xCB\xCD\xCD\xCB");
  EXPECT_EQ(imageRow(2, 2), "\xC8\xCD\xCD\xBC");
  // One row high: the bottom border is written last and is what shows.
  wind.MAKEWINDOW({3, 1, 1, 5, 1, 0x4F, 2});
  EXPECT_EQ(imageRow(3, 1), "\xC8\xCD\xCD\xCD\xBC");
  // Frameless: every cell holds ATTR as its character and attribute 0.
  wind.MAKEWINDOW({5, 1, 1, 2, 2, 0x70, 0});
  const WINDOWREC* w = wind.slot(5);
  for (std::size_t i = 0; i < w->IMAGE.size(); i += 2) {
    EXPECT_EQ(w->IMAGE[i], 0x70);
    EXPECT_EQ(w->IMAGE[i + 1], 0);
  }
}

TEST_F(WindowUnit, WriteWrapsIntoNextRowAndStopsAtImageEnd) {
  wind.MAKEWINDOW({4, 20, 5, 40, 5, 0x4F, 2});
  // Three columns are left from column 38, so "abc" replaces the right border and "de" the left
  // border of row 3.
  wind.WRITETOWINDOW(4, 38, 2, 0x11, "abcde");
  EXPECT_EQ(imageRow(4, 2).substr(37), "abc");
  EXPECT_EQ(imageRow(4, 3).substr(0, 2), "de");
  // A text past the end of the image is cut there, nothing beyond is written.
  std::size_t used = static_cast<std::size_t>(heap.used());
  // Column 39 of the last row leaves two cells, so "ZW" is dropped.
  wind.WRITETOWINDOW(4, 39, 5, 0x11, "XYZW");
  EXPECT_EQ(imageRow(4, 5).substr(38), "XY");
  EXPECT_EQ(wind.slot(4)->IMAGE.size(), 40u * 5 * 2);
  EXPECT_EQ(static_cast<std::size_t>(heap.used()), used);
  // Longer than 80: only the first 80 characters count.
  wind.MAKEWINDOW({6, 1, 1, 80, 2, 0x70, 0});
  // Without the limit, five more letters would run into row 2, which must keep its fill character.
  wind.WRITETOWINDOW(6, 1, 1, 0x70, std::string(85, 'q'));
  EXPECT_EQ(imageRow(6, 1), std::string(80, 'q'));
  EXPECT_EQ(imageRow(6, 2), std::string(80, '\x70'));
}

TEST_F(WindowUnit, OverlappingWindowsRestoreExactCells) {
  fillScreen();
  auto original = screen.mem;
  wind.MAKEWINDOW({3, 20, 6, 40, 3, 0x4F, 2});
  wind.PUTWINDOW(3);
  auto withFirst = screen.mem;
  wind.MAKEWINDOW({1, 5, 5, 70, 5, 0x30, 2});
  wind.PUTWINDOW(1);
  wind.MAKEWINDOW({2, 20, 6, 40, 3, 0x4F, 2});
  wind.PUTWINDOW(2);
  // Window 2 was put over window 1, so its saved cells hold part of window 1. Restored after
  // window 1, it would paint that part back onto the screen.
  wind.RESTOREWINDOW(2);
  wind.RESTOREWINDOW(1);
  EXPECT_EQ(screen.mem, withFirst);
  wind.RESTOREWINDOW(3);
  EXPECT_EQ(screen.mem, original);
  for (int nr : {1, 2, 3}) wind.DELETEWINDOW(nr);
  EXPECT_EQ(heap.used(), 0);
}

TEST_F(WindowUnit, ShowAfterRewriteThenRestoreGivesSavedCells) {
  fillScreen();
  auto original = screen.mem;
  wind.MAKEWINDOW({6, 1, 1, 80, 1, 0x70, 0});
  wind.PUTWINDOW(6);
  wind.WRITETOWINDOW(6, 2, 1, 0x74, "KX9EDIT");
  // Showing must not save the screen again, or the restore below would bring back window 6 itself.
  wind.SHOWWINDOW(6);
  EXPECT_EQ(screen.ch(2, 1), 'K');
  EXPECT_EQ(screen.attr(2, 1), 0x74);
  wind.RESTOREWINDOW(6);
  EXPECT_EQ(screen.mem, original);
}

TEST_F(WindowUnit, RestoreOfSlotNeverMadeOrRestoredDoesNothing) {
  fillScreen();
  auto original = screen.mem;
  for (int nr : {1, 5, 10}) wind.RESTOREWINDOW(nr);
  EXPECT_EQ(screen.mem, original);
  EXPECT_EQ(heap.used(), 0);
  EXPECT_EQ(heap.allocationCalls(), 0u);
  wind.MAKEWINDOW({2, 20, 6, 40, 3, 0x4F, 2});
  wind.RESTOREWINDOW(2);  // made, never put
  EXPECT_EQ(screen.mem, original);
  wind.PUTWINDOW(2);
  wind.RESTOREWINDOW(2);
  auto afterRestore = screen.mem;
  // This cell lies inside the window's rectangle, so a second copy of the saved cells would wipe
  // out the mark.
  screen.put(30, 7, 'Z', 1);
  wind.RESTOREWINDOW(2);  // already restored
  EXPECT_EQ(screen.ch(30, 7), 'Z');
  (void)afterRestore;
}

TEST_F(WindowUnit, DeleteOfSavedWindowLeavesItOnScreen) {
  fillScreen();
  wind.MAKEWINDOW({2, 20, 6, 40, 3, 0x4F, 2});
  wind.PUTWINDOW(2);
  auto shown = screen.mem;
  // Deleting draws nothing back; a caller who wants the old cells must restore first.
  wind.DELETEWINDOW(2);
  EXPECT_EQ(screen.mem, shown);
  EXPECT_EQ(heap.used(), 0);
  EXPECT_FALSE(wind.slot(2)->SAVED);
}

TEST_F(WindowUnit, BadArgumentsNeverWriteOutside) {
  fillScreen();
  auto original = screen.mem;
  for (int nr : {-1, 0, 11, 1000}) {
    wind.MAKEWINDOW({nr, 1, 1, 10, 10, 0x4F, 2});
    wind.WRITETOWINDOW(nr, 1, 1, 0x4F, "x");
    wind.PUTWINDOW(nr);
    wind.SHOWWINDOW(nr);
    wind.RESTOREWINDOW(nr);
    wind.DELETEWINDOW(nr);
  }
  // Off the screen or empty: refused, nothing made.
  struct Geometry {
    // The third entry would end at column 72 + 10 - 1 = 81, the fourth at row 20 + 7 - 1 = 26,
    // each one past the edge.
    int x, y, w, h;
  } bad[] = {{0, 1, 10, 1}, {1, 0, 10, 1}, {72, 1, 10, 1},      {1, 20, 10, 7},
             {1, 1, 0, 1},  {1, 1, 1, 0},  {250, 250, 200, 200}};
  for (auto g : bad) {
    wind.MAKEWINDOW({7, g.x, g.y, g.w, g.h, 0x4F, 2});
    EXPECT_TRUE(wind.slot(7)->IMAGE.empty()) << g.x << "," << g.y << " " << g.w << "x" << g.h;
    wind.PUTWINDOW(7);
  }
  wind.MAKEWINDOW({8, 1, 1, 4, 4, 0x4F, 9});  // unknown frame style: no frame
  wind.WRITETOWINDOW(8, 0, 1, 0x4F, "bad");
  wind.WRITETOWINDOW(8, 1, 0, 0x4F, "bad");
  wind.WRITETOWINDOW(8, 1, 99, 0x4F, "bad");
  EXPECT_EQ(screen.mem, original);
  EXPECT_EQ(wind.slot(8)->IMAGE[0], 0x4F);
}

TEST_F(WindowUnit, RemakingASlotGivesBackItsOldBlocks) {
  wind.MAKEWINDOW({4, 2, 3, 78, 22, 0x70, 2});
  wind.PUTWINDOW(4);
  wind.RESTOREWINDOW(4);
  wind.MAKEWINDOW({4, 20, 5, 40, 5, 0x4F, 2});
  // Just the new image may remain, 400 bytes; the first one took 78 * 22 * 2 = 3432.
  EXPECT_EQ(heap.used(), 40 * 5 * 2);
  wind.DELETEWINDOW(4);
  EXPECT_EQ(heap.used(), 0);
}

TEST_F(WindowUnit, ASecondPutKeepsTheFirstSavedScreen) {
  fillScreen();
  auto original = screen.mem;
  wind.MAKEWINDOW({2, 20, 6, 40, 3, 0x4F, 2});
  wind.PUTWINDOW(2);
  std::int64_t used = heap.used();
  // Rewritten and put again while saved: shown anew, nothing more saved.
  wind.WRITETOWINDOW(2, 3, 2, 0x4F, "again");
  wind.PUTWINDOW(2);
  // Window column 3 is screen column 22 and window row 2 is screen row 7, so the fifth letter of
  // "again" lands in column 26.
  EXPECT_EQ(screen.ch(26, 7), 'n');
  EXPECT_EQ(heap.used(), used);
  wind.RESTOREWINDOW(2);
  EXPECT_EQ(screen.mem, original);
  wind.DELETEWINDOW(2);
  EXPECT_EQ(heap.used(), 0);
}

TEST_F(WindowUnit, RemakingASavedSlotLeavesTheOldWindowShown) {
  fillScreen();
  wind.MAKEWINDOW({4, 2, 3, 78, 22, 0x70, 2});
  wind.PUTWINDOW(4);
  auto shown = screen.mem;
  wind.MAKEWINDOW({4, 20, 5, 40, 5, 0x4F, 2});
  EXPECT_EQ(screen.mem, shown);
  EXPECT_FALSE(wind.slot(4)->SAVED);
  EXPECT_EQ(heap.used(), 40 * 5 * 2);
  // No saved screen any more: the restore puts nothing back.
  wind.RESTOREWINDOW(4);
  EXPECT_EQ(screen.mem, shown);
  wind.DELETEWINDOW(4);
  EXPECT_EQ(heap.used(), 0);
}

TEST_F(WindowUnit, ARefusedAllocationIsMetFromTheWindowReserve) {
  fillScreen();
  auto original = screen.mem;
  heap.setBudget(0);
  heap.failAllocation(1);
  wind.MAKEWINDOW({2, 20, 6, 40, 3, 0x4F, 2});
  wind.PUTWINDOW(2);
  EXPECT_EQ(screen.ch(20, 6), 0xC9) << "the box must still appear";
  wind.RESTOREWINDOW(2);
  EXPECT_EQ(screen.mem, original);
  wind.DELETEWINDOW(2);
  EXPECT_EQ(heap.used(), 0);
}

TEST_F(WindowUnit, BeyondTheReserveAWindowIsNeitherMadeNorShown) {
  fillScreen();
  heap.setBudget(0);
  // Full-screen images until the reserve is spent.
  int made = 0;
  for (int nr = 1; nr <= 10; ++nr) {
    wind.MAKEWINDOW({nr, 1, 1, 80, 25, 0x70, 0});
    if (!wind.slot(nr)->IMAGE.empty()) ++made;
  }
  // One full-screen image takes 80 * 25 * 2 = 4000 bytes, and a partial one is never made, hence
  // the whole division.
  EXPECT_EQ(made, static_cast<int>(kWindowReserve / 4000));
  auto before = screen.mem;
  wind.PUTWINDOW(made + 1);  // never made
  // 600 bytes: the image still fits what is left, the saved screen does not.
  wind.MAKEWINDOW({10, 20, 6, 30, 10, 0x4F, 2});
  // Image and saved cells need 600 bytes each. With slot 10 still unmade, the reserve must
  // therefore leave at least 600 but under 1200 bytes after the full images; a change to
  // kWindowReserve can upset this.
  ASSERT_FALSE(wind.slot(10)->IMAGE.empty());
  // No room left to save the cells under it: not shown, so the screen can
  // never be left spoiled.
  wind.PUTWINDOW(10);
  EXPECT_EQ(screen.mem, before);
  wind.RESTOREWINDOW(10);
  EXPECT_EQ(screen.mem, before);
}

TEST_F(WindowUnit, MonochromeModeAddressesTheSameCells) {
  screen.videoMode = 7;
  EXPECT_EQ(screen.segment(), 0xB000);
  wind.MAKEWINDOW({2, 20, 6, 40, 3, 0x4F, 2});
  wind.PUTWINDOW(2);
  EXPECT_EQ(screen.ch(20, 6), 0xC9);
  // The mode changes between put and restore, yet the saved cells must return to the same places.
  // The screen was never filled, so they are zero.
  screen.videoMode = 3;
  EXPECT_EQ(screen.segment(), 0xB800);
  wind.RESTOREWINDOW(2);
  EXPECT_EQ(screen.ch(20, 6), 0);
}

TEST(ConstStr, CountsBelowOneGiveEmpty) {
  EXPECT_EQ(CONSTSTR('x', 0), "");
  EXPECT_EQ(CONSTSTR('x', -3), "");
  EXPECT_EQ(CONSTSTR(' ', 80), std::string(80, ' '));
  // A count above 255 is cut to 255 characters.
  EXPECT_EQ(CONSTSTR('y', 300).size(), 255u);
}

}  // namespace
}  // namespace kx9
