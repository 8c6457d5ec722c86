#include "term/frame_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "term/colors.h"
#include "term/cp437.h"

namespace kx9 {

namespace {

constexpr int kCols = kScreenCols;
// DECSC and DECRC (ESC 7, ESC 8).
constexpr const char* kSaveCursor = "\0337";
constexpr const char* kRestoreCursor = "\0338";
// Light grey on black: what lies outside the 80x25 picture on a larger terminal.
constexpr int kOutsideAttr = 0x07;
// Longest run of cells rewritten to step over them instead of moving.
constexpr int kMaxFill = 8;
// Attribute groups few enough to try every order of drawing them.
constexpr std::size_t kMaxGroups = 4;
constexpr std::size_t kMaxCellsForGroupOrders = 300;

constexpr int idx(int row, int col) {
  return (row - 1) * kCols + (col - 1);
}
constexpr int cellKey(std::uint8_t ch, std::uint8_t attr) {
  return (ch == 0 ? 32 : ch) << 8 | attr;
}
constexpr bool isBlankKey(int key) {
  return (key >> 8) == 32;
}

std::string num(int n) {
  return std::to_string(n);
}

std::string cup(int r, int c) {
  if (r == 1 && c == 1) return "\x1b[H";
  if (c == 1) return "\x1b[" + num(r) + "H";
  if (r == 1) return "\x1b[;" + num(c) + "H";
  return "\x1b[" + num(r) + ";" + num(c) + "H";
}

std::string relative(int n, char up, char down) {
  if (n == 0) return {};
  char dir = n > 0 ? down : up;
  int m = n > 0 ? n : -n;
  return m == 1 ? std::string("\x1b[") + dir : "\x1b[" + num(m) + dir;
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

// One attempt at drawing a frame: the shadow it updates and the bytes it
// produces. Several attempts (draw orders, with or without a scroll) are run
// on copies and the shortest wins.
class Emitter {
 public:
  Emitter(const TermCaps& caps, const Screen& target, int rows, const FrameWriter::Shown& shown)
      : caps_(&caps), target_(&target), rows_(rows), st_(shown) {
    if (target.cursorVisible && target.cursorY >= 1 && target.cursorY <= rows &&
        target.cursorX >= 1 && target.cursorX <= kCols) {
      homeAttr_ = target.attr(target.cursorX, target.cursorY);
    }
  }

  const std::string& out() const { return out_; }
  const FrameWriter::Shown& shown() const { return st_; }
  // Bytes plus a charge for ending in a colour other than the cursor's cell,
  // which the next keystroke would have to pay for.
  std::size_t score() const {
    std::size_t s = out_.size();
    if (homeAttr_ >= 0 && st_.attr != homeAttr_) {
      s += sgrTransition(st_.attr, static_cast<std::uint8_t>(homeAttr_), caps_->depth).size() / 2;
    }
    return s;
  }

  // Where the frame leaves the cursor; row 0 when it is hidden.
  int homeRow() const { return homeAttr_ >= 0 ? target_->cursorY : 0; }
  int homeCol() const { return target_->cursorX; }

  int want(int r, int c) const { return cellKey(target_->ch(c, r), target_->attr(c, r)); }
  bool differs(int r, int c) const {
    return st_.cells[static_cast<std::size_t>(idx(r, c))] != want(r, c);
  }

  void clearAll() {
    const bool exact = caps_->cols == kCols && caps_->rows <= kScreenRows;
    int attr = exact ? commonBlankAttr(1, rows_) : kOutsideAttr;
    if (st_.region < 0) {
      out_ += "\x1b[r";
      st_.region = 0;
      st_.row = st_.col = 1;
      st_.wrap = false;
    }
    setAttr(attr);
    out_ += "\x1b[2J";
    st_.cells.fill(-1);
    // Without back-colour erase the cleared cells are in no known colour.
    for (int r = 1; r <= rows_ && caps_->bce; ++r) {
      for (int c = 1; c <= kCols; ++c)
        st_.cells[static_cast<std::size_t>(idx(r, c))] = cellKey(' ', attr);
    }
  }

  // Moves rows top..bottom by `shift` (positive: contents go up) inside the
  // scroll region, which stays set for the next scroll, leaving blank rows in
  // the colour the new rows mostly need.
  // With `atCol` the cursor waits in that column of the edge row afterwards
  // (the cursor's final column, so that the new row can be written from there
  // and wrap around to it); otherwise in the cheapest column to reach.
  void scroll(int top, int bottom, int shift, int atCol = 0) {
    const int n = shift > 0 ? shift : -shift;
    int fill = kOutsideAttr;
    if (caps_->cols == kCols) {
      fill =
          shift > 0 ? commonBlankAttr(bottom - n + 1, bottom) : commonBlankAttr(top, top + n - 1);
    }
    setAttr(fill);
    if (st_.region != 1) {
      out_ += "\x1b[" + num(top) + ";" + num(bottom) + "r";
      st_.region = 1;
      st_.row = st_.col = 1;
      st_.wrap = false;
    }
    // Line feeds at the bottom margin (reverse index at the top) scroll the
    // region, or lines are deleted at its top (inserted) to the same effect.
    const int edge = shift > 0 ? bottom : top;
    std::string feeds;
    for (int i = 0; i < n; ++i) feeds += shift > 0 ? "\n" : "\x1bM";
    // Staying in the cursor's column, or going to column 1 where the new
    // row will most likely start.
    int col = atCol > 0 ? atCol : st_.col == 0 || st_.wrap ? 1 : st_.col;
    Move toEdge = moveFrom(st_.row, st_.col, st_.wrap, st_.attr, edge, col, false);
    if (Move toStart = moveFrom(st_.row, st_.col, st_.wrap, st_.attr, edge, 1, false);
        atCol == 0 && toStart.bytes.size() <= toEdge.bytes.size()) {
      toEdge = toStart;
      col = 1;
    }
    std::string lines =
        cup(top, 1) + "\x1b[" + (n == 1 ? std::string() : num(n)) + (shift > 0 ? "M" : "L");
    if (atCol > 0 || toEdge.bytes.size() + feeds.size() <= lines.size()) {
      applyMove(toEdge, edge, col);
      out_ += feeds;
    } else {
      out_ += lines;
      st_.row = top;
      st_.col = 1;
      st_.wrap = false;
    }
    auto& cells = st_.cells;
    auto rowAt = [&](int r) { return cells.begin() + idx(r, 1); };
    if (shift > 0) {
      std::copy(rowAt(top + n), rowAt(bottom + 1), rowAt(top));
    } else {
      std::copy_backward(rowAt(top), rowAt(bottom - n + 1), rowAt(bottom + 1));
    }
    int first = shift > 0 ? bottom - n + 1 : top;
    std::fill(rowAt(first), rowAt(first + n),
              caps_->bce ? cellKey(' ', static_cast<std::uint8_t>(fill)) : -1);
  }

  void putCell(int r, int c) {
    if (!differs(r, c)) return;
    const int key = want(r, c);
    const auto attr = static_cast<std::uint8_t>(key & 0xFF);
    if (caps_->bce && isBlankKey(key) && !(attr & 0x80) && tryErase(r, c, attr)) return;
    reach(r, c, attr, true);
    writeGlyph(r, c);
  }

  // Cursor visibility goes first, so that a DECSC in the frame saves the
  // visibility the frame ends with (some terminals restore it with DECRC).
  void showCursor() {
    const int shown = homeAttr_ >= 0 ? 1 : 0;
    if (st_.cursorShown != shown) out_ += shown ? "\x1b[?25h" : "\x1b[?25l";
    st_.cursorShown = shown;
  }

  void finish() {
    // homeAttr_ is known exactly when the cursor is visible on a shown row.
    if (homeAttr_ >= 0) reach(target_->cursorY, target_->cursorX, -1, false);
    showCursor();
  }

 private:
  // What the terminal is sent for a cell: its character, never a control.
  std::string glyph(int key) const {
    const auto ch = static_cast<std::uint8_t>(key >> 8);
    return caps_->utf8 ? std::string(cp437Utf8(ch)) : std::string(1, cp437Ascii(ch));
  }

  void writeGlyph(int r, int c) {
    const int key = want(r, c);
    out_ += glyph(key);
    st_.cells[static_cast<std::size_t>(idx(r, c))] = key;
    st_.row = r;
    // Only a terminal exactly 80 columns wide holds the cursor at the right
    // edge waiting to wrap; a wider one just moves on to column 81.
    if (c == kCols && caps_->cols == kCols) {
      st_.col = kCols;
      st_.wrap = true;
    } else {
      st_.col = c + 1;
    }
  }

  int commonBlankAttr(int fromRow, int toRow) const {
    std::map<int, int> count;
    for (int r = fromRow; r <= toRow; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        int key = want(r, c);
        if (isBlankKey(key) && !(key & 0x80)) ++count[key & 0xFF];
      }
    }
    int best = kOutsideAttr, bestCount = 0;
    for (auto [attr, n] : count) {
      if (n > bestCount) best = attr, bestCount = n;
    }
    return best;
  }

  // Blanks a run of blank cells with EL or ECH when that is cheaper than
  // writing them; relies on the terminal erasing in the current background.
  bool tryErase(int r, int c, std::uint8_t attr) {
    int end = c;
    while (end < kCols && want(r, end + 1) == want(r, c)) ++end;
    int changed = 0;
    for (int k = c; k <= end; ++k) changed += differs(r, k);
    const bool toEdge = end == kCols && caps_->cols == kCols;
    std::string seq;
    if (toEdge && changed >= 4) {
      seq = "\x1b[K";
    } else if (end - c + 1 >= 6 && changed >= 6) {
      seq = "\x1b[" + num(end - c + 1) + "X";
    } else {
      return false;
    }
    reach(r, c, attr, false);
    out_ += seq;
    for (int k = c; k <= end; ++k) st_.cells[static_cast<std::size_t>(idx(r, k))] = want(r, k);
    return true;
  }

  struct Move {
    std::string bytes;
    int fillTo = 0;  // the move rewrites cells from the cursor up to this column
  };

  // Cheapest way from (r0, c0) to (r, c) while `attr` is in effect.
  Move moveFrom(int r0, int c0, bool wrap, int attr, int r, int c, bool forGlyph) const {
    if (r0 == 0) return {cup(r, c)};
    // With the scroll region set, relative moves stop at its margins and line
    // feeds at its bottom scroll it: they stay on one side of the margins.
    const bool inRegion = st_.region == 1;
    auto side = [](int row) {
      return row < FrameWriter::kScrollTop ? 0 : row <= FrameWriter::kScrollBottom ? 1 : 2;
    };
    const int bottomMargin = inRegion ? FrameWriter::kScrollBottom : caps_->rows;
    if (wrap) {
      if (!forGlyph && r == r0 && c == kCols) return {};
      // The glyph itself wraps onto the next row, unless that would scroll.
      if (forGlyph && r == r0 + 1 && c == 1 && r0 != bottomMargin && r0 < caps_->rows) return {};
      c0 = 0;
    }
    if (r == r0 && c == c0) return {};
    if (r != r0 && inRegion && side(r) != side(r0)) return {cup(r, c)};
    std::string vertical = r > r0 && r - r0 <= 4
                               ? std::string(static_cast<std::size_t>(r - r0), '\n')
                               : relative(r - r0, 'A', 'B');
    std::string horizontal = c == 1 ? "\r" : "\r" + relative(c - 1, 'D', 'C');
    horizontal = shorter(horizontal, c == 1 ? std::string("\r") : "\x1b[" + num(c) + "G");
    if (c0 != 0) {
      if (c == c0) {
        horizontal.clear();
      } else if (c < c0 && c0 - c <= 4) {
        horizontal = shorter(horizontal, std::string(static_cast<std::size_t>(c0 - c), '\b'));
      } else {
        horizontal = shorter(horizontal, relative(c - c0, 'D', 'C'));
      }
    }
    Move best{shorter(cup(r, c), horizontal + vertical)};
    if (c0 != 0 && r == r0 && c > c0 && c - c0 <= kMaxFill && attr >= 0) {
      std::string fill;
      for (int k = c0; k < c; ++k) {
        int key = want(r, k);
        if ((key & 0xFF) != attr) return best;
        fill += glyph(key);
      }
      if (fill.size() < best.bytes.size()) return {fill, c};
    }
    return best;
  }

  void applyMove(const Move& m, int r, int c) {
    // Standing still keeps a pending wrap; anything else has ended it.
    if (m.bytes.empty() && r == st_.row && c == st_.col) return;
    out_ += m.bytes;
    if (m.fillTo) {
      for (int k = st_.col; k < m.fillTo; ++k)
        st_.cells[static_cast<std::size_t>(idx(r, k))] = want(r, k);
    }
    st_.row = r;
    st_.col = c;
    st_.wrap = false;
  }

  void setAttr(int attr) {
    out_ += sgrTransition(st_.attr, static_cast<std::uint8_t>(attr), caps_->depth);
    st_.attr = attr;
  }

  // Puts the cursor at (r, c) with `attr` in effect (-1: any), either by
  // moving and setting colours or by restoring the saved cursor and moving
  // from there, whichever is shorter.
  void reach(int r, int c, int attr, bool forGlyph) {
    auto sgrCost = [&](int from) {
      return attr < 0 ? 0
                      : sgrTransition(from, static_cast<std::uint8_t>(attr), caps_->depth).size();
    };
    Move direct = moveFrom(st_.row, st_.col, st_.wrap, st_.attr, r, c, forGlyph);
    std::size_t directCost = direct.bytes.size() + sgrCost(st_.attr);
    const auto& slot = st_.slot;
    if (caps_->saveCursor && slot.row != 0) {
      Move viaSlot = moveFrom(slot.row, slot.col, false, slot.attr, r, c, forGlyph);
      // Not every terminal clears a pending wrap on DECRC: a CR does first.
      std::size_t slotCost = (st_.wrap ? 3 : 2) + viaSlot.bytes.size() + sgrCost(slot.attr);
      if (slotCost < directCost) {
        out_ += st_.wrap ? std::string("\r") + kRestoreCursor : kRestoreCursor;
        st_.row = slot.row;
        st_.col = slot.col;
        st_.wrap = false;
        st_.attr = slot.attr;
        // Terminals differ on whether DECRC also restores cursor visibility.
        if (slot.cursorShown != st_.cursorShown) st_.cursorShown = -1;
        applyMove(viaSlot, r, c);
        if (attr >= 0) setAttr(attr);
        savedThisFrame_ = savedThisFrame_ || attr != homeAttr_;
        return;
      }
    }
    const bool wrapsIntoPlace = st_.wrap && direct.bytes.empty() && forGlyph;
    applyMove(direct, r, c);
    if (attr < 0) return;
    setAttr(attr);
    // Remember the first place drawn in a colour other than the one under the
    // cursor: coming back to it costs two bytes instead of a move and a
    // colour change, and the next frame will most likely need it again.
    const FrameWriter::Slot here{r, c, attr, st_.cursorShown};
    if (caps_->saveCursor && attr != homeAttr_ && !savedThisFrame_ && !wrapsIntoPlace &&
        !(st_.slot == here)) {
      out_ += kSaveCursor;
      st_.slot = here;
    }
    if (attr != homeAttr_) savedThisFrame_ = true;
  }

  const TermCaps* caps_;
  const Screen* target_;
  int rows_;
  FrameWriter::Shown st_;
  std::string out_;
  int homeAttr_ = -1;
  bool savedThisFrame_ = false;
};

// Draws every changed cell in the order given, then places the cursor.
Emitter draw(Emitter e, const std::vector<std::pair<int, int>>& order, bool place) {
  e.showCursor();
  for (auto [r, c] : order) e.putCell(r, c);
  if (place) e.finish();
  return e;
}

// The cheapest of the draw orders of the changed cells on rows 1..rows
// outside skipFrom..skipTo: row by row, or one colour after another
// (starting with the colour in effect saves a colour change). With `place`
// the cursor is put in its place at the end.
Emitter drawBest(const Emitter& start, int rows, int skipFrom, int skipTo, bool place) {
  std::vector<std::pair<int, int>> changed;
  std::vector<int> attrs;
  for (int r = 1; r <= rows; ++r) {
    if (r >= skipFrom && r <= skipTo) continue;
    for (int c = 1; c <= kCols; ++c) {
      if (!start.differs(r, c)) continue;
      changed.emplace_back(r, c);
      int a = start.want(r, c) & 0xFF;
      if (std::find(attrs.begin(), attrs.end(), a) == attrs.end()) attrs.push_back(a);
    }
  }
  // Each order is also tried with the cells left of the cursor on its row
  // moved to the end: drawing them last leaves the cursor in its place.
  const int homeRow = place ? start.homeRow() : 0, homeCol = start.homeCol();
  auto leftOfHome = [&](std::pair<int, int> rc) {
    return rc.first == homeRow && rc.second < homeCol;
  };
  // Only worth it when the row is drawn on both sides of the cursor.
  const bool rotate = std::any_of(changed.begin(), changed.end(), leftOfHome) &&
                      std::any_of(changed.begin(), changed.end(), [&](auto rc) {
                        return rc.first == homeRow && rc.second >= homeCol;
                      });
  std::optional<Emitter> best;
  auto tryOrder = [&](std::vector<std::pair<int, int>> order) {
    Emitter e = draw(start, order, place);
    if (!best || e.score() < best->score()) best = std::move(e);
    if (!rotate) return;
    std::stable_partition(order.begin(), order.end(), [&](auto rc) { return !leftOfHome(rc); });
    Emitter r = draw(start, order, place);
    if (r.score() < best->score()) best = std::move(r);
  };
  tryOrder(changed);
  if (attrs.size() < 2 || attrs.size() > kMaxGroups || changed.size() > kMaxCellsForGroupOrders) {
    return *best;
  }
  std::sort(attrs.begin(), attrs.end());
  do {
    std::vector<std::pair<int, int>> order;
    for (int a : attrs) {
      for (auto rc : changed) {
        if ((start.want(rc.first, rc.second) & 0xFF) == a) order.push_back(rc);
      }
    }
    tryOrder(std::move(order));
  } while (std::next_permutation(attrs.begin(), attrs.end()));
  return *best;
}

Emitter drawBest(const Emitter& start, int rows) {
  return drawBest(start, rows, 1, 0, true);
}

// The shift of the text window's rows that lines up most of the changed rows
// with rows already shown; 0 when none does.
int bestShift(const Emitter& e, const FrameWriter::Shown& shown, int top, int bottom) {
  auto rowEquals = [&](int newRow, int oldRow) {
    for (int c = 1; c <= kCols; ++c) {
      if (shown.cells[static_cast<std::size_t>(idx(oldRow, c))] != e.want(newRow, c)) return false;
    }
    return true;
  };
  auto blankRow = [&](int r) {
    for (int c = 1; c <= kCols; ++c) {
      if (e.want(r, c) != e.want(r, 1) || !isBlankKey(e.want(r, c))) return false;
    }
    return true;
  };
  std::map<int, int> votes;
  for (int r = top; r <= bottom; ++r) {
    // Blank rows match everywhere and cost little to erase: they do not vote.
    if (rowEquals(r, r) || blankRow(r)) continue;
    for (int old = top; old <= bottom; ++old) {
      if (old != r && rowEquals(r, old)) ++votes[old - r];
    }
  }
  int best = 0, bestVotes = 0;
  for (auto [shift, n] : votes) {
    if (n > bestVotes) best = shift, bestVotes = n;
  }
  return best;
}

}  // namespace

FrameWriter::FrameWriter(TermCaps caps) : caps_(caps) {
  invalidate();
}

void FrameWriter::setCaps(const TermCaps& caps) {
  caps_ = caps;
  invalidate();
}

void FrameWriter::invalidate() {
  shown_ = Shown{};
  shown_.cells.fill(-1);
  noticeShown_ = false;
}

int FrameWriter::shownRows() const {
  if (caps_.cols < kCols || caps_.rows < kScreenRows - 1) return 0;
  return std::min(caps_.rows, kScreenRows);
}

std::string FrameWriter::frame(const Screen& screen) {
  const int rows = shownRows();
  if (rows == 0) {
    if (noticeShown_) return {};
    invalidate();
    noticeShown_ = true;
    std::string text = "KX9EDIT needs a terminal of 80 x 25 (this one is " + num(caps_.cols) +
                       " x " + num(caps_.rows) + ")";
    text.resize(
        std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(caps_.cols, 1))));
    return sgrTransition(-1, kOutsideAttr, caps_.depth) + "\x1b[?25l\x1b[2J\x1b[H" + text;
  }
  noticeShown_ = false;
  Emitter start(caps_, screen, rows, shown_);
  if (shown_.cells[0] < 0) start.clearAll();
  Emitter best = drawBest(start, rows);
  const int bottom = std::min(kScrollBottom, rows);
  if (int shift = bestShift(start, start.shown(), kScrollTop, bottom); shift != 0) {
    // Scroll first, or first draw the rows outside the text window (in the
    // colour in effect) and then scroll in the colour of its new rows.
    // Either way the scroll may leave the cursor in the cheapest column or
    // in the cursor's column, where the new row can start.
    const Emitter outside = drawBest(start, rows, kScrollTop, bottom, false);
    const int home =
        start.homeRow() >= kScrollTop && start.homeRow() <= bottom ? start.homeCol() : 0;
    for (const Emitter& from : {start, outside}) {
      for (int col : {0, home}) {
        Emitter e = from;
        e.scroll(kScrollTop, bottom, shift, col);
        e = drawBest(e, rows);
        if (e.score() < best.score()) best = std::move(e);
        if (home == 0) break;
      }
    }
  }
  shown_ = best.shown();
  return best.out();
}

}  // namespace kx9
