// Random key sequences through the key loop: after every key the text, the
// editor state, the view and the status bar must be what a model written
// from what the keys are documented to do says, and the product's own checks
// must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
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
    {Key::AltY, 5, "AltY", key::AltY},    {Key::AltU, 4, "AltU", key::AltU},
    {Key::AltR, 2, "AltR", key::AltR},    {Key::CtrlK, 3, "CtrlK", 0},
    {Key::AltC, 3, "AltC", key::AltC},    {Key::CtrlU, 3, "CtrlU", 0},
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

// The whole screen the model expects, cell by cell as video memory holds it
// (character, attribute, row after row): the status bar in black on grey
// with the name in red, the view in yellow on blue, row 24 blank.
using Cells = std::array<std::uint8_t, 80 * 25 * 2>;
void expectedScreen(const model::Editor& m, Cells& cells) {
  auto put = [&](int col, int row, char c, std::uint8_t a) {
    const auto at = static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2);
    cells[at] = static_cast<std::uint8_t>(c);
    cells[at + 1] = a;
  };
  const std::string bar = m.statusBar();
  for (int c = 1; c <= 80; ++c)
    put(c, 1, bar[static_cast<std::size_t>(c - 1)], c >= 2 && c <= 8 ? 0x74 : 0x70);
  for (int r = 1; r <= 24; ++r) {
    const std::string* l = r <= 23 ? m.lineOnRow(r) : nullptr;
    for (int c = 1; c <= 80; ++c)
      put(c, r + 1, l && c <= 79 ? (*l)[static_cast<std::size_t>(c - 1)] : ' ', 0x1E);
  }
}

// Where the editor and the model part, or an empty string.
std::string differences(const Harness& h, const model::Editor& m, Cells& want) {
  const EditorState& st = h.ed->st;
  std::ostringstream os;
  std::size_t i = 0;
  for (const KNOTEN& k : st.text) {
    if (i >= m.lines.size() || k.TEXTI.view() != m.lines[i]) {
      os << "line " << i << " is [" << k.TEXTI.str() << "], the model's ["
         << (i < m.lines.size() ? m.lines[i] : "(none)") << "]; ";
      break;
    }
    ++i;
  }
  if (os.tellp() == 0 && i != m.lines.size())
    os << "the text has " << i << " lines, the model " << m.lines.size() << "; ";
  if (st.LINE != m.line || st.XCUR != m.x || st.YCUR != m.y)
    os << "LINE " << st.LINE << " XCUR " << int(st.XCUR) << " YCUR " << int(st.YCUR)
       << ", the model " << m.line << " " << m.x << " " << m.y << "; ";
  if (st.INSERT != m.insert) os << "INSERT " << st.INSERT << "; ";
  if (st.GEAEND != m.changed) os << "GEAEND " << st.GEAEND << "; ";
  const Screen& screen = h.ed->svc.screen;
  if (screen.cursorX != m.x || screen.cursorY != m.y + 1)
    os << "cursor at (" << screen.cursorX << ", " << screen.cursorY << "); ";
  expectedScreen(m, want);
  if (!std::equal(want.begin(), want.end(), screen.mem.begin())) {
    for (std::size_t at = 0; at < want.size(); ++at) {
      if (want[at] == screen.mem[at]) continue;
      const int row = static_cast<int>(at / 160) + 1;
      std::string wantRow;
      for (std::size_t c = 0; c < 80; ++c)
        wantRow.push_back(static_cast<char>(want[static_cast<std::size_t>(row - 1) * 160 + 2 * c]));
      os << "screen row " << row << " column " << at % 160 / 2 + 1 << " holds "
         << (at % 2 ? "attribute " : "character ") << int(screen.mem[at]) << ", the model's "
         << int(want[at]) << "; the row reads [" << h.row(row) << "], the model's [" << wantRow
         << "]; ";
      break;
    }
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

  // With a small heap the history gives up its oldest steps for lines; what
  // it then still holds is the product's business, so undo is played with
  // room to spare only.
  auto playable = [&](const Weighted& w) {
    return !smallHeap || (w.k != Key::AltU && w.k != Key::AltR);
  };
  int total = 0;
  for (const auto& w : kKeys) total += playable(w) ? w.weight : 0;
  std::vector<std::string> history;
  Cells want{};
  const std::vector<std::string> startText = m.lines;
  // After the random keys: undo all the way back, then redo all the way.
  const int undoAll = smallHeap ? 0 : keysPerSession + 1;
  const int redoAll = smallHeap ? 0 : keysPerSession + 1;
  // The text the random keys left, when they left nothing to redo.
  std::optional<std::vector<std::string>> endText;
  for (int step = 0; step < keysPerSession + undoAll + redoAll; ++step) {
    if (step == keysPerSession && m.done == m.steps.size()) endText = m.lines;
    const Weighted* w = kKeys;
    if (step >= keysPerSession) {
      while (w->k != (step < keysPerSession + undoAll ? Key::AltU : Key::AltR)) ++w;
    } else {
      int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
      while (!playable(*w) || pick >= w->weight) {
        if (playable(*w)) pick -= w->weight;
        ++w;
      }
    }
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
      case Key::CtrlK: h.keys.key(key::CtrlK); break;
      case Key::CtrlU: h.keys.key(key::CtrlU); break;
      default: h.keys.ext(w->scan); break;
    }
    const bool accepted = m.press(w->k, c, allocationFails);
    if (!accepted) h.keys.key(key::Esc);  // closes the error box or the notice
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
    if (std::string v = differences(h, m, want); !v.empty()) return fail("model: " + v);
    if (!smallHeap && step == keysPerSession + undoAll - 1 && m.lines != startText)
      return fail("undo all the way back is not the starting text");
    if (!smallHeap && step == keysPerSession + undoAll + redoAll - 1 && endText &&
        m.lines != *endText)
      return fail("redo all the way forward is not the final text");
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
