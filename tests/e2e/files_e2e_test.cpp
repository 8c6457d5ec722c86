// Saving and loading in the real program under a terminal emulator: the
// bytes that reach the disk, and the text that comes back from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

struct FilesE2e : ::testing::Test {
  TempDir dir;
  PtySession::Options options() const {
    PtySession::Options opt;
    opt.cwd = dir.path();
    return opt;
  }
  // A file far too large to read while the user waits (a terabyte of
  // holes), named in the Load field; its load under way.
  void startLongLoad(PtySession& p) {
    writeFile(dir.file("huge.kx9"), "");
    ASSERT_EQ(::truncate(dir.file("huge.kx9").c_str(), off_t{1} << 40), 0) << std::strerror(errno);
    ASSERT_TRUE(waitStarted(p));
    p.send("\x1bl");
    ASSERT_TRUE(p.waitForText("Enter Filename :"));
    ASSERT_TRUE(typeFileName(p, "huge.kx9"));
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "Loading ... "); }));
  }
};

TEST_F(FilesE2e, TypedTextIsSavedAndLoadedBack) {
  {
    PtySession p(kEditorBinary, options());
    ASSERT_TRUE(waitStarted(p));
    p.send("LDA @10\r");
    p.send("ADD");
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 3, "ADD"); }));
    p.send("\x1bs");
    ASSERT_TRUE(p.waitForText("Enter Filename :"));
    ASSERT_TRUE(typeFileName(p, "prog")) << "the field did not take prog";
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Enter Filename"); }));
    ASSERT_TRUE(p.waitQuiet());
    EXPECT_EQ(readFile(dir.file("prog.kx9")), pad79("LDA @10") + "\r\n" + pad79("ADD") + "\r\n");
    // Saved: leaving asks nothing.
    p.send("\x1bx");
    EXPECT_EQ(p.waitExit(10000), 0);
  }
  PtySession p(kEditorBinary, options());
  ASSERT_TRUE(waitStarted(p));
  p.send("\x1bl");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  ASSERT_TRUE(typeFileName(p, "prog")) << "the field did not take prog";
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) {
    return rowStarts(vt, 2, "LDA @10") && rowStarts(vt, 3, "ADD") && !vt.contains("Enter Filename");
  }));
  // A change, then Alt-X: the question, answered yes, saves over the file.
  p.send("X");
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "XLDA @10"); }));
  p.send("\x1bx");
  ASSERT_TRUE(p.waitForText("File not saved! Save (Y/N)?"));
  p.send("y");
  EXPECT_EQ(p.waitExit(10000), 0);
  EXPECT_EQ(readFile(dir.file("prog.kx9")), pad79("XLDA @10") + "\r\n" + pad79("ADD") + "\r\n");
}

TEST_F(FilesE2e, LoadingAFileWithLineFeedsOnly) {
  writeFile(dir.file("unix.kx9"), "first\nsecond\n\nfourth");
  PtySession p(kEditorBinary, options());
  ASSERT_TRUE(waitStarted(p));
  p.send("\x1bl");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  ASSERT_TRUE(typeFileName(p, "unix")) << "the field did not take unix";
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) {
    return rowStarts(vt, 2, "first ") && rowStarts(vt, 3, "second ") && rowStarts(vt, 5, "fourth ");
  }));
  p.send("\x1bs");  // named after the load: written at once
  p.waitQuiet();
  p.send("\x1bx");
  EXPECT_EQ(p.waitExit(10000), 0);
  EXPECT_EQ(readFile(dir.file("unix.kx9")), pad79("first") + "\r\n" + pad79("second") + "\r\n" +
                                                pad79("") + "\r\n" + pad79("fourth") + "\r\n");
}

// A long load shows how far it is, and Esc stops it with the empty text.
TEST_F(FilesE2e, ALongLoadShowsItsProgressAndEscStopsIt) {
  PtySession p(kEditorBinary, options());
  startLongLoad(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.screen().rowText(2).find(" %   (Esc stops)") != std::string::npos)
      << p.screen().rowText(2);
  p.sendEsc();
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Loading"); }));
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_TRUE(rowStarts(p.screen(), 2, std::string(79, ' ')));
  EXPECT_NE(p.screen().rowText(1).find("NONAME.KX9"), std::string::npos) << p.screen().rowText(1);
  EXPECT_FALSE(p.exited());
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0) << "the empty text asks nothing";
}

// The terminal made too small during such a load: the notice stands, Esc
// typed under it waits (nothing is acted on blind) while the load goes on,
// and once the window is large again it stops the load all the same.
TEST_F(FilesE2e, AnEscTypedWhileTheTerminalIsTooSmallStopsTheLoadOnceItIsShown) {
  PtySession p(kEditorBinary, options());
  startLongLoad(p);
  if (HasFatalFailure()) return;
  p.resize(10, 40);
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_FALSE(p.screen().contains("Loading")) << "the progress shown in a window too small";
  p.sendEsc();
  p.pump(500);
  EXPECT_FALSE(p.exited());
  p.resize(25, 80);
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) {
    return vt.rowText(1).find("NONAME.KX9") != std::string::npos && !vt.contains("Loading");
  })) << p.screen().rowText(2);
  ASSERT_TRUE(p.waitQuiet());
  EXPECT_TRUE(rowStarts(p.screen(), 2, std::string(79, ' '))) << "the load stopped, nothing kept";
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0) << "the empty text asks nothing";
}

}  // namespace
}  // namespace kx9::test
