#pragma once
// The undo history: the steps that changed the text, each able to put the
// text and the cursor back as they were before it and forward as they were
// after it. A step holds only what it touched: the other version of each
// line whose characters it changed, the columns Alt-A upper-cased, and the
// runs of lines it linked in or took out. Lines taken out are kept, unlinked
// and still counted against the Heap, so that undoing links the very records
// back and every other step's pointers stay good; undoing or redoing a step
// costs time in the lines it changed, whatever the size of the text.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "editor/changelog.h"
#include "editor/linelist.h"
#include "wind/heap.h"

namespace kx9 {

// Where the cursor stands: the current line, its number and the cursor's
// column and row.
struct Cursor {
  TEXTPTR AKT = nullptr;
  std::int32_t LINE = 0;
  std::uint8_t XCUR = 1;
  std::uint8_t YCUR = 1;
};

class History {
 public:
  // How a key's changes make steps: a key of its own row is one step; keys
  // of a run (typing, Backspace and Del in one line; the keys of one paste;
  // Ctrl-K again and again) add to the step the first of them opened.
  // Travel is Alt-U and Alt-R, which move through the steps and open none.
  enum class Group { Own, Typing, Backspace, Del, Paste, Cut, Travel };

  explicit History(LineList& text) : text_(text) {}
  ~History() { clear(); }
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // A key of group g is about to act with the cursor at `now`. A run of the
  // same group goes on; anything else closes the open step, and what the
  // key changes makes a step of its own.
  void key(Group g, const Cursor& now);
  // The cursor after the key, which redo gives back.
  void after(const Cursor& now);
  // Takes back what the open step did and forgets it: for a key broken off
  // before it ended (Alt-A told to stop). False when nothing could be kept.
  bool cancel();

  // Puts the text back as it was before the last step (forward as it was
  // after the next one) and says where the cursor stood; false when there
  // is none.
  bool undo(Cursor& c);
  bool redo(Cursor& c);
  // Forgets every step, freeing the lines only they held.
  void clear();
  // Drops steps, those that could be redone first, then the oldest, until
  // `size` bytes fit beside the record reserve; false when they still do
  // not fit with no step left.
  bool makeRoom(std::size_t size) { return room(size, false); }

  std::size_t undoable() const { return done_; }
  std::size_t redoable() const { return steps_.size() - done_; }
  // Bytes of the Heap the history holds: its records and the lines only it
  // keeps.
  std::size_t bytes() const { return bytes_ + kept_ * sizeof(KNOTEN); }
  // Told of every change, undo and redo included, from now on; nullptr
  // for none.
  void tell(ChangeLog* log) { log_ = log; }

 private:
  // The edit path (editor/edit.cpp) tells the history what each change did;
  // nothing else may, so that no change of the text escapes a step.
  friend class Recorder;
  void lineChanged(TEXTPTR L, const STRING79& before);
  // Alt-A made capitals of these columns of L.
  void upperCased(TEXTPTR L, const std::bitset<kLineWidth>& columns);
  // A line is about to be linked in after pred; then L is in.
  void lineInserting(TEXTPTR pred) {
    if (log_ != nullptr) log_->linking(pred);
  }
  void lineInserted(TEXTPTR L);
  // L is about to be taken out; then it was, from after pred.
  void lineRemoving(TEXTPTR L) {
    if (log_ != nullptr) log_->unlinking(L, 1);
  }
  void lineRemoved(TEXTPTR L, TEXTPTR pred);

  struct Swap {
    TEXTPTR line;
    STRING79 other;  // the line's characters on the other side of the step
  };
  struct Cased {
    TEXTPTR line;
    std::bitset<kLineWidth> columns;
  };
  struct Run {
    TEXTPTR first, last;
    TEXTPTR pred;  // the line before it, while it is out of the text
    std::size_t n;
    bool inserted;  // the step linked it in (else it took it out)
  };
  struct Step {
    Cursor before, after;
    std::vector<Swap> swaps;
    std::vector<Cased> cased;
    std::vector<Run> runs;
    std::size_t bytes = 0;
  };

  // The step the current key adds to, made when the key first changes
  // something; nullptr when it could not be kept.
  Step* open();
  // Counts size bytes for the open step; false (and the history is gone)
  // when they do not fit.
  bool charge(Step& s, std::size_t size);
  // makeRoom, keeping the open step when asked.
  bool room(std::size_t size, bool keepOpen);
  void apply(Step& s, bool forward);
  // Takes the newest step that could be redone, or the oldest done one, out
  // of the history and frees what only it held.
  void dropNewestUndone();
  void dropOldest();
  void release(Step& s, bool done);
  bool isOpen(const Step& s) const { return open_ && !steps_.empty() && &s == &steps_.back(); }

  LineList& text_;
  ChangeLog* log_ = nullptr;
  std::deque<Step> steps_;
  std::size_t done_ = 0;   // steps_[0, done_) are done, the rest undone
  std::size_t bytes_ = 0;  // the records' bytes
  std::size_t kept_ = 0;   // lines out of the text that only steps hold
  // The key in progress and the run it belongs to.
  Group group_ = Group::Own;
  TEXTPTR runLine_ = nullptr;
  Cursor runStart_;
  bool open_ = false;  // steps_.back() is the current run's step
  bool lost_ = false;  // the current run's step could not be kept
};

}  // namespace kx9
