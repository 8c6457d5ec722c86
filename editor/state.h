#pragma once
// The editor's state: the text and the globals of the key loop, handed to
// every handler as its in-out parameter.
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/history.h"
#include "editor/journal.h"
#include "editor/linelist.h"
#include "wind/bstring.h"
#include "wind/filesystem.h"
#include "wind/heap.h"

namespace kx9 {

inline constexpr std::string_view kNoName = "NONAME.KX9";
inline constexpr std::uint8_t kTextColor = 14;  // yellow
inline constexpr std::uint8_t kTextBack = 1;    // on blue

// The lines Ctrl-K and Alt-C took, each charged to the Heap as a line is.
class LineClipboard {
 public:
  explicit LineClipboard(Heap& heap) : heap_(heap) {}
  ~LineClipboard() { clear(); }
  LineClipboard(const LineClipboard&) = delete;
  LineClipboard& operator=(const LineClipboard&) = delete;
  const std::vector<STRING79>& lines() const { return lines_; }
  // False, with nothing added, when the budget has no room for it.
  bool add(const STRING79& line) {
    if (!heap_.roomForRecord(sizeof(KNOTEN)) || !heap_.allocate(sizeof(KNOTEN))) return false;
    lines_.push_back(line);
    return true;
  }
  void clear() {
    heap_.release(lines_.size() * sizeof(KNOTEN));
    lines_.clear();
  }
  // The key (counted by the key loop) that last added, and which one it was:
  // the same key next goes on adding.
  std::uint64_t lastKey = 0;
  std::uint8_t by = 0;

 private:
  Heap& heap_;
  std::vector<STRING79> lines_;
};

struct EditorState {
  explicit EditorState(Heap& heap) : text(heap), history(text), journal(text), clip(heap) {
    history.tell(&journal);
  }
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  // Owns the lines; AKT is a cursor into it.
  LineList text;
  // What Alt-U and Alt-R take back and do again; a new text starts it empty.
  History history;
  // Every change since the last load or save, on disk for a recovery.
  Journal journal;
  // "current": the line the cursor is on; never null once started.
  TEXTPTR AKT = nullptr;
  // The cursor's column (1..79), also the character of AKT it stands on, and
  // Alt-A's scan column; its row in the text window (1..23).
  std::uint8_t XCUR = 1;
  std::uint8_t YCUR = 1;
  // How many lines stand before AKT, as the status bar shows it. Kept as 32
  // bits: texts of more than 32767 lines would wrap a 16-bit counter.
  std::int32_t LINE = 0;
  // Typed characters are inserted (else they overwrite).
  bool INSERT = true;
  // "changed": the text differs from its last load or save; leaving, Alt-N
  // and Alt-L ask first.
  bool GEAEND = false;
  // "end": leave the key loop after this key.
  bool ENDE = false;
  // The last Alt-A ended without an error.
  bool DONE = false;
  // The file the text belongs to: "NONAME.KX9" until named.
  STRING79 SOURCENAME{kNoName};
  // The last key code the key loop read.
  std::uint8_t E = 0;
  // The end of the text reached, by a walk of the save or of pass 2.
  bool BOTTOM = false;

  // The file as the text was last read from or written to it, so that a
  // save never replaces a file this text did not come from without asking.
  FileIdentity origin;
  // The file as the text's lines were last read from it (cut or not) or
  // written to it: what the journal's changes apply to.
  FileIdentity base;
  // The last save failed: the next one asks for a name first, so that a
  // text whose file cannot be written can still be kept elsewhere.
  bool saveFailed = false;
  // What Find looked for last, for F3 and Shift-F3.
  STRING79 findText;
  // Ctrl-K's and Alt-C's lines, and how many keys the key loop has read.
  LineClipboard clip;
  std::uint64_t keys = 0;
  // Keys of a run already waiting are being applied: the text window and the
  // status bar are drawn once, after its last (releaseView).
  bool viewHeld = false;

  Cursor cursor() const { return {AKT, LINE, XCUR, YCUR}; }
  void setCursor(const Cursor& c) {
    AKT = c.AKT;
    LINE = c.LINE;
    XCUR = c.XCUR;
    YCUR = c.YCUR;
  }
};

}  // namespace kx9
