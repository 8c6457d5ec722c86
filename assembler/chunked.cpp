// Both passes over a large source file, read in chunks by several threads.
// Each chunk is a run of whole lines; a worker makes of it what the pass
// makes of its lines, with addresses counted from the chunk's start. This
// thread then takes the chunks in line order: it puts the labels into the
// symbols, resolves the addresses, writes the object and shows the listing,
// and stops at the first error, failed read or Ctrl-Z, so that the outcome
// is the one of the line-by-line run.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "assembler/asmrun.h"
#include "wind/parallel.h"
#include "wind/textreader.h"

namespace kx9 {

namespace {

// Below this size the threads cost more than they save.
constexpr off_t kChunkedFrom = off_t{4} << 20;
// About this much of the file a chunk; a few chunks a worker, so that a slow
// chunk does not hold the others up.
constexpr off_t kChunkBytes = off_t{1} << 20;
// Pass 2 was measured to gain up to about twelve.
constexpr unsigned kMostWorkers = 12;
// The symbols in this many shards, filled at once by as many threads.
constexpr int kShardBits = 3;
// Chunks done or under way beyond the one taken: their results are what
// the run holds beside its symbols, so no more than keep the workers busy.
constexpr std::size_t kAheadOfWorkers = 4;

// Where a chunk's lines ended.
enum class End { Range, CtrlZ, Error, Failure, Stopped };

// What one chunk was in either pass, addresses counted from its start.
struct ChunkBase {
  std::uint32_t lines = 0;  // lines taken, the one of an error included
  std::uint8_t XCUR = 1;    // after the last of them
  End end = End::Range;
  std::string_view message;  // of an error
  int column = 0;            // the error's column
  IoResult failure;          // a failed read (after the line it cut short)
};

struct FirstChunk : ChunkBase {
  struct Label {
    std::uint64_t key;
    std::uint32_t line;
    std::uint8_t length;
    std::uint8_t ZN;
    std::uint8_t XCUR;
    bool absolute;  // after an origin of the chunk: ZN is the address itself
  };
  // In line order while the chunk is read, then by shard: those of shard s
  // are labels[inShard[s]] up to labels[inShard[s + 1]], in line order.
  std::vector<Label> labels;
  std::vector<std::uint32_t> inShard;
  std::uint8_t ZN = 0;  // the address after the chunk
  bool absolute = false;
};

// Puts a chunk's labels in shard order, keeping line order within a shard.
void byShard(FirstChunk& c, const SymbolIndex& symbols) {
  const std::size_t shards = symbols.shards();
  c.inShard.assign(shards + 1, 0);
  std::vector<std::uint32_t> shardOf(c.labels.size());
  for (std::size_t k = 0; k < c.labels.size(); ++k) {
    const auto& l = c.labels[k];
    shardOf[k] = static_cast<std::uint32_t>(symbols.shardOf(SymbolIndex::hash(l.key, l.length)));
    ++c.inShard[shardOf[k] + 1];
  }
  for (std::size_t s = 0; s < shards; ++s) c.inShard[s + 1] += c.inShard[s];
  std::vector<FirstChunk::Label> sorted(c.labels.size());
  std::vector<std::uint32_t> at(c.inShard.begin(), c.inShard.end() - 1);
  for (std::size_t k = 0; k < c.labels.size(); ++k) sorted[at[shardOf[k]]++] = c.labels[k];
  c.labels.swap(sorted);
}

// The k-th label of a chunk in line order (one label a line at most).
const FirstChunk::Label& kthByLine(const FirstChunk& c, std::size_t k) {
  std::vector<const FirstChunk::Label*> all;
  for (const auto& l : c.labels) all.push_back(&l);
  std::nth_element(all.begin(), all.begin() + static_cast<long>(k), all.end(),
                   [](const auto* a, const auto* b) { return a->line < b->line; });
  return *all[k];
}

struct SecondChunk : ChunkBase {
  std::string object;
  // Listing columns taken, each after the object's bytes up to offset.
  std::vector<std::pair<std::size_t, std::uint8_t>> columns;
};

// A chunk's work, its slot cleared first; memory that runs out on the way
// fails the chunk as a failed read would.
template <class Chunk, class Work>
auto chunkWork(Work work) {
  return [work](std::size_t i, Chunk& c, const std::atomic<bool>& cancel) {
    c = Chunk{};
    try {
      work(i, c, cancel);
    } catch (const std::bad_alloc&) {
      c.end = End::Failure;
      c.failure = IoResult::fail(ENOMEM);
    }
  };
}

// Chunk borders: right after a line feed, where a line always begins, about
// kChunkBytes apart. Empty when the file cannot be split (no line feeds, a
// read failing, a Ctrl-Z at its very start).
std::vector<off_t> borders(FileSystem& fs, const std::string& name, off_t size) {
  std::vector<off_t> at;
  int fd = -1;
  if (!fs.open(name.c_str(), O_RDONLY | O_NONBLOCK, fd).ok()) return at;
  std::vector<char> window(std::size_t{1} << 16);
  bool ok = true;
  std::size_t got = 0;
  // A Ctrl-Z first makes the text empty, which the line-by-line run gives
  // as one blank line.
  if (!fs.readAt(fd, window.data(), 1, 0, got).ok() || got != 1 || window[0] == 26) ok = false;
  at.push_back(0);
  for (off_t nominal = kChunkBytes; ok && nominal < size; nominal += kChunkBytes) {
    off_t from = std::max(nominal, at.back());
    bool found = false;
    while (!found && from < size) {
      if (!fs.readAt(fd, window.data(), window.size(), from, got).ok()) {
        ok = false;
        break;
      }
      if (got == 0) break;
      if (const void* lf = std::memchr(window.data(), '\n', got)) {
        const off_t border = from + (static_cast<const char*>(lf) - window.data()) + 1;
        if (border < size) at.push_back(border);
        found = true;
      }
      from += static_cast<off_t>(got);
    }
    if (!found) break;
  }
  (void)fs.close(fd);
  if (!ok || at.size() < 2) return {};
  at.push_back(size);
  return at;
}

// The lines of one chunk, read as FileLines reads them, handed to `line`
// until it returns false; the chunk's end is noted.
template <class Line>
void readChunk(FileSystem& fs, const std::string& name, off_t from, off_t to,
               const std::atomic<bool>& cancel, ChunkBase& c, Line line) {
  TextReader in(fs);
  if (IoResult r = in.open(name); !r.ok()) {
    c.end = End::Failure;
    c.failure = r;
    return;
  }
  in.range(from, to);
  in.askBeforeReads([&cancel] { return cancel.load(); });
  STRING79 T{STRING79::Unfilled{}};
  while (!in.eof()) {
    (void)in.readLinePadded(kLineWidth, T.data(), true);
    T.setLength(kLineWidth);
    if (in.stopped()) {
      c.end = End::Stopped;
      return;
    }
    const bool go = line(T);
    ++c.lines;
    if (!in.readError().ok()) {
      c.failure = in.readError();
      c.end = go ? End::Failure : End::Error;
      return;
    }
    if (!go) {
      c.end = End::Error;
      return;
    }
    if (c.lines % kAskEvery == 0 && cancel) {
      c.end = End::Stopped;
      return;
    }
  }
  if (in.stopped())
    c.end = End::Stopped;
  else if (!in.readError().ok())
    c.end = End::Failure, c.failure = in.readError();
  else
    c.end = in.atCtrlZ() ? End::CtrlZ : End::Range;
}

// Each shard filled by one thread, the chunks' labels in line order, each
// label's address made absolute from its chunk's start.
void fillSymbols(SymbolIndex& symbols, const std::vector<FirstChunk>& firsts,
                 const std::vector<std::uint8_t>& startZN, unsigned workers) {
  const std::size_t shards = symbols.shards();
  auto fill = [&](std::size_t s) {
    std::size_t total = 0;
    for (const FirstChunk& c : firsts) total += c.inShard[s + 1] - c.inShard[s];
    symbols.sizeShard(s, total);
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      const FirstChunk& c = firsts[i];
      for (std::size_t k = c.inShard[s]; k < c.inShard[s + 1]; ++k) {
        if (k + kAhead < c.inShard[s + 1])
          symbols.prefetch(c.labels[k + kAhead].key, c.labels[k + kAhead].length);
        const FirstChunk::Label& l = c.labels[k];
        symbols.putInShard(s, l.key, l.length,
                           l.absolute ? l.ZN : static_cast<std::uint8_t>(startZN[i] + l.ZN));
      }
    }
  };
  parallelFor(shards, workers, fill);
}

}  // namespace

