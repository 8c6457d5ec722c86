#include <malloc.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/loadsave.h"
#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

// Every line of the text as stored: 79 characters each.
std::vector<std::string> rawLines(const KX9EDIT& ed) {
  std::vector<std::string> out;
  TEXTPTR p = ed.st.AKT;
  TOP(p);
  for (; p != nullptr; p = p->NEXT) out.push_back(p->TEXTI.str());
  return out;
}

std::vector<std::string> padded(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(pad79(l));
  return out;
}

std::string bytesFrom(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Bytes 0 to 255 without the three that end lines or the text, 60 to a line.
std::vector<std::string> ordinaryByteLines() {
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != 10 && b != 13 && b != 26) all.push_back(static_cast<char>(b));
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < all.size(); i += 60) lines.push_back(all.substr(i, 60));
  return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

struct Load : ::testing::Test {
  TempDir dir;
  Harness h;
  void SetUp() override { h.start(); }
  void load(const std::string& name) { h.keys.ext(key::AltL).text(name).key(key::Enter); }
};

struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  // The box that says what the load left out, if it left something out.
  const char* notice = nullptr;
  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class LoadFile : public Load, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFile, GivesTheseLines) {
  writeFile("in.kx9", GetParam().bytes);
  WaitLog log(h);
  load("in");
  if (GetParam().notice != nullptr) h.keys.key(key::Esc);
  ASSERT_TRUE(h.drain());
  if (GetParam().notice != nullptr) {
    ASSERT_FALSE(log.screens.empty());
    EXPECT_TRUE(noticeShown(log.screens.back(), GetParam().notice));
    EXPECT_EQ(cells(log.screens.back(), 55, 1, 6), "in.kx9") << "the bar names the file first";
  } else {
    EXPECT_EQ(
        log.count([](const Screen& s) { return s.ch(22, 7) != ' ' && s.attr(22, 7) == 0x4F; }), 0)
        << "no notice";
  }
  EXPECT_EQ(rawLines(*h.ed), padded(GetParam().lines));
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "in.kx9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(h.ed->st.LINE, 0);
  EXPECT_EQ(h.ed->st.XCUR, 1);
  EXPECT_EQ(h.ed->st.YCUR, 1);
  EXPECT_EQ(h.ed->st.AKT->PRED, nullptr);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  EXPECT_EQ(h.ed->svc.con.TEXTATTR, 0x1E);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFile,
    ::testing::Values(
        LoadCase{"ShortLinesPadded", "ab\r\ncd\r\n", {"ab", "cd"}},
        LoadCase{"LongLineCut",
                 std::string(100, 'x') + "\r\nnext\r\n",
                 {std::string(79, 'x'), "next"},
                 "Long lines cut at column 79"},
        LoadCase{"LastLineWithoutLineEnd", "ab\r\ncd", {"ab", "cd"}},
        LoadCase{"CtrlZMidLine",
                 "ab\r\ncd\x1a"
                 "ef\r\ngh\r\n",
                 {"ab", "cd"},
                 "Text after Ctrl-Z not loaded"},
        LoadCase{"StartsWithCtrlZ",
                 "\x1a"
                 "ab\r\n",
                 {""},
                 "Text after Ctrl-Z not loaded"},
        // A line feed alone ends a line: the way files of this host end lines.
        LoadCase{"LfOnly", "ab\ncd\nef", {"ab", "cd", "ef"}},
        LoadCase{"CrOnly", "ab\rcd\r", {"ab", "cd"}},
        LoadCase{"CrLf", "ab\r\n\r\ncd\r\n", {"ab", "", "cd"}},
        LoadCase{"CrLfThenLf", "ab\r\n\ncd", {"ab", "", "cd"}},
        LoadCase{"MixedEnds", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        LoadCase{"EmptyFile", "", {""}},
        LoadCase{"Exactly79", std::string(79, 'q') + "\r\n", {std::string(79, 'q')}},
        LoadCase{"Exactly80",
                 std::string(79, 'q') + "r\r\nnext",
                 {std::string(79, 'q'), "next"},
                 "Long lines cut at column 79"},
        // Any byte after the Ctrl-Z is text left out, a NUL too.
        LoadCase{
            "CtrlZThenNul", std::string("ab\r\n\x1a\0", 6), {"ab"}, "Text after Ctrl-Z not loaded"},
        LoadCase{"CtrlZLast", "ab\r\ncd\x1a", {"ab", "cd"}},
        // What DOS editors leave after the end mark is no text.
        LoadCase{"CtrlZThenLineEnd", "ab\r\n\x1a\r\n", {"ab"}},
        LoadCase{"CtrlZThenBlanksLineEndsAndCtrlZ", "ab\x1a\r\n \x1a\n\r", {"ab"}},
        LoadCase{
            "CtrlZThenLineEndThenText", "ab\r\n\x1a\r\nx", {"ab"}, "Text after Ctrl-Z not loaded"},
        LoadCase{"Bytes0To255",
                 bytesFrom(0, 255),
                 {bytesFrom(0, 9), bytesFrom(11, 12), bytesFrom(14, 25)},
                 "Text after Ctrl-Z not loaded"},
        LoadCase{"EveryOtherByteKept", joined(ordinaryByteLines(), "\r\n"), ordinaryByteLines()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Load, SavingWritesBackEveryLinePadded) {
  std::string bytes;
  std::vector<std::string> want;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 3000; ++i) {
    std::string l =
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '-');
    want.push_back(pad79(l));
    bytes += l + ends[i % 3];
  }
  writeFile("big.kx9", bytes);
  WaitLog log(h);
  // Lines past column 79 were cut: the box says so, and the save over the
  // whole file asks first.
  load("big.kx9");
  h.keys.key(key::Esc).ext(key::AltS).key('y');
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(
      log.count([](const Screen& s) { return noticeShown(s, "Long lines cut at column 79"); }), 1);
  EXPECT_EQ(log.count(overwriteShown), 1);
  EXPECT_EQ(readFile("big.kx9"), joined(want, "\r\n"));
  EXPECT_FALSE(h.ed->st.GEAEND);
}

// A new text gives the old one's memory back: twenty loads of one file and
// an Alt-N hold what one load holds, by the budget and by the allocator.
TEST_F(Load, EachNewTextGivesTheOldOnesMemoryBack) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "L" + std::to_string(i) + ": JMP L0\r\n";
  writeFile("big.kx9", bytes);
  const auto inUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  LOADNAMED(h.ed->svc, h.ed->st, "big.kx9");
  ASSERT_EQ(h.lines().size(), 100000u);
  const std::int64_t budget = h.ed->svc.heap.used();
  const std::size_t first = inUse();
  for (int i = 0; i < 19; ++i) LOADNAMED(h.ed->svc, h.ed->st, "big.kx9");
  EXPECT_EQ(h.ed->svc.heap.used(), budget);
  h.keys.ext(key::AltN);
  ASSERT_TRUE(h.drain());
  LOADNAMED(h.ed->svc, h.ed->st, "big.kx9");
  EXPECT_EQ(h.ed->svc.heap.used(), budget);
  // Sanitizers keep their own books: mallinfo2 then tells nothing.
  if (first < 100000 * sizeof(KNOTEN)) GTEST_SKIP() << "the allocator gives no figures here";
  EXPECT_LE(inUse(), first + first / 10) << "first load " << first;
}

