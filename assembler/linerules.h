#pragma once
// What each pass makes of one line, apart from where it comes from and where its
// results go: the editor's text and a large file in chunks follow these rules.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "assembler/objectfile.h"
#include "wind/bstring.h"
#include "wind/letters.h"

namespace kx9 {

inline constexpr std::string_view MNEMONICS =
    "LDALDBMOVMABSUBADDANDNOTJMPJPSJPOCALRETRLARRAHLTDEF    ";
inline constexpr std::string_view ADRMNEM = "LDA LDB MOV JMP JPS JPO CAL";
inline constexpr std::string_view OPMNEM = "RLA RRA DEF";
inline constexpr int kMnemonicCount = 17;

inline constexpr std::string_view kIllegalAdress = "Illegal adress expression";
inline constexpr std::string_view kExpectedColon = "expected   ' : ' ";
inline constexpr std::string_view kAdressExpected = "adress expression expected";
inline constexpr std::string_view kOperandExpected = "operand expression expected";
inline constexpr std::string_view kUndefinedLabel = "undefined label";

enum class Operand { None, Address, Data };

// The scan column: the first non-blank of columns 1 to 78, else 79.
std::uint8_t scanColumn(const STRING79& T);
std::uint8_t lastNonBlank(const STRING79& T);
// The two characters after the "@" at XCUR as the new address; false when
// they do not convert.
bool originOf(const STRING79& T, std::uint8_t XCUR, std::uint8_t& ZN);
// The operand the mnemonic of this order (1..17) takes.
Operand operandOf(int order);
// MNEMONICS.find(s) != npos.
bool inMnemonics(std::string_view s);
// A label of at most 8 characters as one word: equal words and lengths
// are equal labels.
std::uint64_t labelKey(std::string_view s);
// 0 when no mnemonic occurs in the line, else the order (1..17) of the first
// one in search order that occurs; column receives where it first occurs.
int findMnemonic(const STRING79& line, int& column);

// Pass 1 on line T at address ZN. The sink is told of an error (at column XCUR),
// an origin that set ZN and a label with its address; its label() is false when
// the label could not be kept. False when the pass stops at this line.
template <class Sink>
bool firstLine(const STRING79& T, std::uint8_t& ZN, std::uint8_t& XCUR, Sink& sink) {
  XCUR = scanColumn(T);
  if (T[XCUR] == '@') {
    if (!originOf(T, XCUR, ZN)) {
      sink.error(kIllegalAdress);
      return false;
    }
    sink.origin();
  } else if (XCUR > 78 || T[XCUR] == ';') {
    return true;
  } else if (const std::string_view TESTSTR = T.view().substr(XCUR - 1, 3); !inMnemonics(TESTSTR)) {
    const std::size_t DOPP = T.view().find(':');
    if (DOPP == std::string_view::npos) {
      sink.error(kExpectedColon);
      return false;
    }
    if (!sink.label(STRING8(T.view().substr(XCUR - 1, DOPP - (XCUR - 1))), ZN)) return false;
  }
  // A line has an address exactly when pass 2 writes it (an origin line with a
  // mnemonic too): a label on a line of its own names the next instruction.
  int m = 0;
  if (findMnemonic(T, m) != 0) ++ZN;
  return true;
}

// Where pass 2 reads the operand of the mnemonic at column m: past the column
// after it, whatever that holds, and the blanks after; above 78 at the line's end.
inline std::size_t operandColumn(const STRING79& T, int m) {
  auto c = static_cast<std::size_t>(m) + 4;
  while (c <= 78 && T[c] == ' ') ++c;
  return c;
}

// The end of the word at column c: the next blank, or one past the line.
inline std::size_t wordEnd(const STRING79& T, std::size_t c) {
  while (c <= T.length() && T[c] != ' ') ++c;
  return c;
}

// Pass 2 on line T at address ZN. The sink is told of an error with its column
// and of the instruction the line makes; find()
// gives a label's address, false for an undefined one. False when the pass stops
// at this line.
template <class Sink>
bool secondLine(const STRING79& T, std::uint8_t& ZN, std::uint8_t& XCUR, Sink& sink) {
  const std::string_view L = T.view();
  XCUR = scanColumn(T);
  if (T[XCUR] == '@') {
    if (!originOf(T, XCUR, ZN)) {
      sink.error(kIllegalAdress, XCUR);
      return false;
    }
  } else if (T[XCUR] == ';') {
    return true;
  }
  int m = 0;
  const int order = findMnemonic(T, m);
  if (order == 0) return true;
  const Operand kind = operandOf(order);
  Instruction ins{ZN, static_cast<std::uint8_t>(order), 0, {}};
  auto operand = [&](std::string_view s) {
    ins.operandLength = static_cast<std::uint8_t>(std::min(s.size(), ins.operand.size()));
    std::memcpy(ins.operand.data(), s.data(), ins.operandLength);
  };
  if (kind != Operand::None) {
    const std::size_t at = operandColumn(T, m);
    if (at > 78) {
      // An address is missing at the line's end, an operand after its last character.
      XCUR = kind == Operand::Address ? 79 : lastNonBlank(T);
      sink.error(kind == Operand::Address ? kAdressExpected : kOperandExpected, XCUR);
      return false;
    }
    XCUR = static_cast<std::uint8_t>(at);
    if (kind == Operand::Data) {
      operand(L.substr(at - 1, 4));
    } else if (T[at] == '@') {
      operand(L.substr(at, 2));
    } else {
      std::uint8_t value = 0;
      if (!sink.find(STRING8(L.substr(at - 1, wordEnd(T, at) - at)), value)) {
        sink.error(kUndefinedLabel, XCUR);
        return false;
      }
      char* end = std::to_chars(ins.operand.data(), ins.operand.data() + 3, value).ptr;
      ins.operandLength = static_cast<std::uint8_t>(end - ins.operand.data());
    }
  }
  sink.instruction(ins);
  ++ZN;
  return true;
}

}  // namespace kx9
