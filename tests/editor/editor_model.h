#pragma once
// A reference model of the editor core, written from what the keys are
// documented to do and nothing of the product: the text as plain strings,
// the cursor, the mode, the changed flag and the memory left for lines.
// The property test runs it beside the real editor and compares the two
// after every key.
#include <algorithm>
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
  AltY,
  AltU,   // undo
  AltR,   // redo
  CtrlK,  // cut the line into the clipboard
  AltC,   // copy the line into the clipboard and move down
  CtrlU   // put the clipboard's lines above the current line
};

// The undo history as the keys' rules say it: a step is a run of typing in
// one line, one Enter, a run of Backspace or of Del in one line, one Alt-Y,
// a run of Ctrl-K, or one Ctrl-U; it exists once a key of it changed the
// text, and holds the whole text and cursor before and after it.
struct Snapshot {
  std::vector<std::string> lines;
  int line, x, y;
};
struct Step {
  Snapshot before, after;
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
  std::vector<Step> steps;
  std::size_t done = 0;  // steps[0, done) can be undone, the rest redone
  // The line clipboard: Ctrl-K and Alt-C add to it while the same key is
  // pressed again, and start it anew otherwise; each of its lines costs a
  // line record.
  std::vector<std::string> clip;

  Snapshot snapshot() const { return {lines, line, x, y}; }
  void restore(const Snapshot& s) {
    lines = s.lines;
    line = s.line;
    x = s.x;
    y = s.y;
    // Lines the text holds; the history's own memory is not the model's.
    free = free0 - static_cast<std::int64_t>(lines.size() - lines0) * kRecordBytes;
  }
  // The memory left and the line count at some moment, so that the free
  // memory follows the line count through undo and redo.
  std::int64_t free0 = 0;
  std::size_t lines0 = 0;
  void markFree() {
    free0 = free;
    lines0 = lines.size();
  }

  std::string& current() { return lines[static_cast<std::size_t>(line)]; }
  char& at(int col) { return current()[static_cast<std::size_t>(col - 1)]; }
  int count() const { return static_cast<int>(lines.size()); }

  // One key. `allocationFails` stands for the allocation of a new line
  // failing although the budget allows it. Returns false when a box comes up
  // that Esc closes: Enter refused (the error box), or Alt-U or Alt-R with
  // nothing left to undo or redo (a notice, which any key closes).
  bool press(Key k, char ch = ' ', bool allocationFails = false) {
    if (k == Key::AltU || k == Key::AltR) {
      lastKind_ = Key::Ins;  // ends any run
      if (k == Key::AltU && done > 0) {
        markFree();
        restore(steps[--done].before);
        changed = true;
      } else if (k == Key::AltR && done < steps.size()) {
        markFree();
        restore(steps[done++].after);
        changed = true;
      } else {
        return false;
      }
      return true;
    }
    const bool runs = k == Key::Char || k == Key::Backspace || k == Key::Del || k == Key::CtrlK;
    if (!(runs && k == lastKind_ && (k == Key::CtrlK || line == runLine_))) {
      runStart_ = snapshot();
      runOpen_ = false;
    }
    previous_ = lastKind_;
    lastKind_ = k;
    runLine_ = line;
    const std::vector<std::string> before = lines;
    const bool accepted = act(k, ch, allocationFails);
    if (lines != before) {
      if (k == Key::Backspace || k == Key::Del || k == Key::AltY || k == Key::CtrlK ||
          k == Key::CtrlU)
        changed = true;
      if (!runOpen_) {
        steps.resize(done);  // a change drops what could have been redone
        steps.push_back({runStart_, {}});
        ++done;
        runOpen_ = true;
      }
    }
    if (runOpen_) steps.back().after = snapshot();
    return accepted;
  }

 private:
  Key lastKind_ = Key::Ins;
  Key previous_ = Key::Ins;  // the key before the one acting
  int runLine_ = -1;
  Snapshot runStart_;
  bool runOpen_ = false;

  bool act(Key k, char ch, bool allocationFails) {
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
      case Key::AltY: deleteLine(); return true;
      case Key::CtrlK:
        if (!takeLine(k)) return false;
        if (count() == 1) {  // the only line stays, blank
          current() = std::string(kWidth, ' ');
          x = 1;
        } else {
          deleteLine();
        }
        return true;
      case Key::AltC:
        if (!takeLine(k)) return false;
        return act(Key::Down, ch, allocationFails);
      case Key::CtrlU: {
        const auto n = static_cast<std::int64_t>(clip.size());
        if (n == 0) return true;
        // All of them or none.
        if (free - kReserve < n * kRecordBytes) return false;
        free -= n * kRecordBytes;
        lines.insert(lines.begin() + line, clip.begin(), clip.end());
        line += static_cast<int>(n);
        y = static_cast<int>(std::min<std::int64_t>(y + n, kRows));
        return true;
      }
      case Key::AltU:
      case Key::AltR: return true;
    }
    return true;
  }

  void deleteLine() {
    if (count() == 1) return;
    lines.erase(lines.begin() + line);
    free += kRecordBytes;
    if (line == count()) {  // the last line went: the one before is current
      --line;
      if (y > 1) --y;
    }
    x = 1;
  }

  // The current line into the clipboard, which a key other than the last
  // one starts anew; false when there is no room for its record.
  bool takeLine(Key k) {
    if (previous_ != k) {
      free += static_cast<std::int64_t>(clip.size()) * kRecordBytes;
      clip.clear();
    }
    if (free - kReserve < kRecordBytes) return false;
    free -= kRecordBytes;
    clip.push_back(current());
    return true;
  }

 public:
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