// A FIFO or a device given as the file is refused, never read as empty
// and never waited on; the text stays the empty, unnamed one.
TEST_F(Load, AFileThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(::mkfifo("p.kx9", 0600), 0);
  ASSERT_EQ(::mknod("d.kx9", S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  for (const char* name : {"p.kx9", "d.kx9"}) {
    WaitLog log(h);
    h.keys.key(key::Esc);  // closes the error box
    LOADNAMED(h.ed->svc, h.ed->st, name);
    EXPECT_EQ(
        log.count([](const Screen& s) { return errorShown(s, "Not loaded: not a regular file"); }),
        1)
        << name;
    EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9") << name;
  }
}

// A DOS file's end mark loses nothing: its first save asks nothing.
TEST_F(Load, AFileEndedByCtrlZAndALineEndIsSavedWithoutTheQuestion) {
  writeFile("dos.kx9", "ab\r\n\x1a\r\n");
  WaitLog log(h);
  load("dos.kx9");
  h.keys.text("x").ext(key::AltS);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(overwriteShown), 0);
  EXPECT_EQ(readFile("dos.kx9"), pad79("xab") + "\r\n");
}

TEST_F(Load, ASignalDuringALoadEndsItWithTheEmptyText) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "L" + std::to_string(i) + "\r\n";
  writeFile("long.kx9", bytes);
  h.setText({"old text"}, 0, 1, 1);
  h.ed->st.GEAEND = true;
  // No to the unsaved text, then the signal comes at the load's second look.
  // The key after it is never typed: the program ends first.
  h.keys.ext(key::AltL).key('n').text("long").key(key::Enter).key('x');
  h.keys.interruptAfter(2);
  EXPECT_THROW(h.drain(), TerminalLost);
  // It looks every 4096 lines, so the load went no further than that.
  EXPECT_EQ(h.keys.interruptQuestions(), 2u);
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_FALSE(h.ed->st.GEAEND) << "nothing worth an emergency copy";
  EXPECT_EQ(h.ed->emergencySave(), "");
  EXPECT_EQ(invariantViolation(h.ed->st), "");
}

