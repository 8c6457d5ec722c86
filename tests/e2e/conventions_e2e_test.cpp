// What users of terminal programs expect of the real editor: a file on the
// command line, --help without a terminal, paste, keys that wait while the
// screen cannot be shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"
#include "wind/filesystem.h"

namespace kx9::test {
namespace {

constexpr const char* kQuestion = "File not saved! Save (Y/N)?";
constexpr const char* kPasteOn = "\x1b[200~";
constexpr const char* kPasteOff = "\x1b[201~";

struct Conventions : ::testing::Test {
  TempDir dir;
  PtySession::Options in(std::vector<std::string> args = {}) const {
    PtySession::Options opt;
    opt.cwd = dir.path();
    opt.args = std::move(args);
    return opt;
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir.file(name), std::ios::binary) << bytes;
  }
  // The file's lines without their trailing blanks.
  std::vector<std::string> savedLines(const std::string& name) const {
    std::istringstream in(readFile(dir.file(name)));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
    }
    return lines;
  }
};

// The status bar's name field: columns 55 to 66.
std::string nameField(const VtScreen& vt) {
  return vt.rowText(1).substr(54, 12);
}

TEST_F(Conventions, AFileOnTheCommandLineIsLoadedAfterTheBanner) {
  write("prog.kx9", "START LDA #1\r\n      HLT\r\n");
  PtySession p(kEditorBinary, in({"prog.kx9"}));
  ASSERT_TRUE(waitStarted(p));
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 3, "      HLT"); }));
  EXPECT_TRUE(rowStarts(p.screen(), 2, "START LDA #1"));
  EXPECT_EQ(nameField(p.screen()), "prog.kx9    ");
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0) << "an unchanged loaded text asks nothing";
}

TEST_F(Conventions, AMissingFileIsAnEmptyTextThatTheFirstSaveCreates) {
  PtySession p(kEditorBinary, in({"fresh.kx9"}));
  ASSERT_TRUE(waitStarted(p));
  EXPECT_EQ(nameField(p.screen()), "fresh.kx9   ");
  EXPECT_TRUE(rowStarts(p.screen(), 2, std::string(79, ' ')));
  p.send("NOP");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "NOP"); }));
  p.send("\x1bs");  // Alt-S saves under the name, without asking for one
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_EQ(savedLines("fresh.kx9"), std::vector<std::string>{"NOP"});
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(Conventions, AFileThatCannotBeReadShowsItsBoxAndLeavesNoname) {
  // Root reads any file: a directory is what cannot be read here.
  ASSERT_EQ(::mkdir(dir.file("dir.kx9").c_str(), 0755), 0);
  PtySession p(kEditorBinary, in({"dir.kx9"}));
  ASSERT_TRUE(p.waitForText("Fatal Error", 15000));
  EXPECT_TRUE(p.screen().contains("Not loaded: "));
  p.sendEsc();
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Fatal Error"); }));
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_EQ(nameField(p.screen()), "NONAME.KX9  ");
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(Conventions, AFileNobodyMayReadShowsItsBoxAndLeavesNoname) {
  // As an unprivileged user, for whom a file of mode 000 cannot be opened.
  write("locked.kx9", "secret\r\n");
  ASSERT_EQ(::chmod(dir.file("locked.kx9").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  PtySession p("/usr/bin/setpriv", in({"--reuid=65534", "--regid=65534", "--clear-groups",
                                       kEditorBinary, "locked.kx9"}));
  ASSERT_TRUE(p.waitForText("Fatal Error", 15000));
  EXPECT_TRUE(p.screen().contains("Not loaded: " + errorReason(EACCES)));
  p.sendEsc();
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Fatal Error"); }));
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_EQ(nameField(p.screen()), "NONAME.KX9  ");
  EXPECT_FALSE(p.screen().contains("secret"));
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
}

struct Ran {
  int status;
  std::string out, err;
};

// The program with no terminal at all: input from /dev/null, output to files.
Ran runWithoutTerminal(const TempDir& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.path() + "' && '" + kEditorBinary + "' " + args +
                          " </dev/null >out.txt 2>err.txt";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir.file("out.txt")),
          readFile(dir.file("err.txt"))};
}

TEST_F(Conventions, HelpVersionAndUsageNeedNoTerminal) {
  const Ran help = runWithoutTerminal(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kx9edit", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const Ran version = runWithoutTerminal(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kx9edit ", 0), 0u) << version.out;
  EXPECT_EQ(version.err, "");
  for (const char* bad : {"--bogus", "a.kx9 b.kx9", "-q"}) {
    const Ran r = runWithoutTerminal(dir, bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(r.err.find("Usage: kx9edit"), std::string::npos) << bad << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << bad << ": " << r.err;
  }
  // Without arguments a terminal is still needed.
  EXPECT_EQ(runWithoutTerminal(dir, "").status, 1);
}

TEST_F(Conventions, APasteIsTypedTextAndNeverACommand) {
  PtySession p(kEditorBinary, in());
  ASSERT_TRUE(waitStarted(p));
  ASSERT_TRUE(bracketedPasteOn(p));
  // Esc alone, Esc x (Alt-X), Ctrl-Y (delete line), Esc [ A (Up), CR LF.
  p.send(std::string(kPasteOn) + "ORG 100\x1b\r\n\tLDA\x19 #1\r\n\x1bxHLT\x1b[A\r\nEND" +
         kPasteOff);
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 5, "END"); }));
  ASSERT_TRUE(p.waitQuiet(400));
  EXPECT_FALSE(p.screen().contains(kQuestion)) << "a pasted Esc left the editor";
  EXPECT_FALSE(p.exited());
  // The file name pasted with a line end: only its characters, and the
  // Enter is the user's.
  p.send("\x1bs");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  p.send(std::string(kPasteOn) + "pas\x1bted\t.kx9\r\n" + kPasteOff);
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return vt.contains("pasted.kx9"); }));
  ASSERT_TRUE(p.waitQuiet(400));
  EXPECT_TRUE(p.screen().contains("Enter Filename :")) << "a pasted line end confirmed";
  p.send("\r");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Enter Filename"); }));
  ASSERT_TRUE(p.waitQuiet());
  // Tab moves to the next tab stop as typed; its column is the editor's.
  const std::vector<std::string> lines = savedLines("pasted.kx9");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ORG 100");
  EXPECT_EQ(lines[1].substr(lines[1].find_first_not_of(' ')), "LDA #1");
  EXPECT_GT(lines[1].find_first_not_of(' '), 0u) << "the Tab was lost";
  EXPECT_EQ(lines[2], "xHLT[A");
  EXPECT_EQ(lines[3], "END");
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
}

