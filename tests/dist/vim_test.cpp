// vim with the package's files on its runtime path, headless: the file type
// of *.kx9 in any case, the highlight groups on a table of sample lines, and
// :compiler kx9asm with :make filling the quickfix list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/dist/unpacked.h"
#include "tests/support/harness.h"
#include "tests/support/shell.h"

namespace kx9::test {
namespace {

// Runs the script in vim with the unpacked files first on the runtime path
// and the unpacked programs first on PATH; gives back what it wrote to out.txt.
std::vector<std::string> inVim(const Unpacked& u, const std::string& script) {
  // The script must leave a list named out, which becomes out.txt with one item per line. The ^=
  // puts the package's files ahead of vim's own, and qall! quits even with changed buffers.
  writeFile(u.file("probe.vim"), "set rtp^=" + u.at("/usr/share/vim/vimfiles") +
                                     "\nfiletype on\nsyntax on\n" + script +
                                     "\ncall writefile(out, 'out.txt')\nqall!\n");
  // -u NONE and -i NONE keep the user's vimrc and viminfo out, and HOME=. keeps out a personal
  // ~/.vim. -es runs without a screen, so no terminal is needed.
  const ShellResult r = shell("PATH=" + quoted(u.at("/usr/bin")) +
                              ":/usr/bin:/bin HOME=. vim -Nu NONE -i NONE -es -S probe.vim 2>&1");
  // EXPECT and not ASSERT: an ASSERT can only return from a void function, and this one returns
  // the lines.
  EXPECT_EQ(r.status, 0) << r.text;
  std::vector<std::string> lines;
  std::istringstream in(readFile(u.file("out.txt")));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Columns count from 1. An empty group means that vim gives the characters no highlight group at
// all.
struct Span {
  int from, to;  // columns, both included
  const char* group;
};

// Columns outside the spans are not checked: in "START: LDA @10" that is the colon and the two
// blanks.
struct SampleLine {
  std::string text;
  std::vector<Span> spans;
};

// The semicolon, a blank and 77 X fill columns 1 to 79, so PAST stands in columns 80 to 83, where
// the overflow group begins.
const std::string kLong = "; " + std::string(77, 'X') + "PAST";

const SampleLine kSamples[] = {
    {"; ADD THE VALUES", {{1, 16, "kx9Comment"}}},
    {"START: LDA @10", {{1, 5, "kx9Label"}, {8, 10, "kx9Mnemonic"}, {12, 14, "kx9Address"}}},
    {"       JMP START", {{1, 7, ""}, {8, 10, "kx9Mnemonic"}, {12, 16, "kx9LabelRef"}}},
    {"DATA: DEF 0042", {{1, 4, "kx9Label"}, {7, 9, "kx9Mnemonic"}, {11, 14, "kx9Data"}}},
    {"       ADD 5", {{8, 10, "kx9Mnemonic"}, {12, 12, ""}}},
    {"@19", {{1, 3, "kx9Origin"}}},
    {"  @05", {{1, 2, ""}, {3, 5, "kx9Origin"}}},
    // The first three letters occur in the run of mnemonics: no label.
    {"ADDR: LDA X", {{1, 5, ""}, {7, 9, "kx9Mnemonic"}, {11, 11, "kx9LabelRef"}}},
    {"DALLAS: HLT", {{1, 7, ""}, {9, 11, "kx9Mnemonic"}}},
    // The column after the mnemonic is passed over: 12 is a label.
    {"LDA@12", {{1, 3, "kx9Mnemonic"}, {5, 6, "kx9LabelRef"}}},
    {"loop: rra 1234", {{1, 4, "kx9Label"}, {7, 9, "kx9Mnemonic"}, {11, 14, "kx9Data"}}},
    {kLong, {{1, 79, "kx9Comment"}, {80, 83, "kx9Overflow"}}},
    {"       HLT" + std::string(69, ' ') + "JMP X",
     {{8, 10, "kx9Mnemonic"}, {80, 84, "kx9Overflow"}}},
};

// Vim lists the group name of each character as "line column name", after the file type as the
// first item. The samples are written one per line in table order, so sample n is line n of the
// file.
TEST(Vim, HighlightsEachGroupOnItsCharacters) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  std::string text;
  for (const SampleLine& s : kSamples) text += s.text + "\n";
  writeFile(u.file("PROG.Kx9"), text);
  const std::vector<std::string> out = inVim(u,
                                             "edit PROG.Kx9\n"
                                             "let out = [&filetype]\n"
                                             "for l in range(1, line('$'))\n"
                                             "  for c in range(1, col([l, '$']) - 1)\n"
                                             "    call add(out, l . ' ' . c . ' ' . "
                                             "synIDattr(synID(l, c, 1), 'name'))\n"
                                             "  endfor\n"
                                             "endfor");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "kx9");
  std::size_t line = 0;
  for (const SampleLine& s : kSamples) {
    ++line;
    for (const Span& sp : s.spans) {
      for (int c = sp.from; c <= sp.to; ++c) {
        // The blank after the column keeps "1 1 " from matching the entry for column 10, "1 10 ".
        const std::string prefix = std::to_string(line) + " " + std::to_string(c) + " ";
        // Stays when vim listed no such column, so a span past the line's end fails even where the
        // expected group is empty.
        std::string got = "(no such column)";
        for (const std::string& o : out)
          if (o.starts_with(prefix)) got = o.substr(prefix.size());
        EXPECT_EQ(got, sp.group) << "\"" << s.text << "\" column " << c;
      }
    }
  }
}

// The files need not exist: vim opens an empty buffer and goes by the name. The .txt name gets
// vim's own type, text, and the unknown ending leaves the type empty.
TEST(Vim, KnowsTheFileTypeInAnyCaseAndNoOther) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  const std::vector<std::string> out =
      inVim(u,
            "let out = []\n"
            "for f in ['a.kx9', 'B.KX9', 'c.Kx9', 'd.kx9.txt', 'e.kx']\n"
            "  execute 'edit ' . f\n"
            "  call add(out, f . '=' . &filetype)\n"
            "endfor");
  EXPECT_EQ(out, (std::vector<std::string>{"a.kx9=kx9", "B.KX9=kx9", "c.Kx9=kx9", "d.kx9.txt=text",
                                           "e.kx="}));
}