TEST_F(Load, ASignalDuringOneEndlessLineEndsItToo) {
  // No line end anywhere: the load looks between its reads, not only lines.
  writeFile("endless.kx9", std::string(5u << 20, 'x'));
  h.keys.ext(key::AltL).text("endless").key(key::Enter).key('x');
  h.keys.interruptAfter(1);
  EXPECT_THROW(h.drain(), TerminalLost);
  EXPECT_EQ(h.keys.interruptQuestions(), 1u);
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
}

// A load that takes longer than half a second shows how far it is on the
// text window's first row, and Esc stops it with the empty text, as a signal
// does; the program then goes on. Keys other than Esc typed meanwhile are
// dropped. Here each of the load's looks (every 4096 lines) takes 100 ms.
TEST_F(Load, ALongLoadShowsItsProgressAndEscStopsIt) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += "L" + std::to_string(i) + "\r\n";
  writeFile("long.kx9", bytes);
  std::vector<std::string> shown;
  h.keys.onPresent = [&](const Screen& s) {
    const std::string row = h.row(2, 1, 79);
    if (row.starts_with("Loading") && (shown.empty() || shown.back() != row)) shown.push_back(row);
    (void)s;
  };
  const std::uint64_t t0 = h.keys.nowMs();
  h.keys.workTakes(100);
  load("long");
  h.keys.at(t0 + 1200, {'q'}).at(t0 + 1500, {key::Esc}).text("ok");
  ASSERT_TRUE(h.drain());
  ASSERT_GE(shown.size(), 2u);
  // Each row one percentage, rising, short of the whole.
  int last = -1;
  for (const std::string& row : shown) {
    const int percent = std::atoi(row.c_str() + 12);
    EXPECT_EQ(row, pad79("Loading ... " + std::to_string(percent) + " %   (Esc stops)"));
    EXPECT_GT(percent, last) << row;
    EXPECT_LT(percent, 100) << row;
    last = percent;
  }
  EXPECT_EQ(h.attr(1, 2), 0x1E) << "in the text window's colours";
  EXPECT_EQ(h.lines(), std::vector<std::string>{"ok"}) << "q dropped, the text emptied";
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  // Stopped long before the end: 49 looks would read it all.
  EXPECT_LT(h.keys.interruptQuestions(), 20u);
}

TEST_F(Load, AQuickLoadShowsNoProgress) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "L" + std::to_string(i) + "\r\n";
  writeFile("quick.kx9", bytes);
  bool seen = false;
  h.keys.onPresent = [&](const Screen&) { seen = seen || h.row(2).starts_with("Loading"); };
  // Its few looks take 400 ms in all.
  h.keys.workTakes(40);
  load("quick");
  ASSERT_TRUE(h.drain());
  EXPECT_LE(h.keys.interruptQuestions(), 10u);
  EXPECT_FALSE(seen);
  EXPECT_EQ(h.lines().size(), 20000u);
}

