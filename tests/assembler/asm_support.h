#pragma once
// A run of the assembler on a text of its own, with a view that records what
// the run shows instead of drawing it.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assembler/asmrun.h"
#include "tests/support/harness.h"

namespace kx9::test {

struct RecordingView : AsmView {
  struct Error {
    std::string message;
    int ZEI;
    std::int32_t line;
    int column;
  };
  std::vector<Error> errors;
  std::vector<std::string> objectErrors;
  std::vector<std::string> lines;
  std::vector<int> columns;  // listing columns taken, in order
  std::string title;
  int opened = 0;
  int closed = 0;

  void sourceError(std::string_view m, int ZEI, std::int32_t line, int column) override {
    errors.push_back({std::string(m), ZEI, line, column});
  }
  void objectError(std::string_view box, std::string_view) override {
    objectErrors.emplace_back(box);
  }
  void openListing(std::string_view t) override {
    title = t;
    ++opened;
  }
  void listingColumn(int n) override { columns.push_back(n); }
  void listingLine(std::string_view t) override { lines.emplace_back(t); }
  void closeListing() override { ++closed; }
};

// Lines of 79 columns on a heap of their own, with the run's references.
struct OwnText {
  Heap heap;
  FileSystem fs;
  LineList text{heap};
  TEXTPTR AKT = nullptr;
  std::uint8_t XCUR = 1;
  bool BOTTOM = false;
  RecordingView view;

  explicit OwnText(const std::vector<std::string>& lines) {
    for (const auto& l : lines.empty() ? std::vector<std::string>{""} : lines)
      if (!text.append(pad79(l))) throw std::runtime_error("no room for the text");
    AKT = text.last();
  }
  OwnText(const OwnText&) = delete;
  OwnText& operator=(const OwnText&) = delete;

  AsmOutcome assemble(const std::string& source = "T.KX9") {
    AsmRun run(AKT, XCUR, BOTTOM, heap, fs, view);
    return run.ASSEMBLE(source);
  }
  // The 0-based number of the line AKT stands on.
  int lineOfAKT() const { return static_cast<int>(text.before(AKT)); }
};

// The lines of an object file; every line must end in CR LF.
inline std::vector<std::string> objectLines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back("<no CR LF>" + bytes.substr(at));
      break;
    }
    out.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// Each label with the address the run's symbols give it, as pass 2 writes
// it; labels must be defined.
inline std::vector<std::pair<std::string, std::string>> addresses(
    AsmRun& run, const std::vector<std::string>& labels) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& l : labels) out.emplace_back(l, run.SUCHSYMB(STRING8(l), 0));
  return out;
}

// n copies of a line.
inline std::vector<std::string> repeat(const std::string& line, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), line);
}

}  // namespace kx9::test
