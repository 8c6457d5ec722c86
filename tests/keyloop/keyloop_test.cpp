#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

TEST(KeyLoop, StartsWithOneBlankLineInYellowOnBlue) {
  Harness h;
  h.start();
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_TRUE(h.ed->st.INSERT);
  EXPECT_FALSE(h.ed->st.GEAEND);
  for (int r = 2; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(h.ch(c, r), ' ') << c << "," << r;
      ASSERT_EQ(h.attr(c, r), 0x1E) << c << "," << r;
    }
  EXPECT_EQ(h.ed->svc.screen.cursorX, 1);
  EXPECT_EQ(h.ed->svc.screen.cursorY, 2);
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

struct ExitCase {
  const char* name;
  std::vector<std::uint8_t> codes;
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class KeyLoopExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(KeyLoopExit, EndsWithPartingMessageAndStatusZero) {
  Harness h;
  h.keys.burst(GetParam().codes);
  EXPECT_EQ(h.ed->run(), 0);
  EXPECT_TRUE(h.keys.restored());
  EXPECT_EQ(h.keys.afterRestore(), "Good Bye from the KX 9 - Editor !\r\n");
  EXPECT_TRUE(h.keys.scriptDone());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyLoopExit,
                         ::testing::Values(ExitCase{"Esc", {27}}, ExitCase{"AltX", {0, 45}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyLoop, PartingWaitsThreeQuartersOfASecond) {
  Harness h;
  h.keys.key(27);
  h.ed->run();
  std::uint64_t before = h.keys.nowMs();
  EXPECT_GE(before, 750u);
  // The wait is the last thing: nothing is shown after the message.
  EXPECT_TRUE(h.keys.restored());
}

TEST(KeyLoop, InsToggles) {
  Harness h;
  h.start();
  h.keys.ext(key::Ins);
  h.drain();
  EXPECT_FALSE(h.ed->st.INSERT);
  h.keys.ext(key::Ins);
  h.drain();
  EXPECT_TRUE(h.ed->st.INSERT);
}

TEST(KeyLoop, UnknownKeysChangeNothing) {
  Harness h;
  h.start();
  auto before = h.ed->svc.screen.mem;
  for (std::uint8_t c : {1, 3, 5, 10, 12, 17, 19, 26, 28, 31, 127, 128, 200, 255}) h.keys.key(c);
  for (std::uint8_t s : {16, 17, 60, 68, 99, 0, 255}) h.keys.ext(s);
  EXPECT_TRUE(h.drain());
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_FALSE(h.ed->st.ENDE);
  EXPECT_EQ(h.ed->svc.screen.mem, before);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
}

TEST(KeyLoop, StartsEvenWhenTheHeapRefusesItsFirstLine) {
  Harness h(0);
  h.start();
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.row(1, 2, 8), "KX9EDIT") << "the status bar comes from the window reserve";
  EXPECT_GE(h.ed->svc.heap.used(), static_cast<std::int64_t>(sizeof(KNOTEN)));
  EXPECT_EQ(h.ed->svc.heap.budget(), 0) << "the budget itself is not raised";
  h.keys.key(key::Enter).key(key::Esc);
  h.drain();
  EXPECT_EQ(h.lines(), std::vector<std::string>{""}) << "Enter is refused on an empty heap";
}

TEST(KeyLoop, ScriptUsedUpFailsInsteadOfHanging) {
  Harness h;
  h.start();
  EXPECT_THROW(h.ed->step(), ScriptExhausted);
}

}  // namespace
}  // namespace kx9::test

namespace kx9::test {
namespace {

// `kx9edit FILE`: the file named on the command line, loaded after the banner.
class StartWithFile : public ::testing::Test {
 protected:
  TempDir dir;
  Harness h;
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir.file(name), std::ios::binary) << bytes;
  }
  bool boxShown() const { return h.row(6, 20, 60).find("Fatal Error") != std::string::npos; }
};

TEST_F(StartWithFile, AnExistingFileIsTheTextUnderItsName) {
  write("prog.kx9", "START LDA #1\r\n  HLT\r\n");
  h.ed->startUp("prog.kx9");
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "prog.kx9");
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"START LDA #1", "  HLT"}));
  EXPECT_FALSE(h.ed->st.GEAEND);
  EXPECT_EQ(h.row(2, 1, 12), "START LDA #1");
  EXPECT_NE(h.row(1).find("prog.kx9"), std::string::npos) << h.row(1);
  EXPECT_EQ(invariantViolation(h.ed->st), "");
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
}

