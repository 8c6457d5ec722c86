// The assembler run on arbitrary texts, with a view that only records: the
// text comes out upper-cased, the symbol list is given back, at most one
// error is reported and then no object file exists, a clean run writes
// exactly the lines it listed, and a second run on the same text writes the
// same file.
//
// Input: byte 0 the heap (0-127 the full budget, else a small one that the
// labels can exhaust), then the text, one line per LF, each cut to 79.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/asmrun.h"
#include "fuzz/workdir.h"

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "ASSEMBLER FAULT: %s\n", what.c_str());
  std::abort();
}

struct Recorder : kx9::AsmView {
  int errors = 0;
  std::string listed;  // the listing as the object file should hold it
  bool open = false;
  void sourceError(std::string_view, int ZEI, std::int32_t line, int column) override {
    ++errors;
    // No line at fault (the labels' index found no room): no box line either.
    if (line == -1) {
      if (ZEI != -1) die("a box line for an error of no line");
      return;
    }
    if (column < 1 || column > 79) die("error column out of the line");
    if (ZEI < -1 || line < 0) die("error line out of range");
  }
  void objectError(std::string_view, std::string_view) override { ++errors; }
  void openListing(std::string_view) override {
    if (open) die("listing opened twice");
    open = true;
  }
  void listingColumn(int n) override {
    if (n < 2 || n > 4) die("listing column " + std::to_string(n));
  }
  void listingLine(std::string_view text) override {
    if (!open) die("listing line without a listing");
    listed.append(text);
    listed += "\r\n";
  }
  void closeListing() override { open = false; }
};

struct Text {
  // The lines have a heap of their own: the run's budget is the symbol list's.
  kx9::Heap textHeap;
  kx9::LineList text{textHeap};
  kx9::Heap heap;
  kx9::TEXTPTR AKT = nullptr;
  explicit Text(std::int64_t budget, const std::vector<std::string>& lines) : heap(budget) {
    for (const auto& l : lines) text.appendRequired(l);
    AKT = text.last();
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const kx9::KNOTEN& p : text) out.emplace_back(p.TEXTI.view());
    return out;
  }
  bool holds(kx9::TEXTPTR q) const {
    for (const kx9::KNOTEN& p : text)
      if (&p == q) return true;
    return false;
  }
};

std::string readWhole(const char* name, bool& exists) {
  std::string s;
  int fd = ::open(name, O_RDONLY);
  exists = fd >= 0;
  if (fd < 0) return s;
  char buf[65536];
  for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;)
    s.append(buf, static_cast<std::size_t>(r));
  ::close(fd);
  return s;
}

struct Result {
  kx9::AsmOutcome outcome;
  std::string object;
  bool exists;
  std::string listed;
};

Result assembleOnce(Text& t) {
  std::uint8_t XCUR = 1;
  bool BOTTOM = false;
  kx9::FileSystem fs;
  Recorder view;
  const std::int64_t before = t.heap.used();
  Result r{};
  {
    kx9::AsmRun run(t.AKT, XCUR, BOTTOM, t.heap, fs, view);
    r.outcome = run.ASSEMBLE("T.KX9");
    if (run.labels() != 0) die("symbol list not freed");
    if (run.BREAK != (r.outcome != kx9::AsmOutcome::Done)) die("BREAK disagrees with the outcome");
  }
  if (t.heap.used() != before) die("heap not given back");
  if (!t.holds(t.AKT)) die("AKT left the text");
  if (XCUR < 1 || XCUR > 79) die("scan column " + std::to_string(XCUR));
  if (view.open && r.outcome == kx9::AsmOutcome::Done) die("listing left open");
  if (view.errors > 1) die("more than one error in one run");
  if ((view.errors == 1) != (r.outcome != kx9::AsmOutcome::Done))
    die("error count disagrees with the outcome");
  r.object = readWhole("T.OBJ", r.exists);
  r.listed = view.listed;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  kx9::fuzz::InWorkDir here;
  const std::int64_t budget = data[0] < 128 ? kx9::kHeapBudget : (data[0] - 128) * 64;
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (cur.size() < 79) {
      cur.push_back(c);
    }
  }
  lines.push_back(cur);
  for (auto& l : lines) l.resize(79, ' ');

  Text t(budget, lines);
  Result first = assembleOnce(t);
  std::vector<std::string> upper = lines;
  for (auto& l : upper)
    for (char& c : l)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (t.lines() != upper) die("the text is not exactly its upper-case form");
  if (first.outcome == kx9::AsmOutcome::Done) {
    if (!first.exists) die("clean run left no object file");
    if (first.object != first.listed) die("object file differs from the listing");
  } else if (first.exists) {
    die("object file left after a failed run");
  }
  Result second = assembleOnce(t);
  if (second.outcome != first.outcome || second.object != first.object ||
      second.listed != first.listed)
    die("a second run on the same text differs");
  return 0;
}
