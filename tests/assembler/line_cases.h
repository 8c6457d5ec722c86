/*
 * Gives the assembler tests one record for a source with its expected result, and a table of such
 * cases. An empty message sends a test down the success path, where the object lines are compared;
 * a message sends it to check the error's text and position instead. Test suites turn the case
 * name into the test's name, so names must be unique within a suite and hold only letters, digits
 * and underscores. The table here is run as it stands, while the mnemonic suite builds its own
 * cases from the same record.
 */
#pragma once
// One-line and few-line sources with the object lines they give or the one
// error they stop at, written from the rules of the language.
#include <string>
#include <vector>

namespace kx9::test {

// A source, and either its object lines or the one error it stops at.
struct LineCase {
  // Only the pointer is kept, so a name built at run time must outlive the case; literals do.
  const char* name;
  std::vector<std::string> text;
  // One entry per object line, without its line end; stays empty when an error is expected, as no
  // object file is left then.
  std::vector<std::string> object;
  std::string message = {};  // empty: the run succeeds
  // Counted from 0, unlike the column below, which counts from 1. Neither is read when the run
  // succeeds.
  int line = 0;
  int xcur = 0;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

// Puts s so that its first character stands in the given column, counted from 1: at(79, "@") is 78
// blanks and the "@". After a prefix the columns add up, so "JMP" + at(75, "@7") has its "@" in
// column 78. The column must be at least 1, since 0 would ask for a huge count of blanks.
inline std::string at(int column, const std::string& s) {
  return std::string(column - 1, ' ') + s;
}

// The rows are grouped by rule, and a new row needs its addresses counted by hand, from 0 or from
// the last origin.
inline const LineCase kLineCases[] = {
    // Origin lines: two characters after "@", converted with sign and "$".
    {"Origin12", {"@12", "ADD"}, {"12 ADD"}},
    {"Origin05", {"@05", "ADD"}, {"5 ADD"}},
    {"OriginBlank5", {"@ 5", "ADD"}, {"5 ADD"}},
    {"OriginMinus1", {"@-1", "ADD"}, {"255 ADD"}},
    {"OriginHexF", {"@$F", "ADD"}, {"15 ADD"}},
    {"Origin123ReadsTwo", {"@123", "ADD"}, {"12 ADD"}},
    {"OriginIndented", {"   @+7", "ADD"}, {"7 ADD"}},
    {"Origin5Blank", {"ADD", "@5 "}, {}, "Illegal adress expression", 1, 1},
    {"OriginInColumn79", {at(79, "@")}, {}, "Illegal adress expression", 0, 79},
    {"OriginBadHex", {"  @$G"}, {}, "Illegal adress expression", 0, 3},
    // Operands.
    {"LdaAtPassesOverTheAt", {"LDA@12"}, {}, "undefined label", 0, 5},
    {"LdaAtNamesLabel12", {"12: ADD", "LDA@12"}, {"0 ADD", "1 LDA 0"}},
    {"LdaAlone", {"LDA"}, {}, "adress expression expected", 0, 79},
    {"DefAlone", {"DEF"}, {}, "operand expression expected", 0, 3},
    {"DefAloneIndented", {"HLT", "    DEF   "}, {}, "operand expression expected", 1, 7},
    {"SearchOrderLdaInComment", {"X: HLT", "ADD ; THEN LDA X"}, {"0 HLT", "1 LDA 0"}},
    {"SearchOrderUndefined", {"ADD ; THEN LDA X"}, {}, "undefined label", 0, 16},
    {"JmpMoveIsMov", {"JMP MOVE"}, {}, "adress expression expected", 0, 79},
    {"PaddleIsAdd", {"PADDLE: HLT"}, {"0 ADD"}},
    {"AtFiveBlank", {"JMP @5 "}, {"0 JMP 5 "}},
    {"AtZeroFive", {"JMP @05"}, {"0 JMP 05"}},
    {"AtAB", {"JMP @AB"}, {"0 JMP AB"}},
    {"AtInColumn78", {"JMP" + at(75, "@7")}, {"0 JMP 7"}},
    {"AddIgnoresOperand", {"ADD 5"}, {"0 ADD"}},
    {"DefFourCharacters", {"DEF 42"}, {"0 DEF 42  "}},
    {"DefTakesTrailingText", {"DEF 0042XYZ"}, {"0 DEF 0042"}},
    {"DefInColumn77", {"DEF" + at(74, "AB")}, {"0 DEF AB "}},
    {"ReferenceToColumn79", {"ABCDE: HLT", "JMP" + at(72, "ABCDE")}, {"0 HLT", "1 JMP 0"}},
    {"ReferenceEndsAtBlank", {"  JMP   NOWHERE ELSE"}, {}, "undefined label", 0, 9},
    // Labels.
    {"DallasIsNoLabel", {"DALLAS: LDA @5"}, {"0 LDA 5 "}},
    {"DallasUndefined", {"DALLAS: LDA @5", "JMP DALLAS"}, {}, "undefined label", 1, 5},
    {"AddrIsNoLabel", {"ADDR:", "LDA ADDR"}, {}, "undefined label", 1, 5},
    {"LongReference", {"LONGLABEL1: HLT", "JMP LONGLABEL9"}, {"0 HLT", "1 JMP 0"}},
    {"TwiceLastWins", {"X: HLT", "X: ADD", "JMP X"}, {"0 HLT", "1 ADD", "2 JMP 1"}},
    {"LongTwiceLastWins",
     {"LONGLABEL1: HLT", "LONGLABEL2: ADD", "JMP LONGLABEL1"},
     {"0 HLT", "1 ADD", "2 JMP 1"}},
    {"BlankBeforeColon", {"LOOP : HLT", "JMP LOOP"}, {}, "undefined label", 1, 5},
    {"XyzWithoutColon", {"ADD", "   XYZ"}, {}, "expected   ' : ' ", 1, 4},
    // The first characters are tested against the packed table, blanks included.
    {"EfBlankNeedsNoColon", {"EF X", "HLT"}, {"0 HLT"}},
    {"FTwoBlanksNeedsNoColon", {"  F", "HLT"}, {"0 HLT"}},
    {"ETwoBlanksNeedsColon", {"HLT", "E"}, {}, "expected   ' : ' ", 1, 1},
    {"TwoInColumn78InTable", {at(78, "DE"), "HLT"}, {"0 HLT"}},
    {"TwoInColumn78NotInTable", {at(78, "QQ")}, {}, "expected   ' : ' ", 0, 78},
    {"ColonInComment", {"START LDA @5 ; NOTE: X"}, {"0 LDA 5 "}},
    {"LineStartsWithColon", {": HLT"}, {"0 HLT"}},
    {"LowerCase", {"x: hlt", "jmp x"}, {"0 HLT", "1 JMP 0"}},
    // Lines without effect.
    {"CommentWithMnemonics", {"; ADD THE VALUES", "HLT"}, {"0 HLT"}},
    {"LoneCharacterInColumn79", {at(79, "X"), "", "HLT"}, {"0 HLT"}},
    // Both passes count the same lines.
    {"LabelOnItsOwnLine", {"LOOP:", "ADD", "JMP LOOP"}, {"0 ADD", "1 JMP 0"}},
    {"LabelWithoutMnemonic",
     {"X: FOO", "Y: HLT", "JMP X", "JMP Y"},
     {"0 HLT", "1 JMP 0", "2 JMP 0"}},
    {"MnemonicOnlyAcrossTwo", {"DALLY", "X: HLT", "JMP X"}, {"0 HLT", "1 JMP 0"}},
    {"OriginWithMnemonic", {"@10 ; ADD", "X: HLT", "JMP X"}, {"10 ADD", "11 HLT", "12 JMP 11"}},
};

}  // namespace kx9::test