bool AsmRun::passesInChunks(FileLines& file) {
  struct stat st {};
  const unsigned workers = workersHere(kMostWorkers);
  if (workers == 0 || !file.fs().stat(file.name().c_str(), st).ok() || !S_ISREG(st.st_mode) ||
      st.st_size < kChunkedFrom)
    return false;
  const std::vector<off_t> at = borders(file.fs(), file.name(), st.st_size);
  if (at.empty()) return false;
  file.close();
  const std::size_t count = at.size() - 1;
  const std::size_t ahead = workers + kAheadOfWorkers;
  FileSystem& fs = file.fs();
  const std::string& name = file.name();
  auto stop = [this] { return stopNow(); };

  // ---- pass 1 ----
  // Every chunk's labels are kept until the symbols are made: only then is
  // it known how many each shard receives.
  symbols_.makeShards(kShardBits);
  std::vector<FirstChunk> firsts;
  // The address at the start of each chunk, for the labels and for pass 2.
  std::vector<std::uint8_t> startZN(count + 1, 0);
  std::size_t used = count;  // chunks before a Ctrl-Z
  {
    InOrderMap<FirstChunk> chunks(
        count, workers, ahead,
        chunkWork<FirstChunk>([&](std::size_t i, FirstChunk& c, const std::atomic<bool>& cancel) {
          struct Sink {
            FirstChunk& c;
            const std::uint8_t& XCUR;
            void error(std::string_view message) {
              c.message = message;
              c.column = XCUR;
            }
            void origin() { c.absolute = true; }
            bool label(const STRING8& SYM, std::uint8_t ZN) {
              c.labels.push_back({labelKey(SYM.view()), c.lines,
                                  static_cast<std::uint8_t>(SYM.length()), ZN, XCUR, c.absolute});
              return true;
            }
          };
          std::uint8_t XCUR = 1;
          Sink sink{c, XCUR};
          readChunk(fs, name, at[i], at[i + 1], cancel, c, [&](const STRING79& T) {
            const bool go = firstLine(T, c.ZN, XCUR, sink);
            c.XCUR = XCUR;
            return go;
          });
          byShard(c, symbols_);
        }));
    std::uint8_t ZN = 0;
    std::int32_t base = 0;  // lines before the chunk
    ZEILE = 0;
    for (std::size_t i = 0; i < count; ++i) {
      FirstChunk* c = chunks.take(i, stop);
      if (c == nullptr) return true;
      // Each label costs its element's bytes of the heap, in line order, as
      // LIST charges them; the one that finds no room is the error.
      for (std::size_t k = 0; k < c->labels.size(); ++k) {
        if (heap_.roomForRecord(sizeof(ELEMENT)) && heap_.allocate(sizeof(ELEMENT))) {
          ++chargedOnly_;
          continue;
        }
        const FirstChunk::Label& l = kthByLine(*c, k);
        ZEILE = base + static_cast<std::int32_t>(l.line);
        XCUR = l.XCUR;
        sourceError(kNoMemory, -1, ZEILE, XCUR);
        return true;
      }
      base += static_cast<std::int32_t>(c->lines);
      ZEILE = base;
      XCUR = c->XCUR;
      if (!c->message.empty()) {
        XCUR = static_cast<std::uint8_t>(c->column);
        sourceError(c->message, base - 1, base - 1, c->column);
      }
      if (!c->failure.ok()) file.failed(c->failure);
      if (BREAK || !c->failure.ok() || c->end == End::Stopped) return true;
      ZN = c->absolute ? c->ZN : static_cast<std::uint8_t>(ZN + c->ZN);
      startZN[i + 1] = ZN;
      const bool last = c->end == End::CtrlZ;
      firsts.push_back(std::move(*c));
      chunks.done(i);
      if (last) {
        used = i + 1;
        break;
      }
      if (stopNow()) return true;
    }
  }
  fillSymbols(symbols_, firsts, startZN, workers);
  std::vector<FirstChunk>().swap(firsts);
  if (stopNow()) return true;

  // ---- pass 2 ----
  view_.openListing(OBJECTNAME);
  BOTTOM = false;
  ZEILE = 0;
  InOrderMap<SecondChunk> chunks(
      used, workers, ahead,
      chunkWork<SecondChunk>([&](std::size_t i, SecondChunk& c, const std::atomic<bool>& cancel) {
        struct Sink {
          const AsmRun& run;
          SecondChunk& c;
          void error(std::string_view message, int column) {
            c.message = message;
            c.column = column;
          }
          void origin() {}
          bool find(const STRING8& MARKE, std::uint8_t& value) const {
            return run.findLabel(MARKE, value);
          }
          void instruction(std::string_view line) {
            c.object += line;
            c.object += "\r\n";
          }
        } sink{*this, c};
        // About what most sources give, in pages only touched when used: no
        // copy on the way as the object grows.
        c.object.reserve(static_cast<std::size_t>(at[i + 1] - at[i]));
        std::uint8_t ZN = startZN[i];
        std::uint8_t XCUR = 1;
        readChunk(fs, name, at[i], at[i + 1], cancel, c, [&](const STRING79& T) {
          const bool go = secondLine(T, ZN, XCUR, sink);
          c.XCUR = XCUR;
          if (go && (ZN == 19 || ZN == 38 || ZN == 57)) c.columns.emplace_back(c.object.size(), ZN);
          return go;
        });
      }));
  const bool shown = view_.showsListing();
  for (std::size_t i = 0; i < used; ++i) {
    SecondChunk* c = chunks.take(i, stop);
    if (c == nullptr) return true;
    // The listing as the line-by-line run shows it: each instruction's line,
    // and after the line that reached 19, 38 or 57 its new column.
    std::size_t event = 0;
    auto columnsUpTo = [&](std::size_t offset) {
      for (; event < c->columns.size() && c->columns[event].first <= offset; ++event)
        listingColumnAt(c->columns[event].second);
    };
    columnsUpTo(0);
    for (std::size_t from = 0; shown && from < c->object.size();) {
      const std::size_t end = c->object.find("\r\n", from);
      view_.listingLine(std::string_view(c->object).substr(from, end - from));
      from = end + 2;
      columnsUpTo(from);
    }
    columnsUpTo(c->object.size());
    if (!c->object.empty() && !DAT.write(c->object).ok()) datOk_ = false;
    ZEILE += static_cast<std::int32_t>(c->lines);
    XCUR = c->XCUR;
    if (!c->message.empty()) {
      XCUR = static_cast<std::uint8_t>(c->column);
      sourceError(c->message, ZEILE - 1, ZEILE - 1, c->column);
    }
    if (!c->failure.ok()) file.failed(c->failure);
    if (BREAK || !c->failure.ok() || c->end == End::Stopped) {
      BOTTOM = true;
      return true;
    }
    chunks.done(i);
    if (stopNow()) {
      BOTTOM = true;
      return true;
    }
  }
  BOTTOM = true;
  view_.closeListing();
  return true;
}

}  // namespace kx9
