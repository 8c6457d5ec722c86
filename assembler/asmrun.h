#pragma once
// One run of the two-pass assembler. The run works on the text through the
// caller's current-line pointer, scan column and end flag (the editor's own
// members, or the command-line assembler's), and shows everything through an
// AsmView, so that the rules of assembling exist once for both front ends.
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assembler/linerules.h"
#include "assembler/symbols.h"
#include "editor/linelist.h"
#include "wind/bstring.h"
#include "wind/heap.h"
#include "wind/outputfile.h"
#include "wind/textreader.h"

namespace kx9 {

inline constexpr std::string_view kObjectIsSource = "Object file would be the source";

// One label of the symbol list.
struct ELEMENT {
  STRING8 SYMBOL;
  std::uint8_t ZEINR = 0;
  ELEMENT* NEXT = nullptr;
};
using SYMPTR = ELEMENT*;

// What a run shows. The editor draws it in its windows; the command-line
// assembler prints it.
class AsmView {
 public:
  virtual ~AsmView() = default;
  // An error found in the text. ZEI is the line for the error box (-1 when
  // the box names none); line (0-based) and column (1-based) are where the
  // scan stopped, the column being the one the scan column is left at.
  virtual void sourceError(std::string_view message, int ZEI, std::int32_t line, int column) = 0;
  // The object file cannot be written. boxMessage fits the error box;
  // reason is the short cause alone.
  virtual void objectError(std::string_view boxMessage, std::string_view reason) = 0;
  virtual void openListing(std::string_view title) = 0;
  // Listing column 2, 3 or 4 becomes the place of the next lines.
  virtual void listingColumn(int number) = 0;
  virtual void listingLine(std::string_view text) = 0;
  // After a clean pass 2: waits for Esc and takes the listing down.
  virtual void closeListing() = 0;
  // Asked between lines of long work: true when the program is to end now.
  virtual bool stopRequested() { return false; }
  // True when the listing could not be written out (its reader went away).
  virtual bool listingFailed() const { return false; }
  // False when listing lines are not shown at all, so that a run need not
  // hand them over one by one.
  virtual bool showsListing() const { return true; }
};

// Interrupted: the program was told to end during the run; the text is as it
// was before the run, and no object file is left.
enum class AsmOutcome { Done, SourceError, FileError, Interrupted };

// Takes away the object file of a run that failed: a file or a link of that
// name, never a directory, a device or what a descriptor name reaches.
void removeObjectFile(FileSystem& fs, const std::string& OBJECTNAME);

// The lines a run reads, once for each pass: the editor's text in memory, or
// a file read anew for each pass so that only the symbols stay in memory.
class AsmLines {
 public:
  virtual ~AsmLines() = default;
  // Before the passes: text kept in memory is upper-cased where it lies, as
  // Alt-A leaves it; a file's lines are upper-cased as they are read instead.
  // stop is asked after each line; false when it said stop.
  virtual bool upperCase(const std::function<bool()>& stop) {
    (void)stop;
    return true;
  }
  // Gives back what upperCase changed, for a run that was broken off.
  virtual void undoUpperCase() {}
  // Asked before each read of a file, so that one endless line cannot hold
  // off the end of the program; when it says stop, failure() is EINTR.
  virtual void askBeforeReads(std::function<bool()> stop) { (void)stop; }
  // To the first line.
  virtual void rewind() = 0;
  virtual const STRING79& line() const = 0;
  // To the next line; false on the last one, which stays current.
  virtual bool next() = 0;
  // A read that failed; then the lines ended early and the run is void.
  virtual IoResult failure() const { return {}; }
  // The lines of a file, which a run may also read in chunks of its own.
  virtual class FileLines* file() { return nullptr; }
};

// The editor's text, walked with its current-line pointer, so that after a
// source error AKT is the line of the error.
class TextLines final : public AsmLines {
 public:
  explicit TextLines(TEXTPTR& AKT) : AKT(AKT) {}
  bool upperCase(const std::function<bool()>& stop) override;
  void undoUpperCase() override;
  void rewind() override { TOP(AKT); }
  const STRING79& line() const override { return AKT->TEXTI; }
  bool next() override;

