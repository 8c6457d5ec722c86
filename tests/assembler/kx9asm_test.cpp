// The command-line assembler: same object files as Alt-A, its messages and
// exit codes.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "assembler/cli.h"
#include "tests/assembler/asm_support.h"
#include "tests/support/owndev.h"
#include "tests/support/unprivileged.h"
#include "tests/support/vterm_harness.h"
#include "wind/outputfile.h"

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

const std::string kGoodSourceText = "x: hlt\r\njmp x\r\n";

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
      {{}, 2, "", "kx9asm: missing source file; Usage: kx9asm"},
      {{"S.kx9", "T.kx9"}, 2, "", "kx9asm: extra operand 'T.kx9'; Usage: kx9asm"},
      {{"-x", "S.kx9"}, 2, "", "kx9asm: invalid option -- 'x'; Usage: kx9asm"},
      {{"--list", "S.kx9"}, 2, "", "kx9asm: unrecognized option '--list'; Usage: kx9asm"},
      {{"S.kx9", "-o"}, 2, "", "kx9asm: option requires an argument -- 'o'; Usage: kx9asm"},
  };
  for (const auto& c : cases) {
    Result r = kx9asm(c.args);
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << name;
    EXPECT_EQ(r.out.substr(0, std::string(c.out).size()), c.out) << name;
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << name;
    if (c.status == 2) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << name << ": one line";
    } else {
      EXPECT_EQ(r.err, "") << name;
    }
  }
  EXPECT_EQ(readFile("L.OBJ"), "0 HLT\r\n1 JMP 0\r\n");
}

// Bytes from 128 on are M- and the byte less 128; below 32 and 127 are ^
// and a letter or sign; the rest stand as they are.
TEST(Kx9asm, TheListingOnATerminalShowsEachByteByTheRule) {
  TempDir dir;
  writeFile("t.kx9", std::string("def \x80\x81\x9f\xa0\r\n"
                                 "def \xff\x7f\x1f\0\r\n"
                                 "def \xe1~ !\r\n",
                                 30));
  AsmSurroundings terminal;
  terminal.listingToTerminal = true;
  std::ostringstream out, err;
  ASSERT_EQ(kx9asmMain({"-l", "t.kx9"}, out, err, terminal), 0) << err.str();
  EXPECT_EQ(out.str(), "0 DEF M-^@M-^AM-^_M- \n1 DEF M-^?^?^_^@\n2 DEF M-a~ !\n");
}

TEST(Kx9asm, AnEmptyObjectNameIsAUsageError) {
  TempDir dir;
  writeFile("S.kx9", kGoodSourceText);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "", "S.kx9"}, {"S.kx9", "-o", ""}, {"-lo", "", "S.kx9"}}) {
    Result r = kx9asm(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err.substr(0, 32), "kx9asm: empty object file name; ") << args[0];
    EXPECT_EQ(dirEntries(), std::set<std::string>{"S.kx9"}) << args[0];
  }
}

