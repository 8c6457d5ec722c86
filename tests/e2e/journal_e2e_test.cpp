// The journal of the real program: killed by SIGKILL at any moment of an
// edit, the next start gives the text back as it was between two keys; two
// editors on one file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

namespace kx9::test {
namespace {

const std::string kFile = "prog.kx9";

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The text as the window shows it, the empty rows after it left out; the
// texts here stay shorter than the window.
std::string shownText(const VtScreen& vt) {
  std::vector<std::string> rows;
  for (int r = 2; r <= 24; ++r) rows.push_back(rtrim(vt.rowText(r)));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string s;
  for (const auto& r : rows) s += r + "\n";
  return s;
}

PtySession::Options onFile(const std::string& dir) {
  PtySession::Options o = asJobIn(dir);
  o.args = {"+1", kFile};  // no banner on the way
  return o;
}

// What may come back from a kill during a paste of text into `before`,
// which made `after`: the text at some key of it, a first part of the
// pasted text in its place.
bool partOfPaste(const std::string& before, const std::string& after, const std::string& got) {
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  if (got.size() < before.size() || got.size() > after.size()) return false;
  const std::size_t mid = got.size() - head - tail;
  return got.substr(0, head + mid) == after.substr(0, head + mid) &&
         got.substr(got.size() - tail) == after.substr(after.size() - tail);
}

struct Action {
  std::string keys;
  bool paste = false;
};

Action randomAction(std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
    case 0: return {"\r"};
    case 1: return {"\x1by"};  // Alt-Y
    case 2: return {"\x1bu"};  // Alt-U
    case 3: return {"\x1br"};  // Alt-R
    case 4: return {"\x1b[200~pa\rpb\r\x1b[201~", true};
    case 5:
      return {
          "\x1b"
          "a"};                // Alt-A
    case 6: return {"\x1bs"};  // Alt-S
    case 7: return {"\x1b[A"};
    case 8: return {"\x1b[B"};
    default: return {std::string(1, static_cast<char>('a' + rng() % 26))};
  }
}

// Sends one action to each editor and waits until both are idle after it;
// an error box, a notice or Alt-A's listing is closed with Esc.
void act(std::initializer_list<PtySession*> ps, const Action& a) {
  for (PtySession* p : ps) p->send(a.keys);
  for (PtySession* p : ps) p->waitQuiet(60, 5000);
  // Esc closes an error box or a notice, and nothing else here.
  for (PtySession* p : ps) {
    // Alt-A's listing (its frame names the object) stands until Esc too.
    for (const char* box :
         {"Procedure aborted", "Nothing to undo", "Nothing to redo", "prog.OBJ"}) {
      if (p->screen().contains(box)) {
        p->sendEsc();
        p->waitQuiet(60, 5000);
      }
    }
  }
}

// The view from the first line on (Ctrl-G 0), so that the whole text shows.
void toTop(PtySession& p) {
  p.send("\x07");
  p.waitQuiet(60, 5000);
  p.send("0\r");
  p.waitQuiet(60, 5000);
}

// Starts the editor on the file, answers a recovery question with Y and
// closes what it says then; the text shown.
std::string reopen(const std::string& dir) {
  PtySession p(kEditorBinary, onFile(dir));
  EXPECT_TRUE(p.waitFor(
      [](const VtScreen& vt) { return vt.contains("Recover (Y/N)?") || vt.contains(kFile); }));
  p.waitQuiet(60, 5000);
  if (p.screen().contains("Recover (Y/N)?")) {
    p.send("y");
    // Recovered, or refused when a save had put the changes in the file
    // just before the kill.
    EXPECT_TRUE(p.waitFor([](const VtScreen& vt) {
      return vt.contains("Recovered from the journal") || vt.contains("Journal not used");
    }));
    p.sendEsc();
    p.waitQuiet(60, 5000);
  }
  std::string text = shownText(p.screen());
  p.send("\x1bx");
  for (int wait = 0; wait < 100 && !p.waitExit(100); ++wait)
    if (p.screen().contains("Save (Y/N)?")) p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
  return text;
}

void writeSource(const std::string& path) {
  writeFile(path, pad79("START: LDA @10") + "\r\n" + pad79("       add @11") + "\r\n" +
                      pad79("       JMP START") + "\r\n");
}

// SIGKILL at a random moment of a random edit: the text comes back as it
// was before that edit or after it (a paste: at one of its keys), never a
// mixture. What the edit makes is seen in a second editor given the same
// keys. KX9_KILLS sets how many kills (300 for the long run).
TEST(JournalKill, AtAnyMomentTheTextComesBackAsItWasBetweenKeys) {
  const char* n = std::getenv("KX9_KILLS");
  const int kills = n != nullptr ? std::atoi(n) : 8;
  std::mt19937 rng(20270104);
  for (int kill = 0; kill < kills; ++kill) {
    TempDir dir;
    const std::string ref = dir.file("ref");
    ASSERT_EQ(::mkdir(ref.c_str(), 0700), 0);
    writeSource(dir.file(kFile));
    writeSource(ref + "/" + kFile);
    std::string before, after, keys;
    bool paste = false;
    {
      PtySession p(kEditorBinary, onFile(dir.path()));
      PtySession same(kEditorBinary, onFile(ref));
      ASSERT_TRUE(p.waitForText(kFile) && same.waitForText(kFile));
      ASSERT_TRUE(p.waitQuiet(60, 5000) && same.waitQuiet(60, 5000));
      const int steps = std::uniform_int_distribution<int>(1, 6)(rng);
      for (int i = 0; i < steps; ++i) {
        const Action a = randomAction(rng);
        act({&p, &same}, a);
        keys += a.keys;
      }
      toTop(p);
      toTop(same);
      before = shownText(p.screen());
      ASSERT_EQ(shownText(same.screen()), before);
      const Action last = randomAction(rng);
      paste = last.paste;
      keys += last.keys;
      act({&same}, last);
      toTop(same);
      after = shownText(same.screen());
      // The pause that has the edits so far written; then the last one, and
      // the kill before its pause has passed, during it or after it.
      std::this_thread::sleep_for(std::chrono::milliseconds(Journal::kPauseMs + 200));
      p.send(last.keys);
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 600000)(rng)));
      p.signal(SIGKILL);
      ASSERT_EQ(p.waitExit(), 128 + SIGKILL);
    }
    const std::string got = reopen(dir.path());
    EXPECT_TRUE(got == before || got == after || (paste && partOfPaste(before, after, got)))
        << "kill " << kill << " after the keys " << ::testing::PrintToString(keys) << "\nbefore:\n"
        << before << "after:\n"
        << after << "came back:\n"
        << got;
  }
}

