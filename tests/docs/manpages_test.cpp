// The manual pages render cleanly with both tools a user reads them with.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/shell.h"

namespace kx9::test {
namespace {

// The fixed locale, width and pager make the text independent of the user's settings and terminal.
// The exit status is not looked at: if man fails and prints nothing, the search for the sections
// fails instead.
std::string rendered(const std::string& page) {
  return shell("LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l " + quoted(page) + " 2>/dev/null")
      .text;
}

const std::string kManDir = KX9_SOURCE_DIR "/docs/man/";

struct PageCase {
  const char* file;
  std::vector<std::string> sections;
};

// An empty string from manWarnings means that it had nothing to report. The sections are then
// searched for in the page as man shows it, not in its source.
TEST(ManualPages, RenderWithoutWarningsAndHoldTheirSections) {
  const PageCase pages[] = {
      {"kx9edit.1",
       {"NAME", "SYNOPSIS", "OPTIONS", "KEYS", "Paste", "FILES", "ENVIRONMENT", "EXIT STATUS",
        "NAME.save", "COLORTERM"}},
      {"kx9asm.1", {"NAME", "SYNOPSIS", "OPTIONS", "DIAGNOSTICS", "EXIT STATUS"}},
  };
  for (const PageCase& p : pages) {
    const std::string page = kManDir + p.file;
    EXPECT_EQ(manWarnings(page), "") << p.file;
    const std::string text = rendered(page);
    for (const std::string& s : p.sections) {
      EXPECT_NE(text.find(s), std::string::npos) << p.file << " has no " << s;
    }
  }
}

TEST(ManualPages, ABrokenPageIsReported) {
  // The check above must be able to fail: an unknown macro and a bad escape.
  TempDir dir;
  // The unnamed stream is destroyed at the end of this statement, which closes the file before
  // manWarnings reads it.
  std::ofstream(dir.file("broken.1")) << ".TH BROKEN 1\n.SH NAME\nbroken \\- x\n.XYZ\n\\fQbad\n";
  EXPECT_NE(manWarnings(dir.file("broken.1")), "");
}

TEST(ManualPages, AreInstalledWithThePrograms) {
  TempDir dir;
  // The prefix sends the installation into the temporary directory, and the installed pages must
  // equal their sources byte for byte.
  const ShellResult o =
      shell("cmake --install '" KX9_BINARY_DIR "' --prefix " + quoted(dir.path()) + " 2>&1");
  ASSERT_EQ(o.status, 0) << o.text;
  for (const char* page : {"kx9edit.1", "kx9asm.1"}) {
    EXPECT_EQ(readFile(dir.file(std::string("share/man/man1/") + page)), readFile(kManDir + page))
        << page;
  }
}

}  // namespace
}  // namespace kx9::test
