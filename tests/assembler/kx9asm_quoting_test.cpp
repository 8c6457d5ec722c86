// Names and messages kx9asm prints to standard error cannot command the
// terminal or forge a line: their control bytes are shown escaped.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "assembler/cli.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

std::string errorsOf(const std::vector<std::string>& args, int want) {
  std::ostringstream out, err;
  EXPECT_EQ(kx9asmMain(args, out, err), want);
  return err.str();
}

TEST(Kx9asmQuoting, NamesAndArgumentsOnStandardErrorAreEscaped) {
  TempDir dir;
  // A missing source whose name sets the terminal's title.
  EXPECT_EQ(errorsOf({"m\x1b]0;X\a.kx9"}, 2),
            "kx9asm: m\\e]0;X\\a.kx9: No such file or directory\n");
  // A source error in a file whose name would forge a second report.
  const std::string forged = "p\nfake.kx9:1:5: undefined label\n.kx9";
  writeFile(forged, "jmp nowhere\r\n");
  EXPECT_EQ(errorsOf({forged}, 1),
            "p\\nfake.kx9:1:5: undefined label\\n.kx9:1:5: undefined label\n");
  // An object name that cannot be written, and an unknown option.
  writeFile("good.kx9", "hlt\r\n");
  const std::string err = errorsOf({"-o", "no\x1b[2Jdir/x.OBJ", "good.kx9"}, 2);
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  EXPECT_EQ(err.rfind("kx9asm: no\\e[2Jdir/x.OBJ: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  const std::string usage = errorsOf({"--\x1b[31mred"}, 2);
  EXPECT_EQ(usage.rfind("kx9asm: unrecognized option '--\\e[31mred'; Usage:", 0), 0u) << usage;
}

}  // namespace
}  // namespace kx9::test
