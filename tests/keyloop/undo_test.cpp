// Alt-U and Alt-R through the key loop: what one step is, what starts a new
// text, what is said when nothing is left, and how the history gives way to
// the text when memory runs short.
#include <gtest/gtest.h>

#include "files/loadsave.h"
#include "tests/files/dialogs.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

std::vector<std::string> numbered(int n, const std::string& prefix = "line ") {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

struct Where {
  std::int32_t line;
  int x, y;
  bool operator==(const Where&) const = default;
};
Where where(const Harness& h) {
  return {h.ed->st.LINE, h.ed->st.XCUR, h.ed->st.YCUR};
}

TEST(Undo, APasteOfManyLinesIsOneStep) {
  Harness h;
  h.start();
  h.setText({"top", "end"}, 0, 1, 4);
  std::string pasted;
  for (int i = 0; i < 300; ++i) pasted += "p" + std::to_string(i) + "\r";
  h.keys.paste(pasted);
  h.drain();
  ASSERT_EQ(h.lines().size(), 302u);
  const Where after = where(h);
  h.keys.ext(key::AltU);
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"top", "end"}));
  EXPECT_EQ(where(h), (Where{0, 4, 1}));
  EXPECT_EQ(h.ed->st.history.undoable(), 0u);
  h.keys.ext(key::AltR);
  h.drain();
  EXPECT_EQ(h.lines().size(), 302u);
  EXPECT_EQ(h.lines()[0], "topp0");
  EXPECT_EQ(h.lines()[299], "p299");
  EXPECT_EQ(h.lines()[301], "end");
  EXPECT_EQ(where(h), after);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

// Lines typed ahead (keys waiting, drawn once) are steps as typed ones are:
// each line's run of characters and each Enter, taken back one at a time.
TEST(Undo, LinesTypedAheadComeBackOneStepAtATime) {
  Harness h;
  h.start();
  h.setText({"top", "end"}, 0, 1, 4);
  std::vector<std::uint8_t> keys;
  for (char c : std::string("ab\rcd\ref")) keys.push_back(static_cast<std::uint8_t>(c));
  h.keys.burst(keys);
  h.drain();
  using Lines = std::vector<std::string>;
  const Lines typed{"topab", "cd", "ef", "end"};
  ASSERT_EQ(h.lines(), typed);
  const std::vector<std::pair<Lines, Where>> undone = {
      {{"topab", "cd", "", "end"}, {2, 1, 3}},  // "ef"
      {{"topab", "cd", "end"}, {1, 3, 2}},      // the second Enter
      {{"topab", "", "end"}, {1, 1, 2}},        // "cd"
      {{"topab", "end"}, {0, 6, 1}},            // the first Enter
      {{"top", "end"}, {0, 4, 1}},              // "ab"
  };
  for (const auto& [lines, at] : undone) {
    h.keys.ext(key::AltU);
    h.drain();
    EXPECT_EQ(h.lines(), lines);
    EXPECT_EQ(where(h), at) << ::testing::PrintToString(lines);
    EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  }
  EXPECT_EQ(h.ed->st.history.undoable(), 0u);
  for (std::size_t i = undone.size() - 1; i-- > 0;) {
    h.keys.ext(key::AltR);
    h.drain();
    EXPECT_EQ(h.lines(), undone[i].first);
  }
  h.keys.ext(key::AltR);
  h.drain();
  EXPECT_EQ(h.lines(), typed);
  EXPECT_EQ(where(h), (Where{2, 3, 3}));
}

TEST(Undo, StepsEndAtAnyOtherKeyAndAtAnotherLine) {
  Harness h;
  h.start();
  h.setText({"", ""});
  // "ab", a move, "cd": two steps; Backspace twice: one; typing on the
  // next line: one; Del twice: one.
  h.keys.text("ab").ext(key::Left).ext(key::Right).text("cd");
  h.keys.key(key::Backspace).key(key::Backspace);
  h.keys.ext(key::Down).text("xy").ext(key::Home).ext(key::Del).ext(key::Del);
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"ab", "xy"}));
  const std::vector<std::vector<std::string>> back = {
      {"ab", "  xy"}, {"ab", ""}, {"abcd", ""}, {"ab", ""}, {"", ""}};
  for (const auto& want : back) {
    h.keys.ext(key::AltU);
    h.drain();
    EXPECT_EQ(h.lines(), want);
  }
  const Where start = where(h);
  h.keys.ext(key::AltU).key(key::Esc);  // nothing more to undo: the notice only
  h.drain();
  EXPECT_EQ(h.lines(), back.back());
  EXPECT_EQ(where(h), start);
}

