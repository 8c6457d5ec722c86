// Every signal that would end the real program unless caught is taken as
// SIGTERM is: the unsaved text goes to its emergency copy, the terminal is
// given back, and a save it broke into leaves no temporary behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

void expectTerminalBack(const PtySession& p) {
  EXPECT_TRUE(sameSettings(p.settings(), p.initialSettings())) << "terminal settings not restored";
  EXPECT_FALSE(p.screen().altScreen()) << "still on the alternate screen";
  EXPECT_TRUE(p.screen().cursorVisible()) << "cursor left hidden";
}

struct Sig {
  const char* name;
  int signo;
  friend void PrintTo(const Sig& s, std::ostream* os) { *os << s.name; }
};

// The ones nothing caught before, and the first and the last real-time one.
const Sig kSignals[] = {{"QUIT", SIGQUIT}, {"USR1", SIGUSR1},     {"USR2", SIGUSR2},
                        {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ},     {"PWR", SIGPWR},
                        {"ALRM", SIGALRM}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
                        {"IO", SIGIO},     {"PIPE", SIGPIPE},     {"RTMIN", 0},
                        {"RTMAX", -1}};

// SIGRTMIN and SIGRTMAX are known only when the program runs.
int number(const Sig& s) {
  return s.signo > 0 ? s.signo : s.signo == 0 ? SIGRTMIN : SIGRTMAX;
}

class EndingSignal : public ::testing::TestWithParam<Sig> {
 protected:
  TempDir dir;
};

TEST_P(EndingSignal, WritesTheCopyAndGivesTheTerminalBack) {
  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  p.send("hello");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "hello"); }));
  ASSERT_TRUE(p.waitQuiet());
  p.signal(number(GetParam()));
  EXPECT_EQ(p.waitExit(), 1);
  EXPECT_EQ(readFile(dir.file("NONAME.KX9.save")), pad79("hello") + "\r\n");
  EXPECT_EQ(fileMode(dir.file("NONAME.KX9.save")), 0600u);
  EXPECT_EQ(dirEntries(dir.path()),
            (std::set<std::string>{".NONAME.KX9.journal", "NONAME.KX9.save"}));
  expectTerminalBack(p);
}

INSTANTIATE_TEST_SUITE_P(All, EndingSignal, ::testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// The message that names the copy shows the name's control bytes escaped,
// so that a name cannot command the terminal it is told on.
TEST(EndingSignalMessage, NamesTheCopyEscaped) {
  TempDir dir;
  PtySession::Options options = asJobIn(dir.path());
  options.args = {"t\x1b]0;X\a.kx9"};
  PtySession p(kEditorBinary, options);
  ASSERT_TRUE(waitStarted(p));
  p.send("hi");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "hi"); }));
  ASSERT_TRUE(p.waitQuiet());
  const std::size_t before = p.output().size();
  p.signal(SIGTERM);
  EXPECT_EQ(p.waitExit(), 1);
  p.pump(100);
  EXPECT_EQ(readFile(dir.file("t\x1b]0;X\a.kx9.save")), pad79("hi") + "\r\n");
  const std::string said = p.output().substr(before);
  EXPECT_NE(said.find("unsaved text written to t\\e]0;X\\a.kx9.save"), std::string::npos) << said;
  EXPECT_EQ(said.find("t\x1b]0"), std::string::npos) << said;
}

// A terminal that stops reading (its window frozen, a stalled link): the
// program's frames cannot go out, and a request to end still ends it, with
// the copy written, although nothing it writes is read.
TEST(EndingSignalBlockedTerminal, EndsWhileTheTerminalDoesNotRead) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += pad79(std::string(60, static_cast<char>('A' + i % 26))) + "\r\n";
  writeFile(dir.file("t.kx9"), text);
  PtySession::Options options = asJobIn(dir.path());
  options.args = {"t.kx9"};
  PtySession p(kEditorBinary, options);
  ASSERT_TRUE(waitStarted(p));
  p.send("x");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return vt.rowText(2).starts_with("xAAA"); }));
  // Whole screens, one at a time, none of them read.
  for (int i = 0; i < 150; ++i) {
    p.send(i % 2 == 0 ? "\x1b[6~" : "\x1b[5~");
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  ASSERT_NE(p.state(), 0);
  p.signal(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  while (p.state() != 0 && p.state() != 'Z' &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const char state = p.state();
  EXPECT_TRUE(state == 0 || state == 'Z') << "still running 5 s after SIGTERM: " << state;
  EXPECT_EQ(readFile(dir.file("t.kx9.save")),
            pad79("x" + std::string(60, 'A')) + "\r\n" + text.substr(81));
  EXPECT_EQ(p.waitExit(), 1);
}

// Alt-A's object into a FIFO whose reader holds it open and never reads:
// the write waits, and a request to end still ends the program.
TEST(EndingSignalBlockedObject, EndsWhileTheObjectsReaderDoesNotRead) {
  TempDir dir;
  std::string src;
  for (int i = 0; i < 20000; ++i) src += "add\r\n";
  writeFile(dir.file("p.kx9"), src);
  ASSERT_EQ(::mkfifo(dir.file("p.OBJ").c_str(), 0600), 0);
  const int reader = ::open(dir.file("p.OBJ").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtySession::Options options = asJobIn(dir.path());
  options.args = {"p.kx9"};
  PtySession p(kEditorBinary, options);
  ASSERT_TRUE(waitStarted(p));
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "add"); }));
  p.send(std::string("\x1b") + "a");
  // Esc at the listing's end; then the object goes out, and waits.
  ASSERT_TRUE(p.waitForText(" ESC "));
  ASSERT_TRUE(p.waitQuiet());
  p.sendEsc();
  p.pump(1000);
  ASSERT_FALSE(p.exited());
  p.signal(SIGTERM);
  const auto exit = p.waitExit(5000);
  ::close(reader);
  ASSERT_TRUE(exit.has_value()) << "still writing 5 s after SIGTERM";
  EXPECT_EQ(*exit, 1);
  expectTerminalBack(p);
}

