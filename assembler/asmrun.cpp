#include "assembler/asmrun.h"

#include <sys/stat.h>

#include <array>

namespace kx9 {

namespace {

constexpr int kLetters = 26;

// Mnemonic order (1..17) of each three-letter group, 0 for none, so that
// finding the mnemonics of a line is one walk over it.
constexpr std::array<std::uint8_t, kLetters * kLetters * kLetters> makeOrderTable() {
  std::array<std::uint8_t, kLetters * kLetters * kLetters> t{};
  for (int k = kMnemonicCount - 1; k >= 0; --k) {
    const char* m = MNEMONICS.data() + 3 * k;
    t[static_cast<std::size_t>(((m[0] - 'A') * kLetters + (m[1] - 'A')) * kLetters +
                               (m[2] - 'A'))] = static_cast<std::uint8_t>(k + 1);
  }
  return t;
}
constexpr auto kOrder = makeOrderTable();

int letter(char c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

// The scan column: the first non-blank of columns 1 to 78, else 79.
std::uint8_t scanColumn(const STRING79& T) {
  for (std::uint8_t c = 1; c <= 78; ++c)
    if (T[c] != ' ') return c;
  return 79;
}

std::uint8_t lastNonBlank(const STRING79& T) {
  for (std::uint8_t c = kLineWidth; c > 1; --c)
    if (T[c] != ' ') return c;
  return 1;
}

// The integer conversion of the original run-time: leading blanks, a sign,
// "$" for hexadecimal digits; anything else (a trailing blank too) fails.
bool VAL(std::string_view s, int& value) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  }
  if (i == s.size()) return false;
  int v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v * (hex ? 16 : 10) + d;
  }
  value = negative ? -v : v;
  return true;
}

enum class Operand { None, Address, Data };

}  // namespace

int findMnemonic(const STRING79& line, int& column) {
  std::string_view L = line.view();
  int best = 0;
  for (std::size_t i = 0; i + 2 < L.size(); ++i) {
    int a = letter(L[i]);
    if (a < 0) continue;
    int b = letter(L[i + 1]);
    if (b < 0) {
      ++i;  // no group can start at i + 1 either
      continue;
    }
    int c = letter(L[i + 2]);
    if (c < 0) {
      i += 2;
      continue;
    }
    int order = kOrder[static_cast<std::size_t>((a * kLetters + b) * kLetters + c)];
    if (order != 0 && (best == 0 || order < best)) {
      best = order;
      column = static_cast<int>(i) + 1;
      if (best == 1) break;
    }
  }
  return best;
}

AsmRun::AsmRun(TEXTPTR& AKT, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs,
               AsmView& view)
    : DAT(fs), AKT(AKT), XCUR(XCUR), BOTTOM(BOTTOM), heap_(heap), fs_(fs), view_(view) {}

AsmOutcome AsmRun::ASSEMBLE(std::string_view SOURCENAME, std::string_view objectName) {
  BREAK = false;
  LOESCHSYMB();
  datOk_ = true;
  stopped_ = false;
  linesSinceAsked_ = 0;
  upperCased_.clear();
  OBJECTNAME = objectName.empty() ? objectNameFor(SOURCENAME) : std::string(objectName);
  if (sameFile(fs_, std::string(SOURCENAME), OBJECTNAME)) {
    // Writing it would destroy the text on disk; nothing is touched.
    view_.objectError(kObjectIsSource, "object file would be the source file");
    BREAK = true;
    return AsmOutcome::FileError;
  }
  if (!DAT.begin(OBJECTNAME).ok()) {
    objectError(DAT.reason());
    removeObject();
    return AsmOutcome::FileError;
  }
  GROSS();
  if (!stopped_) FIRST();
  if (!BREAK) SECOND();
  LOESCHSYMB();
  if (stopped_) {
    undoGross();
    DAT.abort();
    removeObject();
    return AsmOutcome::Interrupted;
  }
  upperCased_.clear();
  if (BREAK) {
    DAT.abort();
    removeObject();
    return AsmOutcome::SourceError;
  }
  if (view_.listingFailed()) {
    // The listing's reader went away: the run did not finish as asked.
    DAT.abort();
    removeObject();
    return AsmOutcome::FileError;
  }
  // The listing is down by now, so the error box has the screen to itself.
  if (!datOk_ || !DAT.commit().ok()) {
    objectError(DAT.reason());
    DAT.abort();
    removeObject();
    return AsmOutcome::FileError;
  }
  return AsmOutcome::Done;
}

