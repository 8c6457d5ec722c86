// The driver of a run: both passes map the lines' chunks to what the pass makes
// of them (addresses from each chunk's start) on the lines' workers or this
// thread, which folds them in line order and owns every rule between lines: the
// labels' heap charges, the first error's line and column, a failed read, Ctrl-Z,
// a stop, the object and the listing's columns.
#include "assembler/asmrun.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <numeric>
#include <thread>

#include "wind/parallel.h"

namespace kx9 {

namespace {

// The symbols in this many shards, filled at once by as many threads.
constexpr int kShardBits = 3;
// Chunks done or under way beyond the one taken: their results are what
// the run holds beside its symbols, so no more than keep the workers busy.
constexpr std::size_t kAheadOfWorkers = 4;

// What one chunk was in either pass, addresses counted from its start.
struct ChunkBase : ChunkLines {
  std::uint8_t XCUR = 1;     // after the last of its lines
  std::string_view message;  // of an error
  int column = 0;            // the error's column
};

struct FirstChunk : ChunkBase {
  // In line order while the chunk is read, then by shard: those of shard s
  // are labels[inShard[s]] up to labels[inShard[s + 1]], in line order.
  std::vector<ELEMENT> labels;
  std::vector<std::uint32_t> inShard;
  std::uint8_t ZN = 0;  // the address after the chunk
  bool absolute = false;
};

// Puts a chunk's labels in shard order, keeping line order within a shard.
void byShard(FirstChunk& c, const SymbolIndex& symbols) {
  auto shardOf = [&](const ELEMENT& l) {
    return symbols.shardOf(SymbolIndex::hash(l.SYMBOL, l.length));
  };
  c.inShard.assign(symbols.shards() + 1, 0);
  for (const ELEMENT& l : c.labels) ++c.inShard[shardOf(l) + 1];
  std::partial_sum(c.inShard.begin(), c.inShard.end(), c.inShard.begin());
  // Of its exact size: the records are what a label costs.
  std::vector<ELEMENT> sorted(c.labels.size());
  std::vector<std::uint32_t> at(c.inShard.begin(), c.inShard.end() - 1);
  for (const ELEMENT& l : c.labels) sorted[at[shardOf(l)]++] = l;
  c.labels.swap(sorted);
}

// The k-th label of a chunk in line order (one label a line at most).
ELEMENT kthByLine(const FirstChunk& c, std::size_t k) {
  std::vector<ELEMENT> all = c.labels;
  std::nth_element(all.begin(), all.begin() + static_cast<long>(k), all.end(),
                   [](const ELEMENT& a, const ELEMENT& b) { return a.line < b.line; });
  return all[k];
}

struct SecondChunk : ChunkBase {
  std::vector<Instruction> instructions;  // kept when the listing shows them
  std::string object;                     // their object file lines
  // Listing columns (2, 3 or 4) taken, each after the chunk's first n
  // instructions.
  std::vector<std::pair<std::size_t, int>> columns;
};

bool findLabel(const SymbolIndex& symbols, const STRING8& MARKE, std::uint8_t& value) {
  return symbols.find(labelKey(MARKE.view()), static_cast<std::uint8_t>(MARKE.length()), value);
}

// Chunks 0 to count - 1 made by work(i, chunk, stop) on the workers and handed
// to fold(chunk) in line order, until fold returns false or stop says stop. The
// work asks whether it was cancelled, and on this thread whether to stop. Memory
// that runs out in it fails the chunk as a failed read would.
template <class Chunk, class Work, class Fold>
void inLineOrder(std::size_t count, unsigned workers, const std::function<bool()>& stop,
                 const Work& work, const Fold& fold) {
  const std::thread::id caller = std::this_thread::get_id();
  InOrderMap<Chunk> chunks(
      count, workers, workers + kAheadOfWorkers,
      [&](std::size_t i, Chunk& c, const std::atomic<bool>& cancel) {
        c = Chunk{};
        try {
          work(i, c,
               [&] { return cancel.load() || (std::this_thread::get_id() == caller && stop()); });
        } catch (const std::bad_alloc&) {
          c.end = LinesEnd::Failure;
          c.failure = IoResult::fail(ENOMEM);
        }
      });
  for (std::size_t i = 0; i < count; ++i) {
    Chunk* c = chunks.take(i, stop);
    if (c == nullptr || !fold(*c)) return;
    chunks.done(i);
    if (stop()) return;
  }
}

// Each shard filled by one thread, the chunks' labels in line order, each
// label's address made absolute from its chunk's start.
void fillSymbols(SymbolIndex& symbols, const std::vector<FirstChunk>& firsts,
                 const std::vector<std::size_t>& totals, const std::vector<std::uint8_t>& startZN,
                 unsigned workers) {
  parallelFor(symbols.shards(), workers, [&](std::size_t s) {
    symbols.sizeShard(s, totals[s]);
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      const FirstChunk& c = firsts[i];
      for (std::size_t k = c.inShard[s]; k < c.inShard[s + 1]; ++k) {
        if (k + kAhead < c.inShard[s + 1])
          symbols.prefetch(c.labels[k + kAhead].SYMBOL, c.labels[k + kAhead].length);
        const ELEMENT& l = c.labels[k];
        symbols.putInShard(s, l.SYMBOL, l.length,
                           l.absolute ? l.ZEINR : static_cast<std::uint8_t>(startZN[i] + l.ZEINR));
      }
    }
  });
}

// Pass 1 over chunk i: its labels, the address after it and its error.
void firstOf(AsmLines& lines, std::size_t i, FirstChunk& c, const std::function<bool()>& stop,
             const SymbolIndex& symbols) {
  struct Sink {
    FirstChunk& c;
    void error(std::string_view message) {
      c.message = message;
      c.column = c.XCUR;
    }
    void origin() { c.absolute = true; }
    bool label(const STRING8& SYM, std::uint8_t ZN) {
      c.labels.push_back({labelKey(SYM.view()), c.lines, static_cast<std::uint8_t>(SYM.length()),
                          ZN, c.XCUR, c.absolute});
      return true;
    }
  } sink{c};
  lines.read(i, c, stop, [&](const STRING79& T) { return firstLine(T, c.ZN, c.XCUR, sink); });
  byShard(c, symbols);
}

// Pass 2 over chunk i from address ZN: its object lines, the listing columns
// it takes and its error; its instructions too, for a listing to be shown.
void secondOf(AsmLines& lines, std::size_t i, SecondChunk& c, const std::function<bool()>& stop,
              std::uint8_t ZN, const SymbolIndex& symbols, bool listing) {
  struct Sink {
    const SymbolIndex& symbols;
    SecondChunk& c;
    void error(std::string_view message, int column) {
      c.message = message;
      c.column = column;
    }
    bool find(const STRING8& MARKE, std::uint8_t& value) const {
      return findLabel(symbols, MARKE, value);
    }
    void instruction(const Instruction& ins) {
      appendObject(c.object, std::span(&ins, 1));
      if (listing) c.instructions.push_back(ins);
    }
    bool listing;
  } sink{symbols, c, listing};
  // About what most sources give, in pages only touched when used: no copy
  // on the way as the object grows.
  c.object.reserve(lines.bytesOf(i));
  lines.read(i, c, stop, [&](const STRING79& T) {
    const bool go = secondLine(T, ZN, c.XCUR, sink);
    // The listing moves to column 2, 3 or 4 when the address reaches 19, 38
    // or 57.
    if (go && (ZN == 19 || ZN == 38 || ZN == 57))
      c.columns.emplace_back(c.instructions.size(), ZN / 19 + 1);
    return go;
  });
}

}  // namespace

