// kx9asm told to end by any signal that would end it: it takes its
// temporary away and then dies by that signal, also while it waits on a
// listing pipe nobody reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

const std::string kBin = std::string(KX9_BINARY_DIR) + "/kx9asm";

// kx9asm with args in the current directory, its standard output on outFd.
pid_t start(const std::vector<std::string>& args, int outFd) {
  std::vector<std::string> all = {kBin};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A sanitizer build would take a crash's signals for its own report; the
  // program's handling of them is what is tried here.
  const std::string leave =
      "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
  std::vector<std::string> env = {"ASAN_OPTIONS=" + leave, "TSAN_OPTIONS=" + leave};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.rfind("ASAN_OPTIONS=", 0) != 0 && v.rfind("TSAN_OPTIONS=", 0) != 0) env.emplace_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The core-dumping signals write no core into the test's directory.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::dup2(outFd, STDOUT_FILENO);
    ::execve(kBin.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The wait status once it ended, or nothing after ms.
std::optional<int> waitEnd(pid_t pid, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) return st;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The same; a program still running then is killed, so that no test leaves one behind.
std::optional<int> waitEndOrKill(pid_t pid, int ms) {
  const std::optional<int> st = waitEnd(pid, ms);
  if (!st) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return st;
}

bool hiddenEntry() {
  for (const std::string& e : dirEntries())
    if (e.starts_with(".")) return true;
  return false;
}

struct Sig {
  const char* name;
  int signo;
};
const Sig kSignals[] = {{"HUP", SIGHUP},
                        {"INT", SIGINT},
                        {"TERM", SIGTERM},
                        {"QUIT", SIGQUIT},
                        {"USR1", SIGUSR1},
                        {"USR2", SIGUSR2},
                        {"XCPU", SIGXCPU},
                        {"XFSZ", SIGXFSZ},
                        {"PWR", SIGPWR},
                        {"ALRM", SIGALRM},
                        {"VTALRM", SIGVTALRM},
                        {"PROF", SIGPROF},
                        {"IO", SIGIO},
                        {"RTMIN", 0},
                        {"RTMAX", -1},
                        // A crash's signals sent from outside.
                        {"SEGV", SIGSEGV},
                        {"BUS", SIGBUS},
                        {"ABRT", SIGABRT},
                        {"FPE", SIGFPE},
                        {"ILL", SIGILL},
                        {"TRAP", SIGTRAP},
                        {"SYS", SIGSYS}};

std::string bigSource() {
  std::string s;
  for (int i = 0; i < 1500000; ++i) s += "l" + std::to_string(i) + ": add\r\n";
  return s;
}

// Stopped the moment the temporary appears, so that the signal is there
// before the run can end; then continued.
TEST(Kx9asmSignals, EachLeavesNoTemporaryAndEndsTheProgram) {
  TempDir dir;
  writeFile("big.kx9", bigSource());
  for (const Sig& s : kSignals) {
    const int signo = s.signo > 0 ? s.signo : s.signo == 0 ? SIGRTMIN : SIGRTMAX;
    const int out = ::open("list.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const pid_t pid = start({"-l", "-o", "big.OBJ", "big.kx9"}, out);
    ::close(out);
    const auto begun = std::chrono::steady_clock::now();
    while (!hiddenEntry() && std::chrono::steady_clock::now() - begun < std::chrono::seconds(20)) {
    }
    ::kill(pid, SIGSTOP);
    const bool caught = hiddenEntry();
    ::kill(pid, signo);
    ::kill(pid, SIGCONT);
    const std::optional<int> st = waitEnd(pid, 20000);
    ASSERT_TRUE(st.has_value()) << s.name;
    EXPECT_TRUE(caught) << s.name << ": the run ended before its temporary was seen";
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == signo) << s.name << " status " << *st;
    EXPECT_FALSE(hiddenEntry()) << s.name << ": a temporary is left";
    EXPECT_FALSE(fileExists("big.OBJ")) << s.name;
    ::unlink("list.txt");
  }
}

// A listing, or the object itself, into a pipe that nobody reads: the
// program waits, and a signal ends that wait.
TEST(Kx9asmSignals, AFullPipeDoesNotHoldTheEnd) {
  TempDir dir;
  std::string src;
  for (int i = 0; i < 100000; ++i) src += "add\r\n";
  writeFile("src.kx9", src);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "src.kx9"}, {"-o", "-", "src.kx9"}}) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t pid = start(args, pipeFds[1]);
    ::close(pipeFds[1]);
    // Blocked on the full pipe, not finished.
    EXPECT_FALSE(waitEnd(pid, 500).has_value()) << args[0];
    ::kill(pid, SIGTERM);
    const std::optional<int> st = waitEnd(pid, 5000);
    ::close(pipeFds[0]);
    if (!st) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(st.has_value()) << args[0] << ": still waiting on the pipe 5 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGTERM) << args[0] << " " << *st;
    EXPECT_EQ(dirEntries(), std::set<std::string>{"src.kx9"}) << args[0];
  }
}

