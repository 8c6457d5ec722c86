// Random key sequences through the key loop: after every key the text, the
// editor state, the view and the status bar must be what a model written
// from the keys' description says, and the product's own checks must hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/editor/edit_support.h"
#include "tests/editor/editor_model.h"

namespace kx9::test {
namespace {

using model::Key;

struct Weighted {
  Key k;
  int weight;
  const char* label;
  std::uint8_t scan;  // extended keys only
};

constexpr Weighted kKeys[] = {
    {Key::Char, 30, "char", 0},           {Key::Enter, 8, "Enter", 0},
    {Key::Backspace, 6, "BS", 0},         {Key::Tab, 4, "Tab", 0},
    {Key::Del, 6, "Del", key::Del},       {Key::Up, 7, "Up", key::Up},
    {Key::Down, 7, "Down", key::Down},    {Key::Left, 5, "Left", key::Left},
    {Key::Right, 5, "Right", key::Right}, {Key::PgUp, 3, "PgUp", key::PgUp},
    {Key::PgDn, 3, "PgDn", key::PgDn},    {Key::Home, 3, "Home", key::Home},
    {Key::End, 3, "End", key::End},       {Key::Ins, 2, "Ins", key::Ins},
    {Key::AltY, 5, "AltY", key::AltY},
};

std::uint64_t baseSeed() {
  if (const char* s = std::getenv("KX9_PROPERTY_SEED")) return std::strtoull(s, nullptr, 10);
  return 20240917;
}

std::string randomLine(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> len(0, 79), ch(32, 126);
  int n = rng() % 6 == 0 ? 79 : len(rng);
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(ch(rng)));
  return s;
}

// Where the editor and the model part, or an empty string.
std::string differences(const Harness& h, const model::Editor& m) {
  const EditorState& st = h.ed->st;
  std::ostringstream os;
  std::vector<std::string> text;
  for (const KNOTEN& k : st.text) text.push_back(k.TEXTI.str());
  if (text != m.lines) {
    os << "text has " << text.size() << " lines, the model " << m.lines.size();
    for (std::size_t i = 0; i < std::min(text.size(), m.lines.size()); ++i) {
      if (text[i] != m.lines[i]) {
        os << "; line " << i << " is [" << text[i] << "], the model's [" << m.lines[i] << "]";
        break;
      }
    }
    return os.str();
  }
  if (st.LINE != m.line || st.XCUR != m.x || st.YCUR != m.y)
    os << "LINE " << st.LINE << " XCUR " << int(st.XCUR) << " YCUR " << int(st.YCUR)
       << ", the model " << m.line << " " << m.x << " " << m.y << "; ";
  if (st.INSERT != m.insert) os << "INSERT " << st.INSERT << "; ";
  if (st.GEAEND != m.changed) os << "GEAEND " << st.GEAEND << "; ";
  for (int r = 1; r <= 23; ++r) {
    if (h.row(r + 1, 1, 79) != m.viewRow(r)) {
      os << "view row " << r << " shows [" << h.row(r + 1, 1, 79) << "], the model ["
         << m.viewRow(r) << "]; ";
      break;
    }
  }
  if (h.row(2, 80, 80) != " " || h.row(25) != std::string(80, ' '))
    os << "column 80 or row 24 written; ";
  for (int r = 2; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (h.attr(c, r) != 0x1E) {
        os << "attribute " << int(h.attr(c, r)) << " at (" << c << ", " << r << "); ";
        r = 26;
        break;
      }
  const Screen& screen = h.ed->svc.screen;
  if (screen.cursorX != m.x || screen.cursorY != m.y + 1)
    os << "cursor at (" << screen.cursorX << ", " << screen.cursorY << "); ";
  if (h.row(1) != m.statusBar())
    os << "status bar [" << h.row(1) << "], the model [" << m.statusBar() << "]; ";
  for (int c = 1; c <= 80; ++c)
    if (h.attr(c, 1) != (c >= 2 && c <= 8 ? 0x74 : 0x70)) {
      os << "status bar attribute " << int(h.attr(c, 1)) << " in column " << c << "; ";
      break;
    }
  return os.str();
}

// One random session; returns an empty string or what went wrong.
std::string runSession(std::uint64_t seed, int keysPerSession) {
  std::mt19937_64 rng(seed);
  const bool smallHeap = rng() % 6 == 0;
  Harness h;
  h.start();
  std::vector<std::string> text;
  int n = 1 + static_cast<int>(rng() % 60);
  for (int i = 0; i < n; ++i) text.push_back(randomLine(rng));
  int current = static_cast<int>(rng() % static_cast<unsigned>(n));
  int row = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(23, current + 1)));
  int col = 1 + static_cast<int>(rng() % 79);
  h.setText(text, current, row, col);