TEST(Undo, ANewChangeDropsWhatCouldBeRedone) {
  Harness h;
  h.start();
  h.keys.text("one").key(key::Enter).text("two");
  h.keys.ext(key::AltU).ext(key::AltU).text("Z");
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"oneZ"}));
  EXPECT_EQ(h.ed->st.history.redoable(), 0u);
  h.keys.ext(key::AltR).key(key::Esc);
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"oneZ"}));
}

TEST(Undo, UndoneAltYGivesTheLineBackWhereItWasAndCountsAsAChange) {
  Harness h;
  TempDir dir;
  h.start();
  writeFile("t.kx9", "a\r\nb\r\nc\r\n");
  LOADNAMED(h.ed->svc, h.ed->st, "t.kx9");
  h.keys.ext(key::Down).ext(key::End).ext(key::AltY);
  h.drain();
  EXPECT_TRUE(h.ed->st.GEAEND);
  h.keys.ext(key::AltS);  // a save keeps the history
  h.drain();
  EXPECT_FALSE(h.ed->st.GEAEND);
  h.keys.ext(key::AltU);
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(where(h), (Where{1, 2, 2}));
  EXPECT_TRUE(h.ed->st.GEAEND) << "an undo is a change";
  h.keys.ext(key::AltR);
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(where(h), (Where{1, 1, 2}));
}

TEST(Undo, ANewTextStartsWithAnEmptyHistory) {
  Harness h;
  TempDir dir;
  h.start();
  writeFile("t.kx9", "loaded\r\n");
  h.keys.text("typed").ext(key::AltN).key('n');  // Alt-N, do not save
  h.keys.ext(key::AltU).key(key::Esc);
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{""}));
  h.keys.text("again").ext(key::AltL).key('n').text("t.kx9").key(key::Enter);
  h.keys.ext(key::AltU).key(key::Esc);
  h.drain();
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"loaded"}));
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(h.ed->st.history.undoable(), 0u);
}

TEST(Undo, AltAsCapitalsAreOneStepWhetherTheAssemblySucceedsOrFails) {
  for (bool fails : {false, true}) {
    Harness h;
    TempDir dir;
    h.start();
    const std::vector<std::string> source = {"start: lda x", fails ? "jmp nowhere" : "jmp start",
                                             "x: def 0001", "; the end"};
    h.setText(source);
    h.nameAs(dir.file("p.kx9"));
    h.keys.ext(key::AltA).key(key::Esc);  // the listing, or the error box
    h.drain();
    ASSERT_EQ(h.lines()[0], "START: LDA X") << fails;
    h.keys.ext(key::AltU);
    h.drain();
    EXPECT_EQ(h.lines(), source) << fails;
    EXPECT_EQ(where(h), (Where{0, 1, 1})) << fails;
    h.keys.ext(key::AltR);
    h.drain();
    EXPECT_EQ(h.lines()[1], fails ? "JMP NOWHERE" : "JMP START") << fails;
    EXPECT_EQ(h.lines()[3], "; THE END") << fails;
  }
}

// Lines count first: steps are dropped, oldest first, before Enter is
// refused, and a refused Enter means the text alone is out of room.
TEST(Undo, TheHistoryGivesWayToLinesOldestFirst) {
  Harness h;
  h.start();
  h.setText(numbered(30));
  Heap& heap = h.ed->svc.heap;
  // Room for the reserve and three more lines.
  heap.setBudget(heap.used() + kRecordReserve + 3 * static_cast<std::int64_t>(sizeof(KNOTEN)));
  // Twenty Alt-Y: the history keeps their lines as long as it can.
  for (int i = 0; i < 20; ++i) h.keys.ext(key::AltY);
  h.drain();
  ASSERT_EQ(h.lines().size(), 10u);
  const std::size_t kept = h.ed->st.history.undoable();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 20u) << "the oldest steps went to hold the newest";
  // Enter while every byte is held by the history: steps go, the line comes.
  for (int i = 0; i < 15; ++i) h.keys.key(key::Enter);
  h.drain();
  EXPECT_EQ(h.lines().size(), 25u) << "no Enter was refused";
  EXPECT_LE(heap.used(), heap.budget());
  // What is left of the history still undoes to a text that once was.
  while (h.ed->st.history.undoable() > 0) {
    h.keys.ext(key::AltU);
    h.drain();
  }
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_LE(h.lines().size(), 30u);
  // With no history left, the text alone decides: filled up, Enter refuses.
  h.ed->st.history.clear();
  const std::size_t before = h.lines().size();
  const std::int64_t room = heap.budget() - heap.used() - kRecordReserve;
  const std::int64_t fit = room / static_cast<std::int64_t>(sizeof(KNOTEN));
  for (std::int64_t i = 0; i < fit + 1; ++i) h.keys.key(key::Enter);
  h.keys.key(key::Esc);  // closes "Sorry ! not enough memory"
  h.drain();
  EXPECT_EQ(h.lines().size(), before + static_cast<std::size_t>(fit));
}

