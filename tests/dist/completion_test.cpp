// The bash completions of the package, as an interactive bash without a
// start-up file finds them beside the unpacked programs: what each offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dist/unpacked.h"
#include "tests/support/harness.h"
#include "tests/support/shell.h"

namespace kx9::test {
namespace {

struct Completion {
  std::string line;  // the command line up to the cursor
  std::vector<std::string> offered;
};

// Runs the script in an interactive bash without a start-up file, in
// work/, after bash-completion's own start-up; gives back its standard output.
// bash-completion looks in $XDG_DATA_DIRS/bash-completion/completions: here
// the unpacked /usr/share alone.
std::string inBash(const Unpacked& u, const std::string& script) {
  writeFile(u.file("probe.sh"), ". /usr/share/bash-completion/bash_completion\n" + script);
  return shell("cd " + quoted(u.file("work")) + " && env -i HOME=" + quoted(u.file("")) +
               " PATH=" + quoted(u.at("/usr/bin")) +
               ":/usr/bin:/bin XDG_DATA_DIRS=" + quoted(u.at("/usr/share")) + " bash --norc -i <" +
               quoted(u.file("probe.sh")) + " 2>/dev/null")
      .text;
}

// The words bash would offer at the end of each line, sorted, one list each.
std::vector<std::vector<std::string>> offered(const Unpacked& u,
                                              const std::vector<std::string>& lines) {
  std::string script;
  for (const std::string& line : lines) {
    script += "COMP_LINE=" + quoted(line) +
              "; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
              "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
              "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
              "__load_completion \"${COMP_WORDS[0]}\"\n"
              "f=$(complete -p \"${COMP_WORDS[0]}\" | sed 's/.*-F \\([^ ]*\\).*/\\1/')\n"
              "$f \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" "
              "\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '; echo\n";
  }
  const std::string out = inBash(u, script);
  std::vector<std::vector<std::string>> all;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> words;
    std::istringstream w(l);
    for (std::string word; w >> word;) words.push_back(word);
    all.push_back(words);
  }
  EXPECT_EQ(all.size(), lines.size()) << out;
  return all;
}

TEST(Completion, OffersTheOptionsAndKx9FilesOfBothPrograms) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  namespace fs = std::filesystem;
  fs::create_directories(u.file("work/sub"));
  for (const char* f : {"a.kx9", "B.KX9", "c.txt", "d.OBJ"}) writeFile(u.file("work/") + f, "");
  const std::vector<Completion> cases = {
      {"kx9edit --", {"--", "--help", "--version"}},
      {"kx9edit --v", {"--version"}},
      {"kx9edit ", {"B.KX9", "a.kx9", "sub"}},
      {"kx9edit +12 ", {"B.KX9", "a.kx9", "sub"}},
      {"kx9edit +1", {}},
      {"kx9edit -- ", {"B.KX9", "a.kx9", "sub"}},
      {"kx9asm -", {"--", "--help", "--version", "-l", "-o"}},
      {"kx9asm ", {"B.KX9", "a.kx9", "sub"}},
      {"kx9asm -l ", {"B.KX9", "a.kx9", "sub"}},
      // The object file may have any name.
      {"kx9asm -o ", {"B.KX9", "a.kx9", "c.txt", "d.OBJ", "sub"}},
      {"kx9asm -lo ", {"B.KX9", "a.kx9", "c.txt", "d.OBJ", "sub"}},
  };
  std::vector<std::string> lines;
  for (const Completion& c : cases) lines.push_back(c.line);
  const auto got = offered(u, lines);
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(got[i], cases[i].offered) << "\"" << cases[i].line << "\"";
}

TEST(Completion, IsRegisteredForEachProgram) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  std::filesystem::create_directories(u.file("work"));
  EXPECT_EQ(inBash(u,
                   "__load_completion kx9edit; __load_completion kx9asm\n"
                   "complete -p kx9edit kx9asm\n"),
            "complete -F _kx9edit kx9edit\ncomplete -F _kx9asm kx9asm\n");
}

}  // namespace
}  // namespace kx9::test
