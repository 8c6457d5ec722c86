#pragma once
// What a run makes, as data: each instruction of pass 2 as a record, from
// which the object file's bytes and the listing's lines are each formatted in
// one place; and the object file's name rule and the check that it is not
// the source. A new output format is one more formatter over the records.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wind/bstring.h"
#include "wind/filesystem.h"

namespace kx9 {

// One assembled instruction: "255 LDA 123" as the object file and the
// listing give it.
struct Instruction {
  std::uint8_t address;
  std::uint8_t order;  // its mnemonic, 1 to 17 in MNEMONICS
  std::uint8_t operandLength;
  // The data operand, the two characters after an "@", or a label's address
  // in decimal digits; operandLength of them, none for a mnemonic without.
  std::array<char, 4> operand;
};

// The instruction's text, without a line end, in `buf`.
std::string_view instructionText(const Instruction& ins, std::array<char, 16>& buf);
// The object file's lines for these instructions, each ended by CR LF.
void appendObject(std::string& out, std::span<const Instruction> ins);

// The object file name for a source name: the three characters after the
// first "." of the name behind the last "/" or "\" become "OBJ" (the name
// lengthened where it is shorter); a name without "." there gets ".OBJ". The
// result keeps at most `limit` characters.
std::string objectNameFor(std::string_view SOURCENAME, std::size_t limit = STRING79::capacity());

// True when both names reach the same file: by device and inode when both
// exist, else by their normalised absolute names.
bool sameFile(FileSystem& fs, const std::string& a, const std::string& b);

}  // namespace kx9
