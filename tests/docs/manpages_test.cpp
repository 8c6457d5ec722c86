// The manual pages render cleanly with both tools a user reads them with.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

struct Output {
  int status;
  std::string text;
};

Output run(const std::string& cmd) {
  Output o{-1, {}};
  FILE* f = ::popen(cmd.c_str(), "r");
  if (f == nullptr) return o;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) o.text.append(buf, n);
  const int raw = ::pclose(f);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

// What groff and man say about the page on standard error: nothing when clean.
std::string warnings(const std::string& page) {
  const Output groff = run("groff -man -Tutf8 -ww -z '" + page + "' 2>&1");
  const Output man = run("LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l '" + page +
                         "' 2>&1 >/dev/null");
  std::string all = groff.text + man.text;
  if (groff.status != 0) all += "groff failed\n";
  if (man.status != 0) all += "man failed\n";
  return all;
}

std::string rendered(const std::string& page) {
  return run("LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l '" + page + "' 2>/dev/null").text;
}

const std::string kManDir = KX9_SOURCE_DIR "/docs/man/";

struct PageCase {
  const char* file;
  std::vector<std::string> sections;
};

TEST(ManualPages, RenderWithoutWarningsAndHoldTheirSections) {
  const PageCase pages[] = {
      {"kx9edit.1",
       {"NAME", "SYNOPSIS", "OPTIONS", "KEYS", "Paste", "FILES", "ENVIRONMENT", "EXIT STATUS",
        "NAME.save", "COLORTERM"}},
      {"kx9asm.1", {"NAME", "SYNOPSIS", "OPTIONS", "DIAGNOSTICS", "EXIT STATUS"}},
  };
  for (const PageCase& p : pages) {
    const std::string page = kManDir + p.file;
    EXPECT_EQ(warnings(page), "") << p.file;
    const std::string text = rendered(page);
    for (const std::string& s : p.sections) {
      EXPECT_NE(text.find(s), std::string::npos) << p.file << " has no " << s;
    }
  }
}

TEST(ManualPages, ABrokenPageIsReported) {
  // The check above must be able to fail: an unknown macro and a bad escape.
  TempDir dir;
  std::ofstream(dir.file("broken.1")) << ".TH BROKEN 1\n.SH NAME\nbroken \\- x\n.XYZ\n\\fQbad\n";
  EXPECT_NE(warnings(dir.file("broken.1")), "");
}

TEST(ManualPages, AreInstalledWithThePrograms) {
  TempDir dir;
  const Output o = run("cmake --install '" KX9_BINARY_DIR "' --prefix '" + dir.path() + "' 2>&1");
  ASSERT_EQ(o.status, 0) << o.text;
  for (const char* page : {"kx9edit.1", "kx9asm.1"}) {
    EXPECT_EQ(readFile(dir.file(std::string("share/man/man1/") + page)), readFile(kManDir + page))
        << page;
  }
}

}  // namespace
}  // namespace kx9::test
