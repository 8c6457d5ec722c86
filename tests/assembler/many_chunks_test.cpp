// A source file of tens of megabytes, many more chunks than the run has
// workers and chunks in hand: its object and listing against the lines the
// language's rules give, and a failing object write at several points of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "tests/assembler/asm_support.h"

namespace kx9::test {
namespace {

struct Program {
  std::string source;
  std::string object;
  std::vector<std::string> listing;
};

// About `megabytes` of lines: every 9th line a label referencing one far
// back (so across chunks), data and plain instructions between, long
// comments, an origin every 20000 lines. Addresses and references are
// counted here by the rules as the lines are made.
Program bigProgram(int megabytes) {
  Program p;
  std::vector<int> labelAddress;
  int zn = 0;
  auto emit = [&](const std::string& text) {
    p.object += text + "\r\n";
    p.listing.push_back(text);
    zn = (zn + 1) % 256;
  };
  const std::string comment = "; " + std::string(60, '-') + " nothing here";
  for (int i = 0; p.source.size() < (static_cast<std::size_t>(megabytes) << 20); ++i) {
    std::string line;
    if (i % 20000 == 0) {
      const int origin = 10 + (i / 20000) % 50;
      line = "@" + std::to_string(origin);
      zn = origin;
    } else if (i % 9 == 0) {
      const int n = static_cast<int>(labelAddress.size());
      const int target = n / 2;  // the first one refers to itself
      labelAddress.push_back(zn);
      line = "K" + std::to_string(n) + ": CAL K" + std::to_string(target);
      emit(std::to_string(zn) + " CAL " +
           std::to_string(labelAddress[static_cast<std::size_t>(target)]));
    } else if (i % 9 == 4) {
      line = "   def " + std::to_string(1000 + i % 9000);
      emit(std::to_string(zn) + " DEF " + std::to_string(1000 + i % 9000));
    } else if (i % 9 == 7) {
      line = "  ret";
      emit(std::to_string(zn) + " RET");
    } else {
      line = comment;
    }
    p.source += line + "\r\n";
  }
  return p;
}

struct ChunkRun {
  AsmOutcome outcome;
  RecordingView view;
  std::uint64_t writes = 0;
  std::size_t chunks = 0;
};

ChunkRun assembleFile(FileSystem& fs, Heap& heap) {
  ChunkRun r;
  std::uint8_t XCUR = 1;
  bool BOTTOM = false;
  FileLines lines(fs, "S.kx9");
  EXPECT_TRUE(lines.open().ok());
  const std::uint64_t before = fs.calls(FileOp::Write);
  {
    AsmRun run(lines, XCUR, BOTTOM, heap, fs, r.view);
    r.outcome = run.ASSEMBLE("S.kx9");
  }
  r.writes = fs.calls(FileOp::Write) - before;
  r.chunks = lines.chunks();
  return r;
}

class ManyChunks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { program_ = new Program(bigProgram(40)); }
  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
  }
  static Program* program_;
};
Program* ManyChunks::program_ = nullptr;

TEST_F(ManyChunks, GiveTheObjectAndListingOfTheRules) {
  TempDir dir;
  writeFile("S.kx9", program_->source);
  FileSystem fs;
  Heap heap;
  const ChunkRun r = assembleFile(fs, heap);
  for (const auto& e : r.view.errors)
    ADD_FAILURE() << e.line + 1 << ":" << e.column << ": " << e.message;
  ASSERT_EQ(r.outcome, AsmOutcome::Done);
  EXPECT_EQ(fs.calls(FileOp::Open), 1u) << "the source was opened more than once";
  EXPECT_GE(r.chunks, 40u) << "the file was not read in chunks";
  EXPECT_TRUE(r.view.errors.empty());
  EXPECT_TRUE(readFile("S.OBJ") == program_->object) << "the object differs from the rules'";
  ASSERT_EQ(r.view.lines.size(), program_->listing.size());
  EXPECT_TRUE(r.view.lines == program_->listing) << "the listing differs from the rules'";
  EXPECT_EQ(r.view.closed, 1);
  EXPECT_EQ(heap.used(), 0);
}

// The object file written by the run's own writer thread, failed at its
// first, middle and last write and at the fsync and rename that finish it:
// the run fails, says so once, and leaves neither the object nor a
// temporary.
TEST_F(ManyChunks, AFailedObjectWriteAtAnyPointLeavesNothing) {
  TempDir dir;
  writeFile("S.kx9", program_->source);
  std::uint64_t writes = 0;
  {
    FileSystem fs;
    Heap heap;
    const ChunkRun clean = assembleFile(fs, heap);
    ASSERT_EQ(clean.outcome, AsmOutcome::Done);
    writes = clean.writes;
    ASSERT_GT(writes, 4u) << "the object must take several writes";
    ASSERT_EQ(::unlink("S.OBJ"), 0);
  }
  struct Fault {
    FileOp op;
    std::uint64_t k;
    int err;
  };
  const Fault faults[] = {
      {FileOp::Write, 1, ENOSPC},
      {FileOp::Write, 2, EIO},
      {FileOp::Write, writes / 2, EDQUOT},
      {FileOp::Write, writes - 1, ENOSPC},
      {FileOp::Write, writes, EIO},
      {FileOp::ShortWrite, writes / 3, ENOSPC},
      {FileOp::Fsync, 1, EIO},
      {FileOp::Rename, 1, EACCES},
  };
  for (const Fault& f : faults) {
    const std::string where = "op " + std::to_string(static_cast<int>(f.op)) + " call " +
                              std::to_string(f.k) + " of " + std::to_string(writes) + " writes";
    FileSystem fs;
    Heap heap;
    fs.inject(f.op, f.k, f.err);
    const ChunkRun r = assembleFile(fs, heap);
    EXPECT_EQ(r.outcome, AsmOutcome::FileError) << where;
    EXPECT_EQ(r.view.objectErrors.size(), 1u) << where;
    EXPECT_TRUE(r.view.errors.empty()) << where;
    EXPECT_EQ(dirEntries(), std::set<std::string>{"S.kx9"}) << where;
    EXPECT_EQ(heap.used(), 0) << where;
  }
}

}  // namespace
}  // namespace kx9::test
