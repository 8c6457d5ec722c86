// Every row of the key table that changes the text or moves in it, taken
// from the table itself, in random sessions: after each key the invariants
// hold, a key that changed the text set the changed flag and began a step of
// its own unless it went on a run (typing, Backspace or Del in the line the
// run began in, the keys of one paste, Ctrl-K again), and at the end Alt-U walks back
// through the very texts and cursors to the start and Alt-R forward again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "keyloop/bindings.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

struct Row {
  bool extended;
  const Binding* b;
};

// Keys that open a box waiting for keys of its own, or end the editor, and
// Alt-U and Alt-R, which the end of each session tries. A new row of that
// kind makes the session wait for a key it is not given: the test fails
// until the row is named here.
bool leftOut(bool extended, std::uint8_t code) {
  static constexpr std::uint8_t kPlain[] = {key::Esc, key::CtrlF, key::CtrlG, key::CtrlR};
  static constexpr std::uint8_t kExtended[] = {key::AltS, key::AltL, key::AltN, key::AltX,
                                               key::F1,   key::AltA, key::F3,   key::ShiftF3,
                                               key::F12,  key::F2,   key::AltU, key::AltR};
  const auto in = [code](const auto& list) {
    return std::find(std::begin(list), std::end(list), code) != std::end(list);
  };
  return extended ? in(kExtended) : in(kPlain);
}

// Every other row of the table, as the test sends it.
std::vector<Row> sessionRows() {
  std::vector<Row> rows;
  for (const Binding& b : plainKeys())
    if (!leftOut(false, b.code)) rows.push_back({false, &b});
  for (const Binding& b : extendedKeys())
    if (!leftOut(true, b.code)) rows.push_back({true, &b});
  return rows;
}

// The runs as the editor promises them, by key alone, whatever the table says.
enum class RunOf { None, Typing, Backspace, Del, Paste, Cut };
RunOf runOf(bool extended, std::uint8_t code) {
  if (extended) return code == key::Del ? RunOf::Del : RunOf::None;
  if (code == key::Backspace) return RunOf::Backspace;
  if (code == key::CtrlK) return RunOf::Cut;
  return code >= 32 && code <= 126 ? RunOf::Typing : RunOf::None;
}

struct Snapshot {
  std::vector<std::string> text;
  std::int32_t LINE;
  int XCUR, YCUR;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snap(const Harness& h) {
  Snapshot s{{}, h.ed->st.LINE, h.ed->st.XCUR, h.ed->st.YCUR};
  for (const KNOTEN& k : h.ed->st.text) s.text.emplace_back(k.TEXTI.view());
  return s;
}
std::string describe(const Snapshot& s) {
  std::ostringstream os;
  os << s.text.size() << " lines, line " << s.LINE << " col " << s.XCUR << " row " << s.YCUR;
  return os.str();
}

std::string randomLine(std::mt19937_64& rng) {
  std::string s;
  for (int n = static_cast<int>(rng() % 80); n > 0; --n)
    s.push_back(static_cast<char>(32 + rng() % 95));
  return s;
}

TEST(StepsProperty, EveryKeyOfTheTableMakesTheStepsItPromises) {
  const std::vector<Row> rows = sessionRows();
  ASSERT_FALSE(rows.empty());
  std::uint64_t seed = 20270104;
  if (const char* s = std::getenv("KX9_PROPERTY_SEED")) seed = std::strtoull(s, nullptr, 10);
  for (int session = 0; session < 60; ++session) {
    std::mt19937_64 rng(seed + static_cast<std::uint64_t>(session));
    Harness h;
    h.start();
    std::vector<std::string> lines(1 + rng() % 30);
    for (std::string& l : lines) l = randomLine(rng);
    const int current = static_cast<int>(rng() % lines.size());
    h.setText(lines, current, 1 + static_cast<int>(rng() % std::min(current + 1, 23)),
              1 + static_cast<int>(rng() % 79));
    EditorState& st = h.ed->st;

    std::vector<Snapshot> before;  // each step's text and cursor before it
    std::vector<Snapshot> after;   // and its text after it
    RunOf run = RunOf::None;
    TEXTPTR runLine = nullptr;
    Snapshot runStart;  // a step begins where its run began
    bool runHasStep = false;
    std::vector<std::string> log;
    for (int k = 0; k < 250; ++k) {
      const Snapshot pre = snap(h);
      const TEXTPTR preLine = st.AKT;
      const std::size_t steps = st.history.undoable();
      RunOf r;
      if (rng() % 12 == 0) {
        std::string p = randomLine(rng).substr(0, 8);
        if (rng() % 2) p += "\r" + randomLine(rng).substr(0, 5);
        h.keys.paste(p);
        log.push_back("paste");
        r = RunOf::Paste;
      } else {
        const Row& row = rows[rng() % rows.size()];
        const auto code =
            static_cast<std::uint8_t>(row.b->code + rng() % (row.b->last - row.b->code + 1u));
        if (row.extended)
          h.keys.ext(code);
        else
          h.keys.key(code);
        log.push_back((row.extended ? "ext " : "key ") + std::to_string(code));
        r = runOf(row.extended, code);
      }
      st.GEAEND = false;
      ASSERT_TRUE(h.drain());
      const std::string where = "session " + std::to_string(session) + ", key " +
                                std::to_string(k) + " (" + log.back() + ")";
      ASSERT_EQ(invariantViolation(st), "") << where;
      ASSERT_EQ(viewViolation(h.ed->svc.screen, st), "") << where;
      const bool anyLine = r == RunOf::Paste || r == RunOf::Cut;
      const bool goesOn = r != RunOf::None && r == run && (anyLine || preLine == runLine);
      if (!goesOn) {
        run = r;
        runLine = preLine;
        runStart = pre;
        runHasStep = false;
      }
      const Snapshot post = snap(h);
      if (post.text == pre.text) {
        ASSERT_EQ(st.history.undoable(), steps) << where << ": a step for no change";
        continue;
      }
      ASSERT_TRUE(st.GEAEND) << where << ": a change left the changed flag unset";
      if (runHasStep) {
        ASSERT_EQ(st.history.undoable(), steps) << where << ": the run was broken";
        after.back() = post;
      } else {
        ASSERT_EQ(st.history.undoable(), steps + 1) << where << ": not a step of its own";
        before.push_back(runStart);
        after.push_back(post);
        runHasStep = true;
      }
    }

    const std::string end = "session " + std::to_string(session);
    for (std::size_t i = before.size(); i-- > 0;) {
      h.keys.ext(key::AltU);
      ASSERT_TRUE(h.drain());
      ASSERT_EQ(snap(h), before[i]) << end << ", undo to before step " << i << ": "
                                    << describe(snap(h)) << " for " << describe(before[i]);
      ASSERT_EQ(invariantViolation(st), "") << end;
    }
    EXPECT_EQ(st.history.undoable(), 0u) << end;
    for (std::size_t i = 0; i < after.size(); ++i) {
      h.keys.ext(key::AltR);
      ASSERT_TRUE(h.drain());
      ASSERT_EQ(snap(h).text, after[i].text) << end << ", redo of step " << i;
      ASSERT_EQ(invariantViolation(st), "") << end;
      ASSERT_EQ(viewViolation(h.ed->svc.screen, st), "") << end;
    }
  }
}

}  // namespace
}  // namespace kx9::test