TEST(Vim, MakeFillsTheQuickfixListWithTheAssemblersMessages) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  // Seven blanks, JMP and one blank put NOWHERE at column 12, and the comment line counts too,
  // hence 3:12 below.
  writeFile(u.file("BAD.KX9"), "START: LDA @10\r\n; A COMMENT\r\n       JMP NOWHERE\r\n");
  // What the assembler itself says about it.
  const ShellResult direct = shell(quoted(u.at("/usr/bin/kx9asm")) + " BAD.KX9 2>&1");
  ASSERT_EQ(direct.text, "BAD.KX9:3:12: undefined label\n");
  // A source with an error leaves no object file behind.
  ASSERT_FALSE(fileExists(u.file("BAD.OBJ")));
  // Entries that the compiler's error format did not match are not valid and are passed over. The
  // last item is the cursor, which :make moves to the first error.
  const std::vector<std::string> out = inVim(u,
                                             "edit BAD.KX9\n"
                                             "compiler kx9asm\n"
                                             "silent make\n"
                                             "let out = [b:current_compiler]\n"
                                             "for e in getqflist()\n"
                                             "  if e.valid\n"
                                             "    call add(out, bufname(e.bufnr) . ':' . e.lnum . "
                                             "':' . e.col . ':' . e.text)\n"
                                             "  endif\n"
                                             "endfor\n"
                                             "call add(out, line('.') . ',' . col('.'))");
  EXPECT_EQ(out, (std::vector<std::string>{"kx9asm", "BAD.KX9:3:12:undefined label", "3,12"}));
}

// Expects no valid quickfix entry and checks the object file too, since an empty list alone would
// not show that the assembler ran.
TEST(Vim, MakeOnACleanSourceWritesTheObjectAndLeavesNoError) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  writeFile(u.file("GOOD.kx9"), "START: LDA @10\r\n       JMP START\r\n");
  const std::vector<std::string> out = inVim(u,
                                             "edit GOOD.kx9\n"
                                             "compiler kx9asm\n"
                                             "silent make\n"
                                             "let out = [string(len(filter(getqflist(), "
                                             "'v:val.valid')))]");
  EXPECT_EQ(out, std::vector<std::string>{"0"});
  // START labels the first instruction, at address 0, so JMP START becomes JMP 0.
  EXPECT_EQ(readFile(u.file("GOOD.OBJ")), "0 LDA 10\r\n1 JMP 0\r\n");
}

}  // namespace
}  // namespace kx9::test
