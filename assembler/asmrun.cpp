#include "assembler/asmrun.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <new>

#include "wind/parallel.h"

namespace kx9 {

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
  FileLines* file = lines_.file();
  if (stopped_ || file == nullptr || !passesInChunks(*file)) {
    if (!stopped_) FIRST();
    if (!BREAK && lines_.failure().ok()) SECOND();
  }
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

void AsmRun::FIRST() {
  // Errors name the line the pass is on; a label that cannot be kept stops
  // the pass through LIST's own error.
  struct Sink {
    AsmRun& run;
    void error(std::string_view message) {
      run.sourceError(message, run.ZEILE, run.ZEILE, run.XCUR);
    }
    void origin() {}
    bool label(const STRING8& SYM, std::uint8_t ZN) {
      run.LIST(SYM, ZN);
      return !run.BREAK;
    }
  } sink{*this};
  std::uint8_t ZN = 0;
  ZEILE = 0;
  lines_.rewind();
  for (;;) {
    (void)firstLine(lines_.line(), ZN, XCUR, sink);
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
  symbols_.put(labelKey(e->SYMBOL.view()), static_cast<std::uint8_t>(e->SYMBOL.length()), ZN);
}

void AsmRun::SECOND() {
  struct Sink {
    AsmRun& run;
    std::string object;
    void error(std::string_view message, int column) {
      run.sourceError(message, run.ZEILE, run.ZEILE, column);
    }
    void origin() {}
    bool find(const STRING8& MARKE, std::uint8_t& value) const {
      return run.findLabel(MARKE, value);
    }
    void instruction(std::string_view line) {
      run.view_.listingLine(line);
      object.assign(line);
      object += "\r\n";
      if (!run.DAT.write(object).ok()) run.datOk_ = false;
    }
  } sink{*this, {}};
  view_.openListing(OBJECTNAME);
  std::uint8_t ZN = 0;
  BOTTOM = false;
  ZEILE = 0;
  lines_.rewind();
  do {
    (void)secondLine(lines_.line(), ZN, XCUR, sink);
    if (BREAK || !lines_.next() || stopHere()) BOTTOM = true;
    ++ZEILE;
    if (!BREAK) listingColumnAt(ZN);
  } while (!BREAK && !BOTTOM);
  if (BREAK) return;  // the error box has taken the listing down
  view_.closeListing();
}

void AsmRun::listingColumnAt(std::uint8_t ZN) {
  if (ZN == 57)
    view_.listingColumn(4);
  else if (ZN == 38)
    view_.listingColumn(3);
  else if (ZN == 19)
    view_.listingColumn(2);
}

bool AsmRun::findLabel(const STRING8& MARKE, std::uint8_t& value) const {
  return symbols_.find(labelKey(MARKE.view()), static_cast<std::uint8_t>(MARKE.length()), value);
}

std::string AsmRun::SUCHSYMB(const STRING8& MARKE, std::int32_t ZEILE) {
  std::uint8_t value = 0;
  if (findLabel(MARKE, value)) return std::to_string(value);
  sourceError(kUndefinedLabel, ZEILE, ZEILE, XCUR);
  return {};
}

void AsmRun::LOESCHSYMB() {
  symbols_.clear();
  heap_.release(chargedOnly_ * sizeof(ELEMENT));
  chargedOnly_ = 0;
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