// One endless line: 20 GB of holes without a line feed, which takes half a
// minute to read through. A signal ends the run while it looks.
// The listing's reader gone before the first line: SIGPIPE ends the run,
// by that signal, and leaves neither object nor temporary.
TEST(Kx9asmSignals, AListingReaderThatIsGoneEndsItBySigpipe) {
  TempDir dir;
  writeFile("big.kx9", bigSource());
  writeFile("big.OBJ", "an older object\r\n");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  const pid_t pid = start({"-l", "big.kx9"}, fds[1]);
  ::close(fds[1]);
  const std::optional<int> st = waitEndOrKill(pid, 20000);
  ASSERT_TRUE(st.has_value()) << "still running 20 s after its reader went";
  EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGPIPE) << *st;
  EXPECT_FALSE(hiddenEntry()) << "a temporary is left";
  EXPECT_EQ(dirEntries(), std::set<std::string>{"big.kx9"});
}

// The object's reader (a FIFO the user named) gone after its first bytes:
// the kernel's SIGPIPE is no request to end; the write fails, and the run
// says so with status 2, as any failed object write does.
TEST(Kx9asmSignals, AnObjectReaderThatLeavesIsAFailedWrite) {
  TempDir dir;
  writeFile("big.kx9", bigSource());
  ASSERT_EQ(::mkfifo("p.OBJ", 0600), 0);
  // The reader has the FIFO open before the program looks for one.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    // Read and write, so that its reads wait for the program's bytes
    // instead of finding the end before the program has come.
    const int fd = ::open("p.OBJ", O_RDWR);
    (void)::write(ready[1], "r", 1);
    char buf[10];
    ::_exit(fd >= 0 && ::read(fd, buf, sizeof buf) > 0 ? 0 : 1);
  }
  ::close(ready[1]);
  char r = 0;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  ::close(ready[0]);
  const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  std::vector<std::string> all = {kBin, "-o", "p.OBJ", "big.kx9"};
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err, STDERR_FILENO);
    ::execv(kBin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(err);
  const std::optional<int> st = waitEndOrKill(pid, 20000);
  EXPECT_TRUE(waitEndOrKill(reader, 5000).has_value()) << "the reader read nothing";
  ASSERT_TRUE(st.has_value()) << "still running 20 s after its reader went";
  EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 2) << *st;
  EXPECT_NE(readFile("err.txt").find("kx9asm: p.OBJ: write error"), std::string::npos)
      << readFile("err.txt");
  EXPECT_FALSE(hiddenEntry()) << "a temporary is left";
}

TEST(Kx9asmSignals, AnEndlessLineDoesNotHoldTheEnd) {
  TempDir dir;
  writeFile("endless.kx9", "");
  ASSERT_EQ(::truncate("endless.kx9", off_t{20} << 30), 0) << std::strerror(errno);
  const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  const pid_t pid = start({"endless.kx9"}, out);
  ::close(out);
  EXPECT_FALSE(waitEnd(pid, 500).has_value()) << "read through already";
  ::kill(pid, SIGINT);
  const std::optional<int> st = waitEndOrKill(pid, 5000);
  ASSERT_TRUE(st.has_value()) << "still reading 5 s after SIGINT";
  EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGINT) << *st;
  EXPECT_EQ(dirEntries(), (std::set<std::string>{"endless.kx9", "out.txt"}));
}

}  // namespace
}  // namespace kx9::test