TEST_F(Load, MissingFileShowsTheBoxForTwoSecondsThenTheFieldAgain) {
  struct Seen {
    std::uint64_t ms;
    Screen screen;
  };
  std::vector<Seen> presents;
  std::vector<Seen> waits;
  h.keys.onPresent = [&](const Screen& s) { presents.push_back({h.keys.nowMs(), s}); };
  h.keys.onWait = [&] { waits.push_back({h.keys.nowMs(), h.ed->svc.screen}); };
  const std::uint64_t t0 = h.keys.nowMs();
  load("nofile");
  h.keys.key(key::Esc);
  ASSERT_TRUE(h.drain());
  // The box is shown while the clock runs; the field comes back 2000 ms later.
  bool boxShown = false;
  for (const auto& p : presents)
    if (notExistShown(p.screen)) {
      boxShown = true;
      EXPECT_FALSE(p.screen.cursorVisible);
      EXPECT_TRUE(shows(p.screen, 20, 6, "\xC9", 0x4F));
    }
  EXPECT_TRUE(boxShown);
  ASSERT_GE(waits.size(), 2u);
  const Seen& again = waits.back();
  EXPECT_EQ(again.ms - t0, 2000u);
  EXPECT_TRUE(promptShown(again.screen));
  EXPECT_FALSE(notExistShown(again.screen));
  EXPECT_TRUE(again.screen.cursorVisible);
  // Esc leaves the empty text named after the last name confirmed.
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "nofile.kx9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  // A later save creates it without asking.
  h.ed->st.GEAEND = true;
  const std::size_t before = waits.size();
  h.keys.ext(key::AltS);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile("nofile.kx9"), std::string(79, ' ') + "\r\n");
  EXPECT_EQ(waits.size(), before + 1);
}

TEST_F(Load, KeysTypedDuringTheMissingFileBoxAreKept) {
  writeFile("zq.kx9", "hello\r\n");
  const std::uint64_t t0 = h.keys.nowMs();
  load("nofile");
  h.keys.at(t0 + 1000, {'z'});
  h.keys.text("q").key(key::Enter);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "zq.kx9");
  EXPECT_EQ(h.lines(), std::vector<std::string>{"hello"});
}

TEST_F(Load, ChangedTextIsAskedAboutFirst) {
  for (const char* name : {"NONAME.KX9", "named.kx9"}) {
    h.setText({"xyz"}, 0, 1, 1);
    h.ed->st.SOURCENAME = name;
    h.ed->st.GEAEND = true;
    WaitLog log(h);
    h.keys.ext(key::AltL).key('n').key(key::Esc);
    ASSERT_TRUE(h.drain());
    ASSERT_EQ(log.screens.size(), 3u);
    EXPECT_TRUE(unsavedShown(log.screens[1])) << name;
    // After the answer the text is already empty when the prompt comes.
    EXPECT_TRUE(promptShown(log.screens[2]));
    EXPECT_EQ(log.screens[2].ch(1, 2), ' ');
    EXPECT_EQ(h.lines(), std::vector<std::string>{""});
    EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
    // Cancelled: the empty text still counts as changed.
    EXPECT_TRUE(h.ed->st.GEAEND);
    EXPECT_FALSE(fileExists(name));
  }
}

// No to the question, then a file loaded: the text is the file as it is on
// disk, so leaving asks nothing.
TEST_F(Load, AfterNoTheLoadedFileCountsAsUnchanged) {
  writeFile("other.kx9", "abc\r\n");
  h.setText({"xyz"}, 0, 1, 1);
  h.ed->st.GEAEND = true;
  WaitLog log(h);
  h.keys.ext(key::AltL).key('n').text("other.kx9").key(key::Enter);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(unsavedShown), 1);
  EXPECT_EQ(h.lines(), std::vector<std::string>{"abc"});
  EXPECT_FALSE(h.ed->st.GEAEND);
  h.keys.key(key::Esc);
  EXPECT_FALSE(h.drain());
  EXPECT_EQ(log.count(unsavedShown), 1) << "asked again on leaving";
}

