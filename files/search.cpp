/*
 * Searches the text for a string, ignoring ASCII case, and moves the cursor to the match, or goes
 * to a line whose number is typed. FIND keeps the entered string in st.findText, which FIND_NEXT
 * and FIND_PREVIOUS reuse, turning to FIND while it is empty. findText only reads the editor
 * state: it walks the line list away from the cursor, wraps at the end of the text and finishes on
 * the cursor's own line. The cursor moves afterwards, when the match found is handed to JUMP.
 */
#include "files/search.h"

#include <charconv>
#include <cstring>
#include <string>

#include "editor/view.h"
#include "files/errorbox.h"
#include "files/filename.h"

namespace kx9 {

namespace {

constexpr std::string_view kFindLabel = "Find : ";
constexpr std::string_view kLineLabel = "Line : ";

// Only A to Z change; other bytes have to match exactly.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text to look for, its letters made small once.
class Needle {
 public:
  // Needs 1 to kLineWidth characters, which findText checks beforehand: low_[0] is read at once
  // and low_ has no more room.
  explicit Needle(std::string_view text) : n_(text.size()) {
    for (std::size_t i = 0; i < n_; ++i) low_[i] = lower(text[i]);
    first_ = low_[0];
    firstUp_ = first_ >= 'a' && first_ <= 'z' ? static_cast<char>(first_ - 'a' + 'A') : first_;
  }
  // The last column a match can start in.
  int lastStart() const { return kLineWidth + 1 - static_cast<int>(n_); }

  // The first column from `from` to `to` where a match starts, or 0.
  int forward(const STRING79& T, int from, int to) const {
    if (from > to) return 0;
    const char* t = T.data();
    const char* p = t + from - 1;
    const char* end = t + to;  // one past the last start
    while (p < end) {
      // The first character in either case, found a word at a time.
      const auto* a =
          static_cast<const char*>(std::memchr(p, first_, static_cast<std::size_t>(end - p)));
      const char* q = a;
      if (firstUp_ != first_) {
        // This scan stops at the lower-case hit, so a hit here is the earlier one. Looking for
        // "ab" in "xAyab", column 2 is tried first, fails on the y, and the next round finds
        // column 4.
        const auto* b = static_cast<const char*>(
            std::memchr(p, firstUp_, static_cast<std::size_t>((a ? a : end) - p)));
        if (b != nullptr) q = b;
      }
      if (q == nullptr) return 0;
      if (rest(q)) return static_cast<int>(q - t) + 1;
      p = q + 1;
    }
    return 0;
  }
  // The last column from `to` down to `from` where a match starts, or 0.
  int backward(const STRING79& T, int from, int to) const {
    const char* t = T.data();
    for (int c = to; c >= from; --c) {
      const char ch = t[c - 1];
      if ((ch == first_ || ch == firstUp_) && rest(t + c - 1)) return c;
    }
    return 0;
  }

 private:
  // Index 0 is left out because both callers have matched it; a start no later than lastStart()
  // keeps the reads inside the line.
  bool rest(const char* at) const {
    for (std::size_t i = 1; i < n_; ++i) {
      if (lower(at[i]) != low_[i]) return false;
    }
    return true;
  }
  std::size_t n_;
  char low_[kLineWidth] = {};
  char first_, firstUp_;
};

void show(Services& svc, EditorState& st, const Found& f) {
  // JUMP takes no column, so it is set here first.
  st.XCUR = static_cast<std::uint8_t>(f.column);
  JUMP(svc, st, f.line, f.LINE);
}

void search(Services& svc, EditorState& st, bool forward) {
  const Found f = findText(st, st.findText.view(), forward);
  if (f.line == nullptr) {
    NOTICE(svc, "Not found: " + st.findText.str());
    placeCursor(svc, st);
    return;
  }
  show(svc, st, f);
}

// The field until Enter or Esc; false after Esc.
bool ask(Services& svc, EditorState& st, std::string_view label, bool digits, STRING79& text) {
  FieldBox field(svc, st, label);
  bool done = false;
  field.attemptText(text, done, digits);
  return done;
}

}  // namespace

Found findText(const EditorState& st, std::string_view text, bool forward) {
  if (text.empty() || text.size() > static_cast<std::size_t>(kLineWidth)) return {};
  const Needle n(text);
  const int last = n.lastStart();
  const int X = st.XCUR;
  const auto count = static_cast<std::int32_t>(st.text.size());
  if (forward) {
    // Starting one past the cursor lets a repeated search leave the match it stands on.
    if (int c = n.forward(st.AKT->TEXTI, X + 1, last)) return {st.AKT, st.LINE, c};
    std::int32_t LINE = st.LINE + 1;
    for (TEXTPTR L = st.AKT->NEXT; L != nullptr; L = L->NEXT, ++LINE) {
      if (int c = n.forward(L->TEXTI, 1, last)) return {L, LINE, c};
    }
    LINE = 0;
    for (TEXTPTR L = st.text.first(); L != st.AKT; L = L->NEXT, ++LINE) {
      if (int c = n.forward(L->TEXTI, 1, last)) return {L, LINE, c};
    }
    // The cursor's own column comes last, so a sole match there is found again. With 5 characters
    // last is 75, so from column 78 the starts 1 to 75 are tried.
    if (int c = n.forward(st.AKT->TEXTI, 1, std::min(X, last))) return {st.AKT, st.LINE, c};
    return {};
  }
  // At column 1 this range is empty and gives 0.
  if (int c = n.backward(st.AKT->TEXTI, 1, std::min(X - 1, last))) return {st.AKT, st.LINE, c};
  std::int32_t LINE = st.LINE - 1;
  for (TEXTPTR L = st.AKT->PRED; L != nullptr; L = L->PRED, --LINE) {
    if (int c = n.backward(L->TEXTI, 1, last)) return {L, LINE, c};
  }
  LINE = count - 1;
  for (TEXTPTR L = st.text.last(); L != st.AKT; L = L->PRED, --LINE) {
    if (int c = n.backward(L->TEXTI, 1, last)) return {L, LINE, c};
  }
  if (int c = n.backward(st.AKT->TEXTI, X, last)) return {st.AKT, st.LINE, c};
  return {};
}

void FIND(Services& svc, EditorState& st) {
  STRING79 text;
  if (!ask(svc, st, kFindLabel, false, text)) return;
  // Reached only after Enter, so Esc keeps the previous string.
  st.findText = text;
  search(svc, st, true);
}

void FIND_NEXT(Services& svc, EditorState& st) {
  if (st.findText.length() == 0) return FIND(svc, st);
  search(svc, st, true);
}

void FIND_PREVIOUS(Services& svc, EditorState& st) {
  // The search that follows the field runs forward, even when asked for from here.
  if (st.findText.length() == 0) return FIND(svc, st);
  search(svc, st, false);
}

void GOTO_LINE(Services& svc, EditorState& st) {
  STRING79 digits;
  if (!ask(svc, st, kLineLabel, true, digits)) return;
  // More digits than any text has lines mean past the end: the last line.
  std::int64_t n = 0;
  const std::string_view d = digits.view();
  // An empty field fails to parse too and goes the same way.
  if (std::from_chars(d.data(), d.data() + d.size(), n).ec != std::errc{})
    n = static_cast<std::int64_t>(st.text.size());
  TEXTPTR L = lineNumber(st, n);
  JUMP(svc, st, L, static_cast<std::int32_t>(n));
}

}  // namespace kx9
