// However the real program ends, and across a suspend and resume, the
// terminal is given back as it was found: its settings, the normal screen,
// a visible cursor.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

// Looks only at the session's present state, so a caller first waits until the program has exited
// or has stopped and gone quiet. All four checks are EXPECTs, so one failure does not hide the
// others, and `when` tells which call failed.
void expectTerminalBack(const PtySession& p, const std::string& when) {
  EXPECT_TRUE(sameSettings(p.settings(), p.initialSettings()))
      << when << ": terminal settings not restored";
  EXPECT_FALSE(p.screen().altScreen()) << when << ": still on the alternate screen";
  EXPECT_TRUE(p.screen().cursorVisible()) << when << ": cursor left hidden";
  EXPECT_FALSE(bracketedPasteOn(p)) << when << ": bracketed paste left on";
}

struct EndCase {
  const char* name;
  int signo;  // 0: Esc, the normal end
  int status;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class TerminalBack : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalBack, AfterTheEnd) {
  TempDir dir;
  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  // Without these three checks, a program that never touched the terminal would pass the
  // comparison at the end.
  EXPECT_FALSE(sameSettings(p.settings(), p.initialSettings()))
      << "the program runs with settings of its own";
  EXPECT_TRUE(p.screen().altScreen());
  EXPECT_TRUE(bracketedPasteOn(p));
  // Signal number 0 is no real signal, so it is free to mark the case that ends by a key.
  if (GetParam().signo == 0)
    p.sendEsc();
  else
    p.signal(GetParam().signo);
  EXPECT_EQ(p.waitExit(), GetParam().status);
  expectTerminalBack(p, GetParam().name);
}

// SIGSEGV is sent from outside here, not raised by a bad access, and like the other two signals
// must end in exit status 1.
INSTANTIATE_TEST_SUITE_P(Ends, TerminalBack,
                         ::testing::Values(EndCase{"Esc", 0, 0}, EndCase{"Sigterm", SIGTERM, 1},
                                           EndCase{"Sighup", SIGHUP, 1},
                                           EndCase{"Sigsegv", SIGSEGV, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalBackSuspend, StopGivesItBackAndContinueTakesItAgain) {
  TempDir dir;
  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  p.send("abc");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "abc"); }));
  ASSERT_TRUE(p.waitQuiet());

  p.signal(SIGTSTP);
  ASSERT_TRUE(p.waitState('T')) << "the program did not stop";
  // A stopped process writes nothing more, so this wait takes in what it sent before stopping; the
  // emulator then shows the terminal as the shell would get it.
  ASSERT_TRUE(p.waitQuiet());
  expectTerminalBack(p, "stopped");

  p.signal(SIGCONT);
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) {
    return vt.altScreen() && rowStarts(vt, 2, "abc");
  })) << "the text did not come back after the resume";
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_FALSE(sameSettings(p.settings(), p.initialSettings()))
      << "the program took its settings back";
  EXPECT_TRUE(bracketedPasteOn(p)) << "paste brackets on again";
  EXPECT_TRUE(p.screen().contains("KX9EDIT")) << "the status bar is repainted";
  // Typed without moving the cursor: "abcd" shows that the cursor's place in the text outlived the
  // stop as well.
  p.send("d");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "abcd"); }))
      << "keys work again";

  // The text was changed, so Esc asks before it ends; "n" drops the text and still gives status 0.
  p.sendEsc();
  ASSERT_TRUE(p.waitForText("File not saved! Save (Y/N)?"));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
  expectTerminalBack(p, "after the resume and the end");
}

}  // namespace
}  // namespace kx9::test

namespace kx9::test {
namespace {

// A terminfo entry of the user's own whose setaf libtinfo's interpreter
// crashes on: the program starts, draws and ends as on any terminal.
TEST(TerminfoOfTheUser, ABrokenEntryDoesNotCrashTheProgram) {
  TempDir dir;
  // `%p1%s` pushes the colour number and prints it as a string, so colour 4 would be read as a
  // pointer to address 4.
  writeFile(dir.file("entry.src"),
            "kx9broken|a broken entry,\n\tcolors#8,\n\tsetaf=%p1%s, setab=%P%g%l,\n");
  const std::string tic = "tic -o '" + dir.file("db") + "' '" + dir.file("entry.src") + "'";
  ASSERT_EQ(std::system(tic.c_str()), 0);
  PtySession::Options options = asJobIn(dir.path());
  // The inherited TERM goes first: with two in the environment, a lookup usually finds the earlier
  // one, and the broken entry would go unused.
  std::erase_if(options.env, [](const std::string& v) { return v.starts_with("TERM="); });
  options.env.push_back("TERM=kx9broken");
  options.env.push_back("TERMINFO=" + dir.file("db"));
  PtySession p(kEditorBinary, options);
  ASSERT_TRUE(waitStarted(p)) << "no editor on the screen";
  p.send("ok");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "ok"); }));
  p.sendEsc();
  ASSERT_TRUE(p.waitForText("File not saved! Save (Y/N)?"));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

}  // namespace
}  // namespace kx9::test