TEST_F(Load, UnchangedTextIsEmptiedWithoutAQuestion) {
  h.setText({"xyz", "abc"}, 1, 2, 3);
  h.ed->st.SOURCENAME = "named.kx9";
  WaitLog log(h);
  h.keys.ext(key::AltL).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(log.count(unsavedShown), 0);
  EXPECT_TRUE(promptShown(log.screens.back()));
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

TEST_F(Load, TheFileIsShownFromItsFirstLine) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("row " + std::to_string(i));
  writeFile("rows.kx9", joined(lines, "\r\n"));
  load("rows.kx9");
  ASSERT_TRUE(h.drain());
  for (int r = 1; r <= 23; ++r)
    EXPECT_EQ(h.row(r + 1, 1, 79), pad79(lines[static_cast<std::size_t>(r - 1)]));
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

// A file that the heap cannot hold, cut off at the k-th line.
class LoadOutOfMemory : public Load, public ::testing::WithParamInterface<int> {};

TEST_P(LoadOutOfMemory, LeavesTheEmptyUnnamedText) {
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) lines.push_back("line " + std::to_string(i));
  const std::string bytes = joined(lines, "\r\n");
  writeFile("fifty.kx9", bytes);
  const std::int64_t usedBefore = h.ed->svc.heap.used();
  // From the first wait in the prompt on, allocations are the loader's lines.
  bool armed = false;
  std::vector<Screen> waits;
  h.keys.onWait = [&] {
    if (!armed && promptShown(h.ed->svc.screen)) {
      h.ed->svc.heap.failAllocation(static_cast<std::uint64_t>(GetParam()));
      armed = true;
    }
    waits.push_back(h.ed->svc.screen);
  };
  load("fifty.kx9");
  h.keys.key(key::Esc);
  ASSERT_TRUE(h.drain());
  ASSERT_FALSE(waits.empty());
  EXPECT_TRUE(errorShown(waits.back(), "Sorry ! not enough memory"));
  EXPECT_FALSE(shows(waits.back(), 34, 6, "in Line", 0x4F));
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  EXPECT_EQ(h.ed->svc.heap.used(), usedBefore);
  EXPECT_EQ(readFile("fifty.kx9"), bytes);
  // Nothing is written back over the file: the next save asks for a name.
  h.keys.ext(key::AltS).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(promptShown(waits.back()));
  EXPECT_EQ(readFile("fifty.kx9"), bytes);
}

INSTANTIATE_TEST_SUITE_P(AtLine, LoadOutOfMemory, ::testing::Values(1, 25, 50));

TEST(LoadBudget, AFileLargerThanTheHeapIsRefused) {
  TempDir dir;
  Harness h(64 * 1024);
  h.start();
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "a line of the big file\r\n";
  writeFile("big.kx9", bytes);
  const std::int64_t usedBefore = h.ed->svc.heap.used();
  WaitLog log(h);
  h.keys.ext(key::AltL).text("big").key(key::Enter).key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(errorShown(log.screens.back(), "Sorry ! not enough memory"));
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(h.ed->svc.heap.used(), usedBefore);
  // The text that fits afterwards still loads.
  writeFile("small.kx9", "ok\r\n");
  h.keys.ext(key::AltL).text("small").key(key::Enter);
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(h.lines(), std::vector<std::string>{"ok"});
}

TEST_F(Load, AReadErrorLeavesNoPartOfTheFile) {
  std::string bytes;
  // Larger than two reads, so that the failure comes after lines were read.
  for (int i = 0; i < 12000; ++i)
    bytes += "line " + std::to_string(i) + " of a file that is read in chunks\r\n";
  ASSERT_GT(bytes.size(), 2u << 18);
  writeFile("eio.kx9", bytes);
  h.ed->svc.fs.inject(FileOp::Read, 2, EIO);
  WaitLog log(h);
  load("eio");
  h.keys.key(key::Esc);
  ASSERT_TRUE(h.drain());
  EXPECT_TRUE(errorShown(log.screens.back(), "Not loaded: I/O error"));
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(readFile("eio.kx9"), bytes);
}

}  // namespace
}  // namespace kx9::test
