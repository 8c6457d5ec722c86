// A large source file, which the assembler reads in chunks on several
// threads: the outcome, the object file, the listing and the error must be
// the ones of the same lines assembled line by line.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "editor/textload.h"
#include "tests/assembler/asm_support.h"
#include "tests/assembler/line_cases.h"
#include "tests/support/opened_text.h"

namespace kx9::test {
namespace {

// Comment lines, which take no address, of about `bytes` in all.
std::string filler(std::size_t bytes, int& lines) {
  std::string s;
  lines = 0;
  while (s.size() < bytes) {
    s += "; filler line " + std::to_string(lines++) + ", nothing to assemble here\r\n";
  }
  return s;
}

struct Outcome {
  AsmOutcome outcome;
  RecordingView view;
  std::uint8_t XCUR = 1;
  std::string object;  // "<none>" when no object file was left
  IoResult failure;
  std::uint64_t opens = 0;  // of the source after the one before the run
  std::size_t chunks = 0;
};

// The source file S.kx9 assembled from the file.
Outcome fromFile(FileSystem& fs, Heap& heap, int stopAfter = 0) {
  struct StoppingView : RecordingView {
    int left = 0;
    bool stopRequested() override { return left > 0 && --left == 0; }
  };
  Outcome r;
  StoppingView view;
  view.left = stopAfter;
  bool BOTTOM = false;
  FileLines lines(fs, "S.kx9");
  (void)lines.open();
  const std::uint64_t opensBefore = fs.calls(FileOp::Open);
  {
    AsmRun run(lines, r.XCUR, BOTTOM, heap, fs, view);
    r.outcome = run.ASSEMBLE("S.kx9");
  }
  r.opens = fs.calls(FileOp::Open) - opensBefore;
  r.chunks = lines.chunks();
  r.view = view;
  r.failure = lines.failure();
  r.object = fileExists("S.OBJ") ? readFile("S.OBJ") : "<none>";
  return r;
}

// The same file loaded as the editor loads it and assembled as Alt-A does,
// line by line.
Outcome fromText(Heap& heap) {
  Outcome r;
  FileSystem fs;
  LineList text(heap);
  {
    test::OpenedText o(fs, "S.kx9");
    EXPECT_TRUE(o.opened.ok());
    EXPECT_EQ(loadText(text, o.in), Loaded::All);
  }
  if (text.empty()) text.appendRequired(blankLine());
  TEXTPTR AKT = text.first();
  bool BOTTOM = false;
  {
    AsmRun run(AKT, r.XCUR, BOTTOM, heap, fs, r.view);
    r.outcome = run.ASSEMBLE("S.kx9");
  }
  r.object = fileExists("S.OBJ") ? readFile("S.OBJ") : "<none>";
  return r;
}

void expectSame(const Outcome& chunked, const Outcome& lineByLine, const std::string& what) {
  EXPECT_EQ(chunked.outcome, lineByLine.outcome) << what;
  EXPECT_TRUE(chunked.object == lineByLine.object) << what << ": object files differ";
  EXPECT_TRUE(chunked.view.lines == lineByLine.view.lines) << what << ": listings differ";
  EXPECT_EQ(chunked.view.columns, lineByLine.view.columns) << what;
  ASSERT_EQ(chunked.view.errors.size(), lineByLine.view.errors.size()) << what;
  for (std::size_t i = 0; i < chunked.view.errors.size(); ++i) {
    const auto& a = chunked.view.errors[i];
    const auto& b = lineByLine.view.errors[i];
    EXPECT_EQ(a.message, b.message) << what;
    EXPECT_EQ(a.ZEI, b.ZEI) << what;
    EXPECT_EQ(a.line, b.line) << what;
    EXPECT_EQ(a.column, b.column) << what;
  }
  EXPECT_EQ(chunked.XCUR, lineByLine.XCUR) << what;
  EXPECT_EQ(chunked.view.closed, lineByLine.view.closed) << what;
}

// Every case of the language's table, after megabytes of comments: the
// object lines or the error the case gives on its own, the error's line
// moved by the comments before it.
TEST(ChunkedRun, EveryLineCaseAfterMegabytesOfCommentsGivesItsResult) {
  TempDir dir;
  int before = 0;
  const std::string comments = filler(std::size_t{5} << 20, before);
  for (const LineCase& c : kLineCases) {
    std::string source = comments;
    for (const std::string& l : c.text) source += l + "\r\n";
    writeFile("S.kx9", source);
    FileSystem fs;
    Heap heap;
    const Outcome r = fromFile(fs, heap);
    EXPECT_GT(r.chunks, 4u) << c.name << ": the file was not read in chunks";
    EXPECT_EQ(r.opens, 0u) << c.name << ": the source was opened again";
    if (c.message.empty()) {
      EXPECT_EQ(r.outcome, AsmOutcome::Done) << c.name;
      EXPECT_EQ(objectLines(r.object), c.object) << c.name;
      EXPECT_EQ(r.view.lines, c.object) << c.name;
      EXPECT_EQ(r.view.closed, 1) << c.name;
    } else {
      EXPECT_EQ(r.outcome, AsmOutcome::SourceError) << c.name;
      ASSERT_EQ(r.view.errors.size(), 1u) << c.name;
      EXPECT_EQ(r.view.errors[0].message, c.message) << c.name;
      EXPECT_EQ(r.view.errors[0].ZEI, before + c.line) << c.name;
      EXPECT_EQ(r.view.errors[0].line, before + c.line) << c.name;
      EXPECT_EQ(r.view.errors[0].column, c.xcur) << c.name;
      EXPECT_EQ(r.XCUR, c.xcur) << c.name;
      EXPECT_EQ(r.object, "<none>") << c.name;
    }
  }
}

// A random program of many megabytes: labels defined and redefined, used
// before and after their definition, origins, data, comments, blank and
// over-long lines, lower case, every kind of line end; with a fault at
// some line, or none.
std::string randomProgram(std::mt19937& rng, std::size_t bytes, const std::string& fault,
                          double faultAt) {
  std::string s;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* ends[] = {"\r\n", "\n", "\r\n", "\r"};
  const int labels = 3000;
  bool faulted = fault.empty();
  for (int i = 0; s.size() < bytes; ++i) {
    std::string line;
    if (!faulted && s.size() > static_cast<std::size_t>(faultAt * static_cast<double>(bytes))) {
      line = fault;
      faulted = true;
    } else {
      switch (pick(12)) {
        case 0: line = "L" + std::to_string(pick(labels)) + ": ADD"; break;
        case 1: line = "  l" + std::to_string(pick(labels)) + ":"; break;
        case 2: line = "   JMP L" + std::to_string(pick(labels)); break;
        case 3: line = "CAL L" + std::to_string(pick(labels)) + " ; call it"; break;
        case 4: line = "@" + std::to_string(10 + pick(90)); break;
        case 5: line = "DEF " + std::to_string(pick(10000)); break;
        case 6: line = "; comment LDA X " + std::to_string(i); break;
        case 7: line = ""; break;
        case 8: line = "LDA @" + std::to_string(10 + pick(89)) + std::string(90, ' ') + "x"; break;
        case 9: line = "rla 7"; break;
        case 10: line = "  HLT"; break;
        default: line = "MOV L" + std::to_string(pick(labels)); break;
      }
    }
    s += line + ends[pick(4)];
  }
  // Every label used is defined somewhere, so that only the fault stops it.
  for (int l = 0; l < labels; ++l) s += "L" + std::to_string(l) + ": HLT\r\n";
  return s;
}

TEST(ChunkedRun, ARandomLargeProgramGivesWhatItGivesLineByLine) {
  TempDir dir;
  struct Variant {
    const char* name;
    std::string fault;
    double at;
  };
  const Variant variants[] = {
      {"clean", "", 0},
      {"undefined label early", "JMP NOWHERE", 0.1},
      {"missing colon in the middle", "   XYZ", 0.5},
      {"bad origin late", "@$G", 0.93},
      {"operand missing", "DEF", 0.7},
  };
  std::mt19937 rng(20261231);
  for (const Variant& v : variants) {
    writeFile("S.kx9", randomProgram(rng, std::size_t{6} << 20, v.fault, v.at));
    FileSystem fs;
    Heap heap;
    const Outcome chunked = fromFile(fs, heap);
    EXPECT_GT(chunked.chunks, 4u) << v.name << ": the file was not read in chunks";
    EXPECT_EQ(chunked.opens, 0u) << v.name << ": the source was opened again";
    EXPECT_EQ(heap.used(), 0) << v.name << ": the labels' bytes were not given back";
    (void)std::remove("S.OBJ");
    Heap heap2;
    expectSame(chunked, fromText(heap2), v.name);
    (void)std::remove("S.OBJ");
  }
}

// A Ctrl-Z ends the text in the middle of a chunk; what follows it, which
// would be errors, is never read into the run.
TEST(ChunkedRun, ACtrlZEndsTheTextWhereverItStands) {
  TempDir dir;
  std::mt19937 rng(7);
  std::string source = randomProgram(rng, std::size_t{3} << 20, "", 0);
  source += std::string("\x1a") + "garbage without colon\r\nJMP NOWHERE\r\n";
  int lines = 0;
  source += filler(std::size_t{3} << 20, lines);
  writeFile("S.kx9", source);
  FileSystem fs;
  Heap heap;
  const Outcome chunked = fromFile(fs, heap);
  EXPECT_GT(chunked.chunks, 4u) << "the file was not read in chunks";
  EXPECT_EQ(chunked.opens, 0u) << "the source was opened again";
  EXPECT_EQ(chunked.outcome, AsmOutcome::Done);
  (void)std::remove("S.OBJ");
  Heap heap2;
  expectSame(chunked, fromText(heap2), "Ctrl-Z");
}

// The heap's room for labels runs out at the same label as line by line.
TEST(ChunkedRun, NoRoomForALabelStopsAtTheSameLabel) {
  TempDir dir;
  std::string source;
  for (int i = 0; source.size() < (std::size_t{5} << 20); ++i)
    source += "X" + std::to_string(i) + ": LDA @12\r\n  JMP X" + std::to_string(i / 2) + "\r\n";
  writeFile("S.kx9", source);
  const std::int64_t budget = 150000 * static_cast<std::int64_t>(sizeof(ELEMENT)) + 5000;
  FileSystem fs;
  Heap heap(budget);
  const Outcome chunked = fromFile(fs, heap);
  EXPECT_EQ(chunked.outcome, AsmOutcome::SourceError);
  ASSERT_EQ(chunked.view.errors.size(), 1u);
  EXPECT_EQ(chunked.view.errors[0].message, kNoMemory);
  EXPECT_EQ(heap.used(), 0);
  // The line-by-line run holds the text too: its budget is the text's and
  // the same room for labels.
  Heap heap2(budget);
  Outcome lineByLine;
  {
    LineList text(heap2);
    test::OpenedText o(fs, "S.kx9");
    ASSERT_TRUE(o.opened.ok());
    heap2.setBudget(budget + 1000000000);
    ASSERT_EQ(loadText(text, o.in), Loaded::All);
    heap2.setBudget(heap2.used() + budget);
    TEXTPTR AKT = text.first();
    bool BOTTOM = false;
    AsmRun run(AKT, lineByLine.XCUR, BOTTOM, heap2, fs, lineByLine.view);
    lineByLine.outcome = run.ASSEMBLE("S.kx9");
  }
  lineByLine.object = fileExists("S.OBJ") ? readFile("S.OBJ") : "<none>";
  expectSame(chunked, lineByLine, "no room");
}

// A read of a chunk that fails, in either pass, or a request to stop, leaves
// no object file.
TEST(ChunkedRun, AFailedReadOrAStopLeavesNoObjectFile) {
  TempDir dir;
  int lines = 0;
  std::string source = filler(std::size_t{3} << 20, lines);
  for (int i = 0; i < 100000; ++i)
    source += "A" + std::to_string(i) + ": JMP A" + std::to_string(i) + "\r\n";
  writeFile("S.kx9", source);
  std::uint64_t reads = 0;
  {
    FileSystem fs;
    Heap heap;
    const Outcome r = fromFile(fs, heap);
    ASSERT_EQ(r.outcome, AsmOutcome::Done);
    ASSERT_GT(r.chunks, 4u) << "the file was not read in chunks";
    ASSERT_EQ(r.opens, 0u) << "the source was opened again";
    reads = fs.calls(FileOp::Read);
    ASSERT_GT(reads, 20u);
    (void)std::remove("S.OBJ");
  }
  // From a quarter on the reads are the chunks' own, of pass 1 and pass 2.
  for (std::uint64_t k : {reads / 4, reads / 2, 3 * reads / 4, reads - 1}) {
    FileSystem fs;
    Heap heap;
    fs.inject(FileOp::Read, k, EIO);
    const Outcome r = fromFile(fs, heap);
    EXPECT_EQ(r.outcome, AsmOutcome::FileError) << "read " << k << " of " << reads;
    EXPECT_EQ(r.failure.error(), EIO) << "read " << k;
    EXPECT_EQ(r.object, "<none>") << "read " << k;
    EXPECT_EQ(heap.used(), 0) << "read " << k;
  }
  for (int after : {1, 3, 8}) {
    FileSystem fs;
    Heap heap;
    const Outcome r = fromFile(fs, heap, after);
    EXPECT_EQ(r.outcome, AsmOutcome::Interrupted) << "stopped at question " << after;
    EXPECT_EQ(r.object, "<none>") << "stopped at question " << after;
  }
}

}  // namespace
}  // namespace kx9::test
