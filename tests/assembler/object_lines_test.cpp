// The object line of every mnemonic, with and without labels, and labels that
// meet in the symbol index, each against the lines the language's rules give:
// on the editor's text, on a small file and on a file large enough to be read
// in chunks.
#include <gtest/gtest.h>

#include <sstream>

#include "assembler/cli.h"
#include "tests/assembler/asm_support.h"
#include "tests/assembler/line_cases.h"

namespace kx9::test {
namespace {

enum class Kind { Address, Data, None };

struct Mnemonic {
  const char* name;
  Kind kind;
};

// The seventeen, with the operand each takes.
const Mnemonic kMnemonics[] = {
    {"LDA", Kind::Address}, {"LDB", Kind::Address}, {"MOV", Kind::Address}, {"MAB", Kind::None},
    {"SUB", Kind::None},    {"ADD", Kind::None},    {"AND", Kind::None},    {"NOT", Kind::None},
    {"JMP", Kind::Address}, {"JPS", Kind::Address}, {"JPO", Kind::Address}, {"CAL", Kind::Address},
    {"RET", Kind::None},    {"RLA", Kind::Data},    {"RRA", Kind::Data},    {"HLT", Kind::None},
    {"DEF", Kind::Data},
};

// Three cases a mnemonic: alone or with "@12" or "1234" after it (which tells
// the three kinds apart), labelled lines after an origin, and the error of a
// missing operand or the text after one that takes none.
std::vector<LineCase> mnemonicCases() {
  static std::vector<std::string> names;  // LineCase keeps a pointer
  names.clear();
  names.reserve(3 * std::size(kMnemonics));
  std::vector<LineCase> cases;
  for (const Mnemonic& m : kMnemonics) {
    const std::string M = m.name;
    auto name = [&](const char* what) { return names.emplace_back(M + what).c_str(); };
    switch (m.kind) {
      case Kind::Address:
        cases.push_back({name("Plain"), {M + " @12"}, {"0 " + M + " 12"}});
        cases.push_back({name("Labels"),
                         {"@41", "A: HLT", "B: " + M + " A", "   " + M + " B ; back"},
                         {"41 HLT", "42 " + M + " 41", "43 " + M + " 42"}});
        cases.push_back(
            {name("Alone"), {"HLT", "  " + M}, {}, "adress expression expected", 1, 79});
        break;
      case Kind::Data:
        cases.push_back({name("Plain"), {M + " 1234"}, {"0 " + M + " 1234"}});
        cases.push_back(
            {name("Labels"), {"@07", "D: " + M + " AB", "JMP D"}, {"7 " + M + " AB  ", "8 JMP 7"}});
        cases.push_back(
            {name("Alone"), {"HLT", "  " + M}, {}, "operand expression expected", 1, 5});
        break;
      case Kind::None:
        cases.push_back({name("Plain"), {M}, {"0 " + M}});
        cases.push_back(
            {name("Labels"), {"@60", "E: " + M + " @12", "JMP E"}, {"60 " + M, "61 JMP 60"}});
        cases.push_back({name("TextAfter"), {"  " + M + " 1234 X"}, {"0 " + M}});
        break;
    }
  }
  return cases;
}

class Mnemonics : public ::testing::TestWithParam<LineCase> {};

void expectCase(const LineCase& c, AsmOutcome outcome, const std::vector<std::string>& object,
                const std::vector<RecordingView::Error>& errors, int lineOffset) {
  if (c.message.empty()) {
    EXPECT_EQ(outcome, AsmOutcome::Done) << c.name;
    EXPECT_EQ(object, c.object) << c.name;
  } else {
    EXPECT_EQ(outcome, AsmOutcome::SourceError) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0].message, c.message) << c.name;
    EXPECT_EQ(errors[0].line, lineOffset + c.line) << c.name;
    EXPECT_EQ(errors[0].column, c.xcur) << c.name;
    EXPECT_FALSE(fileExists("S.OBJ")) << c.name;
  }
}