// Short of memory, what was undone goes before anything that can still be
// undone: the oldest steps stay while an undone one gives the room.
TEST(Undo, UndoneStepsGiveWayBeforeTheOldest) {
  Harness h;
  h.start();
  h.setText(numbered(30));
  // Two Alt-Y, then an Enter undone: its line is what the undone step holds.
  h.keys.ext(key::AltY).ext(key::Down).ext(key::AltY).key(key::Enter);
  h.keys.ext(key::AltU);
  h.drain();
  ASSERT_EQ(h.ed->st.history.undoable(), 2u);
  ASSERT_EQ(h.ed->st.history.redoable(), 1u);
  Heap& heap = h.ed->svc.heap;
  heap.setBudget(heap.used() + kRecordReserve);  // no room left for a line
  h.keys.key(key::Enter);
  h.drain();
  EXPECT_EQ(h.lines().size(), 29u) << "Enter found its room";
  EXPECT_EQ(h.ed->st.history.redoable(), 0u);
  heap.setBudget(kHeapBudget);
  while (h.ed->st.history.undoable() > 0) {
    h.keys.ext(key::AltU);
    h.drain();
  }
  EXPECT_EQ(h.lines(), numbered(30)) << "the first two Alt-Y can still be undone";
}

TEST(Undo, EveryByteTheHistoryHeldGoesBackWithIt) {
  Harness h;
  h.start();
  h.setText(numbered(50));
  const std::int64_t used = h.ed->svc.heap.used();
  h.keys.text("abc").key(key::Enter).ext(key::AltY).ext(key::AltY).key(key::Backspace);
  h.keys.ext(key::AltU).ext(key::AltU);
  h.drain();
  EXPECT_GT(h.ed->st.history.bytes(), 0u);
  const std::int64_t lines = static_cast<std::int64_t>(h.ed->st.text.size()) - 50;
  h.ed->st.history.clear();
  EXPECT_EQ(h.ed->svc.heap.used(), used + lines * static_cast<std::int64_t>(sizeof(KNOTEN)));
}

// A step that found no memory is not kept, and the text changes all the
// same; once memory is back, the next key's step is kept again.
TEST(Undo, TheHistoryRecordsAgainOnceMemoryComesBack) {
  Harness h;
  h.start();
  h.setText(numbered(10));
  Heap& heap = h.ed->svc.heap;
  heap.setBudget(heap.used() + kRecordReserve);  // no step fits beside the reserve
  h.keys.text("ab");
  h.drain();
  EXPECT_EQ(h.lines()[0], "abline 0");
  EXPECT_EQ(h.ed->st.history.undoable(), 0u);
  heap.setBudget(kHeapBudget);
  h.keys.ext(key::Down).text("cd");
  h.drain();
  ASSERT_EQ(h.ed->st.history.undoable(), 1u);
  h.keys.ext(key::AltU);
  h.drain();
  EXPECT_EQ(h.lines()[0], "abline 0");
  EXPECT_EQ(h.lines()[1], "line 1");
  EXPECT_EQ(h.ed->st.history.undoable(), 0u);
}

// With nothing left, Alt-U and Alt-R say so until the next key, which is
// then acted on: no key of what the user does next is lost.
TEST(Undo, NothingLeftIsSaidAndTheNextKeyStillCounts) {
  for (const auto& [scan, notice] :
       {std::pair{key::AltU, "Nothing to undo"}, std::pair{key::AltR, "Nothing to redo"}}) {
    Harness h;
    h.start();
    WaitLog log(h);
    h.keys.ext(scan).key('a');
    h.drain();
    EXPECT_EQ(log.count([&](const Screen& s) { return noticeShown(s, notice); }), 1) << notice;
    EXPECT_EQ(h.lines(), (std::vector<std::string>{"a"})) << notice;
    EXPECT_EQ(h.ed->st.XCUR, 2) << notice;
  }
}

}  // namespace
}  // namespace kx9::test