// A terminal that passes a pasted end marker through (tmux does): the bytes
// after it in the same burst are still pasted text, never Alt-N and its
// answer.
TEST_F(Conventions, APasteThatCarriesAnEndMarkerCannotEndItself) {
  PtySession p(kEditorBinary, in());
  ASSERT_TRUE(waitStarted(p));
  p.send("keep");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "keep"); }));
  ASSERT_TRUE(p.waitQuiet());
  p.send(std::string(kPasteOn) + "x" + kPasteOff + "\x1bnn\x1b[A\x1bx\r" + kPasteOff);
  ASSERT_TRUE(p.waitQuiet(400));
  EXPECT_FALSE(p.screen().contains(kQuestion));
  EXPECT_TRUE(rowStarts(p.screen(), 2, "keepxnn[Ax ")) << p.screen().rowText(2);
  EXPECT_FALSE(p.exited());
  // Keys typed after the pause are keys again.
  p.send("\x1bn");
  ASSERT_TRUE(p.waitForText(kQuestion));
  p.send("n");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains(kQuestion); }));
  // Still changed after N: leaving asks again.
  p.sendEsc();
  ASSERT_TRUE(p.waitForText(kQuestion));
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(Conventions, APasteOfTenThousandLinesIsShownInOneFrame) {
  PtySession p(kEditorBinary, in());
  ASSERT_TRUE(waitStarted(p));
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += "L" + std::to_string(i) + " NOP\r\n";
  text += "LAST";
  const std::size_t before = p.output().size();
  p.send(kPasteOn + text + kPasteOff);
  // The text window's last row stays empty, as it always does.
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 24, "LAST"); }, 60000));
  ASSERT_TRUE(p.waitQuiet(400));
  EXPECT_TRUE(rowStarts(p.screen(), 23, "L10000 NOP"));
  EXPECT_NE(p.screen().rowText(1).find("Line 10000"), std::string::npos) << p.screen().rowText(1);
  const std::size_t sent = p.output().size() - before;
  // One frame is at most what a whole repaint of the same screen costs (as
  // after a resize); frames on the way, while the paste arrives, add to it.
  const std::size_t beforeRepaint = p.output().size();
  p.resize(26, 80);
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 24, "LAST"); }));
  ASSERT_TRUE(p.waitQuiet(400));
  const std::size_t repaint = p.output().size() - beforeRepaint;
  EXPECT_LE(sent, repaint) << "bytes sent for the paste against a whole repaint";
}

