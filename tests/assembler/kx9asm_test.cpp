// The command-line assembler: same object files as Alt-A, its messages and
// exit codes.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "assembler/cli.h"
#include "tests/assembler/asm_support.h"

namespace kx9::test {
namespace {

struct Result {
  int status;
  std::string out, err;
};

Result kx9asm(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = kx9asmMain(args, out, err);
  return {status, out.str(), err.str()};
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::vector<std::string> generated() {
  std::vector<std::string> t = {"; generated", "@-9"};
  for (int i = 0; i < 150; ++i) {
    t.push_back("l" + std::to_string(i) + ":");
    t.push_back("  jmp l" + std::to_string((i * 7) % 150) + " ; x");
  }
  t.push_back("@$1");
  t.push_back("   def 12");
  return t;
}

TEST(Kx9asm, WritesTheSameBytesAsAltA) {
  const std::vector<std::vector<std::string>> sources = {
      {"; DEMO", "START: LDA @10", "       ADD", "       JMP START", "DATA: DEF 0042"},
      {""},
      {"x: lda @7", "jmp x", "def abcd", "@25", "a: add", "b: add", "jmp b", "c: rla 1",
       "   rra xy", "  ret ; done", "loop:", "hlt", "jmp loop", "@-1", "sub", "mab", "not"},
      generated(),
  };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    TempDir dir;
    writeFile("S.kx9", crlf(sources[i]));
    Result r = kx9asm({"S.kx9"});
    ASSERT_EQ(r.status, 0) << i << r.err;
    EXPECT_EQ(r.err, "");
    Harness h;
    h.start();
    h.setText(sources[i]);
    h.ed->st.SOURCENAME = STRING79("E.kx9");
    h.keys.ext(key::AltA).key(key::Esc);
    h.drain();
    ASSERT_TRUE(h.ed->st.DONE) << i;
    ASSERT_TRUE(fileExists("E.OBJ"));
    EXPECT_EQ(readFile("S.OBJ"), readFile("E.OBJ")) << i;
    // The source file itself keeps its lower-case letters.
    EXPECT_EQ(readFile("S.kx9"), crlf(sources[i])) << i;
  }
}

TEST(Kx9asm, ReadsTheSourceAsTheEditorLoadsIt) {
  TempDir dir;
  // CR alone and LF alone end lines, the rest of a line past column 79 is
  // lost, Ctrl-Z ends the text.
  std::string bytes = "x: hlt\rjmp x\ndef 1234" + std::string(80, ' ') + "lda y\r\nadd\x1AXYZ\r\n";
  writeFile("S.kx9", bytes);
  Result r = kx9asm({"-l", "S.kx9"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("S.OBJ"), "0 HLT\r\n1 JMP 0\r\n2 DEF 1234\r\n3 ADD\r\n");
  EXPECT_EQ(r.out, "0 HLT\n1 JMP 0\n2 DEF 1234\n3 ADD\n");
  EXPECT_EQ(readFile("S.kx9"), bytes);
}

TEST(Kx9asm, ReportsSourceErrorsWithLineAndColumn) {
  struct {
    std::vector<std::string> text;
    const char* err;
  } cases[] = {
      {{"ADD", "xyz"}, "S.kx9:2:1: expected   ' : ' \n"},
      {{"  jmp nowhere"}, "S.kx9:1:7: undefined label\n"},
      {{"hlt", "", "LDA"}, "S.kx9:3:79: adress expression expected\n"},
      {{"DEF"}, "S.kx9:1:3: operand expression expected\n"},
      {{"; c", "  @5 "}, "S.kx9:2:3: Illegal adress expression\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile("S.kx9", crlf(c.text));
    writeFile("S.OBJ", "old\r\n");
    Result r = kx9asm({"S.kx9", "-l"});
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fileExists("S.OBJ")) << c.err;
  }
}

TEST(Kx9asm, ObjectNameAndFileErrors) {
  TempDir dir;
  ASSERT_EQ(::mkdir("sub", 0700), 0);
  writeFile("sub/prog.kx9", "add\r\n");
  writeFile("up.kx9", "hlt\r\n");
  writeFile("X.OBJ", "keep me\r\n");

  Result r = kx9asm({"sub/prog.kx9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("sub/prog.OBJ"), "0 ADD\r\n");

  r = kx9asm({"-o", "out.o", "up.kx9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("out.o"), "0 HLT\r\n");
  EXPECT_FALSE(fileExists("up.OBJ"));

  r = kx9asm({"-osub/../up.kx9", "up.kx9"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kx9asm: sub/../up.kx9: object file would be the source file\n");
  EXPECT_EQ(readFile("up.kx9"), "hlt\r\n");

  r = kx9asm({"X.OBJ"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile("X.OBJ"), "keep me\r\n");

  r = kx9asm({"none.kx9"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kx9asm: none.kx9: No such file or directory\n");

  r = kx9asm({"sub"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kx9asm: sub: Is a directory\n");

  r = kx9asm({"-o", "nodir/x.OBJ", "up.kx9"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kx9asm: nodir/x.OBJ: no such directory\n");
}

TEST(Kx9asm, OptionsAsGnuProgramsTakeThem) {
  TempDir dir;
  writeFile("S.kx9", "x: hlt\r\njmp x\r\n");
  struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected start of standard output
    const char* err;  // expected start of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: kx9asm [-o OBJECT] [-l] SOURCE\n", ""},
      {{"--he"}, 0, "Usage: kx9asm [-o OBJECT] [-l] SOURCE\n", ""},
      {{"--version"}, 0, "kx9asm (KX9EDIT) 1.4\n", ""},
      {{"S.kx9", "--vers"}, 0, "kx9asm (KX9EDIT) 1.4\n", ""},
      {{"-lo", "L.OBJ", "S.kx9"}, 0, "0 HLT\n1 JMP 0\n", ""},
      {{"--", "S.kx9"}, 0, "", ""},
      {{}, 2, "", "kx9asm: missing source file\nUsage: kx9asm"},
      {{"S.kx9", "T.kx9"}, 2, "", "kx9asm: extra operand 'T.kx9'\n"},
      {{"-x", "S.kx9"}, 2, "", "kx9asm: invalid option -- 'x'\n"},
      {{"--list", "S.kx9"}, 2, "", "kx9asm: unrecognized option '--list'\n"},
      {{"S.kx9", "-o"}, 2, "", "kx9asm: option requires an argument -- 'o'\n"},
  };
  for (const auto& c : cases) {
    Result r = kx9asm(c.args);
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << name;
    EXPECT_EQ(r.out.substr(0, std::string(c.out).size()), c.out) << name;
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << name;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("Try 'kx9asm --help'"), std::string::npos) << name;
    } else {
      EXPECT_EQ(r.err, "") << name;
    }
  }
  EXPECT_EQ(readFile("L.OBJ"), "0 HLT\r\n1 JMP 0\r\n");
}

// The installed program itself, with its real streams and exit status.
TEST(Kx9asm, TheProgramExitsWithItsStatus) {
  TempDir dir;
  writeFile("good.kx9", "x: hlt\r\njmp x\r\n");
  writeFile("bad.kx9", "add\r\njmp y\r\n");
  const std::string bin = std::string(KX9_BINARY_DIR) + "/kx9asm";
  auto run = [&](const std::string& args) {
    int rc = std::system((bin + " " + args + " >out.txt 2>err.txt").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  EXPECT_EQ(run("-l good.kx9"), 0);
  EXPECT_EQ(readFile("out.txt"), "0 HLT\n1 JMP 0\n");
  EXPECT_EQ(readFile("good.OBJ"), "0 HLT\r\n1 JMP 0\r\n");
  EXPECT_EQ(run("bad.kx9"), 1);
  EXPECT_EQ(readFile("err.txt"), "bad.kx9:2:5: undefined label\n");
  EXPECT_FALSE(fileExists("bad.OBJ"));
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(readFile("out.txt"), "kx9asm (KX9EDIT) 1.4\n");
  EXPECT_EQ(run(""), 2);
  // A listing that cannot be written is a failure, not a success.
  // The full device's numbers, made here so that nothing outside is named.
  ASSERT_EQ(::mknod("full", S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  int rc = std::system((bin + " -l good.kx9 >full 2>err.txt").c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2);
  EXPECT_EQ(readFile("err.txt"), "kx9asm: write error: standard output\n");
}

}  // namespace
}  // namespace kx9::test
