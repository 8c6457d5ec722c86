#include "files/find.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "editor/edit.h"
#include "editor/statusbar.h"
#include "editor/view.h"
#include "files/errorbox.h"
#include "files/filename.h"
#include "platform/keys.h"
#include "wind/letters.h"
#include "wind/modalbox.h"

namespace kx9 {

namespace {

constexpr std::string_view kFindLabel = "Find : ";
constexpr std::string_view kLineLabel = "Line : ";
constexpr std::string_view kReplaceLabel = "Replace : ";

// The text to look for, its letters made small once.
class Needle {
 public:
  explicit Needle(std::string_view text) : n_(text.size()) {
    for (std::size_t i = 0; i < n_; ++i) low_[i] = toSmall(text[i]);
    first_ = low_[0];
    firstUp_ = toCapital(first_);
  }
  // The last column a match can start in.
  int lastStart() const { return kLineWidth + 1 - static_cast<int>(n_); }

  // The first (or the last) column from `from` to `to` where a match starts,
  // or 0; none starts past lastStart().
  int in(const STRING79& T, int from, int to, bool forward) const {
    to = std::min(to, lastStart());
    int found = 0;
    for (int c = first(T, from, to); c != 0; c = first(T, c + 1, to)) {
      found = c;
      if (forward) break;
    }
    return found;
  }

