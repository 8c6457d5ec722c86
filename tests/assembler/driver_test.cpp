/*
 * Runs the assembler's driver inside a fresh temporary directory and checks what is left on disk
 * as well as what the run returns. The first tests work on the object name alone: how it is
 * derived from the source name, and when the two name the same file. The others run ASSEMBLE on a
 * small text, mostly through OwnText, and compare the outcome, the calls recorded by the view and
 * the directory's entries. Failures are provoked by faults injected at a chosen call of a file
 * operation, or by a line source that throws, so each test needs its own directory and file system
 * object.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <new>

#include "tests/assembler/asm_support.h"

namespace kx9::test {
namespace {

// Names in the working directory, sorted.
std::vector<std::string> listDir(const std::string& path = ".") {
  std::vector<std::string> out;
  DIR* d = ::opendir(path.c_str());
  // A directory that cannot be opened reads as empty, so a comparison with an empty list does not
  // by itself prove that the directory exists.
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  // readdir gives entries in no fixed order; the expected lists rely on sorting.
  std::sort(out.begin(), out.end());
  return out;
}

// The expected names follow from overlaying ".OBJ" on the name from the first dot of the file name
// part, keeping whatever is longer. In TEST.TEXT the five characters ".TEXT" become ".OBJ" plus
// the last T, and in a.b.c the four characters ".b.c" are replaced exactly. Dots in the directory
// part do not count, as dir.d/prog shows; without a dot the extension is appended.
TEST(ObjectName, IsDerivedFromTheFileNamePart) {
  // With 77 characters before it only ".O" fits into 79. In the next name the dot is itself
  // character 79, so nothing can follow it and the object name equals the source name.
  const std::string n77(77, 'N');
  const std::string dotAt79 = std::string(78, 'P') + ".";
  struct {
    std::string source, object;
  } cases[] = {
      {"NONAME.KX9", "NONAME.OBJ"},
      {"A.B", "A.OBJ"},
      {"A.", "A.OBJ"},
      {"PROG.KX", "PROG.OBJ"},
      {"TEST.TEXT", "TEST.OBJT"},
      {"X.OBJ", "X.OBJ"},
      {"../demo.kx9", "../demo.OBJ"},
      {"./prog.kx9", "./prog.OBJ"},
      {"..\\DEMO.KX9", "..\\DEMO.OBJ"},
      {"dir.d/prog", "dir.d/prog.OBJ"},
      {"PROG", "PROG.OBJ"},
      {".hidden", ".OBJden"},
      {"a.b.c", "a.OBJ"},
      {"a.bcdef", "a.OBJef"},
      // Nothing goes beyond 79 characters.
      {n77, n77 + ".O"},
      {dotAt79, dotAt79},
      {std::string(76, 'Q') + ".K", std::string(76, 'Q') + ".OB"},
  };
  for (const auto& c : cases) EXPECT_EQ(objectNameFor(c.source), c.object) << c.source;
  // The second argument raises the length limit: this result has 96 characters, which a limit of
  // 79 would cut.
  EXPECT_EQ(objectNameFor(std::string(90, 'L') + "/x.kx9", 200), std::string(90, 'L') + "/x.OBJ");
}

TEST(ObjectName, SameFileByInodeOrByName) {
  TempDir dir;
  writeFile("P.kx9", "HLT\r\n");
  ASSERT_EQ(::link("P.kx9", "P.OBJ"), 0);
  writeFile("Q.kx9", "HLT\r\n");
  writeFile("Q.OBJ", "old\r\n");
  // The directory must exist for "./sub/../P.kx9" to resolve on disk, since the system looks up
  // sub before going back up.
  ASSERT_EQ(::mkdir("sub", 0700), 0);
  FileSystem fs;
  EXPECT_TRUE(sameFile(fs, "P.kx9", "P.OBJ"));
  EXPECT_TRUE(sameFile(fs, "P.kx9", "./sub/../P.kx9"));
  EXPECT_FALSE(sameFile(fs, "Q.kx9", "Q.OBJ"));
  // Neither on disk: the names decide.
  EXPECT_TRUE(sameFile(fs, "R.OBJ", "./R.OBJ"));
  EXPECT_TRUE(sameFile(fs, "sub/../R.OBJ", "R.OBJ"));
  EXPECT_FALSE(sameFile(fs, "R.kx9", "R.OBJ"));
}

// Where the inode cannot be compared the names decide, and where a name
// cannot be resolved it is compared as far as it got.
TEST(SameFile, FaultsFallBackToTheNames) {
  TempDir dir;
  writeFile("P.kx9", "HLT\r\n");
  ASSERT_EQ(::link("P.kx9", "P.OBJ"), 0);
  ASSERT_EQ(::mkdir("real", 0755), 0);
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  ASSERT_EQ(::symlink("real", "link"), 0);
  // k counts the calls of op from 1. Each faulted pair is also listed without a fault and is the
  // same file then, so the false comes from the fault: P.kx9 and P.OBJ share an inode but not a
  // name, link and real agree only once the symlink is resolved, and sub/.. drops out only when
  // the path is made absolute.
  struct Case {
    FileOp op;  // kCount: no fault
    std::uint64_t k;
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {FileOp::kCount, 0, "P.kx9", "P.OBJ", true},
      {FileOp::Stat, 1, "P.kx9", "P.OBJ", false},
      {FileOp::Stat, 2, "P.kx9", "P.OBJ", false},
      {FileOp::kCount, 0, "link/R.OBJ", "real/R.OBJ", true},
      {FileOp::Canonical, 1, "link/R.OBJ", "real/R.OBJ", false},
      {FileOp::kCount, 0, "sub/../R.OBJ", "R.OBJ", true},
      {FileOp::Absolute, 1, "sub/../R.OBJ", "R.OBJ", false},
      {FileOp::Absolute, 2, "sub/../R.OBJ", "R.OBJ", false},
  };
  for (const Case& c : cases) {
    FileSystem fs;
    if (c.op != FileOp::kCount) fs.inject(c.op, c.k, EACCES);
    const std::string where = std::string(c.a) + " / " + c.b + " op " +
                              std::to_string(static_cast<int>(c.op)) + " call " +
                              std::to_string(c.k);
    EXPECT_EQ(sameFile(fs, c.a, c.b), c.same) << where;
    if (c.op != FileOp::kCount) {
      // Shows that the faulted call was really made; a fault that is never reached would test
      // nothing.
      EXPECT_GE(fs.calls(c.op), c.k) << where << ": never reached";
    }
  }
}

TEST(Driver, EmptyTextGivesAnEmptyObjectFile) {
  TempDir dir;
  OwnText t({""});
  EXPECT_EQ(t.assemble("NONAME.KX9"), AsmOutcome::Done);
  EXPECT_TRUE(fileExists("NONAME.OBJ"));
  EXPECT_EQ(readFile("NONAME.OBJ"), "");
  EXPECT_EQ(t.view.opened, 1);
  EXPECT_EQ(t.view.closed, 1);
  EXPECT_EQ(t.view.title, "NONAME.OBJ");
  // The object is the sole entry, so no temporary was left beside it.
  EXPECT_EQ(listDir(), std::vector<std::string>{"NONAME.OBJ"});
}

TEST(Driver, UpperCasesEveryLetterAndLeavesAKTOnTheLastLine) {
  TempDir dir;
  // Letters up to column 79, the last one included.
  std::string wide = "add ; ";
  while (wide.size() < 79) wide.push_back(static_cast<char>('a' + wide.size() % 26));
  std::string wideUpper = wide;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : wideUpper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The byte \x84 is no ASCII letter and must come through unchanged, while the z right after it
  // is still raised.
  OwnText t({"start: lda @1 ; comment {x}", "  add  \x84z", wide});
  EXPECT_EQ(t.assemble(), AsmOutcome::Done);
  TEXTPTR p = t.AKT;
  EXPECT_EQ(p->NEXT, nullptr);
  // AKT stands on the last line after the run, so p has to go back to the first line before the
  // lines are compared in order.
  TOP(p);
  EXPECT_EQ(p->TEXTI.view(), pad79("START: LDA @1 ; COMMENT {X}"));
  EXPECT_EQ(p->NEXT->TEXTI.view(), pad79("  ADD  \x84Z"));
  EXPECT_EQ(p->NEXT->NEXT->TEXTI.view(), wideUpper);
}

// The first run leaves the text in upper case, so the second one reads different bytes and must
// still give the same object. The origin @-6 wraps to 256 - 6 = 250, which puts a at 250, b at 251
// and the jump at 252.
TEST(Driver, TwoRunsGiveTheSameFile) {
  TempDir dir;
  OwnText t({"x: lda @7", "jmp x", "def abcd", "@-6", "a: add", "b: add", "jmp b"});
  ASSERT_EQ(t.assemble(), AsmOutcome::Done);
  std::string first = readFile("T.OBJ");
  ASSERT_EQ(t.assemble(), AsmOutcome::Done);
  EXPECT_EQ(readFile("T.OBJ"), first);
  EXPECT_EQ(objectLines(first), (std::vector<std::string>{"0 LDA 7 ", "1 JMP 0", "2 DEF ABCD",
                                                          "250 ADD", "251 ADD", "252 JMP 251"}));
}

// XYZ without a colon already stops pass 1. An undefined label shows only in pass 2, because a
// later line could still define it. An object from an earlier run must go as well, or it would
// pass for the result of the failed one.
TEST(Driver, AnErrorInEitherPassLeavesNoObjectFile) {
  struct {
    const char* name;
    std::vector<std::string> text;
    bool existed;
  } cases[] = {
      {"Pass1", {"ADD", "XYZ"}, false},
      {"Pass1Existing", {"ADD", "XYZ"}, true},
      {"Pass2", {"ADD", "JMP NOWHERE"}, false},
      {"Pass2Existing", {"ADD", "JMP NOWHERE"}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.existed) writeFile("T.OBJ", "0 ADD\r\n");
    OwnText t(c.text);
    EXPECT_EQ(t.assemble(), AsmOutcome::SourceError) << c.name;
    EXPECT_EQ(listDir(), std::vector<std::string>{}) << c.name;
  }
}

// In each case the derived object name leads back to the source, so writing it would destroy the
// text. The 79-character name gets there through the length limit: its dot is the last character
// that fits, and no extension can be added.
TEST(Driver, RefusesAnObjectNameThatIsTheSourceFile) {
  struct {
    const char* name;
    std::string source;
    bool link;  // P.OBJ is a second name of the source file
  } cases[] = {
      {"ExtensionObj", "X.OBJ", false},
      {"HardLink", "P.kx9", true},
      {"NotOnDisk", "Q.OBJ", false},
      {"DotInColumn79", std::string(78, 'L') + ".", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Comparing with a std::string compares the characters; two plain char pointers would be
    // compared as addresses.
    if (c.name != std::string("NotOnDisk")) writeFile(c.source, "keep me\r\n");
    if (c.link) {
      ASSERT_EQ(::link(c.source.c_str(), "P.OBJ"), 0);
    }
    std::vector<std::string> before = listDir();
    OwnText t({"add"});
    EXPECT_EQ(t.assemble(c.source), AsmOutcome::FileError) << c.name;
    ASSERT_EQ(t.view.objectErrors.size(), 1u) << c.name;
    EXPECT_LE(t.view.objectErrors[0].size(), 37u);
    EXPECT_EQ(t.view.objectErrors[0], "Object file would be the source");
    // The refusal comes before the listing is opened, and the unchanged directory shows that no
    // temporary was made either.
    EXPECT_EQ(t.view.opened, 0) << c.name;
    EXPECT_EQ(listDir(), before) << c.name;
    if (c.name != std::string("NotOnDisk")) {
      EXPECT_EQ(readFile(c.source), "keep me\r\n") << c.name;
    }
  }
}

TEST(Driver, AFailingWriteOrCloseIsAFailedRunWithoutFile) {
  struct {
    const char* name;
    FileOp op;
    int err;
    const char* box;
    bool listed;  // the failure comes after the listing
  } cases[] = {
      {"DiskFull", FileOp::Write, ENOSPC, "Object file: disk full", true},
      {"ShortWrite", FileOp::ShortWrite, ENOSPC, "Object file: disk full", true},
      {"Fsync", FileOp::Fsync, EIO, "Object file: I/O error", true},
      {"Close", FileOp::Close, EIO, "Object file: I/O error", true},
      {"Rename", FileOp::Rename, EACCES, "Object file: permission denied", true},
      // Not EACCES: a directory refusing the temporary gets the file written in place.
      {"Create", FileOp::Create, EROFS, "Object file: read-only file system", false},
  };
  for (const auto& c : cases) {
    for (bool existed : {false, true}) {
      TempDir dir;
      if (existed) writeFile("T.OBJ", "old\r\n");
      OwnText t({"x: add", "jmp x", "def 1234"});
      // The first call of the operation fails. Creating the file comes before the listing, so that
      // case never closes one; the others fail after closeListing has been called.
      t.fs.inject(c.op, 1, c.err);
      EXPECT_EQ(t.assemble(), AsmOutcome::FileError) << c.name;
      ASSERT_EQ(t.view.objectErrors, std::vector<std::string>{c.box}) << c.name;
      EXPECT_LE(t.view.objectErrors[0].size(), 37u);
      EXPECT_TRUE(t.view.errors.empty()) << c.name;
      EXPECT_EQ(t.view.closed, c.listed ? 1 : 0) << c.name;
      EXPECT_EQ(listDir(), std::vector<std::string>{}) << c.name << " existed " << existed;
    }
  }
}

// A line a chunk, of which the k-th read (counted over both passes) runs
// out of memory, as a chunk's work does when an allocation fails. It keeps no
// failure of its own: the run must.
class StarvedLines final : public AsmLines {
 public:
  StarvedLines(std::vector<std::string> lines, int starveAt)
      : lines_(std::move(lines)), starveAt_(starveAt) {}
  std::size_t chunks() const override { return lines_.size(); }
  void read(std::size_t i, ChunkLines& c, const std::function<bool()>&,
            const std::function<bool(const STRING79&)>& line) override {
    // Counting starts at 1, so a starveAt of 0 never matches and the source then works without a
    // failure.
    if (++reads_ == starveAt_) throw std::bad_alloc();
    const bool go = line(STRING79(pad79(lines_[i])));
    c.lines = 1;
    // A refusal by the callback takes precedence, even on the last line. Otherwise the last chunk
    // reports the end of the text and the ones before it just the end of their range.
    c.end = !go ? LinesEnd::Error : i + 1 == lines_.size() ? LinesEnd::Last : LinesEnd::Range;
  }

 private:
  std::vector<std::string> lines_;
  int starveAt_;
  int reads_ = 0;
};

TEST(Driver, AChunkOutOfMemoryInEitherPassLeavesNoObjectFile) {
  // Upper case: such lines are read as they are.
  const std::vector<std::string> text = {"X: ADD", "JMP X", "DEF 1234"};
  // Reads 1-3 are pass 1's chunks, 4-6 pass 2's.
  for (int starveAt : {1, 2, 3, 4, 5, 6}) {
    for (bool existed : {false, true}) {
      TempDir dir;
      if (existed) writeFile("T.OBJ", "old\r\n");
      StarvedLines lines(text, starveAt);
      Heap heap;
      FileSystem fs;
      RecordingView view;
      std::uint8_t XCUR = 1;
      bool BOTTOM = false;
      AsmRun run(lines, XCUR, BOTTOM, heap, fs, view);
      EXPECT_EQ(run.ASSEMBLE("T.KX9"), AsmOutcome::FileError) << starveAt;
      // StarvedLines records nothing itself, so ENOMEM here shows that the run caught the
      // bad_alloc and stored it as the source's failure.
      EXPECT_EQ(lines.failure().error(), ENOMEM) << starveAt;
      EXPECT_EQ(view.closed, 0) << starveAt;
      // A failed run takes an old object away too, as a source error does.
      EXPECT_EQ(listDir(), std::vector<std::string>{}) << starveAt << " existed " << existed;
    }
  }
  // The same text with enough memory gives its object.
  TempDir dir;
  StarvedLines lines(text, 0);
  Heap heap;
  FileSystem fs;
  RecordingView view;
  std::uint8_t XCUR = 1;
  bool BOTTOM = false;
  EXPECT_EQ(AsmRun(lines, XCUR, BOTTOM, heap, fs, view).ASSEMBLE("T.KX9"), AsmOutcome::Done);
  EXPECT_EQ(objectLines(readFile("T.OBJ")),
            (std::vector<std::string>{"0 ADD", "1 JMP 0", "2 DEF 1234"}));
}

TEST(Driver, WritesBesideTheTargetAndReplacesItOnlyAtTheEnd) {
  TempDir dir;
  ASSERT_EQ(::mkdir("out", 0700), 0);
  writeFile("out/prog.OBJ", "old\r\n");
  OwnText t({"add"});
  std::vector<std::string> during;
  struct Peek : RecordingView {
    std::vector<std::string>* seen;
    std::string* old;
    // This call comes after the object's lines are produced but before the target is replaced,
    // which makes it the point at which both files can be seen.
    void closeListing() override {
      *seen = listDir("out");
      *old = readFile("out/prog.OBJ");
      RecordingView::closeListing();
    }
  } view;
  std::string oldDuring;
  view.seen = &during;
  view.old = &oldDuring;
  // The run is built by hand because OwnText's assemble would report to its own view and not to
  // this one.
  AsmRun run(t.AKT, t.XCUR, t.BOTTOM, t.heap, t.fs, view);
  EXPECT_EQ(run.ASSEMBLE("out/prog.kx9"), AsmOutcome::Done);
  EXPECT_EQ(run.OBJECTNAME, "out/prog.OBJ");
  // While the listing is up the old file is still whole, the new one beside it.
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(oldDuring, "old\r\n");
  EXPECT_EQ(readFile("out/prog.OBJ"), "0 ADD\r\n");
  EXPECT_EQ(listDir("out"), std::vector<std::string>{"prog.OBJ"});
}

TEST(Driver, AMissingDirectoryIsReported) {
  TempDir dir;
  OwnText t({"add"});
  EXPECT_EQ(t.assemble("nodir/prog.kx9"), AsmOutcome::FileError);
  EXPECT_EQ(t.view.objectErrors, std::vector<std::string>{"Object file: no such directory"});
  // The object file is created before the listing opens, so a missing directory ends the run with
  // no listing shown.
  EXPECT_EQ(t.view.opened, 0);
}

}  // namespace
}  // namespace kx9::test