 private:
  TEXTPTR& AKT;
  // The columns upperCase changed, by line.
  std::vector<std::pair<TEXTPTR, std::bitset<79>>> upperCased_;
};

// A source file read as the editor's loader reads it (every line cut or
// filled to 79 columns, one blank line for an empty file), upper-cased line
// by line; the file itself is only read.
class FileLines final : public AsmLines {
 public:
  FileLines(FileSystem& fs, std::string name) : fs_(fs), in_(fs), name_(std::move(name)) {}
  // Opens the file and reads its first line; forgets earlier failures.
  IoResult open();
  // Reopens it; a failure of an earlier pass stays, since it voids the run.
  void rewind() override;
  const STRING79& line() const override { return line_; }
  bool next() override;
  IoResult failure() const override { return failure_; }
  void askBeforeReads(std::function<bool()> stop) override { in_.askBeforeReads(std::move(stop)); }
  FileLines* file() override { return this; }
  FileSystem& fs() const { return fs_; }
  const std::string& name() const { return name_; }
  // The run reads the file elsewhere: this reader's buffers go.
  void close() { in_.close(); }
  // A read of the file made elsewhere failed: the lines end there.
  void failed(IoResult r) {
    if (failure_.ok()) failure_ = r;
  }

 private:
  void read();
  FileSystem& fs_;
  TextReader in_;
  std::string name_;
  STRING79 line_;
  IoResult failure_;
};

class AsmRun {
 public:
  // A run on the editor's text.
  AsmRun(TEXTPTR& AKT, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs, AsmView& view);
  // A run on other lines, which must outlive it.
  AsmRun(AsmLines& lines, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs,
         AsmView& view);
  ~AsmRun() { LOESCHSYMB(); }
  AsmRun(const AsmRun&) = delete;
  AsmRun& operator=(const AsmRun&) = delete;

  // The whole run on the text: object name (derived from SOURCENAME when
  // objectName is empty), both passes, and the object file kept only after
  // a run without any error.
  AsmOutcome ASSEMBLE(std::string_view SOURCENAME, std::string_view objectName = {});

  void GROSS();
  void FIRST();
  void LIST(const STRING8& SYM, std::uint8_t ZN);
  void SECOND();
  // The address of MARKE as text; reports an undefined label and sets BREAK.
  std::string SUCHSYMB(const STRING8& MARKE, std::int32_t ZEILE);
  void LOESCHSYMB();

  // ---- the state of one run ----
  SYMPTR ANKER = nullptr;
  OutputFile DAT;
  std::string OBJECTNAME;
  bool BREAK = false;

 private:
  void sourceError(std::string_view message, int ZEI, std::int32_t ZEILE, int column);
  void objectError(std::string_view reason);
  void removeObject();
  // Both passes over a large file in chunks read by other threads, with the
  // outcome of FIRST and SECOND; false when the file is not worth it, and
  // nothing was done.
  bool passesInChunks(FileLines& file);
  // Every 4096 lines, whether the program is to end; then the run breaks off.
  bool stopHere();
  // Asked now: the same, for the reads of a file.
  bool stopNow();

  // The line the current pass is on, 0 for the first.
  std::int32_t ZEILE = 0;
  std::optional<TextLines> text_;
  AsmLines& lines_;
  std::uint8_t& XCUR;
  bool& BOTTOM;
  Heap& heap_;
  FileSystem& fs_;
  AsmView& view_;
  // The labels' addresses, for the look-ups of pass 2.
  SymbolIndex symbols_;
  // The address of a label, false when it is not defined.
  bool findLabel(const STRING8& MARKE, std::uint8_t& value) const;
  // The listing moves to column 2, 3 or 4 when the address reaches 19, 38
  // or 57.
  void listingColumnAt(std::uint8_t ZN);
  // Labels charged to the heap without an element of their own (a run in
  // chunks keeps them in the index alone).
  std::size_t chargedOnly_ = 0;
  // Room for one more element, from blocks of many: half a million labels
  // would otherwise be half a million allocations. nullptr when there is none.
  ELEMENT* newElement();
  std::vector<std::unique_ptr<ELEMENT[]>> elementBlocks_;
  std::size_t elementsUsed_ = 0;  // of the newest block
  std::size_t elementsInBlock_ = 0;
  bool datOk_ = true;
  bool stopped_ = false;
  std::uint32_t linesSinceAsked_ = 0;
};

}  // namespace kx9