TEST_F(StartWithFile, AMissingFileIsAnEmptyTextThatTheFirstSaveCreates) {
  h.ed->startUp("new");
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "new.kx9");
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_FALSE(boxShown());
  EXPECT_NE(h.row(1).find("new.kx9"), std::string::npos) << h.row(1);
  h.keys.text("X").key(0).key(31);  // X, then Alt-S
  ASSERT_TRUE(h.drain());
  EXPECT_EQ(readFile(dir.file("new.kx9")).substr(0, 1), "X");
}

// A name is the text's name only when it fits in 79 characters, the
// extension added to a name without a dot included.
TEST_F(StartWithFile, ANameOf79CharactersIsTakenAndOneOf80Refused) {
  struct {
    std::string given;
    std::string name;  // empty: refused
  } cases[] = {
      {std::string(75, 'n') + ".abc", std::string(75, 'n') + ".abc"},
      {std::string(76, 'n') + ".abc", ""},
      {std::string(75, 'm'), std::string(75, 'm') + ".kx9"},
      {std::string(76, 'm'), ""},
  };
  for (const auto& c : cases) {
    const std::string file = c.name.empty() ? c.given : c.name;
    write(file.find('.') == std::string::npos ? file + ".kx9" : file, "LOADED\r\n");
    Harness fresh;
    bool seen = false;
    fresh.keys.onWait = [&] {
      if (seen || fresh.row(6, 20, 60).find("Fatal Error") == std::string::npos) return;
      seen = true;
      EXPECT_NE(fresh.row(7, 20, 60).find("Not loaded: name over 79 characters"), std::string::npos)
          << fresh.row(7, 20, 60);
      fresh.keys.key(27);
    };
    fresh.ed->startUp(c.given);
    EXPECT_EQ(seen, c.name.empty()) << c.given;
    EXPECT_EQ(fresh.ed->st.SOURCENAME.view(), c.name.empty() ? "NONAME.KX9" : c.name) << c.given;
    EXPECT_EQ(fresh.lines(), std::vector<std::string>{c.name.empty() ? "" : "LOADED"}) << c.given;
  }
}

TEST_F(StartWithFile, AnUnreadableFileShowsItsBoxAndLeavesNoname) {
  write("locked.kx9", "secret\r\n");
  h.ed->svc.fs.inject(FileOp::Open, 1, EACCES);
  bool seen = false;
  h.keys.onWait = [&] {
    if (seen) return;
    seen = boxShown();
    EXPECT_NE(h.row(7, 20, 60).find("Not loaded: " + errorReason(EACCES)), std::string::npos)
        << h.row(7, 20, 60);
  };
  h.keys.key(27);
  h.ed->startUp("locked.kx9");
  EXPECT_TRUE(seen);
  EXPECT_FALSE(boxShown());
  EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
  EXPECT_EQ(h.lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.row(2), std::string(80, ' '));
}

// Keys that draw only the text window, a run of them as a paste or typing
// ahead gives it: each of text, Enter, the cursor keys, Backspace, Del, Tab,
// Ins and Alt-Y, with scrolls at both ends of the window.
std::vector<std::vector<std::uint8_t>> heldRun() {
  std::vector<std::vector<std::uint8_t>> keys;
  auto plain = [&](std::uint8_t c) { keys.push_back({c}); };
  auto ext = [&](std::uint8_t s) { keys.push_back({0, s}); };
  for (char c : std::string("xy")) plain(static_cast<std::uint8_t>(c));
  plain(key::Enter);
  for (int i = 0; i < 25; ++i) ext(key::Down);
  ext(key::PgDn);
  ext(key::End);
  plain(key::Backspace);
  plain(key::Tab);
  plain('q');
  ext(key::Home);
  ext(key::Del);
  ext(key::Ins);
  plain('w');
  ext(key::AltY);
  ext(key::Right);
  ext(key::Left);
  ext(key::PgUp);
  for (int i = 0; i < 30; ++i) ext(key::Up);
  plain('z');
  return keys;
}

std::vector<std::string> fortyLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("LINE " + std::to_string(i));
  return lines;
}

