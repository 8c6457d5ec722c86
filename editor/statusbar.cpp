#include "editor/statusbar.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kx9 {

namespace {

constexpr int kBar = box::StatusBar.NR;
constexpr std::uint8_t kBarAttr = box::StatusBar.ATTR;
constexpr std::uint8_t kNameAttr = 0x74;

constexpr int kModeCol = 30;
constexpr int kNameCol = 55;
constexpr std::size_t kNameWidth = 12;
// The line number sits right-aligned in 16..19 and grows to the right up to
// column 22, the last one before the Col label (23..25); the column number
// follows the label in 26..28, so both labels stay whole.
constexpr int kLineCol = 16;
constexpr int kLineMinWidth = 4;
constexpr int kLineLast = 22;
constexpr int kColCol = 26;
constexpr int kColWidth = 3;

// A short text built without the heap: KOPF runs after every key.
struct Field {
  char buf[24];
  std::size_t len = 0;
  std::string_view view() const { return {buf, len}; }
};

// Appends the decimal digits of v to f, right-aligned with leading blanks to
// width, then blank-padded on the right up to padTo characters in all.
void appendNumber(Field& f, std::int64_t v, int width, int padTo = 0) {
  char digits[20];
  auto res = std::to_chars(digits, digits + sizeof digits, v);
  std::size_t n = static_cast<std::size_t>(res.ptr - digits);
  const std::size_t start = f.len;
  while (f.len - start + n < static_cast<std::size_t>(width)) f.buf[f.len++] = ' ';
  std::memcpy(f.buf + f.len, digits, n);
  f.len += n;
  while (f.len - start < static_cast<std::size_t>(padTo)) f.buf[f.len++] = ' ';
}

}  // namespace

void buildStatusBar(WIND& wind, std::string_view SOURCENAME) {
  wind.MAKEWINDOW(box::StatusBar);
  wind.WRITETOWINDOW(kBar, 1, 1, kBarAttr, CONSTSTR(' ', 80));
  wind.WRITETOWINDOW(kBar, 2, 1, kNameAttr, "KX9EDIT");
  wind.WRITETOWINDOW(kBar, 11, 1, kBarAttr, "Line        Col");
  wind.WRITETOWINDOW(kBar, kNameCol, 1, kBarAttr, SOURCENAME);
  wind.WRITETOWINDOW(kBar, 70, 1, kBarAttr, "F1 - help");
  wind.PUTWINDOW(kBar);
}

void KOPF(WIND& wind, bool INSERT, std::int32_t LINE, std::uint8_t COL, std::string_view FNAME) {
  // Only fields whose cells differ are written into the image; the copy to
  // the screen is made in any case, since a pop-up may have covered row 1.
  const WINDOWREC* bar = wind.slot(kBar);
  auto put = [&](int col, std::string_view s) {
    const std::uint8_t* cell = bar->IMAGE.data() + static_cast<std::size_t>(col - 1) * 2;
    if (bar->IMAGE.size() >= static_cast<std::size_t>(col - 1 + s.size()) * 2) {
      bool same = true;
      for (std::size_t i = 0; same && i < s.size(); ++i)
        same = cell[2 * i] == static_cast<std::uint8_t>(s[i]) && cell[2 * i + 1] == kBarAttr;
      if (same) return;
    }
    wind.WRITETOWINDOW(kBar, col, 1, kBarAttr, s);
  };

  put(kModeCol, INSERT ? "insert   " : "overwrite");

  // This host separates directories with both kinds of slash.
  std::size_t BKSL = FNAME.size();
  while (BKSL > 0 && FNAME[BKSL - 1] != '\\' && FNAME[BKSL - 1] != '/') --BKSL;
  Field SHORTNAME;
  std::string_view part = FNAME.substr(BKSL, kNameWidth);
  std::memcpy(SHORTNAME.buf, part.data(), part.size());
  SHORTNAME.len = part.size();
  // Always all 12 columns: an empty name part (a name ending in a separator)
  // must not leave a character of the name before.
  while (SHORTNAME.len < kNameWidth) SHORTNAME.buf[SHORTNAME.len++] = ' ';
  put(kNameCol, SHORTNAME.view());

  // The whole number: a cut one would name a wrong line. Blanks behind it
  // wipe out the digits of a longer number shown before. The blank before it
  // in column 15 is written too: only a number too long for 16..22 takes
  // that column, and it must be given back afterwards.
  const int fieldWidth = kLineLast - kLineCol + 1;
  Field ZNSTR;
  ZNSTR.buf[ZNSTR.len++] = ' ';
  appendNumber(ZNSTR, LINE, kLineMinWidth, fieldWidth);
  if (ZNSTR.len == static_cast<std::size_t>(fieldWidth) + 1)
    put(kLineCol - 1, ZNSTR.view());
  else
    put(kLineLast + 1 - static_cast<int>(ZNSTR.len - 1), ZNSTR.view().substr(1));

  Field COLSTR;
  appendNumber(COLSTR, COL, kColWidth);
  put(kColCol, COLSTR.view());
  wind.SHOWWINDOW(kBar);
}

}  // namespace kx9
