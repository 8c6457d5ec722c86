#pragma once
// Helpers for the dialog tests: what the screen showed each time the
// program waited for a key.
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kx9::test {

// Characters of a screen row from column col on.
inline std::string cells(const Screen& s, int col, int row, std::size_t len) {
  std::string out;
  for (std::size_t i = 0; i < len; ++i)
    out.push_back(static_cast<char>(s.ch(col + static_cast<int>(i), row)));
  return out;
}

// True when text stands at col, row in attribute attr.
inline bool shows(const Screen& s, int col, int row, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (s.ch(c, row) != static_cast<std::uint8_t>(text[i]) || s.attr(c, row) != attr) return false;
  }
  return true;
}

// The box texts, where the dialogs put them.
inline bool promptShown(const Screen& s) {
  return shows(s, 7, 7, "Enter Filename : ", 0x30);
}
inline bool unsavedShown(const Screen& s) {
  return shows(s, 22, 7, "File not saved! Save (Y/N)?", 0x4F);
}
inline bool overwriteShown(const Screen& s) {
  return shows(s, 22, 7, "File exists ! Overwrite (Y/N)?", 0x4F);
}
inline bool notExistShown(const Screen& s) {
  return shows(s, 22, 7, "File not exist !? ", 0x4F);
}
inline bool errorShown(const Screen& s, std::string_view msg) {
  return shows(s, 22, 6, "Fatal Error", 0x4F) && shows(s, 22, 7, msg, 0x4F);
}
// A notice: the message in the red 40 x 3 box, framed at columns 20 to 59
// of rows 6 to 8, with no title.
inline bool noticeShown(const Screen& s, std::string_view msg) {
  const auto ch = [&s](int c, int r) { return s.ch(c, r); };
  return shows(s, 22, 7, msg, 0x4F) && ch(20, 6) == 0xC9 && ch(59, 6) == 0xBB &&
         ch(20, 8) == 0xC8 && ch(59, 8) == 0xBC && ch(22, 6) == 0xCD && s.attr(22, 6) == 0x4F;
}

// Records the screen at every wait for a key, beginning with the next one.
struct WaitLog {
  std::vector<Screen> screens;
  explicit WaitLog(Harness& h) {
    h.keys.onWait = [this, &h] { screens.push_back(h.ed->svc.screen); };
  }
  template <class Pred>
  int count(Pred p) const {
    int n = 0;
    for (const auto& s : screens) n += p(s) ? 1 : 0;
    return n;
  }
};

// Rows 2 to 25: everything the dialogs must give back.
inline std::vector<std::uint8_t> textArea(const Screen& s) {
  return {s.mem.begin() + static_cast<long>(Screen::offset(1, 2)), s.mem.end()};
}

}  // namespace kx9::test