void AsmRun::GROSS() {
  TOP(AKT);
  for (;;) {
    std::bitset<79> changed;
    for (std::size_t c = 1; c <= STRING79::capacity(); ++c) {
      char& ch = AKT->TEXTI[c];
      if (ch >= 'a' && ch <= 'z') {
        ch = static_cast<char>(ch - 'a' + 'A');
        changed.set(c - 1);
      }
    }
    if (changed.any()) upperCased_.emplace_back(AKT, changed);
    if (AKT->NEXT == nullptr || stopHere()) break;
    AKT = AKT->NEXT;
  }
}

void AsmRun::undoGross() {
  for (auto& [line, columns] : upperCased_)
    for (std::size_t c = 1; c <= STRING79::capacity(); ++c)
      if (columns.test(c - 1)) line->TEXTI[c] = static_cast<char>(line->TEXTI[c] - 'A' + 'a');
  upperCased_.clear();
  TOP(AKT);
}

bool AsmRun::stopHere() {
  constexpr std::uint32_t kAskEvery = 4096;
  if (++linesSinceAsked_ < kAskEvery) return false;
  linesSinceAsked_ = 0;
  if (!view_.stopRequested()) return false;
  stopped_ = true;
  BREAK = true;
  return true;
}

bool AsmRun::origin(std::uint8_t& ZN) const {
  std::string_view ZNSTR = AKT->TEXTI.view().substr(XCUR, 2);
  int value = 0;
  if (!VAL(ZNSTR, value)) return false;
  ZN = static_cast<std::uint8_t>(value & 0xFF);
  return true;
}

void AsmRun::FIRST() {
  std::uint8_t ZN = 0;
  ZEILE = 0;
  TOP(AKT);
  for (;;) {
    const STRING79& T = AKT->TEXTI;
    XCUR = scanColumn(T);
    int m = 0;
    if (T[XCUR] == '@') {
      if (!origin(ZN))
        sourceError(kIllegalAdress, ZEILE, ZEILE, XCUR);
      else if (findMnemonic(T, m) != 0)
        ++ZN;  // pass 2 assembles an origin line that holds a mnemonic
    } else if (XCUR <= 78 && T[XCUR] != ';') {
      std::string_view TESTSTR = T.view().substr(XCUR - 1, 3);
      if (MNEMONICS.find(TESTSTR) == std::string_view::npos) {
        std::size_t DOPP = T.view().find(':');
        if (DOPP == std::string_view::npos)
          sourceError(kExpectedColon, ZEILE, ZEILE, XCUR);
        else
          LIST(STRING8(T.view().substr(XCUR - 1, DOPP - (XCUR - 1))), ZN);
      }
      // A line gets an address exactly when pass 2 writes it, so that a
      // label on a line of its own names the next instruction.
      if (!BREAK && findMnemonic(T, m) != 0) ++ZN;
    }
    bool last = BREAK || AKT->NEXT == nullptr || stopHere();
    if (!last) AKT = AKT->NEXT;
    ++ZEILE;
    if (last) break;
  }
}

void AsmRun::LIST(const STRING8& SYM, std::uint8_t ZN) {
  SYMPTR e = nullptr;
  if (heap_.roomForRecord(sizeof(ELEMENT))) e = heap_.create<ELEMENT>();
  if (e == nullptr) {
    sourceError(kNoMemory, -1, ZEILE, XCUR);
    return;
  }
  e->SYMBOL = SYM;
  e->ZEINR = ZN;
  e->NEXT = ANKER;
  ANKER = e;
  index_.insert_or_assign(e->SYMBOL.view(), e);
}

