// Alt-A in the editor: the listing window, the error box and the view after.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "tests/assembler/asm_support.h"

namespace kx9::test {
namespace {

// An editor in a fresh directory that keeps the screen of every wait for a key.
struct AltA {
  // Declared before h, so the directory exists before the editor is built and is destroyed after
  // it; the tests name their files without a path.
  TempDir dir;
  Harness h;
  std::vector<Screen> waits;

  explicit AltA(std::int64_t budget = kHeapBudget) : h(budget) {
    h.start();
    // Stores a copy of the screen, since the editor goes on drawing on its own. The hook holds
    // this, so an AltA must stay where it was built.
    h.keys.onWait = [this] { waits.push_back(h.ed->svc.screen); };
  }
  // Screen column and row of a snapshot as text.
  static std::string text(const Screen& s, int row, int from, int to) {
    // Both ends count: from 34 to 45 gives 12 characters. The row comes first here, while ch and
    // attr take the column first.
    std::string out;
    for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(s.ch(c, row)));
    return out;
  }
  // The screen of the last wait before this call's keys, i.e. the last pop-up.
  const Screen& last() const { return waits.back(); }
};

const std::vector<std::string> kFiveLines = {"; DEMO", "START: LDA @10", "       ADD",
                                             "       JMP START", "DATA: DEF 0042"};

TEST(AltA, FiveLineExampleFromSymbolsToListing) {
  {
    // The first pass alone, on a separate text. The comment line takes no address, so START is 0,
    // ADD 1, JMP 2 and DATA 3.
    OwnText t(kFiveLines);
    AsmRun run(t.AKT, t.XCUR, t.BOTTOM, t.heap, t.fs, t.view);
    run.FIRST();
    EXPECT_EQ(run.labels(), 2u);
    EXPECT_EQ(addresses(run, {"DATA", "START"}),
              (std::vector<std::pair<std::string, std::string>>{{"DATA", "3"}, {"START", "0"}}));
  }
  AltA a;
  a.h.setText(kFiveLines, 2, 3, 8);
  a.h.keys.ext(key::AltA).key(key::Esc);
  a.h.drain();
  // One wait took Alt-A and another took the Esc that closes the listing.
  ASSERT_GE(a.waits.size(), 2u);
  const Screen& s = a.last();
  // Listing column 1 holds the four lines from its top, in black on grey.
  const char* want[] = {"0 LDA 10", "1 ADD", "2 JMP 0", "3 DEF 0042"};
  for (int i = 0; i < 4; ++i) {
    // Columns 4 to 20 are 17 characters, right up to where the second listing column begins at 21,
    // so leftovers behind a short line would show.
    EXPECT_EQ(AltA::text(s, 4 + i, 4, 20), pad79(want[i]).substr(0, 17)) << i;
    EXPECT_EQ(s.attr(4, 4 + i), 0x70);
  }
  EXPECT_EQ(AltA::text(s, 8, 4, 77), std::string(74, ' '));
  // The window: double frame at 2,3 to 79,24, title centred, " ESC " in red.
  EXPECT_EQ(s.ch(2, 3), 0xC9);
  EXPECT_EQ(s.ch(79, 3), 0xBB);
  EXPECT_EQ(s.ch(2, 24), 0xC8);
  EXPECT_EQ(s.ch(79, 24), 0xBC);
  EXPECT_EQ(s.attr(2, 3), 0x70);
  // The name has 10 characters and starts at column 40 - 10 / 2 = 35; the frame's own line must go
  // on at 34 and 45.
  EXPECT_EQ(AltA::text(s, 3, 34, 45), "\xCDNONAME.OBJ\xCD");
  EXPECT_EQ(AltA::text(s, 24, 72, 76), " ESC ");
  EXPECT_EQ(s.attr(72, 24), 0x74);
  EXPECT_EQ(s.attr(71, 24), 0x70);
  EXPECT_EQ(s.attr(1, 3), 0x1E);  // outside the window the text stays

  EXPECT_EQ(objectLines(readFile("NONAME.OBJ")),
            (std::vector<std::string>{"0 LDA 10", "1 ADD", "2 JMP 0", "3 DEF 0042"}));
  KX9EDIT& ed = *a.h.ed;
  EXPECT_TRUE(ed.st.DONE);
  EXPECT_EQ(ed.st.LINE, 0);
  EXPECT_EQ(ed.st.XCUR, 1);
  EXPECT_EQ(ed.st.YCUR, 1);
  EXPECT_EQ(ed.st.AKT->PRED, nullptr);
  EXPECT_EQ(invariantViolation(ed.st), "");
  EXPECT_EQ(viewViolation(ed.svc.screen, ed.st), "");  // no remains of the listing, cursor at 1,1
  // The console must be back on the editor's colours and window, or later output would land in the
  // closed listing's area.
  EXPECT_EQ(ed.svc.con.TEXTATTR, 0x1E);
  EXPECT_EQ(ed.svc.con.windMinY(), 2);
  EXPECT_EQ(ed.svc.con.windMaxX(), 80);
  EXPECT_TRUE(ed.svc.wind.slot(4)->IMAGE.empty());
  EXPECT_FALSE(ed.svc.wind.slot(4)->SAVED);
}

TEST(AltA, UpperCasesTheTextWithoutMarkingItChanged) {
  AltA a;
  a.h.setText({"x: lda @1 ; note", "jmp x"}, 1, 2, 3);
  // Runs twice: the second run meets text that is already upper case and must replace the object
  // file, not add to it.
  a.h.keys.ext(key::AltA).key(key::Esc).ext(key::AltA).key(key::Esc);
  a.h.drain();
  EXPECT_EQ(a.h.lines(), (std::vector<std::string>{"X: LDA @1 ; NOTE", "JMP X"}));
  EXPECT_FALSE(a.h.ed->st.GEAEND);
  // The comment is dropped but the blank before the semicolon stays, hence the space after LDA 1.
  EXPECT_EQ(readFile("NONAME.OBJ"), "0 LDA 1 \r\n1 JMP 0\r\n");
}

TEST(AltA, ASignalDuringTheRunLeavesTheTextAsItWas) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back("l" + std::to_string(i) + ": add ; lower");
  // At every stage: upper-casing, the first pass, the second pass.
  for (int looks : {1, 6, 10}) {
    AltA a;
    // Must be gone afterwards too: the directory is expected to be empty even when the run ends at
    // its first look.
    writeFile("T.OBJ", "an older object\r\n");
    a.h.setText(lines, 7, 4, 3);
    a.h.ed->st.SOURCENAME = "T.kx9";
    a.h.ed->st.GEAEND = true;
    const TEXTPTR akt = a.h.ed->st.AKT;
    // The run asks now and then whether a signal came; the answer turns to yes at question number
    // looks.
    a.h.keys.interruptAfter(static_cast<std::uint64_t>(looks));
    // The key after it is never typed: the program ends first.
    a.h.keys.ext(key::AltA).key('x');
    EXPECT_THROW(a.h.drain(), TerminalLost) << looks;
    // No question follows the one answered with yes, so the run stops there instead of finishing
    // its stage.
    EXPECT_EQ(a.h.keys.interruptQuestions(), static_cast<std::uint64_t>(looks));
    EXPECT_EQ(a.h.lines(), lines) << looks;
    // The very same element must be current again, not an equal line elsewhere in the list.
    EXPECT_EQ(a.h.ed->st.AKT, akt);
    EXPECT_EQ(a.h.ed->st.LINE, 7);
    EXPECT_EQ(a.h.ed->st.XCUR, 3);
    EXPECT_EQ(invariantViolation(a.h.ed->st), "");
    EXPECT_FALSE(a.h.ed->st.DONE);
    EXPECT_EQ(dirEntries(a.dir.path()), std::set<std::string>{}) << "no object, no temporary";
    // The emergency copy keeps the text as typed.
    const std::string saved = a.h.ed->emergencySave();
    ASSERT_EQ(saved, "T.kx9.save");
    // The line itself has 15 characters; the 16th is a blank, as the copy keeps blanks after the
    // text.
    EXPECT_EQ(readFile(saved).substr(0, 16), "l0: add ; lower ");
  }
}

