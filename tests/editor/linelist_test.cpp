#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

TEST(LineList, InsertBeforeFirstAndAfterLast) {
  Harness h;
  h.start();
  KX9EDIT& ed = *h.ed;
  TEXTPTR first = ed.AKT;
  ASSERT_TRUE(ed.EINFUEGEN_VOR(ed.AKT, pad79("before")));
  EXPECT_EQ(ed.AKT, first) << "insert before keeps AKT";
  ASSERT_NE(first->PRED, nullptr);
  EXPECT_EQ(first->PRED->PRED, nullptr) << "the new line is the first line";
  EXPECT_EQ(first->PRED->TEXTI.view(), pad79("before"));
  ASSERT_TRUE(ed.EINFUEGEN_NACH(ed.AKT, pad79("after")));
  EXPECT_NE(ed.AKT, first) << "insert after moves AKT to the new line";
  EXPECT_EQ(ed.AKT->NEXT, nullptr) << "the new line is the last line";
  EXPECT_EQ(ed.AKT->PRED, first);
  ed.LINE = 2;
  EXPECT_EQ(ed.invariantViolation(), "");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"before", "", "after"}));
}

TEST(LineList, InsertInTheMiddleLinksBothWays) {
  Harness h;
  h.start();
  h.setText({"a", "c"}, 0);
  KX9EDIT& ed = *h.ed;
  ASSERT_TRUE(ed.EINFUEGEN_NACH(ed.AKT, pad79("b")));
  ed.LINE = 1;
  EXPECT_EQ(ed.invariantViolation(), "");
  ASSERT_TRUE(ed.EINFUEGEN_VOR(ed.AKT, pad79("ab")));
  ed.LINE = 2;
  EXPECT_EQ(ed.invariantViolation(), "");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "ab", "b", "c"}));
}

TEST(LineList, LongerStringKeepsItsFirst79Characters) {
  Harness h;
  h.start();
  std::string s(100, 'z');
  s[78] = 'L';
  ASSERT_TRUE(h.ed->EINFUEGEN_NACH(h.ed->AKT, s));
  EXPECT_EQ(h.ed->AKT->TEXTI.length(), 79u);
  EXPECT_EQ(h.ed->AKT->TEXTI[79], 'L');
}

TEST(LineList, RefusedAllocationLeavesTheListIntact) {
  Harness h;
  h.start();
  h.setText({"a", "b"}, 1, 2);
  auto used = h.ed->heap.used();
  h.ed->heap.failAllocation(1);
  EXPECT_FALSE(h.ed->EINFUEGEN_NACH(h.ed->AKT, "x"));
  h.ed->heap.failAllocation(1);
  EXPECT_FALSE(h.ed->EINFUEGEN_VOR(h.ed->AKT, "x"));
  EXPECT_EQ(h.ed->heap.used(), used);
  EXPECT_EQ(h.ed->invariantViolation(), "");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "b"}));
}

TEST(LineList, RestartLeavesOneBlankLineAndKeepsTheChangedFlag) {
  for (bool changed : {false, true}) {
    for (int n : {1, 2, 50}) {
      Harness h;
      h.start();
      const std::int64_t oneLine = h.ed->heap.used();
      std::vector<std::string> text(static_cast<std::size_t>(n), "text");
      h.setText(text, n - 1, std::min(n, 23), 7);
      h.ed->SOURCENAME = "PROG.KX9";
      h.ed->GEAEND = changed;
      h.ed->RESTART();
      KX9EDIT& ed = *h.ed;
      EXPECT_EQ(ed.AKT->PRED, nullptr);
      EXPECT_EQ(ed.AKT->NEXT, nullptr);
      EXPECT_EQ(ed.AKT->TEXTI.view(), pad79(""));
      EXPECT_EQ(ed.LINE, 0);
      EXPECT_EQ(ed.XCUR, 1);
      EXPECT_EQ(ed.YCUR, 1);
      EXPECT_EQ(ed.SOURCENAME.view(), "NONAME.KX9");
      EXPECT_EQ(ed.GEAEND, changed);
      EXPECT_EQ(ed.heap.used(), oneLine) << "the old lines are given back";
      EXPECT_EQ(ed.viewViolation(), "");
    }
  }
}

TEST(LineList, RestartWorksEvenWithoutMemory) {
  Harness h;
  h.start();
  h.setText({"a", "b", "c"}, 2, 3);
  h.ed->heap.failAllocation(1);
  h.ed->RESTART();
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->invariantViolation(), "");
}

TEST(LineList, TopFindsTheFirstLine) {
  Harness h;
  h.start();
  h.setText({"a", "b", "c"}, 2, 3);
  TEXTPTR p = h.ed->AKT;
  TOP(p);
  EXPECT_EQ(p->PRED, nullptr);
  EXPECT_EQ(p->TEXTI[1], 'a');
  TEXTPTR q = p;
  TOP(q);
  EXPECT_EQ(q, p);
}

}  // namespace
}  // namespace kx9::test
