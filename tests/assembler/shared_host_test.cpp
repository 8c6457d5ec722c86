// kx9asm and Alt-A on a host with a hostile second user, the kernel's own
// protections for shared directories assumed off.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/support/child.h"
#include "tests/support/harness.h"
#include "tests/support/shared_host.h"

namespace kx9::test {
namespace {

const std::string kSource = "x: hlt\r\njmp x\r\n";

// In "shared", as the victim works there: D/build is the attacker's link to
// their directory, in which out.OBJ links to the victim's file; e1.OBJ is a
// FIFO the attacker made for anyone to write; p3.OBJ is a hard link to a file
// of the attacker's that anyone may write.
struct Attacked : ::testing::Test {
  TempDir dir;
  SharedHost host;
  void SetUp() override {
    for (const char* s : {"shared/p.kx9", "shared/e1.kx9", "shared/p3.kx9"}) writeFile(s, kSource);
    host.attack([&] {
      ASSERT_EQ(::symlink(dir.file("attacker").c_str(), "shared/build"), 0) << std::strerror(errno);
      ASSERT_EQ(::symlink(dir.file("precious").c_str(), "attacker/out.OBJ"), 0);
      ASSERT_EQ(::mkfifo("shared/e1.OBJ", 0666), 0);
      ASSERT_EQ(::chmod("shared/e1.OBJ", 0666), 0);
      writeFile("shared/att", "x\n");
      ASSERT_EQ(::chmod("shared/att", 0666), 0);
      ASSERT_EQ(::link("shared/att", "shared/p3.OBJ"), 0);
    });
  }
  void expectNothingWritten() {
    EXPECT_TRUE(host.preciousIntact());
    EXPECT_EQ(readFile("shared/att"), "x\n");
    EXPECT_EQ(dirEntries("attacker"), std::set<std::string>{"out.OBJ"});
    EXPECT_EQ(dirEntries("shared"), (std::set<std::string>{"p.kx9", "e1.kx9", "p3.kx9", "build",
                                                           "e1.OBJ", "att", "p3.OBJ", "err.txt"}));
  }
};

// The real program, in the shared directory; a wait in an open would be
// ended by timeout (status 124).
TEST_F(Attacked, Kx9asmRefusesEachAtOnce) {
  writeFile("shared/err.txt", "");
  // The attacker reading the FIFO: its open would not even wait.
  const int reader = ::open("shared/e1.OBJ", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  struct {
    const char* args;
    const char* err;
  } cases[] = {
      {"-o build/out.OBJ p.kx9", "kx9asm: build/out.OBJ: another user's link\n"},
      {"-o build/new.OBJ p.kx9", "kx9asm: build/new.OBJ: another user's link\n"},
      {"e1.kx9", "kx9asm: e1.OBJ: another user's file\n"},
      {"p3.kx9", "kx9asm: p3.OBJ: another user's file\n"},
  };
  for (const auto& c : cases) {
    const std::string line = std::string("cd shared && timeout 20 ") + KX9_BINARY_DIR + "/kx9asm " +
                             c.args + " 2>err.txt";
    const int rc = std::system(line.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2) << c.args;
    EXPECT_EQ(readFile("shared/err.txt"), c.err) << c.args;
  }
  char buf[16];
  EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "the attacker read the object";
  ::close(reader);
  expectNothingWritten();
}

// Alt-A on the same names, in a child that an alarm ends should an open
// wait: the error box tells why, and nothing is written.
TEST_F(Attacked, AltARefusesEachInItsErrorBox) {
  writeFile("shared/err.txt", "");
  inChild(
      [] {
        ::alarm(20);
        return true;
      },
      "no alarm",
      [&] {
        struct {
          const char* source;
          const char* box;
        } cases[] = {
            {"shared/e1.kx9", "Object file: another user's file"},
            {"shared/p3.kx9", "Object file: another user's file"},
            {"shared/build/q.kx9", "Object file: another user's link"},
        };
        for (const auto& c : cases) {
          Harness h;
          h.start();
          std::vector<Screen> waits;
          h.keys.onWait = [&] { waits.push_back(h.ed->svc.screen); };
          h.setText({"x: hlt", "jmp x"});
          h.ed->st.SOURCENAME = STRING79(c.source);
          h.keys.ext(key::AltA).key(key::Esc);
          ASSERT_TRUE(h.drain()) << c.source;
          ASSERT_FALSE(waits.empty()) << c.source;
          std::string shown;
          const std::string box = c.box;
          for (int col = 22; col < 22 + static_cast<int>(box.size()); ++col)
            shown.push_back(static_cast<char>(waits.back().ch(col, 7)));
          EXPECT_EQ(shown, box) << c.source;
          EXPECT_FALSE(h.ed->st.DONE) << c.source;
        }
      });
  expectNothingWritten();
}

}  // namespace
}  // namespace kx9::test
