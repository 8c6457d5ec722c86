// The line clipboard through the key loop: what runs of Ctrl-K and Alt-C
// gather, where Ctrl-U puts them, one undo step each (a run of Ctrl-K one),
// and the memory the clipboard holds.
#include <gtest/gtest.h>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("L" + std::to_string(i));
  return out;
}

struct ClipCase {
  const char* name;
  std::vector<std::string> text;
  int line;                        // current at the start, on its own row
  std::vector<std::uint8_t> keys;  // 0 pairs with the next code
  std::vector<std::string> want;
  std::int32_t LINE;  // after the keys
  friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<std::uint8_t> CtrlK = {key::CtrlK};
const std::vector<std::uint8_t> CtrlU = {key::CtrlU};
const std::vector<std::uint8_t> AltC = {0, key::AltC};
const std::vector<std::uint8_t> Down = {0, key::Down};
const std::vector<std::uint8_t> Up = {0, key::Up};
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Clip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clip, GathersAndPutsBackAsTheKeysSay) {
  const ClipCase& c = GetParam();
  Harness h;
  h.start();
  h.setText(c.text, c.line, std::min(c.line + 1, 23), 5);
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    if (c.keys[i] == 0)
      h.keys.ext(c.keys[++i]);
    else
      h.keys.key(c.keys[i]);
  }
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), c.want);
  EXPECT_EQ(h.ed->st.LINE, c.LINE);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  // However many steps the keys made, undoing them all is the start.
  while (h.ed->st.history.undoable() > 0) {
    h.keys.ext(key::AltU);
    ASSERT_TRUE(h.drain());
  }
  EXPECT_EQ(h.lines(), c.text);
}

const std::vector<std::string> kABCD = {"a", "b", "c", "d"};

INSTANTIATE_TEST_SUITE_P(
    Keys, Clip,
    ::testing::Values(
        ClipCase{"CutThenPutElsewhere", kABCD, 1, CtrlK + Down + CtrlU, {"a", "c", "b", "d"}, 3},
        ClipCase{"ARunOfCutsGathersTheLines",
                 kABCD,
                 0,
                 CtrlK + CtrlK + Down + CtrlU,
                 {"c", "a", "b", "d"},
                 3},
        ClipCase{"AnotherKeyBetweenStartsAnew",
                 kABCD,
                 0,
                 CtrlK + Down + Up + CtrlK + CtrlU,
                 {"b", "c", "d"},
                 1},
        ClipCase{"PutAsOftenAsPressed", {"x", "y"}, 0, CtrlK + CtrlU + CtrlU, {"x", "x", "y"}, 2},
        ClipCase{"CutTheLastLine", kABCD, 3, CtrlK + CtrlU, {"a", "b", "d", "c"}, 3},
        ClipCase{"TheOnlyLineIsKeptBlank", {"only"}, 0, CtrlK + CtrlU, {"only", ""}, 1},
        ClipCase{"ARunOfCopiesTakesTheLinesBelow",
                 kABCD,
                 0,
                 AltC + AltC + CtrlU,
                 {"a", "b", "a", "b", "c", "d"},
                 4},
        ClipCase{"CopyOnTheLastLineStays",
                 kABCD,
                 3,
                 AltC + AltC + CtrlU,
                 {"a", "b", "c", "d", "d", "d"},
                 5},
        ClipCase{
            "ACopyAfterACutStartsAnew", kABCD, 0, CtrlK + AltC + CtrlU, {"b", "b", "c", "d"}, 2},
        ClipCase{"NothingToPut", kABCD, 2, CtrlU, kABCD, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipSteps, ARunOfCutsIsOneStepAndEachPutOne) {
  Harness h;
  h.start();
  h.setText({"a", "b", "c", "d"});
  h.keys.key(key::CtrlK).key(key::CtrlK).ext(key::Down).key(key::CtrlU).key(key::CtrlU);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"c", "a", "b", "a", "b", "d"}));
  EXPECT_EQ(h.ed->st.history.undoable(), 3u);
  EXPECT_TRUE(h.ed->st.GEAEND);
  const std::vector<std::vector<std::string>> back = {
      {"c", "a", "b", "d"}, {"c", "d"}, {"a", "b", "c", "d"}};
  for (const auto& want : back) {
    h.keys.ext(key::AltU);
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(h.lines(), want);
  }
  for (int i = 0; i < 3; ++i) h.keys.ext(key::AltR);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"c", "a", "b", "a", "b", "d"}));
}

// The clipboard's lines are charged as lines; a put that would leave less
// than the reserve is refused whole, with the memory message.
TEST(ClipMemory, ChargedAsLinesAndAPutTooLargeIsRefusedWhole) {
  Harness h;
  h.start();
  h.setText(numbered(20));
  Heap& heap = h.ed->svc.heap;
  for (int i = 0; i < 6; ++i) h.keys.ext(key::AltC);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.ed->st.clip.lines().size(), 6u);
  h.ed->st.history.clear();
  const std::int64_t held = heap.used();
  // Room for the reserve and five lines: six do not fit.
  heap.setBudget(held + kRecordReserve + 5 * static_cast<std::int64_t>(sizeof(KNOTEN)));
  WaitLog log(h);
  h.keys.key(key::CtrlU).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count([](const Screen& s) { return errorShown(s, "Sorry ! not enough memory"); }),
            1);
  EXPECT_EQ(h.lines(), numbered(20));
  EXPECT_EQ(heap.used(), held);
  // A new clipboard gives the old one's charge back.
  h.keys.key(key::CtrlK);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.ed->st.clip.lines().size(), 1u);
  h.ed->st.history.clear();
  EXPECT_EQ(heap.used(), held - 6 * static_cast<std::int64_t>(sizeof(KNOTEN)));
}

// The history gives way to the clipboard as it does to lines: with every
// byte held by Alt-Y's steps, Alt-C still takes its line.
TEST(ClipMemory, TheHistoryGivesWayToTheClipboard) {
  Harness h;
  h.start();
  h.setText(numbered(30));
  Heap& heap = h.ed->svc.heap;
  heap.setBudget(heap.used() + kRecordReserve + 3 * static_cast<std::int64_t>(sizeof(KNOTEN)));
  for (int i = 0; i < 10; ++i) h.keys.ext(key::AltY);
  ASSERT_TRUE(h.drain());
  ASSERT_GT(h.ed->st.history.undoable(), 0u);
  ASSERT_FALSE(heap.roomForRecord(sizeof(KNOTEN))) << "the history holds the room";
  h.keys.ext(key::AltC).ext(key::AltC);
  ASSERT_TRUE(h.drain()) << "no error box";
  EXPECT_EQ(h.ed->st.clip.lines().size(), 2u);
  EXPECT_LE(heap.used(), heap.budget());
}

}  // namespace
}  // namespace kx9::test