TEST(AltA, EmptyTextShowsAnEmptyListingAndWritesAnEmptyFile) {
  AltA a;
  a.h.keys.ext(key::AltA).key(key::Esc);
  a.h.drain();
  EXPECT_TRUE(a.h.ed->st.DONE);
  EXPECT_TRUE(fileExists("NONAME.OBJ"));
  // With nothing to assemble the file is still created, with no bytes in it.
  EXPECT_EQ(readFile("NONAME.OBJ"), "");
  EXPECT_EQ(AltA::text(a.last(), 4, 3, 78), std::string(76, ' '));
  EXPECT_EQ(a.last().ch(2, 3), 0xC9);
}

TEST(AltA, EscClosesTheListingAndDropsTheKeysTypedWithIt) {
  AltA a;
  a.h.setText({"add"});
  // 'q' and Enter are ignored, Esc closes, Ins typed ahead with it is dropped;
  // the Ins pressed afterwards reaches the editor.
  a.h.keys.ext(key::AltA).burst({'q', key::Enter, key::Esc, 0, key::Ins}).ext(key::Ins);
  a.h.drain();
  // A second Ins getting through would switch INSERT back, so false means that just one arrived.
  EXPECT_FALSE(a.h.ed->st.INSERT);
  EXPECT_TRUE(a.h.keys.scriptDone());
}