// The screen as a key run leaves it, the keys given one wait each (each key
// drawn and shown) or all at once (one run); `last` ends the run and waits.
struct RunResult {
  Screen screen;
  std::vector<std::string> lines;
  std::vector<Screen> atKeys;  // the screen as each code was handed over
  Screen atLastWait;           // the screen while `last` waits for Esc
};

RunResult runKeys(bool atOnce, std::vector<std::uint8_t> last = {}) {
  Harness h;
  h.start();
  h.setText(fortyLines(), 0, 1);
  std::vector<std::uint8_t> all;
  for (const auto& k : heldRun()) {
    if (atOnce)
      all.insert(all.end(), k.begin(), k.end());
    else
      h.keys.burst(k);
  }
  all.insert(all.end(), last.begin(), last.end());
  if (!all.empty()) h.keys.burst(all);
  if (!last.empty()) h.keys.key(key::Esc);
  RunResult r;
  h.keys.onKey = [&](const Screen& s) { r.atKeys.push_back(s); };
  h.keys.onWait = [&] {
    if (h.keys.pendingKeys() == 1) r.atLastWait = h.ed->svc.screen;
  };
  EXPECT_TRUE(h.drain());
  EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
  r.screen = h.ed->svc.screen;
  r.lines = h.lines();
  return r;
}

bool sameScreen(const Screen& a, const Screen& b) {
  return a.mem == b.mem && a.cursorX == b.cursorX && a.cursorY == b.cursorY &&
         a.cursorVisible == b.cursorVisible;
}

TEST(KeyLoop, ARunOfKeysWaitingIsDrawnOnceAfterItsLastAsItsKeysOneByOneWouldLeaveIt) {
  const RunResult oneByOne = runKeys(false);
  const RunResult run = runKeys(true);
  EXPECT_EQ(run.lines, oneByOne.lines);
  EXPECT_TRUE(sameScreen(run.screen, oneByOne.screen));
  // The first key is drawn as it comes; nothing more until the run's end.
  ASSERT_GT(run.atKeys.size(), 2u);
  for (std::size_t i = 2; i < run.atKeys.size(); ++i)
    ASSERT_TRUE(sameScreen(run.atKeys[i], run.atKeys[1])) << "drawn before code " << i;
  // One by one, the screen follows the keys.
  EXPECT_FALSE(sameScreen(oneByOne.atKeys[2], oneByOne.atKeys.back()));
}

TEST(KeyLoop, AKeyThatOpensABoxAfterARunOpensItOverTheTextAsItStands) {
  const RunResult oneByOne = runKeys(false, {key::CtrlG});
  const RunResult run = runKeys(true, {key::CtrlG});
  EXPECT_TRUE(sameScreen(run.atLastWait, oneByOne.atLastWait));
  EXPECT_TRUE(sameScreen(run.screen, oneByOne.screen));
}

// Enter refused for memory in the middle of a run: the error box opens over
// the text as the keys before it left it, as when each key was drawn.
TEST(KeyLoop, TheMemoryBoxInARunOpensOverTheTextAsItStands) {
  auto boxScreen = [](bool atOnce) {
    Harness h;
    h.start();
    h.setText(fortyLines(), 0, 1);
    Heap& heap = h.ed->svc.heap;
    heap.setBudget(heap.used() + kRecordReserve + 2 * static_cast<std::int64_t>(sizeof(KNOTEN)));
    std::vector<std::uint8_t> keys;
    for (char c : std::string("a\rb\rc\rd")) keys.push_back(static_cast<std::uint8_t>(c));
    if (atOnce) {
      h.keys.burst(keys);
    } else {
      for (std::uint8_t k : keys) h.keys.key(k);
    }
    h.keys.key(key::Esc);  // closes "Sorry ! not enough memory"
    std::optional<Screen> box;
    h.keys.onWait = [&] {
      if (!box && h.row(7).find("Sorry ! not enough memory") != std::string::npos)
        box = h.ed->svc.screen;
    };
    EXPECT_TRUE(h.drain());
    EXPECT_EQ(viewViolation(h.ed->svc.screen, h.ed->st), "");
    return box;
  };
  const std::optional<Screen> oneByOne = boxScreen(false);
  const std::optional<Screen> run = boxScreen(true);
  ASSERT_TRUE(oneByOne.has_value());
  ASSERT_TRUE(run.has_value()) << "the box was never shown";
  EXPECT_TRUE(sameScreen(*run, *oneByOne));
}

}  // namespace
}  // namespace kx9::test
