#include "term/frame_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "term/colors.h"
#include "term/cp437.h"
#include "term/notice.h"

namespace kx9 {

namespace {

using Place = FrameWriter::Place;

constexpr int kCols = kScreenCols;
// DECSC and DECRC (ESC 7, ESC 8).
constexpr const char* kSaveCursor = "\0337";
constexpr const char* kRestoreCursor = "\0338";
// Light grey on black: what lies outside the 80x25 picture on a larger terminal.
constexpr int kOutsideAttr = 0x07;
// Longest run of cells rewritten to step over them instead of moving.
constexpr int kMaxFill = 8;
// The text window's rows, which may be scrolled as a block.
constexpr int kScrollTop = 2;
constexpr int kScrollBottom = 24;

constexpr int idx(int row, int col) {
  return (row - 1) * kCols + (col - 1);
}
constexpr int cellKey(std::uint8_t ch, std::uint8_t attr) {
  return (ch == 0 ? 32 : ch) << 8 | attr;
}
constexpr bool isBlankKey(int key) {
  return (key >> 8) == 32;
}
// A blank that an erase can make: blink has no effect on a blank, but an
// erase leaves it off, and the shadow must not believe otherwise.
constexpr bool erasable(int key) {
  return isBlankKey(key) && !(key & 0x80);
}

// Row and column left out where they are 1.
std::string cup(int r, int c) {
  std::string s = "\x1b[";
  if (r != 1) s += std::to_string(r);
  if (c != 1) s += ";" + std::to_string(c);
  return s + "H";
}

// CSI n final, n left out where it is 1.
std::string csiCount(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

// Bytes of what csiCount writes: the price of a CUF or an ECH over n cells.
int csiCost(int n) {
  return n == 1 ? 3 : n < 10 ? 4 : n < 100 ? 5 : 6;
}

std::string relative(int n, char up, char down) {
  return n == 0 ? std::string() : csiCount(std::abs(n), n > 0 ? down : up);
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

// A stretch of one row drawn with one colour and one kind of output.
struct Segment {
  enum Kind { Glyphs, EraseLine, EraseChars };
  int row, from, to, attr;
  Kind kind;
};

// One frame, drawn in a single pass over the changed cells. The shadow of
// the terminal is updated in place as bytes are produced.
//
// Order: a colour once set is used up before another is set (SGR sequences
// cost 5 to 20 bytes, moves 1 to 8; a strictly positional order measured 5
// to 10 bytes a key more in the terminal benchmark), otherwise rows top to
// bottom and runs left to right. A scroll goes before anything drawn inside
// the text window.
// Each move is the cheapest of CUP, relative moves, CR/LF/BS, rewriting the
// cells in between and, with the saved cursor, DECRC followed by a move.
class Pass {
 public:
  Pass(const TermCaps& caps, const Screen& target, int rows, FrameWriter::Shown& shown,
       std::string& out)
      : caps_(caps), target_(target), rows_(rows), st_(shown), out_(out) {
    if (target.cursorVisible && target.cursorY >= 1 && target.cursorY <= rows &&
        target.cursorX >= 1 && target.cursorX <= kCols) {
      homeAttr_ = target.attr(target.cursorX, target.cursorY);
    }
  }

  void run() {
    if (st_.attr < 0) clearAll();
    // Cursor visibility goes first, so that a DECSC in the frame saves the
    // visibility the frame ends with (some terminals restore it with DECRC).
    showCursor();
    planScroll();
    collect();
    drawAll();
    if (homeAttr_ >= 0) reach(target_.cursorY, target_.cursorX, -1, false);
    showCursor();
  }

 private:
  int want(int r, int c) const { return cellKey(target_.ch(c, r), target_.attr(c, r)); }
  int& have(int r, int c) { return st_.cells[static_cast<std::size_t>(idx(r, c))]; }
  int have(int r, int c) const { return st_.cells[static_cast<std::size_t>(idx(r, c))]; }
  auto rowAt(int r) { return st_.cells.begin() + idx(r, 1); }
  bool differs(int r, int c) const { return have(r, c) != want(r, c); }
  int scrollBottom() const { return std::min(kScrollBottom, rows_); }
  bool inWindow(int r) const { return r >= kScrollTop && r <= scrollBottom(); }
  // Erases fill with the current background only where the terminal says so,
  // and beyond column 80 they would paint what must stay in the outside colour.
  bool mayErase() const { return caps_.bce && caps_.cols == kCols; }

  // What the terminal is sent for a cell: its character, never a control.
  std::string_view glyph(int key) const {
    const auto ch = static_cast<std::uint8_t>(key >> 8);
    if (caps_.utf8) return cp437Utf8(ch);
    static const std::array<char, 256> ascii = [] {
      std::array<char, 256> a{};
      for (std::size_t i = 0; i < a.size(); ++i) a[i] = cp437Ascii(static_cast<std::uint8_t>(i));
      return a;
    }();
    return {&ascii[ch], 1};
  }

  int commonBlankAttr(int fromRow, int toRow) const {
    std::array<int, 256> count{};
    for (int r = fromRow; r <= toRow; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        const int key = want(r, c);
        if (erasable(key)) ++count[static_cast<std::size_t>(key & 0xFF)];
      }
    }
    const auto most = std::max_element(count.begin(), count.end());
    return *most > 0 ? static_cast<int>(most - count.begin()) : kOutsideAttr;
  }

  void clearAll() {
    const bool exact = caps_.cols == kCols && caps_.rows <= kScreenRows;
    const int attr = exact ? commonBlankAttr(1, rows_) : kOutsideAttr;
    if (st_.region < 0) {
      out_ += "\x1b[r";
      st_.region = 0;
      st_.at = {1, 1};
    }
    setAttr(attr);
    out_ += "\x1b[2J";
    st_.cells.fill(-1);
    // Without back-colour erase the blanks are in the terminal's default
    // colours, which no cell asks for: every cell stays to be written.
    if (caps_.bce)
      std::fill(rowAt(1), rowAt(rows_ + 1), cellKey(' ', static_cast<std::uint8_t>(attr)));
  }

  void showCursor() {
    const int shown = homeAttr_ >= 0 ? 1 : 0;
    if (st_.cursorShown != shown) out_ += shown ? "\x1b[?25h" : "\x1b[?25l";
    st_.cursorShown = shown;
  }

  void setAttr(int attr) {
    out_ += sgrTransition(st_.attr, static_cast<std::uint8_t>(attr), caps_.depth);
    st_.attr = attr;
  }

  // --- scrolling -----------------------------------------------------------

  static std::uint64_t mix(std::uint64_t h, int key) {
    return (h ^ static_cast<std::uint32_t>(key)) * 0x100000001b3ULL;
  }

  // The shift of the text window (positive: contents go up) that lines up
  // the most text with rows already shown, if it pays for its own bytes.
  // The shadow is moved at once; the bytes follow in emitScroll().
  void planScroll() {
    const int top = kScrollTop, bottom = scrollBottom();
    struct Row {
      std::uint64_t shown = 0xcbf29ce484222325ULL, wanted = shown;  // hashes of the cells
      bool known = true;                                            // every cell shown is known
      int weight = 0;                                               // glyphs a match saves
    };
    std::array<Row, kScreenRows + 1> rows{};
    for (int r = top; r <= bottom; ++r) {
      Row& row = rows[static_cast<std::size_t>(r)];
      bool uniform = true;
      for (int c = 1; c <= kCols; ++c) {
        const int k = want(r, c);
        row.known = row.known && have(r, c) >= 0;
        row.shown = mix(row.shown, have(r, c));
        row.wanted = mix(row.wanted, k);
        uniform = uniform && k == want(r, 1);
        if (!isBlankKey(k)) ++row.weight;
      }
      // Uniform rows match everywhere and cost little to erase: no vote.
      if (uniform && isBlankKey(want(r, 1))) row.weight = 0;
    }
    std::array<int, 2 * kScreenRows + 1> saved{};
    for (int r = top; r <= bottom; ++r) {
      const Row& row = rows[static_cast<std::size_t>(r)];
      if (row.weight == 0 || (row.known && row.shown == row.wanted)) continue;
      for (int old = top; old <= bottom; ++old) {
        const Row& o = rows[static_cast<std::size_t>(old)];
        if (old != r && o.known && o.shown == row.wanted)
          saved[static_cast<std::size_t>(old - r + kScreenRows)] += row.weight;
      }
    }
    const auto most = std::max_element(saved.begin(), saved.end());
    const int best = static_cast<int>(most - saved.begin()) - kScreenRows;
    // A scroll region, a colour and the scroll itself come to about this.
    const int price = (st_.region == 1 ? 0 : 7) + 8;
    if (*most <= price) return;
    shift_ = best;
    const int n = std::abs(best);
    const int first = best > 0 ? bottom - n + 1 : top;
    fill_ = caps_.cols == kCols ? commonBlankAttr(first, first + n - 1) : kOutsideAttr;
    if (best > 0) {
      std::copy(rowAt(top + n), rowAt(bottom + 1), rowAt(top));
    } else {
      std::copy_backward(rowAt(top), rowAt(bottom - n + 1), rowAt(bottom + 1));
    }
    // Without back-colour erase the new rows are unknown and get written.
    const int blank = caps_.bce ? cellKey(' ', static_cast<std::uint8_t>(fill_)) : -1;
    std::fill(rowAt(first), rowAt(first + n), blank);
  }

  void emitScroll() {
    const int top = kScrollTop, bottom = scrollBottom();
    const int n = std::abs(shift_);
    if (caps_.bce) setAttr(fill_);
    if (st_.region != 1) {
      out_ += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
      st_.region = 1;
      st_.at = {1, 1};
    }
    // Lines deleted (inserted) at the region's top scroll it from there;
    // line feeds at its bottom margin (reverse index at its top) from the
    // edge row. Not SU/SD: the Linux console and the VT100 have neither.
    const std::string lines = cup(top, 1) + csiCount(n, shift_ > 0 ? 'M' : 'L');
    const int edge = shift_ > 0 ? bottom : top;
    // Either way the cursor may still have to go to its place on the edge row.
    auto onward = [&](Place p) -> std::size_t {
      if (homeAttr_ < 0 || target_.cursorY != edge) return 0;
      return moveFrom(p, -1, edge, target_.cursorX, false, false).size();
    };
    // The edge column that leaves the least to move afterwards: the cursor's
    // own when its row is the edge row (the new row can be written round to
    // it), else column 1 or the column the cursor is in.
    std::string toEdge;
    int edgeCol = 0;
    std::size_t edgeCost = SIZE_MAX;
    for (int col : {st_.at.wrap || st_.at.col == 0 ? 1 : st_.at.col, 1, target_.cursorX}) {
      // No rewriting of cells on the way: the shadow already holds the
      // scrolled rows, the terminal not yet.
      std::string m = moveFrom(st_.at, -1, edge, col, false, true);
      const std::size_t cost = m.size() + onward({edge, col});
      if (cost < edgeCost) {
        toEdge = std::move(m);
        edgeCol = col;
        edgeCost = cost;
      }
    }
    if (edgeCost + static_cast<std::size_t>(n) * (shift_ > 0 ? 1 : 2) <
        lines.size() + onward({top, 1})) {
      applyMove(toEdge, edge, edgeCol);
      for (int i = 0; i < n; ++i) out_ += shift_ > 0 ? "\n" : "\x1bM";
    } else {
      // The cursor ends at the region's top, in column 1.
      out_ += lines;
      st_.at = {top, 1};
    }
    shift_ = 0;
  }

  // --- what to draw --------------------------------------------------------

  // The changed cells as segments, rows top to bottom, left to right.
  void collect() {
    for (int r = 1; r <= rows_; ++r) {
      int first = 1;
      while (first <= kCols && !differs(r, first)) ++first;
      if (first > kCols) continue;
      int limit = kCols;
      // A blank tail in one colour: one EL instead of writing its blanks.
      if (mayErase() && erasable(want(r, kCols))) {
        const int key = want(r, kCols);
        int t = kCols;
        while (t > first && want(r, t - 1) == key) --t;
        // From the tail's first changed cell on, if it has enough of them.
        while (t <= kCols && !differs(r, t)) ++t;
        int changed = 0;
        for (int c = t; c <= kCols; ++c) changed += differs(r, c);
        if (changed > 3) limit = t - 1;
      }
      collectRuns(r, first, limit);
      if (limit < kCols)
        segs_.push_back({r, limit + 1, kCols, want(r, kCols) & 0xFF, Segment::EraseLine});
    }
  }

  void collectRuns(int r, int first, int limit) {
    for (int c = first; c <= limit; ++c) {
      if (!differs(r, c)) continue;
      const int attr = want(r, c) & 0xFF;
      int end = c;
      for (;;) {
        // Unchanged cells in the same colour up to the next changed one are
        // rewritten when that is cheaper than moving over them.
        int g = end + 1, bytes = 0;
        while (g <= limit && !differs(r, g) && (want(r, g) & 0xFF) == attr) {
          bytes += static_cast<int>(glyph(want(r, g)).size());
          ++g;
        }
        if (g > limit || !differs(r, g) || (want(r, g) & 0xFF) != attr ||
            bytes > csiCost(g - end - 1))
          break;
        end = g;
      }
      splitErasable(r, c, end, attr);
      c = end;
    }
  }

  // A run, with long stretches of blanks inside it erased by ECH where that
  // with the move over them is shorter than writing them.
  void splitErasable(int r, int from, int to, int attr) {
    int start = from;
    for (int c = from; mayErase() && c <= to; ++c) {
      if (!erasable(want(r, c))) continue;
      int e = c;
      while (e < to && erasable(want(r, e + 1))) ++e;
      const int n = e - c + 1;
      if (csiCost(n) * (e < to ? 2 : 1) < n) {
        if (c > start) segs_.push_back({r, start, c - 1, attr, Segment::Glyphs});
        segs_.push_back({r, c, e, attr, Segment::EraseChars});
        start = e + 1;
      }
      c = e;
    }
    if (start <= to) segs_.push_back({r, start, to, attr, Segment::Glyphs});
  }

  // --- drawing -------------------------------------------------------------

  void drawAll() {
    // A pending scroll without back-colour erase needs no colour: at once.
    if (shift_ != 0 && (!caps_.bce || st_.attr == fill_)) emitScroll();
    while (!segs_.empty()) {
      // The colour in effect first; before a scroll, only outside the window.
      auto it = std::find_if(segs_.begin(), segs_.end(), [&](const Segment& s) {
        return s.attr == st_.attr && (shift_ == 0 || !inWindow(s.row));
      });
      if (it == segs_.end() && shift_ != 0) {
        emitScroll();
        continue;
      }
      // Else the first segment not drawn yet.
      if (it == segs_.end()) it = segs_.begin();
      const Segment s = *it;
      segs_.erase(it);
      draw(s, segs_.empty());
    }
    if (shift_ != 0) emitScroll();
  }

  void draw(const Segment& s, bool last) {
    if (s.kind != Segment::Glyphs) {
      reach(s.row, s.from, s.attr, false, true);
      out_ +=
          s.kind == Segment::EraseLine ? std::string("\x1b[K") : csiCount(s.to - s.from + 1, 'X');
      for (int c = s.from; c <= s.to; ++c) have(s.row, c) = want(s.row, c);
      return;
    }
    const int hc = target_.cursorX;
    // The last run, on the cursor's row and round it: drawn from the cursor's
    // column to its end, then from its start, it leaves the cursor in place
    // when that is cheaper than moving back.
    if (last && homeAttr_ >= 0 && s.row == target_.cursorY && s.from < hc && hc <= s.to) {
      const Place end = after(s.row, s.to);
      const std::size_t straight = moveFrom(st_.at, st_.attr, s.row, s.from, true, false).size() +
                                   moveFrom(end, -1, s.row, hc, false, false).size();
      const std::size_t round = moveFrom(st_.at, st_.attr, s.row, hc, true, false).size() +
                                moveFrom(end, -1, s.row, s.from, true, false).size();
      if (round < straight) {
        reach(s.row, hc, s.attr, true);
        writeGlyphs(s.row, hc, s.to);
        reach(s.row, s.from, s.attr, true);
        writeGlyphs(s.row, s.from, hc - 1);
        return;
      }
    }
    reach(s.row, s.from, s.attr, true);
    writeGlyphs(s.row, s.from, s.to);
  }

  // Where the cursor stands after writing up to column c: only a terminal
  // exactly 80 columns wide holds it at the right edge waiting to wrap.
  Place after(int r, int c) const {
    if (c == kCols && caps_.cols == kCols) return {r, kCols, true};
    return {r, c + 1, false};
  }

  void writeGlyphs(int r, int from, int to) {
    for (int c = from; c <= to; ++c) {
      const int key = want(r, c);
      out_ += glyph(key);
      have(r, c) = key;
    }
    st_.at = after(r, to);
  }

  // Cheapest way from (r0, c0) to (r, c) while `attr` is in effect. With
  // `exact` the cursor must really stand there (not wait to wrap).
  std::string moveFrom(Place from, int attr, int r, int c, bool forGlyph, bool exact) const {
    auto [r0, c0, wrap] = from;
    if (r0 == 0) return cup(r, c);
    // With the scroll region set, relative moves stop at its margins and line
    // feeds at its bottom scroll it: they stay on one side of the margins.
    const bool inRegion = st_.region == 1;
    auto side = [&](int row) { return row < kScrollTop ? 0 : inWindow(row) ? 1 : 2; };
    const int bottomMargin = inRegion ? scrollBottom() : caps_.rows;
    if (wrap) {
      if (!forGlyph && !exact && r == r0 && c == kCols) return {};
      // The glyph itself wraps onto the next row, unless that would scroll.
      if (forGlyph && r == r0 + 1 && c == 1 && r0 != bottomMargin && r0 < caps_.rows) return {};
      c0 = 0;
    }
    if (r == r0 && c == c0) return {};
    if (r != r0 && inRegion && side(r) != side(r0)) return cup(r, c);
    std::string vertical = r > r0 && r - r0 <= 4
                               ? std::string(static_cast<std::size_t>(r - r0), '\n')
                               : relative(r - r0, 'A', 'B');
    std::string horizontal = "\r" + relative(c - 1, 'D', 'C');
    if (c != 1) horizontal = shorter(horizontal, "\x1b[" + std::to_string(c) + "G");
    if (c0 != 0 && c == c0) {
      horizontal.clear();
    } else if (c0 != 0) {
      horizontal = shorter(horizontal, c < c0 && c0 - c <= 4
                                           ? std::string(static_cast<std::size_t>(c0 - c), '\b')
                                           : relative(c - c0, 'D', 'C'));
    }
    std::string best = shorter(cup(r, c), horizontal + vertical);
    if (c0 != 0 && r == r0 && c > c0 && c - c0 <= kMaxFill && attr >= 0) {
      std::string fill;
      for (int k = c0; k < c; ++k) {
        const int key = want(r, k);
        if ((key & 0xFF) != attr) return best;
        fill += glyph(key);
      }
      if (fill.size() < best.size()) return fill;
    }
    return best;
  }

  void applyMove(const std::string& m, int r, int c) {
    // Standing still keeps a pending wrap; anything else has ended it.
    if (m.empty() && r == st_.at.row && c == st_.at.col) return;
    // Bytes of a move that are not controls rewrite the cells they pass.
    if (!m.empty() && m[0] != '\x1b' && m[0] != '\r' && m[0] != '\n' && m[0] != '\b') {
      for (int k = st_.at.col; k < c; ++k) have(r, k) = want(r, k);
    }
    out_ += m;
    st_.at = {r, c};
  }

  // Puts the cursor at (r, c) with `attr` in effect (-1: any), either by
  // moving and setting colours or by restoring the saved cursor and moving
  // from there, whichever is shorter.
  void reach(int r, int c, int attr, bool forGlyph, bool exact = false) {
    auto sgrCost = [&](int from) {
      return attr < 0 || from == attr
                 ? 0
                 : sgrTransition(from, static_cast<std::uint8_t>(attr), caps_.depth).size();
    };
    std::string move = moveFrom(st_.at, st_.attr, r, c, forGlyph, exact);
    const std::size_t directCost = move.size() + sgrCost(st_.attr);
    const auto& slot = st_.slot;
    bool restored = false;
    if (caps_.saveCursor && slot.row != 0 && directCost > 2) {
      std::string viaSlot = moveFrom({slot.row, slot.col}, slot.attr, r, c, forGlyph, exact);
      // Not every terminal clears a pending wrap on DECRC: a CR does first.
      if ((st_.at.wrap ? 3 : 2) + viaSlot.size() + sgrCost(slot.attr) < directCost) {
        out_ += st_.at.wrap ? std::string("\r") + kRestoreCursor : kRestoreCursor;
        st_.at = {slot.row, slot.col};
        st_.attr = slot.attr;
        // Terminals differ on whether DECRC also restores cursor visibility.
        if (slot.cursorShown != st_.cursorShown) st_.cursorShown = -1;
        move = std::move(viaSlot);
        restored = true;
      }
    }
    const bool wrapsIntoPlace = st_.at.wrap && move.empty() && forGlyph;
    applyMove(move, r, c);
    if (attr < 0) return;
    if (attr != st_.attr) setAttr(attr);
    // Remember the first place drawn in a colour other than the one under the
    // cursor: coming back to it costs two bytes instead of a move and a
    // colour change, and the next frame will most likely need it again.
    const FrameWriter::Slot here{r, c, attr, st_.cursorShown};
    if (caps_.saveCursor && attr != homeAttr_ && !savedThisFrame_ && !restored && !wrapsIntoPlace &&
        st_.slot != here) {
      out_ += kSaveCursor;
      st_.slot = here;
    }
    if (attr != homeAttr_) savedThisFrame_ = true;
  }

  const TermCaps& caps_;
  const Screen& target_;
  int rows_;
  FrameWriter::Shown& st_;
  std::string& out_;
  std::vector<Segment> segs_;
  int homeAttr_ = -1;
  bool savedThisFrame_ = false;
  int shift_ = 0, fill_ = kOutsideAttr;
};

}  // namespace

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
  return tooSmall(caps_) ? 0 : std::min(caps_.rows, kScreenRows);
}

std::string FrameWriter::frame(const Screen& screen) {
  const int rows = shownRows();
  if (rows == 0) {
    if (noticeShown_) return {};
    invalidate();
    noticeShown_ = true;
    // The same notice the terminal shows while it holds keys back.
    return tooSmallNotice(caps_);
  }
  noticeShown_ = false;
  std::string out;
  Pass(caps_, screen, rows, shown_, out).run();
  return out;
}

}  // namespace kx9
