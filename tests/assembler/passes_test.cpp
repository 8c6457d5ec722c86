/*
 * Checks the assembler on text held in memory, from single rules up to whole runs. Whole runs go
 * through OwnText's assemble and are compared by object file, listing and errors. The tests of the
 * first pass build an AsmRun themselves and call FIRST, then look labels up, then call LOESCHSYMB,
 * because lookups need what FIRST collected and the heap figures only return to their start after
 * the release. The search for a mnemonic is tested on its own, with chosen lines and with random
 * ones.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/assembler/asm_support.h"
#include "tests/assembler/line_cases.h"

namespace kx9::test {
namespace {

class SingleLines : public ::testing::TestWithParam<LineCase> {};

// On success the object file and the listing must both hold the expected lines and the view is
// closed once. On an error the view stays open, no object file exists, and both XCUR and the
// current line stand at the place reported.
TEST_P(SingleLines, GiveTheirObjectLinesOrStopAtTheError) {
  const LineCase& c = GetParam();
  TempDir dir;
  OwnText t(c.text);
  AsmOutcome outcome = t.assemble();
  if (c.message.empty()) {
    EXPECT_EQ(outcome, AsmOutcome::Done);
    // The streamed message is evaluated only when the expectation fails, so errors[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(t.view.errors.empty()) << t.view.errors[0].message;
    EXPECT_EQ(objectLines(readFile("T.OBJ")), c.object);
    EXPECT_EQ(t.view.lines, c.object);
    EXPECT_EQ(t.view.closed, 1);
  } else {
    EXPECT_EQ(outcome, AsmOutcome::SourceError);
    ASSERT_EQ(t.view.errors.size(), 1u);
    EXPECT_EQ(t.view.errors[0].message, c.message);
    EXPECT_EQ(t.view.errors[0].ZEI, c.line);
    EXPECT_EQ(t.view.errors[0].column, c.xcur);
    EXPECT_EQ(t.XCUR, c.xcur);
    EXPECT_EQ(t.lineOfAKT(), c.line);
    EXPECT_FALSE(fileExists("T.OBJ"));
    EXPECT_EQ(t.view.closed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SingleLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first three lines enter no label yet still take addresses 0 to 2, so the first LONGLABE gets
// 3 and the second 4. "LOOP " keeps its blank and is another label than LOOP, and ": HLT" enters
// the empty name. LOOP alone on its line takes address 8, that of the ADD after it, and "@-9" sets
// 256 - 9 = 247 for TOP.
TEST(Pass1, CollectsLabelsNewestFirst) {
  OwnText t({"DALLAS: LDA @5", "ADDR:", "ANDY: HLT", "LONGLABEL1: HLT", "LONGLABEL2: HLT",
             "LOOP : HLT", "START LDA @5 ; NOTE: X", ": HLT", "; C: comment", "LOOP:", "ADD", "@-9",
             "TOP: HLT"});
  const std::int64_t used = t.heap.used();
  AsmRun run(t.AKT, t.XCUR, t.BOTTOM, t.heap, t.fs, t.view);
  run.FIRST();
  EXPECT_FALSE(run.BREAK);
  // Seven entered, LONGLABE twice: the later definition wins.
  EXPECT_EQ(run.labels(), 7u);
  std::vector<std::pair<std::string, std::string>> want = {{"TOP", "247"}, {"LOOP", "8"},
                                                           {"", "7"},      {"START LD", "6"},
                                                           {"LOOP ", "5"}, {"LONGLABE", "4"}};
  EXPECT_EQ(addresses(run, {"TOP", "LOOP", "", "START LD", "LOOP ", "LONGLABE"}), want);
  EXPECT_TRUE(t.view.errors.empty());
  // The pass ends on the last line.
  EXPECT_EQ(t.lineOfAKT(), 12);
  // A failed lookup returns an empty string, reports the line number it was given, and sets BREAK.
  // It comes after the check for no errors because it adds one itself.
  EXPECT_EQ(run.SUCHSYMB(STRING8("DALLAS"), 3), "");
  ASSERT_EQ(t.view.errors.size(), 1u);
  EXPECT_EQ(t.view.errors[0].message, "undefined label");
  EXPECT_EQ(t.view.errors[0].ZEI, 3);
  EXPECT_TRUE(run.BREAK);
  run.LOESCHSYMB();
  EXPECT_EQ(t.heap.used(), used);
}

TEST(Pass1, KeepsLabelsFoundBeforeAnError) {
  OwnText t({"A: HLT", "B: HLT", "NOPE", "C: HLT"});
  AsmRun run(t.AKT, t.XCUR, t.BOTTOM, t.heap, t.fs, t.view);
  run.FIRST();
  EXPECT_TRUE(run.BREAK);
  EXPECT_EQ(run.labels(), 2u);
  EXPECT_EQ(t.lineOfAKT(), 2);
  std::int64_t used = t.heap.used();
  run.LOESCHSYMB();
  EXPECT_EQ(run.labels(), 0u);
  // After a pass that broke off, the release gives back exactly the two label records.
  EXPECT_EQ(t.heap.used(), used - 2 * static_cast<std::int64_t>(sizeof(ELEMENT)));
}

TEST(Pass1, RefusesALabelThatWouldLeaveLessThan1000Bytes) {
  OwnText t({"A: HLT", "B: HLT", "C: HLT"});
  std::int64_t e = sizeof(ELEMENT);
  // Room for one element above the reserve, not for two.
  t.heap.setBudget(t.heap.used() + 1000 + e + e / 2);
  AsmRun run(t.AKT, t.XCUR, t.BOTTOM, t.heap, t.fs, t.view);
  run.FIRST();
  EXPECT_TRUE(run.BREAK);
  ASSERT_EQ(t.view.errors.size(), 1u);
  EXPECT_EQ(t.view.errors[0].message, "Sorry ! not enough memory");
  EXPECT_EQ(t.view.errors[0].ZEI, -1);
  EXPECT_EQ(t.view.errors[0].line, 1);
  EXPECT_EQ(run.labels(), 1u);
  EXPECT_EQ(t.lineOfAKT(), 1);
}

// The labels' index counts against the budget too, beside the records it
// is filled from: room for every label's record, or for the index alone, is
// no room; the error then names no line; and the heap never holds more than
// its budget.
TEST(Pass1, TheIndexOfTheLabelsIsPaidForLikeTheirRecords) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back("L" + std::to_string(i) + ": JMP L0");
  const std::int64_t records = 20000 * static_cast<std::int64_t>(sizeof(ELEMENT));
  std::int64_t index = 0;
  {
    // A first run without a budget set here measures the index, so the test holds no figure that
    // depends on its layout.
    OwnText t(lines);
    const std::int64_t used = t.heap.used();
    AsmRun run(t.AKT, t.XCUR, t.BOTTOM, t.heap, t.fs, t.view);
    run.FIRST();
    index = t.heap.used() - used;  // what the labels cost once the run holds only the index
  }
  ASSERT_GT(index, 0);
  // Room for the records alone, for the larger of the two, and for both together; only the last
  // may succeed. When the index is no larger than the records, the first two are the same case.
  for (const std::int64_t room : {records, std::max(records, index), records + index}) {
    const bool roomForIndex = room == records + index;
    OwnText t(lines);
    const std::int64_t used = t.heap.used();
    // The 1000 bytes of reserve are added on top, so that room is what the labels can really use.
    t.heap.setBudget(used + 1000 + room);
    AsmRun run(t.AKT, t.XCUR, t.BOTTOM, t.heap, t.fs, t.view);
    run.FIRST();
    EXPECT_LE(t.heap.used(), t.heap.budget()) << room;
    EXPECT_EQ(run.BREAK, !roomForIndex) << room;
    if (!roomForIndex) {
      ASSERT_EQ(t.view.errors.size(), 1u);
      EXPECT_EQ(t.view.errors[0].message, "Sorry ! not enough memory");
      EXPECT_EQ(t.view.errors[0].ZEI, -1);
      // With room for just the records the test leaves the reported line open.
      if (room != records) {
        EXPECT_EQ(t.view.errors[0].line, -1) << "no line is at fault";
      }
    } else {
      EXPECT_TRUE(t.view.errors.empty());
      EXPECT_EQ(run.SUCHSYMB(STRING8("L19999"), 0), "31");
    }
    // The release must bring the heap back to its start after a refused pass as well as after a
    // full one.
    run.LOESCHSYMB();
    EXPECT_EQ(t.heap.used(), used);
  }
}

// The order is the mnemonic's place among the seventeen, from 1, and 0 when there is none; the
// column is checked only when one is found. "ADD ; THEN LDA X" gives 1 at column 12, since LDA
// comes before ADD in the order although it stands further right. RET after 76 blanks fills
// columns 77 to 79, the last place where a mnemonic fits.
TEST(Pass1, FindsOnlyTheFirstMnemonicInSearchOrder) {
  struct {
    std::string line;
    int order;
    int column;
  } cases[] = {{"JMP MOVE", 3, 5}, {"PADDLE: HLT", 6, 2}, {"ADD ; THEN LDA X", 1, 12},
               {"DALLY", 0, 0},    {"HLT HLT", 16, 1},    {"XLDAX", 1, 2},
               {"ld a", 0, 0},     {"DEF", 17, 1},        {std::string(76, ' ') + "RET", 13, 77}};
  for (const auto& c : cases) {
    STRING79 line(pad79(c.line));
    int column = 0;
    EXPECT_EQ(findMnemonic(line, column), c.order) << c.line;
    if (c.order != 0) {
      EXPECT_EQ(column, c.column) << c.line;
    }
  }
}

// Random lines of the letters the mnemonics are made of, and others,
// against the rule itself: the first of the seventeen, in their order, that
// occurs anywhere in the line wins, at its first column. Lines of every
// length, so that groups across every 16 columns and at the line's end occur.
TEST(Pass1, TheMnemonicFoundIsTheFirstInOrderThatOccurs) {
  // The position in this list is the expected result, so it must keep the assembler's own search
  // order.
  const std::vector<std::string> order = {"LDA", "LDB", "MOV", "MAB", "SUB", "ADD",
                                          "AND", "NOT", "JMP", "JPS", "JPO", "CAL",
                                          "RET", "RLA", "RRA", "HLT", "DEF"};
  const std::string alphabet = "ADLBMOVSUNTJPCREHFXa ;@:1";
  // A fixed seed, so that a failing line turns up again when the test is rerun.
  std::mt19937 rng(20261231);
  for (int n = 0; n < 20000; ++n) {
    const std::size_t length = rng() % 80;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    // A mnemonic dropped in at a random place now and then, so that most
    // lines hold one and some hold several.
    if (rng() % 2 != 0 && length >= 3) text.replace(rng() % (length - 2), 3, order[rng() % 17]);
    int wantOrder = 0;
    std::size_t wantAt = 0;
    // Goes by mnemonic first and position second, so an early one far to the right beats a later
    // one at the start of the line.
    for (std::size_t k = 0; k < order.size() && wantOrder == 0; ++k) {
      if (const auto at = text.find(order[k]); at != std::string::npos) {
        wantOrder = static_cast<int>(k) + 1;
        wantAt = at + 1;
      }
    }
    // Not padded to 79 as in the test above, so the search also meets lines that end right after,
    // or within, a mnemonic.
    STRING79 line(text);
    int column = 0;
    ASSERT_EQ(findMnemonic(line, column), wantOrder) << '"' << text << '"';
    if (wantOrder != 0) {
      ASSERT_EQ(column, static_cast<int>(wantAt)) << '"' << text << '"';
    }
  }
}

// 257 instructions run through 0 to 255 and back to 0, which puts L at 257 mod 256 = 1 and the two
// jumps at 2 and 3. HUND replaces an ADD line at index 100, so its address is its index.
TEST(Addresses, WrapAfter256AndAreWrittenInFull) {
  TempDir dir;
  std::vector<std::string> text = repeat("       ADD", 257);
  text[100] = "HUND: ADD";
  text.push_back("L: HLT");
  text.push_back("JMP L");
  text.push_back("JMP HUND");
  OwnText t(text);
  ASSERT_EQ(t.assemble(), AsmOutcome::Done);
  std::vector<std::string> obj = objectLines(readFile("T.OBJ"));
  ASSERT_EQ(obj.size(), 260u);
  EXPECT_EQ(obj[9], "9 ADD");
  EXPECT_EQ(obj[99], "99 ADD");
  EXPECT_EQ(obj[100], "100 ADD");
  EXPECT_EQ(obj[255], "255 ADD");
  EXPECT_EQ(obj[256], "0 ADD");
  EXPECT_EQ(obj[257], "1 HLT");
  EXPECT_EQ(obj[258], "2 JMP 1");
  EXPECT_EQ(obj[259], "3 JMP 100");
}

// The switch happens when the address equals 19, 38 or 57, not when it passes them: an origin of
// 20 switches nothing. In CommentAt19 nineteen ADDs use up 0 to 18, then the comment and the ADD
// after it both meet address 19, hence two switches to column 2.
TEST(Listing, SwitchesColumnsAtAddresses19And38And57) {
  struct {
    const char* name;
    std::vector<std::string> text;
    std::vector<int> columns;
  } cases[] = {
      {"Sixty", repeat("ADD", 60), {2, 3, 4}},
      // A line that produces nothing repeats the switch at the same address.
      {"CommentAt19",
       [] {
         auto t = repeat("ADD", 20);
         t.insert(t.begin() + 19, "; x");
         return t;
       }(),
       {2, 2}},
      {"Origin19", {"@19", "ADD"}, {2}},
      {"Origin38", {"@38", "ADD"}, {3}},
      {"Origin57", {"@57", "ADD"}, {4}},
      {"OriginPast", {"@20", "ADD"}, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    OwnText t(c.text);
    ASSERT_EQ(t.assemble(), AsmOutcome::Done) << c.name;
    EXPECT_EQ(t.view.columns, c.columns) << c.name;
  }
}

// The 3000 labels fill addresses up to 2999, so the second L7 lands on 3000 mod 256 = 184 and the
// final jump must give that, not 7. The loop adds seven jumps, for L0, L499 and so on to L2994,
// which with the last one makes eight lines after the ADD.
TEST(Symbols, ManyLabelsResolveToTheirLastDefinition) {
  TempDir dir;
  std::vector<std::string> text;
  for (int i = 0; i < 3000; ++i) text.push_back("L" + std::to_string(i) + ": HLT");
  text.push_back("L7: ADD");
  for (int i = 0; i < 3000; i += 499) text.push_back("JMP L" + std::to_string(i));
  text.push_back("JMP L7");
  OwnText t(text);
  ASSERT_EQ(t.assemble(), AsmOutcome::Done);
  std::vector<std::string> obj = objectLines(readFile("T.OBJ"));
  ASSERT_EQ(obj.size(), 3001u + 8u);
  EXPECT_EQ(obj[3000], "184 ADD");
  EXPECT_EQ(obj[3001], "185 JMP 0");
  EXPECT_EQ(obj[3002], "186 JMP 243");  // 499 mod 256
  EXPECT_EQ(obj[3003], "187 JMP 230");  // 998 mod 256
  EXPECT_EQ(obj[3008], "192 JMP 184");
}

}  // namespace
}  // namespace kx9::test