// The editor made to fault for real (tests/e2e/programs/fault_preload.cpp)
// at its next wait, with "crash" typed into its text.
struct Crashed {
  std::optional<int> status;
  std::string output;  // what reached the terminal
  bool terminalBack = false;
};

Crashed crashWith(const std::string& dir, const std::string& kind,
                  const std::string& file = kFile) {
  writeSource(dir + "/" + file);
  PtySession::Options o = asJobIn(dir);
  o.env.push_back("LD_PRELOAD=" KX9_FAULT_PRELOAD);
  o.env.push_back("KX9_FAULT_FILE=" + dir + "/fault");
  o.env.push_back("KX9_FAULT_KIND=" + kind);
  // The sanitizers' runtime leaves a crash's signals to the program.
  o.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:handle_segv=0:handle_abort=0");
  // No core file anywhere.
  o.args = {"-c", "ulimit -c 0; exec " + kEditorBinary + " +1 '" + file + "'"};
  PtySession p("/bin/sh", o);
  Crashed c;
  if (!p.waitForText(file.substr(0, 3))) return c;
  p.send("crash");
  if (!p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "crashSTART"); }) ||
      !p.waitQuiet())
    return c;
  // The pause in which the keys are written to the journal.
  std::this_thread::sleep_for(std::chrono::milliseconds(Journal::kPauseMs + 200));
  writeFile(dir + "/fault", "");
  p.send("\x1b[C");  // a key that changes nothing wakes the wait that faults
  c.status = p.waitExit();
  c.output = p.output();
  c.terminalBack = !p.screen().altScreen() && p.screen().cursorVisible();
  return c;
}

const std::string kCrashText = "crashSTART: LDA @10\n       add @11\n       JMP START\n";

// The text as a file of source lines holds it, trailing blanks cut.
std::string linesOf(const std::string& bytes) {
  std::string out, line;
  for (char c : bytes) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += rtrim(line) + "\n";
      line.clear();
    } else {
      line += c;
    }
  }
  return out;
}