  model::Editor m;
  m.lines.clear();
  for (const auto& l : text) m.lines.push_back(pad79(l));
  m.line = current;
  m.y = row;
  m.x = col;
  // The budget leaves this much for new lines: with a small heap room for a
  // few, then Enter is refused; the box itself fits.
  m.free = smallHeap ? 1000 + static_cast<std::int64_t>(rng() % 6) * model::kRecordBytes +
                           static_cast<std::int64_t>(rng() % 96)
                     : std::int64_t{1} << 20;
  h.ed->svc.heap.setBudget(h.ed->svc.heap.used() + m.free);

  int total = 0;
  for (const auto& w : kKeys) total += w.weight;
  std::vector<std::string> history;
  for (int step = 0; step < keysPerSession; ++step) {
    int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
    const Weighted* w = kKeys;
    while (pick >= w->weight) pick -= (w++)->weight;
    history.emplace_back(w->label);

    KX9EDIT& ed = *h.ed;
    char c = ' ';
    bool allocationFails = false;
    switch (w->k) {
      case Key::Char:
        c = static_cast<char>(32 + rng() % 95);
        history.back() += std::string("'") + c + "'";
        h.keys.key(static_cast<std::uint8_t>(c));
        break;
      case Key::Enter:
        if (rng() % 40 == 0) {
          ed.svc.heap.failAllocation(1);
          allocationFails = true;
          history.back() += "(alloc fails)";
        }
        h.keys.key(key::Enter);
        break;
      case Key::Backspace: h.keys.key(key::Backspace); break;
      case Key::Tab: h.keys.key(key::Tab); break;
      default: h.keys.ext(w->scan); break;
    }
    const bool accepted = m.press(w->k, c, allocationFails);
    if (!accepted) h.keys.key(key::Esc);  // closes the error box
    bool goesOn = ed.step();
    ed.svc.heap.failAllocation(0);

    auto fail = [&](const std::string& what) {
      std::ostringstream os;
      os << what << "\n  session seed " << seed << " (base seed " << baseSeed()
         << ", set with KX9_PROPERTY_SEED), key " << step << ", small heap " << smallHeap
         << "\n  last keys:";
      for (std::size_t i = history.size() > 40 ? history.size() - 40 : 0; i < history.size(); ++i)
        os << ' ' << history[i];
      return os.str();
    };
    if (!goesOn) return fail("the key loop ended");
    if (h.keys.pendingKeys() != 0) return fail("a scripted key was left over");
    if (std::string v = invariantViolation(ed.st); !v.empty()) return fail("invariant: " + v);
    if (std::string v = viewViolation(ed.svc.screen, ed.st); !v.empty()) return fail("view: " + v);
    if (std::string v = differences(h, m); !v.empty()) return fail("model: " + v);
  }
  return {};
}

TEST(Property, RandomKeySequencesKeepTextViewAndStateInStep) {
  const std::uint64_t base = baseSeed();
  for (std::uint64_t i = 0; i < 2000; ++i) {
    std::string failure = runSession(base + i, 120);
    ASSERT_EQ(failure, "") << "session " << i;
  }
}

// Long sessions reach deep into a text and back.
TEST(Property, LongSessions) {
  const std::uint64_t base = baseSeed() ^ 0x5eed;
  for (std::uint64_t i = 0; i < 20; ++i) {
    std::string failure = runSession(base + i, 3000);
    ASSERT_EQ(failure, "") << "session " << i;
  }
}

}  // namespace
}  // namespace kx9::test
