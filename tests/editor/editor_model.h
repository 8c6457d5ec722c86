#pragma once
// A reference model of the editor core, written from what the keys are
// documented to do and nothing of the product: the text as plain strings,
// the cursor, the mode, the changed flag and the memory left for lines.
// The property test runs it beside the real editor and compares the two
// after every key.
#include <cstdint>
#include <string>
#include <vector>

namespace kx9::test::model {

constexpr int kWidth = 79;  // characters in a line
constexpr int kRows = 23;   // text rows in view
// A line record: 80 bytes of text (length and 79 characters) and two links.
constexpr std::int64_t kRecordBytes = 80 + 2 * static_cast<std::int64_t>(sizeof(void*));
// Enter leaves this much free beyond the new record, or refuses.
constexpr std::int64_t kReserve = 1000;

enum class Key {
  Char,
  Enter,
  Backspace,
  Tab,
  Del,
  Up,
  Down,
  Left,
  Right,
  PgUp,
  PgDn,
  Home,
  End,
  Ins,
  AltY
};

struct Editor {
  std::vector<std::string> lines{std::string(kWidth, ' ')};  // each kWidth long
  int line = 0;                                              // LINE: lines before the current one
  int x = 1;                                                 // XCUR
  int y = 1;                                                 // YCUR
  bool insert = true;
  bool changed = false;
  std::int64_t free = 1 << 30;  // bytes left for line records
  std::string name = "NONAME.KX9";

  std::string& current() { return lines[static_cast<std::size_t>(line)]; }
  char& at(int col) { return current()[static_cast<std::size_t>(col - 1)]; }
  int count() const { return static_cast<int>(lines.size()); }

  // One key. `allocationFails` stands for the allocation of a new line
  // failing although the budget allows it. Returns false when Enter was
  // refused (the error box comes up and waits for Esc).
  bool press(Key k, char ch = ' ', bool allocationFails = false) {
    switch (k) {
      case Key::Char:
        changed = true;
        if (insert && x < kWidth) {
          for (int i = kWidth; i > x; --i) at(i) = at(i - 1);
        }
        at(x) = ch;
        if (x < kWidth) ++x;
        return true;
      case Key::Enter: {
        changed = true;  // also when refused
        if (free - kReserve < kRecordBytes || allocationFails) return false;
        free -= kRecordBytes;
        const auto blank = std::string(kWidth, ' ');
        // Column 1 opens the line above and stays on the old line; any other
        // column goes to a new line below. Either way the current line's
        // number grows by one.
        const int where = x == 1 ? line : line + 1;
        lines.insert(lines.begin() + where, blank);
        ++line;
        x = 1;
        if (y < kRows) ++y;
        return true;
      }
      case Key::Backspace:
        if (x > 1) {
          --x;
          deleteUnderCursor();
        }
        return true;
      case Key::Del: deleteUnderCursor(); return true;
      case Key::Tab:
        if (x <= 68) x = x / 10 * 10 + 10;
        return true;
      case Key::Up:
        if (line > 0) {
          --line;
          if (y > 1) --y;
        }
        return true;
      case Key::Down:
        if (line < count() - 1) {
          ++line;
          if (y < kRows) ++y;
        }
        return true;
      case Key::Left:
        if (x > 1) --x;
        return true;
      case Key::Right:
        if (x < kWidth) ++x;
        return true;
      case Key::PgUp:
        line -= line < 20 ? line : 20;
        y = 1;
        return true;
      case Key::PgDn: {
        const int after = count() - 1 - line;
        line += after < 20 ? after : 20;
        return true;
      }
      case Key::Home: x = 1; return true;
      case Key::End: {
        int last = kWidth;
        while (last > 0 && at(last) == ' ') --last;
        x = last == kWidth ? kWidth : last + 1;
        return true;
      }
      case Key::Ins: insert = !insert; return true;
      case Key::AltY:
        if (count() == 1) return true;
        lines.erase(lines.begin() + line);
        free += kRecordBytes;
        if (line == count()) {  // the last line went: the one before is current
          --line;
          if (y > 1) --y;
        }
        x = 1;
        return true;
    }
    return true;
  }

  // The line the text window shows on row 1 to 23: the current line on row
  // y, its neighbours around it; none (a blank row) where there is none.
  const std::string* lineOnRow(int row) const {
    const int i = line - y + row;
    return i < 0 || i >= count() ? nullptr : &lines[static_cast<std::size_t>(i)];
  }

  // Screen row 1: name, line, column, mode, file name and help hint.
  std::string statusBar() const {
    std::string bar(80, ' ');
    auto put = [&](int col, const std::string& s) {
      bar.replace(static_cast<std::size_t>(col - 1), s.size(), s);
    };
    auto rightAligned = [](int v, std::size_t width) {
      std::string s = std::to_string(v);
      return std::string(s.size() < width ? width - s.size() : 0, ' ') + s;
    };
    put(2, "KX9EDIT");
    put(11, "Line        Col");
    put(16, rightAligned(line, 4));
    // The column field's place is the implementer's: right after "Col".
    put(26, rightAligned(x, 3));
    put(30, insert ? "insert   " : "overwrite");
    const std::size_t slash = name.rfind('\\');
    put(55, (name.substr(slash == std::string::npos ? 0 : slash + 1) + std::string(11, ' '))
                .substr(0, 12));
    put(70, "F1 - help");
    return bar;
  }

 private:
  void deleteUnderCursor() {
    for (int i = x; i < kWidth; ++i) at(i) = at(i + 1);
    at(kWidth) = ' ';
  }
};

}  // namespace kx9::test::model