const std::string kBig = "big.kx9";

// Some new name in dir that is neither the source nor a copy: the save's
// temporary.
bool temporaryThere(const std::string& dir) {
  for (const std::string& e : dirEntries(dir))
    if (e != kBig && !e.starts_with(kBig + ".save") && !e.starts_with("." + kBig + ".journal"))
      return true;
  return false;
}

// A signal that lands while the text is being written: the save stops, its
// temporary goes, and the text is in the file or in the copy, whole.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(EndingSignalDuringSave, LeavesNoTemporary) {
  std::string old;
  constexpr int kLines = 100000;
  for (int i = 0; i < kLines; ++i) old += pad79("LINE " + std::to_string(i)) + "\r\n";
  for (int signo : {SIGQUIT, SIGUSR1, SIGXFSZ}) {
    TempDir dir;
    const std::string path = dir.file(kBig);
    writeFile(path, old);
    PtySession p(kEditorBinary, asJobIn(dir.path()));
    ASSERT_TRUE(waitStarted(p));
    p.send("\x1bl");
    ASSERT_TRUE(p.waitForText("Enter Filename :"));
    ASSERT_TRUE(typeFileName(p, kBig));
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "LINE 0"); }, 30000));
    // A change, then Alt-S, until a save is caught with its temporary there:
    // it is held still that moment, so that the signal is there before the
    // save can end. A save too quick to catch just counts as done.
    std::string onDisk = old, text = old;
    bool caught = false;
    for (int attempt = 1; attempt <= 8 && !caught; ++attempt) {
      const std::string first = std::string(static_cast<std::size_t>(attempt), 'x') + "LINE 0";
      p.send("x");
      ASSERT_TRUE(p.waitFor([&](const VtScreen& vt) { return rowStarts(vt, 2, first); }));
      ASSERT_TRUE(p.waitQuiet());
      text = pad79(first) + "\r\n" + old.substr(81);
      const ino_t before = inodeOf(path);
      p.send("\x1bs");
      const auto start = std::chrono::steady_clock::now();
      while (!temporaryThere(dir.path()) && inodeOf(path) == before &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      }
      ::kill(p.pid(), SIGSTOP);
      caught = temporaryThere(dir.path());
      if (!caught) {
        ::kill(p.pid(), SIGCONT);
        ASSERT_TRUE(p.waitQuiet());
        ASSERT_EQ(readFile(path), text) << "the save did not happen";
        onDisk = text;
      }
    }
    ASSERT_TRUE(caught) << "no save was caught with its temporary there";
    p.signal(signo);
    p.signal(SIGCONT);
    EXPECT_EQ(p.waitExit(20000), 1) << signo;
    const std::string now = readFile(path);
    EXPECT_TRUE(now == onDisk || now == text) << signo << ": the file is neither old nor new";
    if (now == onDisk) {
      EXPECT_EQ(readFile(path + ".save"), text) << signo;
    }
    EXPECT_FALSE(temporaryThere(dir.path())) << signo;
    expectTerminalBack(p);
  }
}

}  // namespace
}  // namespace kx9::test

namespace kx9::test {
namespace {

// A save past the file-size limit: the kernel's SIGXFSZ fails that write
// only. The box says so, the editor goes on with the text, and a save of a
// smaller text then succeeds; only SIGXFSZ sent by another process ends it.
TEST(KernelSignals, AFileSizeLimitFailsTheSaveAndTheEditorGoesOn) {
  TempDir dir;
  std::string old;
  for (int i = 0; i < 3000; ++i) old += pad79("LINE " + std::to_string(i)) + "\r\n";
  writeFile(dir.file(kBig), old);  // 243,000 bytes, past a limit of 100 blocks
  PtySession::Options o = asJobIn(dir.path());
  o.args = {"-c", "ulimit -f 100 && exec " + std::string(kEditorBinary) + " " + kBig};
  PtySession p("/bin/sh", o);
  ASSERT_TRUE(waitStarted(p));
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "LINE 0"); }));
  p.send("x");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "xLINE 0"); }));
  p.send("\x1bs");
  ASSERT_TRUE(p.waitForText("Not saved", 10000)) << p.screen().rowText(7);
  EXPECT_FALSE(p.exited());
  p.sendEsc();  // closes the box
  EXPECT_EQ(readFile(dir.file(kBig)), old) << "the file is as it was";
  // Still editing the same text.
  p.send("y");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "xyLINE 0"); }));
  // The same signal from another process ends it as SIGTERM does (the
  // emergency copy then meets the same limit, and says so).
  p.signal(SIGXFSZ);
  EXPECT_EQ(p.waitExit(), 1);
  p.pump(100);
  EXPECT_NE(p.output().find("the unsaved text could not be written anywhere"), std::string::npos)
      << p.output().substr(p.output().size() > 300 ? p.output().size() - 300 : 0);
}

}  // namespace
}  // namespace kx9::test