TEST_F(Conventions, ANameWrittenInOneGoIntoTheFieldArrivesWhole) {
  PtySession p(kEditorBinary, in());
  ASSERT_TRUE(waitStarted(p));
  p.send("x");
  p.send("\x1bs");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  p.send("hello.kx9\r");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Enter Filename"); }));
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_EQ(savedLines("hello.kx9"), std::vector<std::string>{"x"});
  EXPECT_EQ(nameField(p.screen()), "hello.kx9   ");
}

// Text typed, so that Esc asks the question; the terminal shrunk under the
// notice; and Esc pressed where nobody sees it.
void escUnderTheNotice(PtySession& p) {
  ASSERT_TRUE(waitStarted(p));
  p.send("x");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "x"); }));
  p.resize(20, 60);
  ASSERT_TRUE(p.waitForText("KX9EDIT needs a terminal of 80 x 24"));
  p.sendEsc();
}

TEST_F(Conventions, KeysWaitWhileTheTerminalIsTooSmall) {
  PtySession p(kEditorBinary, in());
  ASSERT_NO_FATAL_FAILURE(escUnderTheNotice(p));
  p.send("n");
  p.pump(1500);
  EXPECT_FALSE(p.exited()) << "Esc, n acted on a screen nobody saw";
  EXPECT_TRUE(p.screen().contains("needs a terminal of 80 x 24"));
  EXPECT_FALSE(p.screen().contains(kQuestion));
  p.resize(24, 80);
  // Now they act: the question, answered by the n that waited.
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_NE(p.output().find(kQuestion), std::string::npos) << "the question was never shown";
}

TEST_F(Conventions, AQuestionAskedOnceTheScreenIsBackWaitsForItsAnswer) {
  PtySession p(kEditorBinary, in());
  ASSERT_NO_FATAL_FAILURE(escUnderTheNotice(p));
  p.pump(1000);
  EXPECT_FALSE(p.screen().contains(kQuestion));
  p.resize(24, 80);
  ASSERT_TRUE(p.waitForText(kQuestion));
  EXPECT_FALSE(p.exited());
  p.send("n");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(Conventions, TheBannerKeepsItsThreeSecondsAcrossASmallTerminal) {
  PtySession p(kEditorBinary, in());
  ASSERT_TRUE(p.waitForText(kBannerTitle, 15000));
  p.resize(20, 60);
  ASSERT_TRUE(p.waitForText("KX9EDIT needs a terminal of 80 x 24"));
  // Longer than the banner's three seconds: its clock must have stood.
  p.pump(3500);
  p.resize(25, 80);
  EXPECT_TRUE(p.waitForText(kBannerTitle, 2000)) << "the banner's time ran out unseen";
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains(kBannerTitle); }, 10000));
}

// GNU screen's entry has no bce: the emulator erases in the default colour.
TEST_F(Conventions, WithoutBceEveryCellOfTheBannerAndTheTextIsInItsColour) {
  PtySession::Options opt = in();
  opt.env = {"TERM=screen", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
  opt.bce = false;
  PtySession p(kEditorBinary, opt);
  ASSERT_TRUE(p.waitForText(kBannerTitle, 15000));
  ASSERT_TRUE(p.waitQuiet());
  auto noDefault = [](const VtScreen& vt, int top) {
    int bad = 0;
    for (int r = top; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) bad += vt.cell(r, c).bg.isDefault;
    }
    return bad;
  };
  EXPECT_EQ(noDefault(p.screen(), 1), 0) << "banner cells in the default colour";
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains(kBannerTitle); }, 15000));
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_EQ(noDefault(p.screen(), 1), 0) << "text window cells in the default colour";
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(p.screen().cell(2, c).bg.index, 4) << c;
}

}  // namespace
}  // namespace kx9::test
