// Random key sequences through the key loop: after every key the line list,
// the editor state, the view and the status bar must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/editor/edit_support.h"

namespace kx9::test {
namespace {

enum class K {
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

struct Weighted {
  K k;
  int weight;
  const char* label;
  std::uint8_t scan;  // extended keys only
};

constexpr Weighted kKeys[] = {
    {K::Char, 30, "char", 0},           {K::Enter, 8, "Enter", 0},
    {K::Backspace, 6, "BS", 0},         {K::Tab, 4, "Tab", 0},
    {K::Del, 6, "Del", key::Del},       {K::Up, 7, "Up", key::Up},
    {K::Down, 7, "Down", key::Down},    {K::Left, 5, "Left", key::Left},
    {K::Right, 5, "Right", key::Right}, {K::PgUp, 3, "PgUp", key::PgUp},
    {K::PgDn, 3, "PgDn", key::PgDn},    {K::Home, 3, "Home", key::Home},
    {K::End, 3, "End", key::End},       {K::Ins, 2, "Ins", key::Ins},
    {K::AltY, 5, "AltY", key::AltY},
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

std::size_t countLines(const KX9EDIT& ed) {
  TEXTPTR p = ed.st.AKT;
  TOP(p);
  std::size_t n = 0;
  for (; p != nullptr; p = p->NEXT) ++n;
  return n;
}

std::string statusBarViolation(const Harness& h) {
  std::string line = std::to_string(h.ed->st.LINE);
  if (line.size() < 4) line.insert(0, 4 - line.size(), ' ');
  line.resize(7, ' ');
  if (h.row(1, 16, 22) != line) return "status bar line number reads [" + h.row(1, 16, 22) + "]";
  std::string col = std::to_string(h.ed->st.XCUR);
  col.insert(0, 3 - col.size(), ' ');
  if (h.row(1, 23, 28) != "Col" + col) return "status bar column reads [" + h.row(1, 23, 28) + "]";
  if (h.row(1, 30, 38) != (h.ed->st.INSERT ? "insert   " : "overwrite")) return "status bar mode";
  return {};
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
  if (smallHeap) {
    // Room for a few more lines, then Enter is refused; the box itself fits.
    std::int64_t spare =
        1000 + static_cast<std::int64_t>(rng() % 6) * 96 + static_cast<std::int64_t>(rng() % 96);
    h.ed->svc.heap.setBudget(h.ed->svc.heap.used() + spare);
  }

  int total = 0;
  for (const auto& w : kKeys) total += w.weight;
  std::vector<std::string> history;
  for (int step = 0; step < keysPerSession; ++step) {
    int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
    const Weighted* w = kKeys;
    while (pick >= w->weight) pick -= (w++)->weight;
    history.emplace_back(w->label);

    KX9EDIT& ed = *h.ed;
    const std::size_t linesBefore = countLines(ed);
    const bool changedBefore = ed.st.GEAEND;
    bool refused = false;
    switch (w->k) {
      case K::Char: {
        char c = static_cast<char>(32 + rng() % 95);
        history.back() += std::string("'") + c + "'";
        h.keys.key(static_cast<std::uint8_t>(c));
        break;
      }
      case K::Enter:
        refused = ed.svc.heap.MAXAVAIL() - 1000 < static_cast<std::int32_t>(sizeof(KNOTEN));
        if (!refused && rng() % 40 == 0) {
          ed.svc.heap.failAllocation(1);
          refused = true;
          history.back() += "(alloc fails)";
        }
        h.keys.key(key::Enter);
        if (refused) h.keys.key(key::Esc);  // closes the error box
        break;
      case K::Backspace: h.keys.key(key::Backspace); break;
      case K::Tab: h.keys.key(key::Tab); break;
      default: h.keys.ext(w->scan); break;
    }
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
    if (std::string v = statusBarViolation(h); !v.empty()) return fail(v);

    std::size_t linesAfter = countLines(ed);
    std::size_t want = linesBefore;
    if (w->k == K::Enter && !refused) ++want;
    if (w->k == K::AltY && linesBefore > 1) --want;
    if (linesAfter != want)
      return fail("line count " + std::to_string(linesAfter) + ", expected " +
                  std::to_string(want));
    bool setsChanged = w->k == K::Char || w->k == K::Enter;
    if (ed.st.GEAEND != (changedBefore || setsChanged)) return fail("GEAEND changed by this key");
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