AsmRun::AsmRun(TEXTPTR& AKT, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs,
               AsmView& view)
    : AsmRun(AKT, ownLINE_, nullptr, XCUR, BOTTOM, heap, fs, view) {}

AsmRun::AsmRun(TEXTPTR& AKT, std::int32_t& LINE, History* history, std::uint8_t& XCUR, bool& BOTTOM,
               Heap& heap, FileSystem& fs, AsmView& view)
    : DAT(fs),
      text_(std::in_place, AKT, LINE, history),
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
  OBJECTNAME = objectName.empty() ? objectNameFor(SOURCENAME) : std::string(objectName);
  // Writing it would destroy the text on disk; nothing is touched.
  auto isSource = [this] {
    view_.objectError(kObjectIsSource, "object file would be the source file");
    BREAK = true;
    return AsmOutcome::FileError;
  };
  if (sameFile(fs_, std::string(SOURCENAME), OBJECTNAME)) return isSource();
  if (!DAT.begin(OBJECTNAME).ok()) {
    objectError(DAT.reason());
    removeObject();
    return AsmOutcome::FileError;
  }
  // What the walk reached, against the source as opened: names can say
  // neither when they are too long to stat or lead through links.
  if (DAT.reaches(lines_.source())) {
    DAT.abort();
    return isSource();
  }
  GROSS();
  if (!stopped_) FIRST();
  if (!BREAK && lines_.failure().ok()) SECOND();
  LOESCHSYMB();
  auto failed = [this](AsmOutcome outcome) {
    BREAK = true;
    DAT.abort();
    removeObject();
    return outcome;
  };
  if (stopped_) return failed(AsmOutcome::Interrupted);
  // A source replaced or rewritten meanwhile gives nothing of either
  // version; lines that ended in a read error make no object file either.
  // The owner of the lines tells why.
  if (!lines_.unchanged() || !lines_.failure().ok()) return failed(AsmOutcome::FileError);
  if (BREAK) return failed(AsmOutcome::SourceError);
  // The listing's reader went away: the run did not finish as asked.
  if (view_.listingFailed()) return failed(AsmOutcome::FileError);
  // The listing is down by now, so the error box has the screen to itself.
  if (!datOk_ || !DAT.commit().ok()) {
    objectError(DAT.reason());
    return failed(AsmOutcome::FileError);
  }
  return AsmOutcome::Done;
}