// A column holds 19 lines, in rows 4 to 22, and the address picks the column: 0 to 18 go to the
// first, 19 to 37 to the second, 38 to 56 to the third, and from 57 on to the fourth. That one
// scrolls: after address 99 in row 22, row 4 shows 99 - 18 = 81.
TEST(AltA, ListingColumnsAndTheirScrolling) {
  struct {
    const char* name;
    std::vector<std::string> text;
    int col, row;  // screen place of `first`
    const char* first;
  } cases[] = {
      {"Origin19", {"@19", "ADD"}, 21, 4, "19 ADD"},
      {"Origin38", {"@38", "ADD"}, 41, 4, "38 ADD"},
      {"Origin57", {"@57", "ADD"}, 61, 4, "57 ADD"},
      {"Column1Bottom", repeat("ADD", 19), 4, 22, "18 ADD"},
      {"Column2Top", repeat("ADD", 20), 21, 4, "19 ADD"},
      {"Column3Top", repeat("ADD", 39), 41, 4, "38 ADD"},
      {"Column4Scrolled", repeat("ADD", 100), 61, 4, "81 ADD"},
      {"Column4Last", repeat("ADD", 100), 61, 22, "99 ADD"},
      {"ThreeDigits", repeat("DEF XXXX", 256), 61, 22, "255 DEF XXXX"},
  };
  for (const auto& c : cases) {
    AltA a;
    a.h.setText(c.text);
    a.h.keys.ext(key::AltA).key(key::Esc);
    a.h.drain();
    std::string want = c.first;
    // Reads one column more than the text and expects a blank there, so a longer line with the
    // same start fails.
    EXPECT_EQ(AltA::text(a.last(), c.row, c.col, c.col + static_cast<int>(want.size())), want + " ")
        << c.name;
    EXPECT_EQ(a.last().attr(c.col, c.row), 0x70) << c.name;
  }
  // Each of the first three columns keeps its last row empty.
  AltA a;
  // Addresses 57 to 59 fall into the fourth column without scrolling it, so 58 stands in its
  // second row, 5.
  a.h.setText(repeat("ADD", 60));
  a.h.keys.ext(key::AltA).key(key::Esc);
  a.h.drain();
  EXPECT_EQ(AltA::text(a.last(), 23, 4, 60), std::string(57, ' '));
  EXPECT_EQ(AltA::text(a.last(), 23, 61, 77), std::string(17, ' '));
  EXPECT_EQ(AltA::text(a.last(), 5, 61, 66), "58 ADD");
}

