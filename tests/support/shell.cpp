/*
 * Runs command lines through popen and gathers their output and exit status; manWarnings uses that
 * to join what groff and man complain about.
 */
#include "tests/support/shell.h"

#include <sys/wait.h>

#include <cstdio>

namespace kx9::test {

ShellResult shell(const std::string& cmd) {
  ShellResult r{-1, {}};
  FILE* f = ::popen(cmd.c_str(), "r");
  if (f == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) r.text.append(buf, n);
  const int raw = ::pclose(f);
  // A command line ended by a signal gives -1, as a failed popen does.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string manWarnings(const std::string& page) {
  // groff reads no compressed page; man does.
  const std::string source = page.size() > 3 && page.ends_with(".gz")
                                 ? "zcat " + quoted(page) + " | groff"
                                 : "groff " + quoted(page);
  const ShellResult groff = shell("{ " + source + " -man -Tutf8 -ww -z; } 2>&1");
  // The order of the redirections matters: standard error goes to the pipe first, then the
  // rendered page is dropped.
  const ShellResult man = shell("LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l " +
                                quoted(page) + " 2>&1 >/dev/null");
  std::string all = groff.text + man.text;
  if (groff.status != 0) all += "groff failed\n";
  if (man.status != 0) all += "man failed\n";
  return all;
}

}  // namespace kx9::test
