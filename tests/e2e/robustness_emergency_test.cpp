// The real program ended without the user while the text holds unsaved
// work: by SIGHUP, by SIGTERM, and by its terminal going away. The work is in
// NAME.save (or, when that is taken, NAME.save.RANDOM), private to the user,
// in the source format; the terminal is given back; the exit status is 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

const std::string kSource = "prog.kx9";
const std::string kSourceBytes = "first line\r\nsecond\r\n";

// Alt-L and the name, until the first line of the file is on the screen.
void load(PtySession& p, const std::string& name, const std::string& firstLine) {
  p.send("\x1bl");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  ASSERT_TRUE(typeFileName(p, name));
  ASSERT_TRUE(p.waitFor([&](const VtScreen& vt) { return rowStarts(vt, 2, firstLine); }));
  ASSERT_TRUE(p.waitQuiet());
}

void typeAtStart(PtySession& p, const std::string& text, const std::string& rowNow) {
  p.send(text);
  ASSERT_TRUE(p.waitFor([&](const VtScreen& vt) { return rowStarts(vt, 2, rowNow); }));
  ASSERT_TRUE(p.waitQuiet());
}

void expectTerminalBack(const PtySession& p) {
  EXPECT_TRUE(sameSettings(p.settings(), p.initialSettings())) << "terminal settings not restored";
  EXPECT_FALSE(p.screen().altScreen()) << "still on the alternate screen";
  EXPECT_TRUE(p.screen().cursorVisible()) << "cursor left hidden";
}

enum class Text { Named, NamedSaveTaken, Unnamed };

