#include "assembler/asmrun.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>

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

#if !defined(__SSE2__)
int letter(char c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}
#endif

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

// The operand of each mnemonic order (1..17), found once as the lists say.
constexpr std::array<Operand, kMnemonicCount + 1> makeOperandTable() {
  std::array<Operand, kMnemonicCount + 1> t{};
  for (std::size_t k = 1; k <= kMnemonicCount; ++k) {
    const std::string_view m = MNEMONICS.substr((k - 1) * 3, 3);
    t[k] = ADRMNEM.find(m) != std::string_view::npos  ? Operand::Address
           : OPMNEM.find(m) != std::string_view::npos ? Operand::Data
                                                      : Operand::None;
  }
  return t;
}
constexpr auto kOperandOf = makeOperandTable();

// Letters 0..25, the blank 26: the only characters MNEMONICS holds.
constexpr int kSymbols = kLetters + 1;
constexpr int symbolOf(char c) {
  return c == ' ' ? kLetters : (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

// Every three characters standing anywhere in MNEMONICS, across the
// mnemonics' borders too, as its find() would meet them.
constexpr std::array<bool, kSymbols * kSymbols * kSymbols> makeTripleTable() {
  std::array<bool, kSymbols * kSymbols * kSymbols> t{};
  for (std::size_t i = 0; i + 3 <= MNEMONICS.size(); ++i)
    t[static_cast<std::size_t>((symbolOf(MNEMONICS[i]) * kSymbols + symbolOf(MNEMONICS[i + 1])) *
                                   kSymbols +
                               symbolOf(MNEMONICS[i + 2]))] = true;
  return t;
}
constexpr auto kTriple = makeTripleTable();

// MNEMONICS.find(s) != npos, by one look-up for the three characters a
// line gives.
bool inMnemonics(std::string_view s) {
  if (s.size() != 3) return MNEMONICS.find(s) != std::string_view::npos;
  const int a = symbolOf(s[0]);
  const int b = symbolOf(s[1]);
  const int c = symbolOf(s[2]);
  if (a < 0 || b < 0 || c < 0) return false;
  return kTriple[static_cast<std::size_t>((a * kSymbols + b) * kSymbols + c)];
}

// A label of at most 8 characters as one word: equal words and lengths
// are equal labels.
std::uint64_t labelKey(std::string_view s) {
  std::uint64_t k = 0;
  std::memcpy(&k, s.data(), std::min(s.size(), sizeof k));
  return k;
}

}  // namespace

namespace {

// The order of the group of three letters at T[i], and whether it is the
// best so far; true when nothing can be better (LDA, the first).
bool consider(const char* T, std::size_t i, int& best, int& column) {
  const int order = kOrder[static_cast<std::size_t>(
      ((T[i] - 'A') * kLetters + (T[i + 1] - 'A')) * kLetters + (T[i + 2] - 'A'))];
  if (order != 0 && (best == 0 || order < best)) {
    best = order;
    column = static_cast<int>(i) + 1;
  }
  return best == 1;
}

#if defined(__SSE2__)
// Bit k of the result set where p[k] is a letter A..Z, for 16 bytes.
std::uint64_t letterMask(const char* p) {
  const __m128i v =
      _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('A'));
  const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(kLetters - 1)), v);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(letter));
}
#endif

}  // namespace

int findMnemonic(const STRING79& line, int& column) {
  const char* T = line.data();
  const std::size_t length = line.length();
  int best = 0;
#if defined(__SSE2__)
  static_assert(STRING79::capacity() == 79);
  // Where the letters are, columns 1-64 and 65-79, as bits; then the
  // columns where three letters start. A line is a few groups, so looking
  // at those alone beats a walk over every column.
  std::uint64_t lo = letterMask(T) | letterMask(T + 16) << 16 | letterMask(T + 32) << 32 |
                     letterMask(T + 48) << 48;
  std::uint64_t hi = letterMask(T + 63) >> 1;
  if (length < 64) {
    lo &= (std::uint64_t{1} << length) - 1;
    hi = 0;
  } else {
    hi &= (std::uint64_t{1} << (length - 64)) - 1;
  }
  std::uint64_t groups = lo & (lo >> 1 | hi << 63) & (lo >> 2 | hi << 62);
  for (; groups != 0; groups &= groups - 1)
    if (consider(T, static_cast<std::size_t>(__builtin_ctzll(groups)), best, column)) return best;
  groups = hi & hi >> 1 & hi >> 2;
  for (; groups != 0; groups &= groups - 1)
    if (consider(T, 64 + static_cast<std::size_t>(__builtin_ctzll(groups)), best, column))
      return best;
#else
  for (std::size_t i = 0; i + 2 < length; ++i)
    if (letter(T[i]) >= 0 && letter(T[i + 1]) >= 0 && letter(T[i + 2]) >= 0 &&
        consider(T, i, best, column))
      return best;
#endif
  return best;
}