// A real fault gives the terminal back, writes the emergency copy from its
// handler and dies by its signal; the journal comes back too.
TEST(JournalCrash, ARealFaultWritesTheEmergencyCopyAndTheJournalStays) {
  for (const auto& [kind, signo] : {std::pair{"segv", SIGSEGV}, std::pair{"abort", SIGABRT}}) {
    TempDir dir;
    const Crashed c = crashWith(dir.path(), kind);
    EXPECT_EQ(c.status, 128 + signo) << kind;
    EXPECT_TRUE(c.terminalBack) << kind;
    EXPECT_NE(c.output.find(std::string("kx9edit: crashed by ") +
                            (signo == SIGSEGV ? "SIGSEGV" : "SIGABRT")),
              std::string::npos)
        << kind;
    EXPECT_NE(c.output.find("kx9edit: unsaved text written to ./" + kFile + ".save"),
              std::string::npos)
        << kind;
    ASSERT_TRUE(fileExists(dir.file(kFile + ".save"))) << kind;
    EXPECT_EQ(linesOf(readFile(dir.file(kFile + ".save"))), kCrashText) << kind;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(kFile + ".save").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(reopen(dir.path()), kCrashText) << kind;
  }
}

// The name the copy went to is told without the control bytes it holds.
TEST(JournalCrash, TheCopysNameIsToldWithoutItsControlBytes) {
  TempDir dir;
  const std::string file = "ctl\x01\x7f.kx9";
  const Crashed c = crashWith(dir.path(), "segv", file);
  EXPECT_EQ(c.status, 128 + SIGSEGV);
  EXPECT_NE(c.output.find("kx9edit: unsaved text written to ./ctl??.kx9.save"), std::string::npos)
      << c.output.substr(c.output.size() > 300 ? c.output.size() - 300 : 0);
  EXPECT_EQ(linesOf(readFile(dir.file(file + ".save"))), kCrashText);
}

// A fault inside the crash's own handler only gives the terminal back and
// ends: no half copy, no hang.
TEST(JournalCrash, AFaultWhileTheCopyIsWrittenEndsAtOnce) {
  TempDir dir;
  const Crashed c = crashWith(dir.path(), "twice");
  EXPECT_EQ(c.status, 128 + SIGSEGV);
  EXPECT_TRUE(c.terminalBack);
  EXPECT_EQ(c.output.find("unsaved text written"), std::string::npos);
  EXPECT_FALSE(fileExists(dir.file(kFile + ".save")));
}

// kill -SEGV from another process ends the editor as SIGTERM does: the
// emergency copy by the usual road, and status 1.
TEST(JournalCrash, ACrashSignalSentFromOutsideEndsAsSigtermDoes) {
  for (int signo : {SIGSEGV, SIGABRT, SIGBUS}) {
    TempDir dir;
    writeSource(dir.file(kFile));
    PtySession p(kEditorBinary, onFile(dir.path()));
    ASSERT_TRUE(p.waitForText(kFile));
    p.send("crash");
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "crashSTART"); }));
    ASSERT_TRUE(p.waitQuiet());
    p.signal(signo);
    EXPECT_EQ(p.waitExit(), 1) << signo;
    EXPECT_FALSE(p.screen().altScreen());
    EXPECT_NE(p.output().find("kx9edit: unsaved text written to"), std::string::npos) << signo;
    EXPECT_EQ(linesOf(readFile(dir.file(kFile + ".save"))), kCrashText) << signo;
  }
}

TEST(JournalTwice, TheSecondEditorOnAFileIsWarnedAndNLeavesItUnopened) {
  TempDir dir;
  writeFile(kFile, pad79("START: LDA @10") + "\r\n");
  PtySession first(kEditorBinary, onFile(dir.path()));
  ASSERT_TRUE(first.waitForText(kFile));
  first.send("x");
  ASSERT_TRUE(first.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "xSTART"); }));
  ASSERT_TRUE(first.waitQuiet());
  std::this_thread::sleep_for(std::chrono::milliseconds(Journal::kPauseMs + 200));

  PtySession second(kEditorBinary, onFile(dir.path()));
  const std::string warning =
      kFile + " is open in another kx9edit (pid " + std::to_string(first.pid()) + ").";
  ASSERT_TRUE(second.waitForText(warning)) << second.screen().rowText(8);
  EXPECT_TRUE(second.screen().contains("Open anyway (Y/N)?"));
  second.send("n");
  ASSERT_TRUE(second.waitFor([](const VtScreen& vt) { return !vt.contains("Open anyway"); }));
  second.waitQuiet();
  EXPECT_TRUE(second.screen().contains("NONAME.KX9")) << "not opened";
  EXPECT_FALSE(second.screen().contains("START"));
}

}  // namespace
}  // namespace kx9::test
