#pragma once
// One run of the two-pass assembler on the caller's current-line pointer, scan
// column and end flag (the editor's or kx9asm's), shown through an AsmView: the
// rules of assembling exist once for both front ends.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assembler/linerules.h"
#include "assembler/symbols.h"
#include "editor/linelist.h"
#include "editor/state.h"
#include "wind/bstring.h"
#include "wind/filesystem.h"
#include "wind/heap.h"
#include "wind/linesource.h"
#include "wind/outputfile.h"

namespace kx9 {

inline constexpr std::string_view kObjectIsSource = "Object file would be the source";

// One label as pass 1 keeps it until the symbols are made. The heap is charged
// this record's bytes until then, its room in the index after: what the run holds.
struct ELEMENT {
  std::uint64_t SYMBOL;  // the label's characters as one word (labelKey)
  std::uint32_t line;    // in its chunk
  std::uint8_t length;
  std::uint8_t ZEINR;  // counted from the chunk's start unless absolute
  std::uint8_t XCUR;
  bool absolute;  // after an origin of the chunk
};

// What a run shows: the editor draws it in its windows, kx9asm prints it.
class AsmView {
 public:
  virtual ~AsmView() = default;
  // An error in the text. ZEI is the error box's line (-1 for none); line (0-based)
  // and column (1-based) are where the scan stopped, as the scan column is left;
  // line is -1 when no line is at fault (the labels' index found no room).
  virtual void sourceError(std::string_view message, int ZEI, std::int32_t line, int column) = 0;
  // The object file cannot be written: boxMessage for the error box, reason alone.
  virtual void objectError(std::string_view boxMessage, std::string_view reason) = 0;
  virtual void openListing(std::string_view /*title*/) {}
  // Listing column 2, 3 or 4 becomes the place of the next lines.
  virtual void listingColumn(int /*number*/) {}
  virtual void listingLine(std::string_view text) = 0;
  // After a clean pass 2: waits for Esc and takes the listing down.
  virtual void closeListing() = 0;
  // Asked between lines of long work: true when the program is to end now.
  virtual bool stopRequested() { return false; }
  // True when the listing could not be written out (its reader went away).
  virtual bool listingFailed() const { return false; }
  // False when listing lines are not shown, so that a run need not hand them over.
  virtual bool showsListing() const { return true; }
};

// Interrupted: told to end during the run; the text is as before it, and no
// object file is left.
enum class AsmOutcome { Done, SourceError, FileError, Interrupted };

// How the lines of one chunk ended.
enum class LinesEnd {
  Range,    // the chunk's lines are done; more chunks may follow
  Last,     // the source's last line was the chunk's last
  CtrlZ,    // a Ctrl-Z ended the text
  Error,    // the pass stopped at a line
  Failure,  // a read failed (after the line it cut short)
  Stopped,  // told to stop
};

// What a reading of one chunk's lines found besides the lines.
struct ChunkLines {
  std::uint32_t lines = 0;  // handed over, the one a pass stopped at included
  LinesEnd end = LinesEnd::Range;
  IoResult failure;
};

// The lines a run reads, once for each pass, in chunks of whole lines: the
// editor's text in memory, or a source file opened once for the whole run.
class AsmLines {
 public:
  virtual ~AsmLines() = default;
  // How many chunks there are, at most; the lines may end before the last.
  virtual std::size_t chunks() const = 0;
  // Threads that may read chunks beside the run's own.
  virtual unsigned workers() const { return 0; }
  // Bytes of chunk i, 0 when not known.
  virtual std::size_t bytesOf(std::size_t /*i*/) const { return 0; }
  // Hands the lines of chunk i to `line` until it returns false. Chunks are
  // read in order unless workers() is above 0; `stop` is asked before each
  // read of a file and every few thousand lines.
  virtual void read(std::size_t i, ChunkLines& c, const std::function<bool()>& stop,
                    const std::function<bool(const STRING79&)>& line) = 0;
  // A chunk that failed (a read, or memory for its work); then the lines
  // ended early and the run is void, whatever the lines are.
  IoResult failure() const { return failure_; }
  void failed(IoResult r) {
    if (failure_.ok()) failure_ = r;
  }
  // False when the source is no longer the one the run began with.
  virtual bool unchanged() { return true; }
  // The source file as it was opened, when the lines come from one.
  virtual FileIdentity source() const { return {}; }

 protected:
  IoResult failure_;
};

// The editor's text, walked with its current-line pointer and its number, so
// that after a source error AKT is the line of the error and LINE its number.
class TextLines final : public AsmLines {
 public:
  // The capitals are recorded in history, when there is one.
  TextLines(TEXTPTR& AKT, std::int32_t& LINE, History* history)
      : AKT(AKT), LINE(LINE), history_(history) {}
  // Before the passes the text is upper-cased where it lies, as Alt-A leaves
  // it; stop is asked after each line. False when it said stop.
  bool upperCase(const std::function<bool()>& stop);
  std::size_t chunks() const override { return static_cast<std::size_t>(-1); }
  void read(std::size_t i, ChunkLines& c, const std::function<bool()>& stop,
            const std::function<bool(const STRING79&)>& line) override;
  // Line n (0-based) becomes the current one, after a report that names none.
  void goTo(std::int32_t n);

