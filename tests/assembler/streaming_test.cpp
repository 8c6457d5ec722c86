// The assembler reading its source file once for each pass instead of
// holding the text.
#include <gtest/gtest.h>

#include <cerrno>

#include "editor/textload.h"
#include "tests/assembler/asm_support.h"
#include "tests/support/opened_text.h"

namespace kx9::test {
namespace {

// The lines the editor's loader makes of a file, upper-cased as Alt-A does.
std::vector<std::string> loadedUpperCase(const std::string& name) {
  Heap heap;
  FileSystem fs;
  LineList text(heap);
  test::OpenedText o(fs, name);
  EXPECT_TRUE(o.opened.ok());
  EXPECT_EQ(loadText(text, o.in), Loaded::All);
  std::vector<std::string> lines;
  for (TEXTPTR p = text.first(); p != nullptr; p = p->NEXT) {
    std::string l(p->TEXTI.view());
    for (char& c : l) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    lines.push_back(l);
  }
  if (lines.empty()) lines.push_back(std::string(kLineWidth, ' '));
  return lines;
}

// Every line of every chunk, in order.
std::vector<std::string> walk(AsmLines& lines) {
  std::vector<std::string> out;
  ChunkLines c;
  for (std::size_t i = 0; i < lines.chunks() && c.end == LinesEnd::Range; ++i) {
    c = ChunkLines{};
    lines.read(
        i, c, [] { return false; },
        [&](const STRING79& T) {
          out.emplace_back(T.view());
          return true;
        });
  }
  return out;
}

// Every byte value that does not end a line or the text, twice over, in
// lines of 64 and of 79 columns: the bytes next to a and z fall at every
// place of a line.
std::string everyOrdinaryByte() {
  std::string all;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b)
      if (b != 10 && b != 13 && b != 26) all += static_cast<char>(b);
  std::string text;
  for (std::size_t at = 0, width = 64; at < all.size(); at += width, width = 143 - width)
    text += all.substr(at, width) + "\r\n";
  return text;
}

TEST(FileLines, GivesTheLinesTheLoaderMakesUpperCasedOnEveryPass) {
  const std::string kLong(100, 'q');
  const std::vector<std::pair<const char*, std::string>> files = {
      {"empty", ""},
      {"CR LF", "x: lda @7\r\n  jmp x\r\n"},
      {"LF alone and CR alone", "a\nb\rc"},
      {"longer than 79", kLong + "\r\nshort"},
      {"Ctrl-Z ends the text", "one\r\ntwo\x1Athree\r\n"},
      {"blank lines", "\r\n\r\n\r\nend"},
      {"high and control bytes", std::string("\x84\x01z{|}\r\n", 8)},
      {"every byte but the line ends, in lines of 64 and 79", everyOrdinaryByte()},
  };
  for (const auto& [what, bytes] : files) {
    TempDir dir;
    writeFile("S.kx9", bytes);
    const std::vector<std::string> want = loadedUpperCase("S.kx9");
    FileSystem fs;
    FileLines lines(fs, "S.kx9");
    ASSERT_TRUE(lines.open().ok()) << what;
    EXPECT_EQ(walk(lines), want) << what;
    EXPECT_EQ(walk(lines), want) << what << ", read the second time";
    EXPECT_TRUE(lines.failure().ok()) << what;
    EXPECT_EQ(readFile("S.kx9"), bytes) << what;
  }
}

TEST(FileLines, AMissingFileCannotBeOpened) {
  TempDir dir;
  FileSystem fs;
  FileLines lines(fs, "none.kx9");
  EXPECT_EQ(lines.open().error(), ENOENT);
  EXPECT_EQ(lines.failure().error(), ENOENT);
}

// A source large enough to take many reads in each pass.
std::string bigSource() {
  std::string s;
  for (int i = 0; i < 9000; ++i) {
    s += "l" + std::to_string(i) + ": lda @" + std::to_string(i % 100) + " ; label\r\n";
    s += "    jmp l" + std::to_string(i / 2) + "\r\n";
  }
  return s;
}

TEST(FileLines, AReadThatFailsInEitherPassLeavesNoObjectFile) {
  TempDir dir;
  const std::string source = bigSource();
  writeFile("S.kx9", source);
  auto run = [&](std::uint64_t failAt, std::uint64_t* reads) {
    FileSystem fs;
    Heap heap;
    RecordingView view;
    std::uint8_t XCUR = 1;
    bool BOTTOM = false;
    if (failAt != 0) fs.inject(FileOp::Read, failAt, EIO);
    FileLines lines(fs, "S.kx9");
    // The run must not take the lines before a failed read for the whole
    // file.
    EXPECT_TRUE(lines.open().ok());
    AsmOutcome outcome;
    {
      AsmRun asmRun(lines, XCUR, BOTTOM, heap, fs, view);
      outcome = asmRun.ASSEMBLE("S.kx9");
    }
    if (reads != nullptr) *reads = fs.calls(FileOp::Read);
    EXPECT_TRUE(view.objectErrors.empty());
    return std::pair{outcome, lines.failure().error()};
  };
  std::uint64_t reads = 0;
  ASSERT_EQ(run(0, &reads).first, AsmOutcome::Done);
  ASSERT_TRUE(fileExists("S.OBJ"));
  const std::string object = readFile("S.OBJ");
  // The first pass's reads and the second's, the whole file each time.
  ASSERT_GE(reads, 4u);
  for (std::uint64_t k = 1; k <= reads; ++k) {
    const auto [outcome, err] = run(k, nullptr);
    EXPECT_EQ(outcome, AsmOutcome::FileError) << "read " << k;
    EXPECT_EQ(err, EIO) << "read " << k;
    EXPECT_FALSE(fileExists("S.OBJ")) << "read " << k;
    EXPECT_EQ(readFile("S.kx9"), source) << "read " << k;
    // A clean run afterwards writes the same object file again.
    ASSERT_EQ(run(0, nullptr).first, AsmOutcome::Done);
    EXPECT_EQ(readFile("S.OBJ"), object);
  }
}

}  // namespace
}  // namespace kx9::test
