/*
 * Checks the linked list of text lines at two levels. The first tests work on the list inside a
 * started editor, where links, line number and view must still agree after direct inserts and
 * after RESTART. The later ones use a bare list on a Heap of its own, check it by walking its
 * links, and compare the heap's byte count with the number of records. The last ones fill such a
 * list through loadText from files on disk, two of them many megabytes long, and compare the
 * result with a plain second reading of the same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/textload.h"
#include "tests/support/harness.h"
#include "tests/support/opened_text.h"

namespace kx9::test {
namespace {

TEST(LineList, InsertBeforeFirstAndAfterLast) {
  Harness h;
  h.start();
  KX9EDIT& ed = *h.ed;
  // The started editor holds one blank line, which is first and last at once, so each of the two
  // inserts below works at an end of the list.
  TEXTPTR first = ed.st.AKT;
  ASSERT_TRUE(ed.st.text.EINFUEGEN_VOR(ed.st.AKT, pad79("before")));
  EXPECT_EQ(ed.st.AKT, first) << "insert before keeps AKT";
  ASSERT_NE(first->PRED, nullptr);
  EXPECT_EQ(first->PRED->PRED, nullptr) << "the new line is the first line";
  EXPECT_EQ(first->PRED->TEXTI.view(), pad79("before"));
  ASSERT_TRUE(ed.st.text.EINFUEGEN_NACH(ed.st.AKT, pad79("after")));
  EXPECT_NE(ed.st.AKT, first) << "insert after moves AKT to the new line";
  EXPECT_EQ(ed.st.AKT->NEXT, nullptr) << "the new line is the last line";
  EXPECT_EQ(ed.st.AKT->PRED, first);
  // The list moves only the pointer it is given and knows nothing of LINE, which counts from 0.
  // AKT now stands on the third line, so LINE must be 2 before the invariants can hold.
  ed.st.LINE = 2;
  EXPECT_EQ(invariantViolation(ed.st), "");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"before", "", "after"}));
}

TEST(LineList, InsertInTheMiddleLinksBothWays) {
  Harness h;
  h.start();
  h.setText({"a", "c"}, 0);
  KX9EDIT& ed = *h.ed;
  ASSERT_TRUE(ed.st.text.EINFUEGEN_NACH(ed.st.AKT, pad79("b")));
  // AKT moved from "a" to the new "b", which has index 1.
  ed.st.LINE = 1;
  EXPECT_EQ(invariantViolation(ed.st), "");
  ASSERT_TRUE(ed.st.text.EINFUEGEN_VOR(ed.st.AKT, pad79("ab")));
  // AKT stays on "b", but the line put before it pushes "b" from index 1 to 2.
  ed.st.LINE = 2;
  EXPECT_EQ(invariantViolation(ed.st), "");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "ab", "b", "c"}));
}

TEST(LineList, LongerStringKeepsItsFirst79Characters) {
  Harness h;
  h.start();
  std::string s(100, 'z');
  // Marks the 79th character, the last one that fits. The string counts from 0 and TEXTI from 1,
  // so s[78] has to turn up as TEXTI[79].
  s[78] = 'L';
  ASSERT_TRUE(h.ed->st.text.EINFUEGEN_NACH(h.ed->st.AKT, s));
  EXPECT_EQ(h.ed->st.AKT->TEXTI.length(), 79u);
  EXPECT_EQ(h.ed->st.AKT->TEXTI[79], 'L');
}

TEST(LineList, RefusedAllocationLeavesTheListIntact) {
  Harness h;
  h.start();
  h.setText({"a", "b"}, 1, 2);
  auto used = h.ed->svc.heap.used();
  // Armed anew before each insert, so that both the insert after and the insert before meet a
  // refusal.
  h.ed->svc.heap.failAllocation(1);
  EXPECT_FALSE(h.ed->st.text.EINFUEGEN_NACH(h.ed->st.AKT, "x"));
  h.ed->svc.heap.failAllocation(1);
  EXPECT_FALSE(h.ed->st.text.EINFUEGEN_VOR(h.ed->st.AKT, "x"));
  EXPECT_EQ(h.ed->svc.heap.used(), used);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "b"}));
}

TEST(LineList, RestartLeavesOneBlankLineAndKeepsTheChangedFlag) {
  for (bool changed : {false, true}) {
    for (int n : {1, 2, 50}) {
      Harness h;
      h.start();
      // Taken while the editor holds its single blank line. RESTART must come back to exactly this
      // figure, whether it had 1, 2 or 50 lines to free.
      const std::int64_t oneLine = h.ed->svc.heap.used();
      std::vector<std::string> text(static_cast<std::size_t>(n), "text");
      h.setText(text, n - 1, std::min(n, 23), 7);
      h.ed->st.SOURCENAME = "PROG.KX9";
      h.ed->st.GEAEND = changed;
      RESTART(h.ed->svc, h.ed->st);
      KX9EDIT& ed = *h.ed;
      EXPECT_EQ(ed.st.AKT->PRED, nullptr);
      EXPECT_EQ(ed.st.AKT->NEXT, nullptr);
      EXPECT_EQ(ed.st.AKT->TEXTI.view(), pad79(""));
      EXPECT_EQ(ed.st.LINE, 0);
      EXPECT_EQ(ed.st.XCUR, 1);
      EXPECT_EQ(ed.st.YCUR, 1);
      EXPECT_EQ(ed.st.SOURCENAME.view(), "NONAME.KX9");
      EXPECT_EQ(ed.st.GEAEND, changed);
      EXPECT_EQ(ed.svc.heap.used(), oneLine) << "the old lines are given back";
      EXPECT_EQ(viewViolation(ed.svc.screen, ed.st), "");
    }
  }
}

TEST(LineList, RestartWorksEvenWithoutMemory) {
  Harness h;
  h.start();
  h.setText({"a", "b", "c"}, 2, 3);
  // Armed right before RESTART, which cannot report a failure here and must still end with one
  // blank line.
  h.ed->svc.heap.failAllocation(1);
  RESTART(h.ed->svc, h.ed->st);
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(invariantViolation(h.ed->st), "");
}

TEST(LineList, TopFindsTheFirstLine) {
  Harness h;
  h.start();
  h.setText({"a", "b", "c"}, 2, 3);
  TEXTPTR p = h.ed->st.AKT;
  // TOP moves the pointer it is given, so it works on a copy and AKT stays where it is. The second
  // call starts on the first line and must not move at all.
  TOP(p);
  EXPECT_EQ(p->PRED, nullptr);
  EXPECT_EQ(p->TEXTI[1], 'a');
  TEXTPTR q = p;
  TOP(q);
  EXPECT_EQ(q, p);
}

// The list on its own, as the loader and the command-line assembler use it.
std::vector<std::string> texts(const LineList& l) {
  std::vector<std::string> out;
  // Records are padded with blanks, so these are stripped to let the tests write short texts. A
  // blank line comes out as an empty string, and blanks a line had at its own end are lost too.
  for (const KNOTEN& k : l) {
    std::string s = k.TEXTI.str();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  return out;
}

// Walks the links both ways and compares them with first(), last() and size().
::testing::AssertionResult consistent(const LineList& l) {
  std::size_t n = 0;
  const KNOTEN* prev = nullptr;
  for (const KNOTEN* p = l.first(); p != nullptr; p = p->NEXT, ++n) {
    // prev starts as null, so this also requires that the first line has no PRED.
    if (p->PRED != prev) return ::testing::AssertionFailure() << "PRED of line " << n;
    prev = p;
  }
  // prev is now the last record reached, or still null for an empty list, in which case last()
  // must be null as well.
  if (prev != l.last()) return ::testing::AssertionFailure() << "last() is not the last line";
  if (n != l.size()) return ::testing::AssertionFailure() << "size() " << l.size() << " for " << n;
  return ::testing::AssertionSuccess();
}

TEST(LineListType, EveryOperationKeepsLinksEndsAndCount) {
  Heap heap;
  LineList l(heap);
  EXPECT_TRUE(l.empty());
  ASSERT_TRUE(l.append(pad79("b")));
  TEXTPTR b = l.first();
  ASSERT_TRUE(l.EINFUEGEN_VOR(b, pad79("a")));
  EXPECT_EQ(l.first()->TEXTI[1], 'a') << "a line before the first becomes the first";
  ASSERT_TRUE(l.append(pad79("d")));
  // A copy, because EINFUEGEN_NACH moves the pointer it is given to the new line.
  TEXTPTR at = b;
  ASSERT_TRUE(l.EINFUEGEN_NACH(at, pad79("c")));
  EXPECT_EQ(at->TEXTI[1], 'c');
  EXPECT_EQ(texts(l), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(consistent(l));
  EXPECT_EQ(l.before(at), 2u);

  // Taken out at both ends and freed.
  TEXTPTR first = l.first(), last = l.last();
  // A run is unlinked first and given back second; the other way round the list would still point
  // at freed records. The count passed is the length of the run.
  l.detach(first, first, 1);
  l.release(first, 1);
  l.detach(last, last, 1);
  l.release(last, 1);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(consistent(l));
  ASSERT_TRUE(l.append(pad79("e")));
  // A run of two at the end.
  TEXTPTR c = l.first()->NEXT;
  l.detach(c, l.last(), 2);
  l.release(c, 2);
  EXPECT_EQ(texts(l), std::vector<std::string>{"b"});
  EXPECT_TRUE(consistent(l));
}

TEST(LineListType, EveryRecordIsCountedAndGivenBack) {
  Heap heap;
  {
    LineList l(heap);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(l.append(pad79(std::to_string(i))));
    EXPECT_EQ(heap.used(), static_cast<std::int64_t>(1000 * sizeof(KNOTEN)));
    TEXTPTR third = l.first()->NEXT->NEXT;
    l.detach(third, l.last(), 998);
    l.release(third, 998);
    EXPECT_EQ(heap.used(), static_cast<std::int64_t>(2 * sizeof(KNOTEN)));
    // Records given back are used again.
    for (int i = 0; i < 998; ++i) ASSERT_TRUE(l.append(pad79("again")));
    EXPECT_EQ(heap.used(), static_cast<std::int64_t>(1000 * sizeof(KNOTEN)));
    EXPECT_TRUE(consistent(l));
    l.clear();
    EXPECT_EQ(heap.used(), 0);
    // Leaves one record in the list, so that the check after the block tests the destructor and
    // not clear().
    ASSERT_TRUE(l.append("after clear"));
  }
  EXPECT_EQ(heap.used(), 0) << "the destructor gives every record back";
}

TEST(LineListType, BudgetRefusalsLeaveTheListAsItWas) {
  // Room for exactly three records, so each way of adding a fourth must be refused.
  Heap heap(static_cast<std::int64_t>(3 * sizeof(KNOTEN)));
  LineList l(heap);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(l.append("x"));
  TEXTPTR at = l.first();
  EXPECT_FALSE(l.append("over"));
  EXPECT_FALSE(l.EINFUEGEN_VOR(at, "over"));
  EXPECT_FALSE(l.EINFUEGEN_NACH(at, "over"));
  EXPECT_EQ(at, l.first()) << "a refused insert after does not move AKT";
  EXPECT_EQ(l.size(), 3u);
  EXPECT_TRUE(consistent(l));
  // The editor's one line exists whatever the budget says, and is counted.
  l.appendRequired("needed");
  EXPECT_EQ(l.size(), 4u);
  EXPECT_EQ(heap.used(), static_cast<std::int64_t>(4 * sizeof(KNOTEN)));
  EXPECT_TRUE(consistent(l));
}

TEST(LineListType, LoadCutsAndPadsEveryLineTo79Columns) {
  TempDir dir;
  writeFile("t.kx9", "short\r\n" + std::string(100, 'y') + "\nlast");
  FileSystem fs;
  test::OpenedText o(fs, "t.kx9");
  ASSERT_TRUE(o.opened.ok());
  Heap heap;
  LineList l(heap);
  ASSERT_EQ(loadText(l, o.in), Loaded::All);
  EXPECT_EQ(texts(l), (std::vector<std::string>{"short", std::string(79, 'y'), "last"}));
  // texts() strips the padding, so the stored length is checked on the records themselves.
  for (const KNOTEN& k : l) EXPECT_EQ(k.TEXTI.length(), 79u);
  EXPECT_TRUE(consistent(l));
}

// The lines of a DOS text as a user reads them, written out here on its own:
// a line ends at CR (with one LF after it) or at LF, and keeps 79 columns.
std::vector<std::string> dosLines(const std::string& bytes) {
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      // The LF of a CR LF pair is skipped, so the pair ends one line. "a\n\rb" still has two line
      // ends and gives "a", "" and "b".
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out.push_back(line.substr(0, 79));
      line.clear();
    } else {
      line += c;
    }
  }
  // Text after the last line end counts as a line, but a file that closes with a line end gets no
  // empty line added.
  if (!line.empty()) out.push_back(line.substr(0, 79));
  return out;
}

// A file of many megabytes: every kind of line end, lines cut, lines across
// the reads; every record holds its line and is counted.
TEST(LineListType, ALargeLoadGivesEveryLineAndCountsEveryRecord) {
  TempDir dir;
  std::string bytes;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; bytes.size() < (std::size_t{12} << 20); ++i) {
    std::string line = std::to_string(i) + ":";
    line.resize(static_cast<std::size_t>(i * 7 % 101), static_cast<char>('!' + i % 90));
    // A line ended by a lone CR is followed by one ended by CR LF. Even when that next line is
    // empty, no LF lands directly behind the lone CR to be taken as its partner.
    bytes += line + ends[i % 3];
  }
  writeFile("big.kx9", bytes);
  const std::vector<std::string> want = dosLines(bytes);
  FileSystem fs;
  test::OpenedText o(fs, "big.kx9");
  ASSERT_TRUE(o.opened.ok());
  Heap heap;
  LineList l(heap);
  ASSERT_EQ(loadText(l, o.in), Loaded::All);
  std::vector<std::string> got;
  for (const KNOTEN& k : l) {
    ASSERT_EQ(k.TEXTI.length(), 79u);
    const std::string s = k.TEXTI.str();
    // For an all-blank record the search gives npos, and npos + 1 wraps to 0, so an empty string
    // is kept.
    got.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  }
  // The model keeps a line's own trailing blanks, which the padding hides.
  std::vector<std::string> trimmed = want;
  for (std::string& s : trimmed) s.erase(s.find_last_not_of(' ') + 1);
  // Must stop the test on a difference: std::mismatch below reads as many lines from trimmed as
  // got holds.
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == trimmed) << "first difference at line "
                              << std::mismatch(got.begin(), got.end(), trimmed.begin()).first -
                                     got.begin();
  EXPECT_TRUE(o.in.cut());
  EXPECT_TRUE(consistent(l));
  EXPECT_EQ(heap.used(), static_cast<std::int64_t>(want.size() * sizeof(KNOTEN)));
}

// The budget and the question to stop hold in a large load as in a small one.
TEST(LineListType, ALargeLoadStopsAtTheBudgetAndWhenAsked) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; bytes.size() < (std::size_t{10} << 20); ++i)
    bytes += "L" + std::to_string(i) + ": LDA @12\r\n";
  writeFile("big.kx9", bytes);
  const std::vector<std::string> want = dosLines(bytes);
  FileSystem fs;
  {
    test::OpenedText o(fs, "big.kx9");
    ASSERT_TRUE(o.opened.ok());
    // 12345 records too few, so the budget runs out late in the load. The lines read until then
    // must stay, ending with want[room - 1].
    const std::size_t room = want.size() - 12345;
    Heap heap(static_cast<std::int64_t>(room * sizeof(KNOTEN)));
    LineList l(heap);
    EXPECT_EQ(loadText(l, o.in), Loaded::NoMemory);
    ASSERT_EQ(l.size(), room);
    EXPECT_EQ(texts(l).back(), want[room - 1]);
    EXPECT_TRUE(consistent(l));
  }
  {
    test::OpenedText o(fs, "big.kx9");
    ASSERT_TRUE(o.opened.ok());
    Heap heap;
    LineList l(heap);
    int asked = 0;
    // Says stop at the twentieth asking, so the file must be long enough for the load to ask that
    // often. What was loaded before stays in the list.
    EXPECT_EQ(loadText(l, o.in, [&] { return ++asked == 20; }), Loaded::Interrupted);
    EXPECT_GT(l.size(), 0u);
    EXPECT_LT(l.size(), want.size());
    const std::vector<std::string> got = texts(l);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()))
        << "the lines are the file's first";
    EXPECT_TRUE(consistent(l));
    EXPECT_EQ(heap.used(), static_cast<std::int64_t>(l.size() * sizeof(KNOTEN)));
  }
}

}  // namespace
}  // namespace kx9::test