// A path longer than the editor's 79 characters keeps its whole name, and
// the object goes beside the source under it.
TEST(Kx9asm, AnObjectPathLongerThan79IsWrittenInFull) {
  TempDir dir;
  const std::string sub(77, 'd');
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  for (const char* name : {"/p.kx9", "/program.source"}) {
    writeFile(sub + name, kGoodSourceText);
    Result r = kx9asm({sub + name});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string object = sub + (std::string(name) == "/p.kx9" ? "/p.OBJ" : "/program.OBJrce");
    EXPECT_EQ(readFile(object), "0 HLT\r\n1 JMP 0\r\n") << object;
  }
  EXPECT_EQ(dirEntries(sub),
            (std::set<std::string>{"p.kx9", "p.OBJ", "program.source", "program.OBJrce"}));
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
  // A listing that cannot be written is a failure, not a success, and
  // leaves no object file. The full device's numbers, made here.
  ASSERT_EQ(::mknod("full", S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  int rc = std::system((bin + " -l good.kx9 >full 2>err.txt").c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2);
  EXPECT_EQ(readFile("err.txt"), "kx9asm: write error: standard output\n");
  EXPECT_FALSE(fileExists("good.OBJ"));
}

// The real program through the shell, in the test's directory.
struct Shell {
  std::string bin = std::string(KX9_BINARY_DIR) + "/kx9asm";
  // The exit status, or 128 + the signal that ended the shell's last command.
  int run(const std::string& line) {
    const std::string cmd = "K=" + bin + "; " + line;
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

const std::string kGoodSource = "x: hlt\r\njmp x\r\n";
const std::string kGoodObject = "0 HLT\r\n1 JMP 0\r\n";

TEST(Kx9asmOutput, DescriptorNamesWriteToTheDescriptorAndReplaceNothing) {
  // Under a /dev of the test's own: were a name replaced, it would be no host
  // node.
  withOwnDev([] {
    std::vector<std::string> targets = standardOutputNames();
    targets.push_back("-");
    for (const std::string& target : targets) {
      TempDir dir;
      writeFile("good.kx9", kGoodSource);
      writeFile("log.txt", "earlier\n");
      struct stat before {};
      ASSERT_EQ(::stat("log.txt", &before), 0);
      Shell sh;
      EXPECT_EQ(sh.run("$K -o " + target + " good.kx9 >>log.txt 2>err.txt"), 0)
          << target << readFile("err.txt");
      EXPECT_EQ(readFile("log.txt"), "earlier\n" + kGoodObject) << target;
      struct stat after {};
      ASSERT_EQ(::stat("log.txt", &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << target;
      EXPECT_EQ(dirEntries(), (std::set<std::string>{"good.kx9", "log.txt", "err.txt"})) << target;
      // An error leaves the names alone too; nothing was written to them.
      writeFile("bad.kx9", "jmp nowhere\r\n");
      EXPECT_EQ(sh.run("$K -o " + target + " bad.kx9 >>log.txt 2>err.txt"), 1);
      EXPECT_EQ(readFile("log.txt"), "earlier\n" + kGoodObject) << target;
      EXPECT_EQ(dirEntries(), (std::set<std::string>{"good.kx9", "bad.kx9", "log.txt", "err.txt"}));
    }
  });
}

// The user's own link to a descriptor name, directly or by a relative hop,
// is that descriptor too: the link is neither replaced nor removed.
TEST(Kx9asmOutput, ALinkToADescriptorNameWritesThroughIt) {
  withOwnDev([] {
    TempDir dir;
    writeFile("good.kx9", kGoodSource);
    writeFile("bad.kx9", "jmp nowhere\r\n");
    ASSERT_EQ(::symlink(standardOutputNames().front().c_str(), "out.OBJ"), 0);
    ASSERT_EQ(::symlink("out.OBJ", "hop.OBJ"), 0);
    for (const char* target : {"out.OBJ", "hop.OBJ"}) {
      writeFile("log.txt", "earlier\n");
      Shell sh;
      EXPECT_EQ(sh.run(std::string("$K -o ") + target + " good.kx9 >>log.txt 2>err.txt"), 0)
          << target << readFile("err.txt");
      EXPECT_EQ(sh.run(std::string("$K -o ") + target + " bad.kx9 >>log.txt 2>err.txt"), 1);
      EXPECT_EQ(readFile("log.txt"), "earlier\n" + kGoodObject) << target;
      struct stat st {};
      ASSERT_EQ(::lstat(target, &st), 0) << target;
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << target;
    }
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"good.kx9", "bad.kx9", "out.OBJ", "hop.OBJ",
                                                   "log.txt", "err.txt"}));
  });
}

// Which names stand for a descriptor, and which one: the whole name, the
// number in decimal digits only. Read as names alone, but under a /dev of the
// test's own, so that a regression that looked at the files could reach no
// node of the host.
TEST(Kx9asmOutput, TheDescriptorNamesAndTheirNumbers) {
  withOwnDev([] {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    const std::string other = "/proc/" + std::to_string(::getppid()) + "/fd/";
    const std::pair<std::string, int> cases[] = {
        {"-", 1},
        {ownDev("stdout"), 1},
        {ownDev("stderr"), 2},
        {ownDev("fd/0"), 0},
        {ownDev("fd/1"), 1},
        {ownDev("fd/12"), 12},
        {ownDev("fd/123456789"), 123456789},
        {"/proc/self/fd/3", 3},
        {"/proc/thread-self/fd/4", 4},
        {own + "5", 5},
        {ownDev("fd/1x"), -1},
        {ownDev("fd/x1"), -1},
        {ownDev("fd/"), -1},
        {ownDev("fd/+1"), -1},
        {ownDev("fd/-1"), -1},
        {ownDev("fd/1234567890"), -1},
        {ownDev("stdoutx"), -1},
        {ownDev("stderr/"), -1},
        {"dev/stdout", -1},
        {"--", -1},
        {"/proc/self/fd1", -1},
        {other + "5", -1},
    };
    for (const auto& [name, fd] : cases) EXPECT_EQ(descriptorNamed(name), fd) << name;
  });
}

// Standard error by name, a relative link to standard output, and a name
// that only starts like a descriptor's, under a /dev of the test's own.
TEST(Kx9asmOutput, StandardErrorARelativeLinkAndANearMiss) {
  withOwnDev([] {
    TempDir dir;
    writeFile("good.kx9", kGoodSource);
    Shell sh;
    writeFile("log.txt", "earlier\n");
    EXPECT_EQ(sh.run("$K -o " + ownDev("stderr") + " good.kx9 2>>log.txt >out.txt"), 0);
    EXPECT_EQ(readFile("log.txt"), "earlier\n" + kGoodObject);
    EXPECT_EQ(readFile("out.txt"), "");
    // Descriptor 0 is a descriptor like any other, when it is open for writing.
    writeFile("log.txt", "earlier\n");
    EXPECT_EQ(sh.run("$K -o " + ownDev("fd/0") + " good.kx9 0>>log.txt"), 0);
    EXPECT_EQ(readFile("log.txt"), "earlier\n" + kGoodObject);
    // From the test's directory up to / and down to dev/stdout.
    std::string up;
    for (char c : dir.path())
      if (c == '/') up += "../";
    ASSERT_EQ(::symlink((up + "dev/stdout").c_str(), "rel.OBJ"), 0);
    writeFile("log.txt", "earlier\n");
    EXPECT_EQ(sh.run("$K -o rel.OBJ good.kx9 >>log.txt 2>err.txt"), 0) << readFile("err.txt");
    EXPECT_EQ(readFile("log.txt"), "earlier\n" + kGoodObject);
    struct stat st {};
    ASSERT_EQ(::lstat("rel.OBJ", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Not descriptor 1: a file that cannot be made there, and nothing on
    // standard output.
    writeFile("log.txt", "earlier\n");
    EXPECT_EQ(sh.run("$K -o " + ownDev("fd/1x") + " good.kx9 >>log.txt 2>err.txt"), 2);
    EXPECT_EQ(readFile("log.txt"), "earlier\n");
    EXPECT_EQ(readFile("err.txt").substr(0, 20), "kx9asm: " + ownDev("fd/1x") + ": ")
        << readFile("err.txt");
  });
}

// A disk is never an object file: a block device node, by name or by a
// link, is refused before it is opened. Its numbers are of the range kept
// for local use, which no driver takes.
TEST(Kx9asmOutput, ABlockDeviceIsRefused) {
  withOwnDev([] {
    TempDir dir;
    writeFile("good.kx9", kGoodSource);
    const std::string disk = ownDev("kx9disk");
    ASSERT_EQ(::mknod(disk.c_str(), S_IFBLK | 0600, makedev(60, 0)), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink(disk.c_str(), "disk.OBJ"), 0);
    Shell sh;
    for (const std::string& target : {disk, std::string("disk.OBJ")}) {
      EXPECT_EQ(sh.run("$K -o " + target + " good.kx9 2>err.txt"), 2) << target;
      EXPECT_EQ(readFile("err.txt"), "kx9asm: " + target + ": not a regular file\n") << target;
      struct stat st {};
      ASSERT_EQ(::stat(disk.c_str(), &st), 0);
      EXPECT_TRUE(S_ISBLK(st.st_mode)) << target;
      EXPECT_EQ(st.st_rdev, makedev(60, 0)) << target;
    }
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"good.kx9", "disk.OBJ", "err.txt"}));
  });
}

// A source that is no file (a FIFO, with or without a writer; a device) is
// refused at once, by name, and nothing is written.
TEST(Kx9asmSource, ASourceThatIsNoRegularFileIsRefused) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("s.kx9", 0600), 0);
  ASSERT_EQ(::mknod("d.kx9", S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  const int writer = ::open("s.kx9", O_RDWR | O_NONBLOCK | O_CLOEXEC);  // one with a writer too
  ASSERT_GE(writer, 0);
  for (const std::string name : {"s.kx9", "d.kx9"}) {
    const Result r = kx9asm({name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, "kx9asm: " + name + ": not a regular file\n");
  }
  ::close(writer);
  EXPECT_EQ(dirEntries(), (std::set<std::string>{"d.kx9", "s.kx9"}));
}

// A file that stat gives no size, as those under /proc, is read to its
// end: the process's own name, set to an instruction, assembles to it.
TEST(Kx9asmSource, AFileOfNoSizeIsReadToItsEnd) {
  TempDir dir;
  char was[17] = {};
  ASSERT_EQ(::prctl(PR_GET_NAME, was), 0);
  ASSERT_EQ(::prctl(PR_SET_NAME, "hlt"), 0);
  const Result r = kx9asm({"-o", "out.OBJ", "/proc/self/comm"});
  ASSERT_EQ(::prctl(PR_SET_NAME, was), 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile("out.OBJ"), "0 HLT\r\n");
}

// The object is compared with the source by what the walk reaches, not by
// names: a name too long to stat, through a link, that comes back to the
// source is refused, and the source stays as it was.
TEST(Kx9asmSource, AnObjectNameThatReachesTheSourceIsRefused) {
  TempDir dir;
  ASSERT_EQ(::mkdir("sub", 0700), 0);
  ASSERT_EQ(::mkdir("sub/inner", 0700), 0);
  ASSERT_EQ(::mkdir("sub/inner/a", 0700), 0);
  ASSERT_EQ(::symlink("sub/inner", "up"), 0);
  writeFile("sub/src.kx9", kGoodSourceText);
  std::string object = "up/";
  for (int i = 0; i < 900; ++i) object += "a/../";
  object += "../src.kx9";
  ASSERT_GT(object.size(), std::size_t{PATH_MAX});
  const Result r = kx9asm({"-o", object, "sub/src.kx9"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("object file would be the source file"), std::string::npos) << r.err;
  EXPECT_EQ(readFile("sub/src.kx9"), kGoodSourceText);
  EXPECT_EQ(dirEntries("sub"), (std::set<std::string>{"inner", "src.kx9"}));
}

TEST(Kx9asmOutput, PipesFifosAndDevicesAreWrittenThrough) {
  TempDir dir;
  writeFile("good.kx9", kGoodSource);
  Shell sh;
  EXPECT_EQ(sh.run("$K -o - good.kx9 | cat >piped.txt"), 0);
  EXPECT_EQ(readFile("piped.txt"), kGoodObject);
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  // The reader first: a FIFO that nobody reads is refused at once, since
  // the open would wait for one without end.
  EXPECT_EQ(sh.run("timeout 20 $K -o fifo good.kx9 2>err.txt"), 2);
  EXPECT_EQ(readFile("err.txt"), "kx9asm: fifo: no reader on the FIFO\n");
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  EXPECT_EQ(sh.run("timeout 20 $K -o fifo good.kx9"), 0);
  std::string got(256, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  EXPECT_EQ(got.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), kGoodObject);
  ASSERT_EQ(::mknod("null", S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  EXPECT_EQ(sh.run("$K -o null good.kx9"), 0);
  struct stat st {};
  ASSERT_EQ(::stat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(dirEntries(),
            (std::set<std::string>{"good.kx9", "piped.txt", "fifo", "err.txt", "null"}));
}

// A listing or object for a standard output that was closed would be lost:
// the run is refused before anything is written. Without them, a closed
// descriptor is only filled so that no file becomes it. Under a /dev of the
// test's own, since one case names standard output by its node.
TEST(Kx9asmOutput, ClosedStandardOutputIsRefusedAndNeverBecomesTheObjectFile) {
  withOwnDev([] {
    TempDir dir;
    writeFile("good.kx9", kGoodSource);
    Shell sh;
    for (const std::string& args : {std::string("-l good.kx9"), std::string("-o - good.kx9"),
                                    "-o " + ownDev("stdout") + " good.kx9"}) {
      EXPECT_EQ(sh.run("$K " + args + " >&- 2>err.txt"), 2) << args;
      EXPECT_EQ(readFile("err.txt"), "kx9asm: standard output is closed\n") << args;
      EXPECT_EQ(dirEntries(), (std::set<std::string>{"good.kx9", "err.txt"})) << args;
    }
    EXPECT_EQ(sh.run("$K good.kx9 >&- <&- 2>&-"), 0);
    EXPECT_EQ(readFile("good.OBJ"), kGoodObject);
  });
}

TEST(Kx9asmOutput, AReaderThatGoesAwayLeavesNoTemporaryAndNoObject) {
  TempDir dir;
  std::string big;
  for (int i = 0; i < 40000; ++i) big += "add\r\n";
  writeFile("big.kx9", big);
  writeFile("big.OBJ", "an older object\r\n");
  Shell sh;
  sh.run("$K -l big.kx9 2>err.txt | head -1 >first.txt");
  EXPECT_EQ(readFile("first.txt"), "0 ADD\n");
  EXPECT_EQ(readFile("err.txt"), "") << "ended by the signal, quietly";
  EXPECT_EQ(dirEntries(), (std::set<std::string>{"big.kx9", "err.txt", "first.txt"}));
}

TEST(Kx9asmOutput, APlantedLinkForTheObjectIsRefused) {
  TempDir dir;
  ASSERT_EQ(::mkdir("shared", 0755), 0);
  ASSERT_EQ(::chmod("shared", 01777), 0);
  writeFile("shared/p.kx9", "x: hlt\r\n");
  writeFile("mine.txt", "precious\n");
  ASSERT_EQ(::symlink(dir.file("mine.txt").c_str(), "shared/p.OBJ"), 0);
  ASSERT_EQ(::lchown("shared/p.OBJ", 65534, 65534), 0) << std::strerror(errno);
  Shell sh;
  EXPECT_EQ(sh.run("$K shared/p.kx9 2>err.txt"), 2);
  EXPECT_EQ(readFile("err.txt"), "kx9asm: shared/p.OBJ: another user's link\n");
  EXPECT_EQ(readFile("mine.txt"), "precious\n");
  EXPECT_TRUE(fileExists("shared/p.OBJ")) << "another user's link is not ours to remove";
  // Nor to a device, which would be written straight through.
  ASSERT_EQ(::mknod("null", S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  ASSERT_EQ(::symlink(dir.file("null").c_str(), "shared/q.OBJ"), 0);
  ASSERT_EQ(::lchown("shared/q.OBJ", 65534, 65534), 0);
  EXPECT_EQ(sh.run("$K -o shared/q.OBJ shared/p.kx9 2>err.txt"), 2);
  EXPECT_EQ(readFile("err.txt"), "kx9asm: shared/q.OBJ: another user's link\n");
}

TEST(Kx9asmOutput, ARunToldToStopLeavesNothing) {
  TempDir dir;
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "l" + std::to_string(i) + ": add\r\n";
  writeFile("big.kx9", big);
  writeFile("big.OBJ", "an older object\r\n");
  // At every stage: the first pass, the read at its end, the second pass.
  for (int askedBeforeStop : {1, 5, 8}) {
    int asked = 0;
    AsmSurroundings around;
    around.stop = [&] { return ++asked >= askedBeforeStop; };
    std::ostringstream out, err;
    EXPECT_EQ(kx9asmMain({"-l", "big.kx9"}, out, err, around), 2) << askedBeforeStop;
    EXPECT_EQ(asked, askedBeforeStop) << "it stops at the first look that says so";
    EXPECT_EQ(dirEntries(), std::set<std::string>{"big.kx9"}) << askedBeforeStop;
    EXPECT_EQ(readFile("big.kx9"), big) << "the source is never changed";
    writeFile("big.OBJ", "an older object\r\n");
  }
}

TEST(Kx9asmOutput, AListingOnATerminalShowsControlBytesVisibly) {
  TempDir dir;
  // A DEF operand that would set the terminal's title.
  writeFile("t.kx9", "def \x1b]2;\x07\r\ndef \x9b\x7f\x01z\r\n");
  PtySession::Options options;
  options.args = {"-l", "t.kx9"};
  PtySession pty(std::string(KX9_BINARY_DIR) + "/kx9asm", options);
  ASSERT_EQ(pty.waitExit(), 0);
  pty.pump(50);
  EXPECT_EQ(pty.output().find('\x1b'), std::string::npos);
  EXPECT_EQ(pty.output().find('\x07'), std::string::npos);
  EXPECT_TRUE(pty.screen().contains("0 DEF ^[]2;")) << pty.screen().rowText(1);
  EXPECT_TRUE(pty.screen().contains("1 DEF M-^[^?^AZ")) << pty.screen().rowText(2);
  // To a file the bytes are the source's.
  Shell sh;
  EXPECT_EQ(sh.run("$K -l t.kx9 >list.txt"), 0);
  EXPECT_EQ(readFile("list.txt"), "0 DEF \x1b]2;\n1 DEF \x9b\x7f\x01Z\n");
}

// The user's own object in a directory they may not write, run from a
// current directory no better: it is written in place, the copy of its old
// contents in the first spare place that takes it.
TEST(Kx9asmOutput, AnObjectInPlaceCopiesItsOldContentsToASparePlace) {
  TempDir dir;
  for (const char* d : {"out", "here", "home"}) ASSERT_EQ(::mkdir(d, 0755), 0);
  writeFile("s.kx9", kGoodSourceText);
  writeFile("out/s.OBJ", "old object\r\n");
  asUnprivileged(dir.path(), [&] {
    ASSERT_EQ(::chmod(dir.file("out").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.file("here").c_str(), 0555), 0);
    ASSERT_EQ(::chdir(dir.file("here").c_str()), 0);
    const std::vector<std::string> args = {"-o", dir.file("out/s.OBJ"), dir.file("s.kx9")};
    std::ostringstream out, err;
    EXPECT_EQ(kx9asmMain(args, out, err), 2) << "no place for the copy";
    EXPECT_EQ(readFile(dir.file("out/s.OBJ")), "old object\r\n");
    AsmSurroundings around;
    around.spareDirs = {dir.file("home")};
    EXPECT_EQ(kx9asmMain(args, out, err, around), 0) << err.str();
    EXPECT_NE(readFile(dir.file("out/s.OBJ")), "old object\r\n");
    EXPECT_EQ(dirEntries(dir.file("home")), std::set<std::string>{});
    EXPECT_EQ(dirEntries(dir.file("out")), std::set<std::string>{"s.OBJ"});
  });
}

}  // namespace
}  // namespace kx9::test