void AsmRun::GROSS() {
  std::uint32_t lines = 0;
  if (text_) (void)text_->upperCase([&] { return ++lines % kAskEvery == 0 && stopNow(); });
}

bool AsmRun::stopNow() {
  if (!stopped_ && view_.stopRequested()) stopped_ = BREAK = true;
  return stopped_;
}

template <class Chunk>
bool AsmRun::fold(const Chunk& c) {
  // After a stop, or a label that found no room, the chunk's lines no
  // longer count.
  if (!BREAK) {
    ZEILE += static_cast<std::int32_t>(c.lines);
    XCUR = c.XCUR;
    if (!c.message.empty()) {
      XCUR = static_cast<std::uint8_t>(c.column);
      sourceError(c.message, ZEILE - 1, ZEILE - 1, c.column);
    }
  }
  if (!c.failure.ok()) {
    // The text in memory has no read that can fail: its chunk ran out of
    // memory, which the error box reports as it does for a label.
    if (text_ && !BREAK) sourceError(kNoMemory, -1, ZEILE, XCUR);
    lines_.failed(c.failure);
  }
  return !BREAK && c.failure.ok() && c.end != LinesEnd::Stopped;
}

void AsmRun::FIRST() {
  // Every chunk's labels are kept until the symbols are made: only then is
  // it known how many each shard receives.
  symbols_.makeShards(kShardBits);
  const unsigned workers = lines_.workers();
  std::vector<FirstChunk> firsts;
  // The address at the start of each chunk, for the labels and for pass 2.
  startZN_.assign(1, 0);
  ZEILE = 0;
  bool whole = true;  // no chunk ended the pass early
  inLineOrder<FirstChunk>(
      lines_.chunks(), workers, [this] { return stopNow(); },
      [&](std::size_t i, FirstChunk& c, const std::function<bool()>& stop) {
        firstOf(lines_, i, c, stop, symbols_);
      },
      [&](FirstChunk& c) {
        // Each label costs its element's bytes of the heap, in line order;
        // the one that finds no room is the error, on its line.
        for (std::size_t k = 0; k < c.labels.size(); ++k) {
          if (LIST()) continue;
          const ELEMENT l = kthByLine(c, k);
          ZEILE += static_cast<std::int32_t>(l.line);
          XCUR = l.XCUR;
          if (text_) text_->goTo(ZEILE);
          sourceError(kNoMemory, -1, ZEILE, XCUR);
          break;
        }
        if (!fold(c)) return whole = false;
        startZN_.push_back(c.absolute ? c.ZN : static_cast<std::uint8_t>(startZN_.back() + c.ZN));
        const bool last = c.end == LinesEnd::CtrlZ || c.end == LinesEnd::Last;
        firsts.push_back(std::move(c));
        return !last;
      });
  if (BREAK || !whole) return;
  // The records give way to the index, which takes their place in the heap.
  std::vector<std::size_t> totals(symbols_.shards(), 0);
  std::size_t bytes = 0;
  for (std::size_t s = 0; s < totals.size(); ++s) {
    for (const FirstChunk& c : firsts) totals[s] += c.inShard[s + 1] - c.inShard[s];
    bytes += SymbolIndex::bytesFor(totals[s]);
  }
  // The index is filled beside the records, which go only then: for that
  // while a label takes both. Out of room here is no line's fault.
  if (!heap_.roomForRecord(bytes) || !heap_.allocate(bytes)) {
    sourceError(kNoMemory, -1, -1, 0);
    return;
  }
  fillSymbols(symbols_, firsts, totals, startZN_, workers);
  firsts.clear();
  firsts.shrink_to_fit();
  heap_.release(std::exchange(charged_, bytes));
}