bool TextLines::upperCase(const std::function<bool()>& stop) {
  upperCased_.clear();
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
    if (!next()) return true;
    if (stop()) return false;
  }
}

void TextLines::undoUpperCase() {
  for (auto& [line, columns] : upperCased_)
    for (std::size_t c = 1; c <= STRING79::capacity(); ++c)
      if (columns.test(c - 1)) line->TEXTI[c] = static_cast<char>(line->TEXTI[c] - 'A' + 'a');
  upperCased_.clear();
  TOP(AKT);
}

bool TextLines::next() {
  if (AKT->NEXT == nullptr) return false;
  AKT = AKT->NEXT;
  return true;
}

IoResult FileLines::open() {
  failure_ = IoResult();
  rewind();
  return failure_;
}

void FileLines::rewind() {
  const IoResult opened = in_.open(name_);
  if (failure_.ok()) failure_ = opened;
  if (!opened.ok() || in_.eof()) {
    line_.assign(blankLine());
    if (failure_.ok()) failure_ = in_.readError();
  } else {
    read();
  }
}

bool FileLines::next() {
  if (!in_.isOpen() || in_.eof()) {
    if (failure_.ok()) failure_ = in_.stopped() ? IoResult::fail(EINTR) : in_.readError();
    return false;
  }
  read();
  return true;
}

void FileLines::read() {
  char* T = line_.data();
  (void)in_.readLinePadded(kLineWidth, T, true);
  if (failure_.ok()) failure_ = in_.readError();
  line_.setLength(kLineWidth);
}

AsmRun::AsmRun(TEXTPTR& AKT, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs,
               AsmView& view)
    : DAT(fs),
      text_(std::in_place, AKT),
      lines_(*text_),
      XCUR(XCUR),
      BOTTOM(BOTTOM),
      heap_(heap),
      fs_(fs),
      view_(view) {}

AsmRun::AsmRun(AsmLines& lines, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs,
               AsmView& view)
    : DAT(fs), lines_(lines), XCUR(XCUR), BOTTOM(BOTTOM), heap_(heap), fs_(fs), view_(view) {}

AsmOutcome AsmRun::ASSEMBLE(std::string_view SOURCENAME, std::string_view objectName) {
  BREAK = false;
  LOESCHSYMB();
  datOk_ = true;
  stopped_ = false;
  linesSinceAsked_ = 0;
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
  if (!BREAK && lines_.failure().ok()) SECOND();
  LOESCHSYMB();
  if (stopped_) {
    lines_.undoUpperCase();
    DAT.abort();
    removeObject();
    return AsmOutcome::Interrupted;
  }
  // Lines that ended in a read error make no object file; the owner of the
  // lines tells why.
  if (!lines_.failure().ok()) {
    BREAK = true;
    DAT.abort();
    removeObject();
    return AsmOutcome::FileError;
  }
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
  lines_.askBeforeReads([this] { return stopNow(); });
  if (!lines_.upperCase([this] { return stopHere(); })) return;
}

bool AsmRun::stopHere() {
  constexpr std::uint32_t kAskEvery = 4096;
  if (++linesSinceAsked_ < kAskEvery) return false;
  linesSinceAsked_ = 0;
  return stopNow();
}

bool AsmRun::stopNow() {
  if (stopped_) return true;
  if (!view_.stopRequested()) return false;
  stopped_ = true;
  BREAK = true;
  return true;
}

bool AsmRun::origin(std::uint8_t& ZN) const {
  std::string_view ZNSTR = lines_.line().view().substr(XCUR, 2);
  int value = 0;
  if (!VAL(ZNSTR, value)) return false;
  ZN = static_cast<std::uint8_t>(value & 0xFF);
  return true;
}

