#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

TEST(LineList, InsertBeforeFirstAndAfterLast) {
  Harness h;
  h.start();
  KX9EDIT& ed = *h.ed;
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
  ed.st.LINE = 1;
  EXPECT_EQ(invariantViolation(ed.st), "");
  ASSERT_TRUE(ed.st.text.EINFUEGEN_VOR(ed.st.AKT, pad79("ab")));
  ed.st.LINE = 2;
  EXPECT_EQ(invariantViolation(ed.st), "");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"a", "ab", "b", "c"}));
}

TEST(LineList, LongerStringKeepsItsFirst79Characters) {
  Harness h;
  h.start();
  std::string s(100, 'z');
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
  TOP(p);
  EXPECT_EQ(p->PRED, nullptr);
  EXPECT_EQ(p->TEXTI[1], 'a');
  TEXTPTR q = p;
  TOP(q);
  EXPECT_EQ(q, p);
}

}  // namespace
}  // namespace kx9::test