bool AsmRun::LIST() {
  if (!heap_.roomForRecord(sizeof(ELEMENT)) || !heap_.allocate(sizeof(ELEMENT))) return false;
  ++labels_;
  charged_ += sizeof(ELEMENT);
  return true;
}

void AsmRun::SECOND() {
  view_.openListing(OBJECTNAME);
  BOTTOM = false;
  ZEILE = 0;
  const bool shown = view_.showsListing();
  inLineOrder<SecondChunk>(
      startZN_.size() - 1, lines_.workers(), [this] { return stopNow(); },
      [&](std::size_t i, SecondChunk& c, const std::function<bool()>& stop) {
        secondOf(lines_, i, c, stop, startZN_[i], symbols_, shown);
      },
      [&](const SecondChunk& c) {
        // The listing line by line, and after the instruction that reached
        // 19, 38 or 57 its new column.
        std::size_t event = 0;
        auto columnsUpTo = [&](std::size_t n) {
          for (; event < c.columns.size() && c.columns[event].first <= n; ++event)
            view_.listingColumn(c.columns[event].second);
        };
        columnsUpTo(0);
        std::array<char, 16> buf;
        for (std::size_t k = 0; k < c.instructions.size(); ++k) {
          view_.listingLine(instructionText(c.instructions[k], buf));
          columnsUpTo(k + 1);
        }
        columnsUpTo(static_cast<std::size_t>(-1));
        if (!c.object.empty() && !DAT.write(c.object).ok()) datOk_ = false;
        return fold(c);
      });
  BOTTOM = true;
  // After an error the error box has taken the listing down.
  if (!BREAK && lines_.failure().ok()) view_.closeListing();
}

std::string AsmRun::SUCHSYMB(const STRING8& MARKE, std::int32_t ZEILE) {
  std::uint8_t value = 0;
  if (findLabel(symbols_, MARKE, value)) return std::to_string(value);
  sourceError(kUndefinedLabel, ZEILE, ZEILE, XCUR);
  return {};
}

void AsmRun::LOESCHSYMB() {
  symbols_.clear();
  heap_.release(std::exchange(charged_, 0));
  labels_ = 0;
}

void AsmRun::sourceError(std::string_view message, int ZEI, std::int32_t line, int column) {
  BREAK = true;
  // From a source that changed meanwhile an error may be in neither version.
  if (!lines_.unchanged()) return;
  view_.sourceError(message, ZEI, line, column);
}

void AsmRun::objectError(std::string_view reason) {
  view_.objectError("Object file: " + std::string(reason), reason);
  BREAK = true;
}

void AsmRun::removeObject() {
  // What is written straight through (a pipe, a terminal, a descriptor) is
  // never anyone's file to remove.
  if (!DAT.replacesFile() || !replaceableFile(fs_, OBJECTNAME)) return;
  struct stat st {};
  if (fs_.lstat(OBJECTNAME.c_str(), st).ok() && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    (void)fs_.unlink(OBJECTNAME.c_str());
}

}  // namespace kx9
