#pragma once
// Helpers for the editing tests: texts to start from, what the view must
// show, and what a key drew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kx9::test {

// Lines "L0", "L1", ... so that every row tells which line it shows.
inline std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("L" + std::to_string(i));
  return out;
}

// Checks that view rows 1..23 show the lines of `text` around line `line`
// on row `row` (blanks where there is none), in yellow on blue.
inline ::testing::AssertionResult viewShows(const Harness& h, const std::vector<std::string>& text,
                                            int line, int row) {
  for (int r = 1; r <= 23; ++r) {
    int i = line - row + r;
    std::string want = (i >= 0 && i < static_cast<int>(text.size()))
                           ? pad79(text[static_cast<std::size_t>(i)])
                           : pad79("");
    std::string got = h.row(r + 1, 1, 79);
    if (got != want)
      return ::testing::AssertionFailure()
             << "view row " << r << " shows [" << got << "] instead of [" << want << "]";
    for (int c = 1; c <= 80; ++c)
      if (h.attr(c, r + 1) != 0x1E)
        return ::testing::AssertionFailure()
               << "view row " << r << " col " << c << " attr " << int(h.attr(c, r + 1));
  }
  return ::testing::AssertionSuccess();
}

// What a key did to the text window.
enum class Drawn { Nothing, Cursor, View };

inline const char* name(Drawn d) {
  switch (d) {
    case Drawn::Nothing: return "nothing";
    case Drawn::Cursor: return "cursor placed";
    case Drawn::View: return "view redrawn";
  }
  return "?";
}

// Runs the scripted keys and tells what they drew: a marker in the last cell
// of the window (which only clearing the window touches) shows a redraw, and
// the hardware cursor parked there shows whether it was placed again.
inline Drawn drainObserved(Harness& h) {
  Screen& s = h.ed->svc.screen;
  const int oldX = s.cursorX, oldY = s.cursorY;
  s.put(80, 25, '#', 0x1E);
  s.cursorX = 80;
  s.cursorY = 25;
  h.drain();
  if (s.ch(80, 25) != '#') return Drawn::View;
  bool placed = !(s.cursorX == 80 && s.cursorY == 25);
  s.put(80, 25, ' ', 0x1E);
  if (!placed) {
    s.cursorX = oldX;
    s.cursorY = oldY;
  }
  return placed ? Drawn::Cursor : Drawn::Nothing;
}

// The bytes of screen rows 2..25.
inline std::vector<std::uint8_t> textArea(const Screen& s) {
  return {s.mem.begin() + static_cast<long>(Screen::offset(1, 2)), s.mem.end()};
}

}  // namespace kx9::test