void AsmRun::FIRST() {
  std::uint8_t ZN = 0;
  ZEILE = 0;
  lines_.rewind();
  for (;;) {
    const STRING79& T = lines_.line();
    XCUR = scanColumn(T);
    int m = 0;
    if (T[XCUR] == '@') {
      if (!origin(ZN))
        sourceError(kIllegalAdress, ZEILE, ZEILE, XCUR);
      else if (findMnemonic(T, m) != 0)
        ++ZN;  // pass 2 assembles an origin line that holds a mnemonic
    } else if (XCUR <= 78 && T[XCUR] != ';') {
      std::string_view TESTSTR = T.view().substr(XCUR - 1, 3);
      if (!inMnemonics(TESTSTR)) {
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
    const bool last = BREAK || !lines_.next() || stopHere();
    ++ZEILE;
    if (last) break;
  }
}

void AsmRun::LIST(const STRING8& SYM, std::uint8_t ZN) {
  SYMPTR e = nullptr;
  if (heap_.roomForRecord(sizeof(ELEMENT)) && heap_.allocate(sizeof(ELEMENT))) {
    e = newElement();
    if (e == nullptr) heap_.release(sizeof(ELEMENT));
  }
  if (e == nullptr) {
    sourceError(kNoMemory, -1, ZEILE, XCUR);
    return;
  }
  e->SYMBOL = SYM;
  e->ZEINR = ZN;
  e->NEXT = ANKER;
  ANKER = e;
  if (2 * (indexed_ + 1) > index_.size()) grow();
  const auto length = static_cast<std::uint8_t>(e->SYMBOL.length());
  const std::uint64_t key = labelKey(e->SYMBOL.view());
  Slot& slot = slotFor(key, length);
  if (!slot.used) ++indexed_;
  slot = {static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), length, ZN, true};
}

void AsmRun::SECOND() {
  view_.openListing(OBJECTNAME);
  std::uint8_t ZN = 0;
  BOTTOM = false;
  ZEILE = 0;
  lines_.rewind();
  do {
    const STRING79& T = lines_.line();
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
      const Operand kind = kOperandOf[static_cast<std::size_t>(order)];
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
    if (BREAK || !lines_.next() || stopHere()) BOTTOM = true;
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
  if (!index_.empty()) {
    const Slot& slot = slotFor(labelKey(MARKE.view()), static_cast<std::uint8_t>(MARKE.length()));
    if (slot.used) return std::to_string(slot.ZEINR);
  }
  sourceError(kUndefinedLabel, ZEILE, ZEILE, XCUR);
  return {};
}

void AsmRun::LOESCHSYMB() {
  index_.clear();
  index_.shrink_to_fit();
  indexBits_ = 0;
  indexed_ = 0;
  while (ANKER != nullptr) {
    ANKER = ANKER->NEXT;
    heap_.release(sizeof(ELEMENT));
  }
  elementBlocks_.clear();
  elementsUsed_ = elementsInBlock_ = 0;
}

ELEMENT* AsmRun::newElement() {
  if (elementsUsed_ == elementsInBlock_) {
    constexpr std::size_t kFirst = 16;
    constexpr std::size_t kLargest = std::size_t{1} << 16;
    const std::size_t n = elementsInBlock_ == 0 ? kFirst : std::min(2 * elementsInBlock_, kLargest);
    std::unique_ptr<ELEMENT[]> block(new (std::nothrow) ELEMENT[n]);
    if (!block) return nullptr;
    elementBlocks_.push_back(std::move(block));
    elementsInBlock_ = n;
    elementsUsed_ = 0;
  }
  return &elementBlocks_.back()[elementsUsed_++];
}

AsmRun::Slot& AsmRun::slotFor(std::uint64_t key, std::uint8_t length) {
  // Fibonacci hashing: the top bits of the product mix every character.
  const std::uint64_t h = (key ^ length) * 0x9E3779B97F4A7C15u;
  const std::size_t mask = index_.size() - 1;
  for (auto i = static_cast<std::size_t>(h >> (64 - indexBits_));; i = (i + 1) & mask) {
    Slot& s = index_[i];
    if (!s.used || (s.low == static_cast<std::uint32_t>(key) &&
                    s.high == static_cast<std::uint32_t>(key >> 32) && s.length == length))
      return s;
  }
}

void AsmRun::grow() {
  std::vector<Slot> old = std::move(index_);
  indexBits_ = std::max(10, indexBits_ + 1);
  index_.assign(std::size_t{1} << indexBits_, Slot{});
  for (const Slot& s : old) {
    if (s.used) slotFor((std::uint64_t{s.high} << 32) | s.low, s.length) = s;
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
