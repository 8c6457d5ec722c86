#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/opened_text.h"
#include "wind/linesource.h"

namespace kx9 {
namespace {

using test::TempDir;
using test::writeFile;

// The lines as readLine gives them; readLinePadded must give the same ones,
// each followed by blanks up to n, and cut the same lines.
std::vector<std::string> readAll(const std::string& path, std::size_t n) {
  FileSystem fs;
  test::OpenedText o(fs, path);
  EXPECT_TRUE(o.opened.ok());
  LineSource& r = o.in;
  std::vector<std::string> lines;
  while (!r.eof()) lines.push_back(r.readLine(n));
  const bool cut = r.cut();
  test::OpenedText o2(fs, path);
  EXPECT_TRUE(o2.opened.ok());
  LineSource& padded = o2.in;
  std::vector<std::string> again;
  std::string out;
  while (!padded.eof()) {
    out.assign(n, '?');
    const std::size_t have = padded.readLinePadded(n, out.data());
    EXPECT_EQ(out.substr(have), std::string(n - have, ' ')) << "line " << again.size() + 1;
    again.push_back(out.substr(0, have));
  }
  EXPECT_EQ(again, lines) << "readLinePadded";
  EXPECT_EQ(padded.cut(), cut);
  return lines;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class TextFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextFileRead, GivesTheseLines) {
  TempDir dir;
  writeFile("f.txt", GetParam().bytes);
  EXPECT_EQ(readAll("f.txt", 79), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TextFileRead,
    ::testing::Values(ReadCase{"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
                      ReadCase{"CrAlone", "ab\rcd\r", {"ab", "cd"}},
                      // An LF without CR ends a line too: files of this host end lines so.
                      ReadCase{"LfAlone", "ab\ncd\n", {"ab", "cd"}},
                      ReadCase{"CrLfLf", "ab\r\n\ncd", {"ab", "", "cd"}},
                      ReadCase{"CtrlZMidLine",
                               "ab\r\ncd\x1a"
                               "ef\r\ngh\r\n",
                               {"ab", "cd"}},
                      ReadCase{"NoFinalLineEnd", "ab\r\ncd", {"ab", "cd"}},
                      ReadCase{"LongLineCut",
                               std::string(100, 'x') + "\r\nnext\r\n",
                               {std::string(79, 'x'), "next"}},
                      ReadCase{"EmptyFile", "", {}},
                      ReadCase{"StartsWithCtrlZ",
                               "\x1a"
                               "ab\r\n",
                               {}},
                      ReadCase{"BlankLines", "\r\n\r\n", {"", ""}},
                      ReadCase{"ControlBytesKept",
                               std::string("a\tb\0c\x1b[2J\xff", 10),
                               {std::string("a\tb\0c\x1b[2J\xff", 10)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFile, LineCutAtOtherWidths) {
  TempDir dir;
  writeFile("h.txt", std::string(80, 'h') + "\nshort\n");
  EXPECT_EQ(readAll("h.txt", 68), (std::vector<std::string>{std::string(68, 'h'), "short"}));
}

TEST(TextFile, OpenReportsTheIoResult) {
  TempDir dir;
  FileSystem fs;
  TextFile r(fs);
  EXPECT_EQ(r.open("missing.kx9").error(), ENOENT);
  EXPECT_EQ(r.fd(), -1);
  EXPECT_EQ(r.open(".").error(), EISDIR);
  EXPECT_EQ(r.open("").error(), ENOENT);
  fs.inject(FileOp::Open, 1, EACCES);
  writeFile("x", "x");
  EXPECT_EQ(r.open("x").error(), EACCES);
  EXPECT_EQ(r.open("x").error(), 0);
}

// The descriptor goes back when the file is opened again and when it is done.
TEST(TextFile, ClosesItsDescriptorWhenOpenedAgainAndWhenDone) {
  TempDir dir;
  writeFile("x", "a");
  writeFile("y", "b");
  FileSystem fs;
  {
    TextFile file(fs);
    ASSERT_TRUE(file.open("x").ok());
    ASSERT_TRUE(file.open("y").ok());
    EXPECT_EQ(fs.calls(FileOp::Close), 1u);
  }
  EXPECT_EQ(fs.calls(FileOp::Close), 2u);
}

// The text is the file as it was opened, whose identity the caller keeps:
// what is written to it afterwards is not read.
TEST(TextFile, TheLinesEndWhereTheFileEndedWhenItWasOpened) {
  TempDir dir;
  writeFile("x", "ab\ncd\n");
  FileSystem fs;
  test::OpenedText o(fs, "x");
  ASSERT_TRUE(o.opened.ok());
  EXPECT_EQ(o.file.info().st_size, 6);
  writeFile("x", "ab\ncd\nef\n");
  std::vector<std::string> lines;
  while (!o.in.eof()) lines.push_back(o.in.readLine(79));
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(o.in.consumed(), 6u);
}

TEST(TextFile, ReadErrorEndsTheFileAndIsReported) {
  TempDir dir;
  writeFile("x", "ab\ncd\n");
  FileSystem fs;
  test::OpenedText o(fs, "x");
  ASSERT_TRUE(o.opened.ok());
  LineSource& r = o.in;
  fs.inject(FileOp::Read, 1, EIO);
  EXPECT_TRUE(r.eof());
  EXPECT_EQ(r.readError().error(), EIO);
}

// A file that cannot be looked at is not opened, and its descriptor goes
// back; the switch to blocking reads is of no account for a regular file.
struct OpenFault {
  const char* name;
  FileOp op;
  bool opens;
  friend void PrintTo(const OpenFault& c, std::ostream* os) { *os << c.name; }
};

class TextFileOpenFault : public ::testing::TestWithParam<OpenFault> {};

TEST_P(TextFileOpenFault, GivesWhatTheUserShouldSee) {
  const OpenFault& c = GetParam();
  TempDir dir;
  writeFile("x", "ab\r\ncd\r\n");
  FileSystem fs;
  fs.inject(c.op, 1, EIO);
  test::OpenedText o(fs, "x");
  const IoResult& opened = o.opened;
  LineSource& r = o.in;
  EXPECT_EQ(fs.calls(c.op), 1u) << "the fault was never reached";
  EXPECT_EQ(o.file.fd() >= 0, c.opens);
  if (!c.opens) {
    EXPECT_EQ(opened.error(), EIO);
    EXPECT_EQ(opened.reason(), "I/O error");
    EXPECT_EQ(fs.calls(FileOp::Close), 1u) << "the descriptor was kept";
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(fs.calls(FileOp::Read), 0u);
    return;
  }
  ASSERT_TRUE(opened.ok()) << opened.reason();
  std::vector<std::string> lines;
  while (!r.eof()) lines.push_back(r.readLine(79));
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_TRUE(r.readError().ok());
}

INSTANTIATE_TEST_SUITE_P(Steps, TextFileOpenFault,
                         ::testing::Values(OpenFault{"LookingAtTheFile", FileOp::Fstat, false},
                                           OpenFault{"BlockingNotSet", FileOp::SetBlocking, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A range of a file, as the assembler reads its chunks: its lines only, its
// length as the size, all of it consumed at its end.
TEST(TextFile, ARangeGivesItsLinesAndItsLength) {
  TempDir dir;
  writeFile("r.txt", "aaaa\r\nbbbb\r\ncccc\r\ndddd\r\n");
  FileSystem fs;
  int fd = -1;
  ASSERT_TRUE(fs.open("r.txt", O_RDONLY | O_CLOEXEC, fd).ok());
  LineSource in(fs, fd, 6, 18);
  EXPECT_EQ(in.size(), 12u);
  std::vector<std::string> lines;
  while (!in.eof()) lines.push_back(in.readLine(79));
  EXPECT_EQ(lines, (std::vector<std::string>{"bbbb", "cccc"}));
  EXPECT_EQ(in.consumed(), 12u);
  ASSERT_TRUE(fs.close(fd).ok());
}

TEST(TextFile, LinesAcrossReadChunks) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  writeFile("big", bytes);
  auto lines = readAll("big", 79);
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines[12345], "line 12345");
  EXPECT_EQ(lines.back(), "line 19999");
}

// Each line end after runs of every length up to beyond a few vector
// widths, the runs made of the bytes next in value to CR, LF and Ctrl-Z, so
// that a scan that compares loosely or misses a lane ends a line wrongly.
TEST(TextFile, EveryLineEndAfterRunsOfEveryLength) {
  TempDir dir;
  const std::string near = std::string("a\x09\x0b\x0c\x0e\x19\x1b\x1f") + "b";
  auto run = [&](int len) {
    std::string r;
    for (int i = 0; i < len; ++i) r += near[static_cast<std::size_t>(i) % near.size()];
    return r;
  };
  for (const char* end : {"\r", "\n", "\r\n"}) {
    std::string bytes;
    std::vector<std::string> want;
    for (int len = 0; len <= 70; ++len) {
      bytes += run(len) + end;
      want.push_back(run(len));
    }
    writeFile("f.txt", bytes);
    EXPECT_EQ(readAll("f.txt", 79), want) << "line end " << static_cast<int>(end[0]);
  }
  for (int len = 1; len <= 70; ++len) {
    writeFile("z.txt", "first\r\n" + run(len) + "\x1a" + "after\r\n");
    EXPECT_EQ(readAll("z.txt", 79), (std::vector<std::string>{"first", run(len)}))
        << "Ctrl-Z after " << len;
  }
}

// Lines of every length from 0 to beyond the width, over some megabytes, so
// that the reads end at every kind of place: inside a line, between CR and
// LF, right after a line end. The larger file is read ahead in another thread.
TEST(TextFile, LineEndsWhereverTheReadsEnd) {
  TempDir dir;
  for (std::size_t size : {std::size_t{3} << 20, std::size_t{9} << 20}) {
    std::string bytes;
    std::vector<std::string> want;
    for (int i = 0; bytes.size() < size; ++i) {
      // Letters, and the bytes next in value to CR, LF and Ctrl-Z, which a
      // scan that compares loosely would take for line ends.
      static const std::string kBytes = "abc\x09\x0b\x0c\x0e\x19\x1b\x1fxyz";
      std::string line(static_cast<std::size_t>(i % 97),
                       kBytes[static_cast<std::size_t>(i) % kBytes.size()]);
      bytes += line + (i % 5 == 0 ? "\n" : "\r\n");
      line.resize(std::min<std::size_t>(line.size(), 79));
      want.push_back(line);
    }
    writeFile("big", bytes);
    EXPECT_EQ(readAll("big", 79), want) << size << " bytes";
  }
}

// A file of many reads: a read that fails, or a question that says stop,
// ends the lines where it happens, and the reading ends there.
TEST(TextFile, ALargeFileEndsAtAFailedReadAndWhenToldToStop) {
  TempDir dir;
  std::string bytes;
  std::vector<std::string> want;
  for (int i = 0; bytes.size() < (std::size_t{9} << 20); ++i) {
    want.push_back("line " + std::to_string(i));
    bytes += want.back() + "\r\n";
  }
  writeFile("big", bytes);
  auto readUntilEnd = [](LineSource& r) {
    std::vector<std::string> lines;
    while (!r.eof()) lines.push_back(r.readLine(79));
    return lines;
  };
  auto aPrefix = [&](const std::vector<std::string>& got) {
    if (got.empty() || got.size() >= want.size()) return false;
    // The last line may be the part of a line read before the end.
    return std::equal(got.begin(), got.end() - 1, want.begin()) &&
           want[got.size() - 1].starts_with(got.back());
  };
  {
    FileSystem fs;
    auto o = std::make_unique<test::OpenedText>(fs, "big");
    ASSERT_TRUE(o->opened.ok());
    LineSource& r = o->in;
    fs.inject(FileOp::Read, 4, EIO);
    const std::vector<std::string> got = readUntilEnd(r);
    EXPECT_EQ(r.readError().error(), EIO);
    EXPECT_TRUE(aPrefix(got)) << got.size() << " lines";
    o.reset();
    // The rest of the 9 MiB (36 reads) is not read.
    EXPECT_EQ(fs.calls(FileOp::Read), 4u) << "reading went on after the failed read";
  }
  {
    FileSystem fs;
    test::OpenedText o(fs, "big");
    ASSERT_TRUE(o.opened.ok());
    LineSource& r = o.in;
    int asked = 0;
    r.askBeforeReads([&] { return ++asked == 3; });
    const std::vector<std::string> got = readUntilEnd(r);
    EXPECT_TRUE(r.stopped());
    EXPECT_TRUE(r.readError().ok());
    EXPECT_TRUE(aPrefix(got)) << got.size() << " lines";
    EXPECT_EQ(asked, 3);
  }
}

}  // namespace
}  // namespace kx9