TEST(AltA, LongTitlesStayInTheTopRow) {
  for (int length : {76, 77, 78, 79}) {
    AltA a;
    std::string source = std::string(static_cast<std::size_t>(length - 4), 'N') + ".KX9";
    std::string object = source.substr(0, source.size() - 3) + "OBJ";
    a.h.ed->st.SOURCENAME = STRING79(source);
    a.h.keys.ext(key::AltA).key(key::Esc);
    a.h.drain();
    // At most 77 characters are shown. Then col is 40 - 38 = 2 and the last one lands in column
    // 78, leaving column 79 to the corner.
    std::string shown = object.substr(0, 77);
    int col = 1 + 39 - static_cast<int>(shown.size() / 2);  // screen column
    EXPECT_EQ(AltA::text(a.last(), 3, col, col + static_cast<int>(shown.size()) - 1), shown)
        << length;
    EXPECT_EQ(a.last().ch(79, 3), 0xBB) << length;
    // A title running over the edge would spoil the left frame in the next row.
    EXPECT_EQ(a.last().ch(2, 4), 0xBA) << length;
    // Just the display is cut; the file on disk bears the full name.
    EXPECT_TRUE(fileExists(object)) << length;
  }
}

// The error box after an error: the editor stands on the faulty line.
struct ErrorCase {
  const char* name;
  std::vector<std::string> text;
  const char* message;
  int line, xcur, ycur;
  // Makes googletest print the case's name in messages instead of the bytes of the struct.
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

// The place at counts from 0 and must be below n; it is not checked.
std::vector<std::string> withLine(int n, int at, const std::string& line) {
  auto t = repeat("       ADD", n);
  t[static_cast<std::size_t>(at)] = line;
  return t;
}

// Lines count from 0. In these rows ycur is the line held between 1 and 12: 0 gives 1, 3 gives 3,
// 20 and 39 give 12. The column is that of the faulty text, such as 8 for NOWHERE after three
// blanks, JMP and a blank; the missing address after LDA is reported at 79, the end of the padded
// line.
const ErrorCase kErrorCases[] = {
    {"Pass1Colon", withLine(30, 3, "XYZ"), "expected   ' : ' ", 3, 1, 3},
    {"Pass1Origin", withLine(30, 0, "  @5 "), "Illegal adress expression", 0, 3, 1},
    {"Pass2Undefined", withLine(40, 20, "   JMP NOWHERE"), "undefined label", 20, 8, 12},
    {"Pass2Adress", withLine(40, 12, "LDA"), "adress expression expected", 12, 79, 12},
    {"Pass2Operand", withLine(40, 39, "  DEF"), "operand expression expected", 39, 5, 12},
};

class AltAError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AltAError, ShowsTheTextAroundTheFaultyLine) {
  const ErrorCase& c = GetParam();
  AltA a;
  // An object from an earlier run must not survive a failed one, where it could pass for the
  // result.
  writeFile("NONAME.OBJ", "0 HLT\r\n");
  a.h.setText(c.text, 5, 5, 7);
  a.h.keys.ext(key::AltA).key(key::Esc);
  a.h.drain();
  KX9EDIT& ed = *a.h.ed;
  EXPECT_FALSE(ed.st.DONE);
  EXPECT_FALSE(fileExists("NONAME.OBJ"));
  EXPECT_EQ(ed.st.LINE, c.line);
  EXPECT_EQ(ed.st.XCUR, c.xcur);
  EXPECT_EQ(ed.st.YCUR, c.ycur);
  EXPECT_EQ(invariantViolation(ed.st), "");
  EXPECT_EQ(viewViolation(ed.svc.screen, ed.st), "");
  // Under the box: the text as the editor draws it afterwards, in yellow on
  // blue, and nothing left of the listing.
  const Screen& box = a.last();
  EXPECT_EQ(AltA::text(box, 7, 22, 21 + static_cast<int>(std::string(c.message).size())),
            c.message);
  EXPECT_EQ(AltA::text(box, 6, 34, 40), "in Line");
  std::string number = std::to_string(c.line);
  // The box shows the line number counted from 0, as LINE does; the blank after it keeps 3 from
  // matching 30.
  EXPECT_EQ(AltA::text(box, 6, 43, 43 + static_cast<int>(number.size())), number + " ");
  for (int r = 2; r <= 25; ++r)
    for (int col = 1; col <= 80; ++col) {
      // Skips the box's own area; elsewhere the snapshot must equal the final screen, so the text
      // was redrawn around the faulty line before the box opened.
      if (r >= 5 && r <= 9 && col >= 20 && col <= 59) continue;
      ASSERT_EQ(box.attr(col, r), 0x1E) << col << "," << r;
      ASSERT_EQ(box.ch(col, r), ed.svc.screen.ch(col, r)) << col << "," << r;
    }
  EXPECT_TRUE(ed.svc.wind.slot(4)->IMAGE.empty());
}