struct EndCase {
  const char* name;
  int signo;  // 0: the terminal goes away
  Text text;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class EmergencySave : public ::testing::TestWithParam<EndCase> {
 protected:
  TempDir dir;
};

TEST_P(EmergencySave, UnsavedWorkIsWrittenBesideItsSource) {
  const EndCase& c = GetParam();
  writeFile(dir.file(kSource), kSourceBytes);
  const std::string older = "an older emergency save\r\n";
  if (c.text == Text::NamedSaveTaken) writeFile(dir.file(kSource + ".save"), older);
  const auto before = dirEntries(dir.path());

  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  std::string want;
  std::string saveName;
  if (c.text == Text::Unnamed) {
    typeAtStart(p, "hello", "hello");
    want = pad79("hello") + "\r\n";
    saveName = "NONAME.KX9.save";
  } else {
    load(p, kSource, "first line");
    typeAtStart(p, "X", "Xfirst line");
    want = pad79("Xfirst line") + "\r\n" + pad79("second") + "\r\n";
    saveName = kSource + ".save";
  }
  if (c.signo != 0)
    p.signal(c.signo);
  else
    p.hangUp();
  EXPECT_EQ(p.waitExit(), 1);
  if (c.text == Text::NamedSaveTaken) {
    // The one new name beside the source, of ten unguessable characters.
    std::set<std::string> made;
    for (const std::string& n : dirEntries(dir.path()))
      if (!before.contains(n) && !n.ends_with(".journal")) made.insert(n);
    ASSERT_EQ(made.size(), 1u);
    saveName = *made.begin();
    EXPECT_EQ(saveName.size(), (kSource + ".save.").size() + 10) << saveName;
    EXPECT_TRUE(saveName.starts_with(kSource + ".save.")) << saveName;
  }
  if (c.signo != 0) {
    p.pump(100);
    EXPECT_NE(p.output().find("kx9edit: unsaved text written to " + saveName + "\r\n"),
              std::string::npos)
        << p.output().substr(p.output().size() > 300 ? p.output().size() - 300 : 0);
  }

  EXPECT_EQ(readFile(dir.file(saveName)), want);
  EXPECT_EQ(fileMode(dir.file(saveName)), 0600u);
  // The journal stays too: the next start offers its changes.
  auto after = before;
  after.insert(saveName);
  after.insert(c.text == Text::Unnamed ? ".NONAME.KX9.journal" : "." + kSource + ".journal");
  EXPECT_EQ(dirEntries(dir.path()), after) << "only the save file and the journal are new";
  EXPECT_EQ(readFile(dir.file(kSource)), kSourceBytes) << "the source is not touched";
  if (c.text == Text::NamedSaveTaken) {
    EXPECT_EQ(readFile(dir.file(kSource + ".save")), older);
  }
  if (c.signo != 0) expectTerminalBack(p);
}

INSTANTIATE_TEST_SUITE_P(Ends, EmergencySave,
                         ::testing::Values(EndCase{"HupNamed", SIGHUP, Text::Named},
                                           EndCase{"HupSaveTaken", SIGHUP, Text::NamedSaveTaken},
                                           EndCase{"HupUnnamed", SIGHUP, Text::Unnamed},
                                           EndCase{"TermNamed", SIGTERM, Text::Named},
                                           EndCase{"TermSaveTaken", SIGTERM, Text::NamedSaveTaken},
                                           EndCase{"TermUnnamed", SIGTERM, Text::Unnamed},
                                           EndCase{"TerminalGoneNamed", 0, Text::Named},
                                           EndCase{"TerminalGoneUnnamed", 0, Text::Unnamed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmergencySaveNowhere, SaysSoOnStandardError) {
  TempDir dir;
  // The source's directory, which is the current one, removed while the
  // text is edited, and neither the home nor the temporary directory there.
  const std::string work = dir.file("work");
  ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
  writeFile(work + "/" + kSource, kSourceBytes);
  PtySession::Options options = asJobIn(work);
  std::erase_if(options.env, [](const std::string& v) {
    return v.starts_with("HOME=") || v.starts_with("TMPDIR=");
  });
  options.env.push_back("HOME=" + dir.file("gone-home"));
  options.env.push_back("TMPDIR=" + dir.file("gone-tmp"));
  // /tmp and /var/tmp come last; the editor sees them read-only, in a mount
  // namespace of its own, so that nothing is written to the host's.
  options.args = {"-m",
                  "--propagation",
                  "private",
                  "/bin/sh",
                  "-c",
                  "mount -o bind,ro /tmp /tmp && mount -o bind,ro /var/tmp /var/tmp && exec " +
                      std::string(kEditorBinary)};
  PtySession p("/usr/bin/unshare", options);
  ASSERT_TRUE(waitStarted(p));
  load(p, kSource, "first line");
  typeAtStart(p, "X", "Xfirst line");
  // The journal is written in the first pause; it goes with the directory.
  std::this_thread::sleep_for(std::chrono::milliseconds(Journal::kPauseMs + 200));
  ASSERT_EQ(::unlink((work + "/" + kSource).c_str()), 0);
  ASSERT_EQ(::unlink((work + "/." + kSource + ".journal").c_str()), 0);
  ASSERT_EQ(::rmdir(work.c_str()), 0);
  p.signal(SIGTERM);
  EXPECT_EQ(p.waitExit(), 1);
  p.pump(100);
  EXPECT_NE(p.output().find("the unsaved text could not be written anywhere"), std::string::npos)
      << p.output().substr(p.output().size() > 300 ? p.output().size() - 300 : 0);
  EXPECT_NE(p.output().find("gone-home: no such directory"), std::string::npos);
  EXPECT_NE(p.output().find("/var/tmp"), std::string::npos) << "the last place was not tried";
  EXPECT_TRUE(dirEntries(dir.path()).empty());
  expectTerminalBack(p);
}

// Standard error closed from the start: the user still learns where the
// text went, on the terminal.
TEST(EmergencySaveWithoutStandardError, TellsTheTerminal) {
  TempDir dir;
  PtySession::Options options = asJobIn(dir.path());
  options.args = {"-c", std::string("exec ") + kEditorBinary + " 2>&-"};
  PtySession p("/bin/sh", options);
  ASSERT_TRUE(waitStarted(p));
  typeAtStart(p, "hello", "hello");
  p.signal(SIGTERM);
  EXPECT_EQ(p.waitExit(), 1);
  p.pump(100);
  EXPECT_NE(p.output().find("kx9edit: unsaved text written to NONAME.KX9.save"), std::string::npos)
      << p.output().substr(p.output().size() > 300 ? p.output().size() - 300 : 0);
  EXPECT_EQ(readFile(dir.file("NONAME.KX9.save")), pad79("hello") + "\r\n");
  expectTerminalBack(p);
}

TEST(EmergencySaveUnchanged, WritesNothing) {
  for (int signo : {SIGTERM, SIGHUP, 0}) {
    TempDir dir;
    writeFile(dir.file(kSource), kSourceBytes);
    PtySession p(kEditorBinary, asJobIn(dir.path()));
    ASSERT_TRUE(waitStarted(p));
    load(p, kSource, "first line");
    if (signo != 0)
      p.signal(signo);
    else
      p.hangUp();
    EXPECT_EQ(p.waitExit(), 1) << signo;
    EXPECT_EQ(dirEntries(dir.path()), std::set<std::string>{kSource}) << signo;
    EXPECT_EQ(readFile(dir.file(kSource)), kSourceBytes);
  }
}

// A file far too large to read while the user waits: the signal ends the
// program in the middle of the load, not after it. What was read is not
// the user's work, so nothing is written.
TEST(EndedDuringLoad, TheSignalActsAtOnce) {
  TempDir dir;
  const std::string huge = "huge.kx9";
  writeFile(dir.file(huge), "");
  // A terabyte of holes: read at memory speed it would take minutes.
  ASSERT_EQ(::truncate(dir.file(huge).c_str(), off_t{1} << 40), 0) << std::strerror(errno);
  PtySession p(kEditorBinary, asJobIn(dir.path()));
  ASSERT_TRUE(waitStarted(p));
  p.send("\x1bl");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  ASSERT_TRUE(typeFileName(p, huge));
  p.pump(500);
  ASSERT_FALSE(p.exited()) << "the load ended before it could be interrupted";
  p.signal(SIGTERM);
  EXPECT_EQ(p.waitExit(20000), 1);
  EXPECT_EQ(dirEntries(dir.path()), std::set<std::string>{huge});
  expectTerminalBack(p);
}

}  // namespace
}  // namespace kx9::test