void AsmRun::SECOND() {
  view_.openListing(OBJECTNAME);
  std::uint8_t ZN = 0;
  BOTTOM = false;
  ZEILE = 0;
  TOP(AKT);
  do {
    const STRING79& T = AKT->TEXTI;
    std::string_view L = T.view();
    XCUR = scanColumn(T);
    bool comment = false;
    if (T[XCUR] == '@') {
      if (!origin(ZN)) sourceError(kIllegalAdress, ZEILE, ZEILE, XCUR);
    } else if (T[XCUR] == ';') {
      comment = true;
    }
    int m = 0;
    int order = (BREAK || comment) ? 0 : findMnemonic(T, m);
    if (order != 0) {
      std::string_view MNEM = MNEMONICS.substr(static_cast<std::size_t>(order - 1) * 3, 3);
      Operand kind = ADRMNEM.find(MNEM) != std::string_view::npos  ? Operand::Address
                     : OPMNEM.find(MNEM) != std::string_view::npos ? Operand::Data
                                                                   : Operand::None;
      std::string field;
      if (kind != Operand::None) {
        // The column right after the mnemonic is passed over, whatever it holds.
        int c = m + 4;
        while (c <= 78 && T[static_cast<std::size_t>(c)] == ' ') ++c;
        if (c > 78) {
          if (kind == Operand::Address) {
            sourceError(kAdressExpected, ZEILE, ZEILE, 79);
            XCUR = 79;
          } else {
            std::uint8_t back = lastNonBlank(T);
            sourceError(kOperandExpected, ZEILE, ZEILE, back);
            XCUR = back;
          }
        } else {
          XCUR = static_cast<std::uint8_t>(c);
          std::size_t at = static_cast<std::size_t>(c);
          if (kind == Operand::Data) {
            field = L.substr(at - 1, 4);
          } else if (T[at] == '@') {
            field = L.substr(at, 2);
          } else {
            std::size_t K = at;
            while (K <= L.size() && T[K] != ' ') ++K;
            STRING8 MARKE(L.substr(at - 1, K - at));
            field = SUCHSYMB(MARKE, ZEILE);
          }
        }
      }
      if (!BREAK) {
        std::string line = std::to_string(ZN);
        line += ' ';
        line += MNEM;
        if (kind != Operand::None) {
          line += ' ';
          line += field;
        }
        view_.listingLine(line);
        line += "\r\n";
        if (!DAT.write(line).ok()) datOk_ = false;
        ++ZN;
      }
    }
    if (!BREAK && AKT->NEXT != nullptr && !stopHere())
      AKT = AKT->NEXT;
    else
      BOTTOM = true;
    ++ZEILE;
    if (!BREAK) {
      if (ZN == 57)
        view_.listingColumn(4);
      else if (ZN == 38)
        view_.listingColumn(3);
      else if (ZN == 19)
        view_.listingColumn(2);
    }
  } while (!BREAK && !BOTTOM);
  if (BREAK) return;  // the error box has taken the listing down
  view_.closeListing();
}

std::string AsmRun::SUCHSYMB(const STRING8& MARKE, std::int32_t ZEILE) {
  auto it = index_.find(MARKE.view());
  if (it != index_.end()) return std::to_string(it->second->ZEINR);
  sourceError(kUndefinedLabel, ZEILE, ZEILE, XCUR);
  return {};
}

void AsmRun::LOESCHSYMB() {
  index_.clear();
  while (ANKER != nullptr) {
    SYMPTR next = ANKER->NEXT;
    heap_.destroy(ANKER);
    ANKER = next;
  }
}

void AsmRun::sourceError(std::string_view message, int ZEI, std::int32_t line, int column) {
  view_.sourceError(message, ZEI, line, column);
  BREAK = true;
}

void AsmRun::objectError(std::string_view reason) {
  std::string box = "Object file: ";
  box += reason;
  view_.objectError(box, reason);
  BREAK = true;
}

void removeObjectFile(FileSystem& fs, const std::string& OBJECTNAME) {
  // What is written straight through (a pipe, a terminal, a descriptor) is
  // never anyone's file to remove.
  if (!replaceableFile(fs, OBJECTNAME)) return;
  struct stat st {};
  if (fs.lstat(OBJECTNAME.c_str(), st).ok() && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    (void)fs.unlink(OBJECTNAME.c_str());
}

void AsmRun::removeObject() {
  if (DAT.replacesFile()) removeObjectFile(fs_, OBJECTNAME);
}

}  // namespace kx9
