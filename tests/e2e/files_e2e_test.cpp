// Saving and loading in the real program under a terminal emulator: the
// bytes that reach the disk, and the text that comes back from it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

namespace kx9::test {
namespace {

const std::string kEditor = KX9_BINARY_DIR "/kx9edit";

bool rowStarts(const VtScreen& vt, int row, const std::string& text) {
  return vt.rowText(row).substr(0, text.size()) == text;
}

// The field drops keys typed while it draws, as the keyboard buffer did: a
// name is typed one key at a time, each waited for on the screen.
void typeName(PtySession& p, const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    p.send(name.substr(i, 1));
    ASSERT_TRUE(p.waitFor([&](const VtScreen& vt) {
      return vt.cell(7, 26 + static_cast<int>(i)).ch == static_cast<char32_t>(name[i]);
    })) << "the field did not show "
        << name.substr(0, i + 1);
  }
  p.send("\r");
}

struct FilesE2e : ::testing::Test {
  TempDir dir;
  PtySession::Options options() const {
    PtySession::Options opt;
    opt.cwd = dir.path();
    return opt;
  }
  // Waits for the banner and then for the text window after it.
  static void started(PtySession& p) {
    const std::string title = "K X  9  -  E D I T O R";
    ASSERT_TRUE(p.waitForText(title, 15000));
    ASSERT_TRUE(p.waitFor([&](const VtScreen& vt) { return !vt.contains(title); }, 15000));
    ASSERT_TRUE(p.waitQuiet());
  }
};

TEST_F(FilesE2e, TypedTextIsSavedAndLoadedBack) {
  {
    PtySession p(kEditor, options());
    started(p);
    p.send("LDA @10\r");
    p.send("ADD");
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 3, "ADD"); }));
    p.send("\x1bs");
    ASSERT_TRUE(p.waitForText("Enter Filename :"));
    typeName(p, "prog");
    ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains("Enter Filename"); }));
    ASSERT_TRUE(p.waitQuiet());
    EXPECT_EQ(readFile(dir.file("prog.kx9")), pad79("LDA @10") + "\r\n" + pad79("ADD") + "\r\n");
    // Saved: leaving asks nothing.
    p.send("\x1bx");
    EXPECT_EQ(p.waitExit(10000), 0);
  }
  PtySession p(kEditor, options());
  started(p);
  p.send("\x1bl");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  typeName(p, "prog");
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
  PtySession p(kEditor, options());
  started(p);
  p.send("\x1bl");
  ASSERT_TRUE(p.waitForText("Enter Filename :"));
  typeName(p, "unix");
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

}  // namespace
}  // namespace kx9::test