 private:
  void top();
  void next();
  TEXTPTR& AKT;
  std::int32_t& LINE;
  History* history_;
};

// A source file read as the editor's loader reads it (lines cut or filled to 79
// columns, one blank line for an empty file), upper-cased line by line. Opened
// once: every pass and chunk reads the one descriptor by offset, and the run
// ends by checking that name and descriptor still name the file as opened.
class FileLines final : public AsmLines {
 public:
  FileLines(FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)), file_(fs) {}
  // Opens the file and finds its chunks, forgetting earlier failures. A file
  // without line feeds is read through: stop is asked between reads, EINTR if yes.
  IoResult open(const std::function<bool()>& stop = {});
  std::size_t chunks() const override { return at_.empty() ? 0 : at_.size() - 1; }
  unsigned workers() const override;
  std::size_t bytesOf(std::size_t i) const override {
    return at_[i + 1] == LineSource::kToEnd ? 0 : static_cast<std::size_t>(at_[i + 1] - at_[i]);
  }
  void read(std::size_t i, ChunkLines& c, const std::function<bool()>& stop,
            const std::function<bool(const STRING79&)>& line) override;
  bool unchanged() override;
  FileIdentity source() const override { return opened_; }
  // The last check found the file replaced or rewritten.
  bool changed() const { return changed_; }

 private:
  FileSystem& fs_;
  std::string name_;
  TextFile file_;
  FileIdentity opened_;
  // Where the chunks begin, then the end of the file.
  std::vector<off_t> at_;
  bool changed_ = false;
};

class AsmRun {
 public:
  // A run on a text of lines walked with AKT.
  AsmRun(TEXTPTR& AKT, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs, AsmView& view);
  // A run on the editor's text: LINE kept in step with AKT, the capitals one
  // step of the history, which a run broken off takes back.
  AsmRun(EditorState& st, Heap& heap, FileSystem& fs, AsmView& view)
      : AsmRun(st.AKT, st.LINE, &st.history, st.XCUR, st.BOTTOM, heap, fs, view) {}
  // A run on other lines, which must outlive it.
  AsmRun(AsmLines& lines, std::uint8_t& XCUR, bool& BOTTOM, Heap& heap, FileSystem& fs,
         AsmView& view);
  ~AsmRun() { LOESCHSYMB(); }

  // The whole run: the object's name (from SOURCENAME unless objectName is
  // given), both passes, and the object file, kept only after a clean run.
  AsmOutcome ASSEMBLE(std::string_view SOURCENAME, std::string_view objectName = {});

  void GROSS();
  void FIRST();
  void SECOND();
  // The address of MARKE as text; reports an undefined label and sets BREAK.
  std::string SUCHSYMB(const STRING8& MARKE, std::int32_t ZEILE);
  void LOESCHSYMB();
  // Labels entered.
  std::size_t labels() const { return labels_; }

  // ---- the state of one run ----
  OutputFile DAT;
  std::string OBJECTNAME;
  bool BREAK = false;

 private:
  AsmRun(TEXTPTR& AKT, std::int32_t& LINE, History* history, std::uint8_t& XCUR, bool& BOTTOM,
         Heap& heap, FileSystem& fs, AsmView& view);
  void sourceError(std::string_view message, int ZEI, std::int32_t ZEILE, int column);
  void objectError(std::string_view reason);
  // Takes away the object file of a run that failed: a file or a link of
  // that name, never a directory, a device or what a descriptor name reaches.
  void removeObject();
  // One more label charged to the heap; false when MAXAVAIL leaves no room.
  bool LIST();
  // Whether the program is to end; then the run breaks off.
  bool stopNow();
  // The rules after each chunk of either pass: the lines it read, XCUR, its
  // error and a failed read. False when the pass ends with the chunk.
  template <class Chunk>
  bool fold(const Chunk& c);

  // The line the current pass is on, 0 for the first.
  std::int32_t ZEILE = 0;
  std::int32_t ownLINE_ = 0;  // LINE, for a text that is not the editor's
  std::optional<TextLines> text_;
  AsmLines& lines_;
  std::uint8_t& XCUR;
  bool& BOTTOM;
  Heap& heap_;
  FileSystem& fs_;
  AsmView& view_;
  // The labels' addresses, for the look-ups of pass 2.
  SymbolIndex symbols_;
  std::size_t labels_ = 0;
  std::size_t charged_ = 0;  // bytes of the heap the labels take
  // Pass 1's result for pass 2: the address at the start of each chunk
  // that holds the text, then the address after the last.
  std::vector<std::uint8_t> startZN_;
  bool datOk_ = true;
  bool stopped_ = false;
};

}  // namespace kx9