// googletest builds test names from these, so names in the table must be unique and free of blanks
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, AltAError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AltA, NoMemoryForALabelPutsTheViewOnTheLabelledLine) {
  AltA a;
  auto text = withLine(30, 2, "A: HLT");
  text[25] = "B: HLT";
  a.h.setText(text, 5, 5, 7);
  std::int64_t e = sizeof(ELEMENT);
  a.h.ed->svc.heap.setBudget(a.h.ed->svc.heap.used() + 1000 + e + e / 2);
  a.h.keys.ext(key::AltA).key(key::Esc);
  a.h.drain();
  KX9EDIT& ed = *a.h.ed;
  EXPECT_FALSE(ed.st.DONE);
  EXPECT_EQ(AltA::text(a.last(), 7, 22, 46), "Sorry ! not enough memory");
  // Where other errors show "in Line", this one leaves blanks.
  EXPECT_EQ(AltA::text(a.last(), 6, 34, 40), "       ");
  EXPECT_EQ(ed.st.AKT->TEXTI.view(), pad79("B: HLT"));
  EXPECT_EQ(ed.st.LINE, 25);
  EXPECT_EQ(ed.st.YCUR, 12);
  EXPECT_EQ(ed.st.XCUR, 1);
  EXPECT_EQ(invariantViolation(ed.st), "");
  EXPECT_EQ(viewViolation(ed.svc.screen, ed.st), "");
  EXPECT_FALSE(fileExists("NONAME.OBJ"));
}

TEST(AltA, ObjectFileProblemsAreShownInTheErrorBox) {
  struct {
    const char* name;
    std::string source;
    // kCount stands for no injected failure.
    FileOp op;
    const char* box;
    // The name clash is found before a listing opens, so one Esc is enough; write and close fail
    // with the listing on screen, which needs its own.
    int escs;  // listing and box, or the box alone
  } cases[] = {
      {"IsTheSource", "X.OBJ", FileOp::kCount, "Object file would be the source", 1},
      {"DiskFull", "NONAME.KX9", FileOp::Write, "Object file: disk full", 2},
      {"CloseFails", "NONAME.KX9", FileOp::Close, "Object file: I/O error", 2},
  };
  for (const auto& c : cases) {
    AltA a;
    writeFile("X.OBJ", "keep me\r\n");
    a.h.setText(repeat("       ADD", 30), 4, 4, 2);
    a.h.ed->st.SOURCENAME = STRING79(c.source);
    if (c.op != FileOp::kCount)
      a.h.ed->svc.fs.inject(c.op, 1, c.op == FileOp::Write ? ENOSPC : EIO);
    a.h.keys.ext(key::AltA);
    for (int i = 0; i < c.escs; ++i) a.h.keys.key(key::Esc);
    a.h.drain();
    KX9EDIT& ed = *a.h.ed;
    std::string box = c.box;
    EXPECT_EQ(AltA::text(a.last(), 7, 22, 21 + static_cast<int>(box.size())), box) << c.name;
    EXPECT_FALSE(ed.st.DONE) << c.name;
    // In the first case this is the source itself, in the others a file the run has no business
    // with.
    EXPECT_EQ(readFile("X.OBJ"), "keep me\r\n") << c.name;
    EXPECT_FALSE(fileExists("NONAME.OBJ")) << c.name;
    EXPECT_EQ(invariantViolation(ed.st), "") << c.name;
    EXPECT_EQ(viewViolation(ed.svc.screen, ed.st), "") << c.name;
    // Confirms the number of pop-ups: an Esc left over would mean that one did not appear.
    EXPECT_TRUE(a.h.keys.scriptDone()) << c.name;
  }
}

}  // namespace
}  // namespace kx9::test