 private:
  int first(const STRING79& T, int from, int to) const {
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
  bool rest(const char* at) const {
    for (std::size_t i = 1; i < n_; ++i) {
      if (toSmall(at[i]) != low_[i]) return false;
    }
    return true;
  }
  std::size_t n_;
  char low_[kLineWidth] = {};
  char first_, firstUp_;
};

void show(Services& svc, EditorState& st, const Found& f) {
  st.XCUR = static_cast<std::uint8_t>(f.column);
  JUMP(svc, st, f.line, f.LINE);
}

void search(Services& svc, EditorState& st, bool forward) {
  const Found f = findText(st, st.findText.view(), forward);
  if (f.line == nullptr) {
    NOTICE(svc, st, "Not found: " + st.findText.str());
    return;
  }
  // Where the search passed the end of the text (or the start, backwards)
  // or came round to where it began, the user is told.
  const bool same = f.line == st.AKT && f.column == st.XCUR;
  const bool wrapped = forward ? f.LINE < st.LINE || (f.LINE == st.LINE && f.column < st.XCUR)
                               : f.LINE > st.LINE || (f.LINE == st.LINE && f.column > st.XCUR);
  show(svc, st, f);
  if (same || wrapped) NOTICE(svc, st, same ? "Only match" : "Search wrapped");
}

// The field until Enter or Esc; false after Esc.
bool ask(Services& svc, EditorState& st, std::string_view label, bool digits, STRING79& text,
         bool emptyAllowed = false) {
  FieldBox field(svc, st, label);
  bool done = false;
  field.attemptText(text, done, digits, emptyAllowed);
  return done;
}

// "Replace (Y/N/A)?" over the match: Y, N or A as typed (capitals), or Esc.
char replaceAnswer(Services& svc) {
  ModalBox q(svc, box::Alert);
  q.write(3, 2, "Replace (Y/N/A)?").put();
  for (;;) {
    const std::uint8_t E = svc.con.READKEY();
    if (svc.con.PASTED()) continue;
    if (E == 0) {
      (void)svc.con.READKEY();
      continue;
    }
    const char c = toCapital(static_cast<char>(E));
    if (c == 'Y' || c == 'N' || c == 'A' || E == key::Esc) return E == key::Esc ? '\x1b' : c;
  }
}

// Where a match stands on the walk once around the text from just after the
// start: the lines after the start's, then its own columns up to the start.
std::int64_t walked(std::int32_t LINE, int column, std::int32_t startLINE, int startX,
                    std::int32_t count) {
  std::int64_t lines = (LINE - startLINE + count) % count;
  if (lines == 0 && column <= startX) lines = count;
  return lines * (kLineWidth + 1) + column;
}

}  // namespace

Found findFrom(const LineList& text, TEXTPTR AKT, std::int32_t LINE, int X, std::string_view what,
               bool forward) {
  if (what.empty() || what.size() > static_cast<std::size_t>(kLineWidth)) return {};
  const Needle n(what);
  // The current line past the cursor, every other line once around the text
  // in the search's direction, then the current line up to the cursor.
  TEXTPTR L = AKT;
  std::int32_t at = LINE;
  if (int c = forward ? n.in(L->TEXTI, X + 1, kLineWidth, true) : n.in(L->TEXTI, 1, X - 1, false))
    return {L, at, c};
  const auto count = static_cast<std::int32_t>(text.size());
  for (std::int32_t k = 1; k < count; ++k) {
    if (forward) {
      L = L->NEXT != nullptr ? L->NEXT : text.first();
      at = L == text.first() ? 0 : at + 1;
    } else {
      L = L->PRED != nullptr ? L->PRED : text.last();
      at = L == text.last() ? count - 1 : at - 1;
    }
    if (int c = n.in(L->TEXTI, 1, kLineWidth, forward)) return {L, at, c};
  }
  if (int c = forward ? n.in(AKT->TEXTI, 1, X, true) : n.in(AKT->TEXTI, X, kLineWidth, false))
    return {AKT, LINE, c};
  return {};
}

Found findText(const EditorState& st, std::string_view text, bool forward) {
  return findFrom(st.text, st.AKT, st.LINE, st.XCUR, text, forward);
}

void FIND(Services& svc, EditorState& st) {
  STRING79 text;
  if (!ask(svc, st, kFindLabel, false, text)) return;
  st.findText = text;
  search(svc, st, true);
}

void FIND_NEXT(Services& svc, EditorState& st) {
  if (st.findText.length() == 0) return FIND(svc, st);
  search(svc, st, true);
}

void FIND_PREVIOUS(Services& svc, EditorState& st) {
  if (st.findText.length() == 0) return FIND(svc, st);
  search(svc, st, false);
}

void REPLACE(Services& svc, EditorState& st) {
  STRING79 what, with;
  if (!ask(svc, st, kFindLabel, false, what)) return;
  if (!ask(svc, st, kReplaceLabel, false, with, true)) return;
  st.findText = what;
  const auto n = static_cast<int>(what.length());
  const auto m = static_cast<int>(with.length());
  const auto count = static_cast<std::int32_t>(st.text.size());
  const std::int32_t startLINE = st.LINE;
  const int startX = st.XCUR;
  std::int64_t reached = 0;  // on the walk: the last place looked at
  long replaced = 0, tooLong = 0;
  bool all = false, any = false;
  TEXTPTR L = st.AKT;
  std::int32_t LINE = st.LINE;
  int X = st.XCUR;
  for (;;) {
    const Found f = findFrom(st.text, L, LINE, X, what.view(), true);
    if (f.line == nullptr) break;
    const std::int64_t here = walked(f.LINE, f.column, startLINE, startX, count);
    if (here <= reached) break;  // once around: back where it began
    reached = here;
    any = true;
    L = f.line;
    LINE = f.LINE;
    X = f.column;
    // The characters the replacement pushes past column 79 must be blanks.
    const STRING79& T = L->TEXTI;
    bool fits = true;
    for (int c = kLineWidth - (m - n) + 1; m > n && c <= kLineWidth; ++c)
      fits = fits && T[c] == ' ';
    char answer = 'Y';
    if (!all) {
      st.XCUR = static_cast<std::uint8_t>(f.column);
      JUMP(svc, st, f.line, f.LINE);
      KOPF(svc.wind, st);
      answer = replaceAnswer(svc);
      if (answer == '\x1b') break;
      all = answer == 'A';
    }
    if (answer == 'N') continue;
    if (!fits) {
      ++tooLong;
      continue;
    }
    std::string line(T.view());
    line.resize(kLineWidth, ' ');
    line.replace(static_cast<std::size_t>(f.column - 1), static_cast<std::size_t>(n), with.view());
    line.resize(kLineWidth, ' ');
    setLine(st, L, STRING79(line));
    ++replaced;
    // On after the replacement: it is never searched again.
    X = f.column + m - 1;
  }
  if (!any) {
    NOTICE(svc, st, "Not found: " + what.str());
    return;
  }
  // The last match looked at is where the cursor ends.
  st.XCUR = static_cast<std::uint8_t>(std::clamp(X, 1, kLineWidth));
  JUMP(svc, st, L, LINE);
  std::string said = "Replaced " + std::to_string(replaced);
  if (tooLong > 0) said += "; " + std::to_string(tooLong) + " too long";
  NOTICE(svc, st, said);
}

void GOTO_LINE(Services& svc, EditorState& st) {
  STRING79 digits;
  if (!ask(svc, st, kLineLabel, true, digits)) return;
  // More digits than any text has lines mean past the end: the last line.
  std::int64_t n = 0;
  const std::string_view d = digits.view();
  if (std::from_chars(d.data(), d.data() + d.size(), n).ec != std::errc{})
    n = static_cast<std::int64_t>(st.text.size());
  goToLine(svc, st, n);
}

}  // namespace kx9
