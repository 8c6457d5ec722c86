// The editor on the real terminal. All that knows about terminals lives in
// RealTerminal; this only wires it to the editor and decides the exit status.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/emergency.h"
#include "keyloop/cmdline.h"
#include "keyloop/kx9edit.h"
#include "term/real_terminal.h"
#include "wind/quoting.h"
#include "wind/stdfds.h"

namespace {

// The program must end without the user: keep the text, give the terminal
// back, say why on the user's screen.
int endInEmergency(kx9::KX9EDIT& ed, kx9::RealTerminal& term, const char* why,
                   const kx9::StandardDescriptors& found) {
  std::string saved;
  std::string failure;
  try {
    saved = ed.emergencySave(&failure);
  } catch (const std::exception& e) {
    saved.clear();
    failure = e.what();
  }
  term.restoreMode();
  std::string message = "kx9edit: " + kx9::escaped(why) + "\n";
  if (!saved.empty())
    message += "kx9edit: unsaved text written to " + kx9::escaped(saved) + "\n";
  else if (!failure.empty())
    message +=
        "kx9edit: the unsaved text could not be written anywhere (" + kx9::escaped(failure) + ")\n";
  if (!found.errorClosed) {
    // A terminal that does not read must not hold the end: the messages wait
    // for it a short while only.
    pollfd err{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&err, 1, 500) <= 0 || !(err.revents & POLLOUT)) return 1;
  }
  // Without standard error the user would never learn where the text went:
  // then the terminal is told.
  kx9::tellUser(found, message.c_str());
  return 1;
}

// What a crash's handler may use, all of it made beforehand; in force while
// it lives.
struct CrashRescue {
  CrashRescue(const kx9::KX9EDIT& e, kx9::RealTerminal& t, kx9::RealTerminal::CrashRescue fn)
      : ed(e), term(t) {
    term.setCrashRescue(fn, this);
  }
  ~CrashRescue() { term.setCrashRescue(nullptr, nullptr); }
  CrashRescue(const CrashRescue&) = delete;
  CrashRescue& operator=(const CrashRescue&) = delete;
  const kx9::KX9EDIT& ed;
  kx9::RealTerminal& term;
  std::vector<char> lines = std::vector<char>(std::size_t{1} << 16);
  std::vector<char> path = std::vector<char>(8192);
};

void say(std::string_view text) {
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

const char* crashName(int signo) {
  switch (signo) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "a signal";
  }
}

// Runs inside the crash's signal handler: async-signal-safe calls only.
void rescueText(int signo, void* context) {
  auto& r = *static_cast<CrashRescue*>(context);
  say("kx9edit: crashed by ");
  say(crashName(signo));
  say("\n");
  if (!kx9::crashSave(r.ed.st, r.ed.svc.emergencyDirs, r.lines, r.path)) return;
  // Control bytes of the name are not sent to the terminal as they are.
  for (char& c : r.path) {
    if (c == '\0') break;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  say("kx9edit: unsaved text written to ");
  say(r.path.data());
  say("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const kx9::StandardDescriptors found = kx9::openMissingStandardDescriptors();
  const kx9::EditorArgs args =
      kx9::parseEditorArgs(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  if (!args.run) {
    std::cout.flush();
    return args.status;
  }
  if (!kx9::RealTerminal::haveTerminal()) {
    std::fputs("kx9edit: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  std::optional<kx9::RealTerminal> term;
  try {
    term.emplace();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kx9edit: %s\n", kx9::escaped(e.what()).c_str());
    return 1;
  }
  kx9::KX9EDIT ed(*term);
  ed.svc.emergencyDirs = kx9::emergencyPlaces(std::getenv("HOME"), std::getenv("TMPDIR"));
  ed.st.journal.enable(ed.svc.emergencyDirs);
  CrashRescue rescue(ed, *term, rescueText);
  try {
    return ed.run(args.file.value_or(""), args.at);
  } catch (const kx9::TerminalLost& lost) {
    return endInEmergency(ed, *term, lost.what(), found);
  } catch (const std::exception& e) {
    return endInEmergency(ed, *term, e.what(), found);
  }
}