TEST_P(Mnemonics, OnTheEditorsText) {
  const LineCase& c = GetParam();
  TempDir dir;
  OwnText t(c.text);
  const AsmOutcome outcome = t.assemble("S.KX9");
  expectCase(c, outcome,
             fileExists("S.OBJ") ? objectLines(readFile("S.OBJ")) : std::vector<std::string>{},
             t.view.errors, 0);
  if (c.message.empty()) {
    EXPECT_EQ(t.view.lines, c.object);
  } else {
    EXPECT_EQ(t.XCUR, c.xcur);
  }
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// kx9asm on the case's lines after `comments` comment lines: the listing,
// the object file and the message it prints.
void kx9asmCase(const LineCase& c, int comments) {
  TempDir dir;
  std::string source;
  for (int i = 0; i < comments; ++i)
    source += "; comment " + std::to_string(i) + " of the filler\r\n";
  source += crlf(c.text);
  writeFile("S.kx9", source);
  std::ostringstream out, err;
  const int status = kx9asmMain({"-l", "S.kx9"}, out, err);
  if (c.message.empty()) {
    ASSERT_EQ(status, 0) << c.name << err.str();
    EXPECT_EQ(readFile("S.OBJ"), crlf(c.object)) << c.name;
    std::string listing;
    for (const auto& l : c.object) listing += l + "\n";
    EXPECT_EQ(out.str(), listing) << c.name;
  } else {
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_EQ(err.str(), "S.kx9:" + std::to_string(comments + c.line + 1) + ":" +
                             std::to_string(c.xcur) + ": " + c.message + "\n")
        << c.name;
    EXPECT_FALSE(fileExists("S.OBJ")) << c.name;
  }
}

TEST_P(Mnemonics, InASmallFile) {
  kx9asmCase(GetParam(), 3);
}

// About 4.5 MiB of comments before the case, so that it is read in chunks.
TEST_P(Mnemonics, AfterMegabytesOfComments) {
  kx9asmCase(GetParam(), 140000);
}

INSTANTIATE_TEST_SUITE_P(Table, Mnemonics, ::testing::ValuesIn(mnemonicCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Labels of 1 to 8 characters that share their first four or their last
// four characters, or differ only in length, so that many of them meet in
// the index's slots and only the whole label tells them apart. Label i is
// defined at address i mod 256 (no origin), then every label is referenced.
std::vector<std::string> crowdedLabels(int perFamily) {
  // No letter of a mnemonic, so that no line holds one by chance.
  const std::string digits = "0123456789GIKQWXYZ";
  auto code = [&](int n, int width) {
    std::string s(static_cast<std::size_t>(width), '0');
    for (int k = width - 1; k >= 0; --k, n /= 18) s[static_cast<std::size_t>(k)] = digits[n % 18];
    return s;
  };
  std::vector<std::string> labels;
  for (int i = 0; i < perFamily; ++i) labels.push_back("QQQQ" + code(i, 4));  // same first four
  for (int i = 0; i < perFamily; ++i) labels.push_back(code(i, 4) + "ZZZZ");  // same last four
  for (int i = 0; i < perFamily; ++i) labels.push_back(code(i, 4));  // the first four alone
  for (const char* s : {"Q", "QQ", "QQQ", "QQQQ", "QQQQ0", "QQQQ00", "QQQQ000"})
    labels.push_back(s);
  return labels;
}

void expectCrowdedLabels(const std::vector<std::string>& labels, bool large) {
  TempDir dir;
  std::string source;
  std::string object;
  const std::size_t n = labels.size();
  for (std::size_t i = 0; i < n; ++i) {
    source += labels[i] + ": HLT\r\n";
    object += std::to_string(i % 256) + " HLT\r\n";
  }
  // References in another order than the definitions: from the end back.
  for (std::size_t r = 0; r < n; ++r) {
    const std::size_t i = n - 1 - r;
    source += "  JMP " + labels[i] + "\r\n";
    object += std::to_string((n + r) % 256) + " JMP " + std::to_string(i % 256) + "\r\n";
  }
  if (large) {
    std::string comments;
    for (int i = 0; comments.size() < (std::size_t{5} << 20); ++i)
      comments += "; comment " + std::to_string(i) + " before the labels\r\n";
    source = comments + source;
  }
  writeFile("S.kx9", source);
  std::ostringstream out, err;
  ASSERT_EQ(kx9asmMain({"S.kx9"}, out, err), 0) << err.str();
  const std::string got = readFile("S.OBJ");
  if (got != object) {
    const auto a = objectLines(got), b = objectLines(object);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      ASSERT_EQ(a[i], b[i]) << "object line " << i;
    ASSERT_EQ(a.size(), b.size());
  }
}

TEST(SymbolIndex, LabelsThatShareHalfTheirCharactersStayApart) {
  expectCrowdedLabels(crowdedLabels(3000), false);
}

TEST(SymbolIndex, LabelsThatShareHalfTheirCharactersStayApartInChunks) {
  expectCrowdedLabels(crowdedLabels(40000), true);
}

// Two labels that agree in their first 8 characters are one label: the last
// definition wins, for a reference of any length beyond 8.
TEST(SymbolIndex, EightCharactersMakeTheLabel) {
  TempDir dir;
  OwnText t({"LONGLABEL1: HLT", "LONGLABE: ADD", "LONGLABEXYZ: SUB", "LONGLAB: NOT", "JMP LONGLABE",
             "JMP LONGLABEL7", "JMP LONGLAB", "JMP LONGLA"});
  EXPECT_EQ(t.assemble("S.KX9"), AsmOutcome::SourceError);
  ASSERT_EQ(t.view.errors.size(), 1u);
  EXPECT_EQ(t.view.errors[0].message, "undefined label");
  EXPECT_EQ(t.view.errors[0].line, 7);
  EXPECT_EQ(t.view.lines, (std::vector<std::string>{"0 HLT", "1 ADD", "2 SUB", "3 NOT", "4 JMP 2",
                                                    "5 JMP 2", "6 JMP 3"}));
}

}  // namespace
}  // namespace kx9::test
