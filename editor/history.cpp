#include "editor/history.h"

#include <utility>

#include "wind/letters.h"

namespace kx9 {

namespace {

bool runs(History::Group g) {
  return g != History::Group::Own && g != History::Group::Travel;
}

}  // namespace

void History::key(Group g, const Cursor& now) {
  // A run goes on with the next key of its group; typing, Backspace and Del
  // only in the line they started in.
  const bool anyLine = g == Group::Paste || g == Group::Cut;
  const bool goesOn = g == group_ && runs(g) && (anyLine || now.AKT == runLine_);
  if (goesOn) return;
  group_ = g;
  runLine_ = now.AKT;
  runStart_ = now;
  open_ = false;
  lost_ = false;
}

History::Step* History::open() {
  if (lost_) return nullptr;
  if (open_) return &steps_.back();
  // A change after an undo: what could have been redone is gone.
  while (redoable() > 0) dropNewestUndone();
  Step s;
  s.before = runStart_;
  s.after = runStart_;
  steps_.push_back(std::move(s));
  ++done_;
  open_ = true;
  if (!charge(steps_.back(), sizeof(Step))) return nullptr;
  return &steps_.back();
}

bool History::charge(Step& s, std::size_t size) {
  if (room(size, true) && text_.heap().allocate(size)) {
    s.bytes += size;
    bytes_ += size;
    return true;
  }
  // The step cannot be whole: without it the steps before it no longer
  // fit the text, so none is kept until the next run.
  clear();
  lost_ = true;
  return false;
}

void History::lineChanged(TEXTPTR L, const STRING79& before) {
  if (log_ != nullptr) log_->changed(L, before);
  Step* s = open();
  if (s == nullptr) return;
  // A line the step already holds, or linked in itself, needs nothing more.
  if (!s->swaps.empty() && s->swaps.back().line == L) return;
  if (!s->runs.empty() && s->runs.back().inserted &&
      (s->runs.back().last == L || s->runs.back().first == L))
    return;
  if (!charge(*s, sizeof(Swap))) return;
  s->swaps.push_back({L, before});
}

void History::upperCased(TEXTPTR L, const std::bitset<kLineWidth>& columns) {
  if (log_ != nullptr) log_->cased(L, columns, true);
  Step* s = open();
  if (s == nullptr || !charge(*s, sizeof(Cased))) return;
  s->cased.push_back({L, columns});
}

void History::lineInserted(TEXTPTR L) {
  if (log_ != nullptr) log_->linked(L, 1);
  Step* s = open();
  if (s == nullptr) return;
  if (!s->runs.empty() && s->runs.back().inserted) {
    // A paste links its lines one after the other: one run for all.
    Run& r = s->runs.back();
    if (L->PRED == r.last) {
      r.last = L;
      ++r.n;
      return;
    }
    if (L->NEXT == r.first) {
      r.first = L;
      ++r.n;
      return;
    }
  }
  if (!charge(*s, sizeof(Run))) return;
  s->runs.push_back({L, L, nullptr, 1, true});
}

void History::lineRemoved(TEXTPTR L, TEXTPTR pred) {
  Step* s = open();
  if (s == nullptr || !charge(*s, sizeof(Run))) {
    // No step can bring it back: the line goes for good.
    text_.release(L, 1);
    return;
  }
  s->runs.push_back({L, L, pred, 1, false});
  ++kept_;
}

void History::after(const Cursor& now) {
  if (open_ && !lost_) steps_.back().after = now;
}

bool History::cancel() {
  const bool kept = open_ && !lost_;
  if (kept) {
    apply(steps_.back(), false);
    --done_;
    dropNewestUndone();
  }
  open_ = false;
  group_ = Group::Own;
  return kept;
}

void History::apply(Step& s, bool forward) {
  // Characters and links are independent of each other; each kind goes in
  // the order it was made, or its reverse.
  // A line twice in one step swaps back in the reverse order.
  auto swap = [this](Swap& w) {
    std::swap(w.line->TEXTI, w.other);
    if (log_ != nullptr) log_->changed(w.line, w.other);
  };
  if (forward) {
    for (Swap& w : s.swaps) swap(w);
  } else {
    for (auto w = s.swaps.rbegin(); w != s.swaps.rend(); ++w) swap(*w);
  }
  for (const Cased& c : s.cased) {
    for (std::size_t i = 0; i < kLineWidth; ++i) {
      if (!c.columns[i]) continue;
      char& ch = c.line->TEXTI[i + 1];
      ch = forward ? toCapital(ch) : toSmall(ch);
    }
    if (log_ != nullptr) log_->cased(c.line, c.columns, forward);
  }
  auto step = [this](Run& r, bool linkIn) {
    if (linkIn) {
      if (log_ != nullptr) log_->linking(r.pred);
      text_.attach(r.pred, r.first, r.last, r.n);
      if (log_ != nullptr) log_->linked(r.first, r.n);
      kept_ -= r.n;
    } else {
      r.pred = r.first->PRED;
      if (log_ != nullptr) log_->unlinking(r.first, r.n);
      text_.detach(r.first, r.last, r.n);
      kept_ += r.n;
    }
  };
  if (forward) {
    for (Run& r : s.runs) step(r, r.inserted);
  } else {
    for (auto it = s.runs.rbegin(); it != s.runs.rend(); ++it) step(*it, !it->inserted);
  }
}

bool History::undo(Cursor& c) {
  open_ = false;
  group_ = Group::Travel;
  if (done_ == 0) return false;
  Step& s = steps_[--done_];
  apply(s, false);
  c = s.before;
  return true;
}

bool History::redo(Cursor& c) {
  open_ = false;
  group_ = Group::Travel;
  if (redoable() == 0) return false;
  Step& s = steps_[done_++];
  apply(s, true);
  c = s.after;
  return true;
}

void History::release(Step& s, bool done) {
  // A done step holds the lines it took out; an undone one those it linked in.
  for (const Run& r : s.runs) {
    if (r.inserted == done) continue;
    text_.release(r.first, r.n);
    kept_ -= r.n;
  }
  text_.heap().release(s.bytes);
  bytes_ -= s.bytes;
}

void History::dropNewestUndone() {
  release(steps_.back(), false);
  steps_.pop_back();
}

void History::dropOldest() {
  if (isOpen(steps_.front())) open_ = false, lost_ = true;
  release(steps_.front(), true);
  steps_.pop_front();
  --done_;
}

bool History::room(std::size_t size, bool keepOpen) {
  Heap& heap = text_.heap();
  while (!heap.roomForRecord(size)) {
    if (redoable() > 0) {
      dropNewestUndone();
    } else if (!steps_.empty() && !(keepOpen && isOpen(steps_.front()))) {
      dropOldest();
    } else {
      break;
    }
  }
  return heap.roomForRecord(size);
}

void History::clear() {
  while (redoable() > 0) dropNewestUndone();
  while (!steps_.empty()) dropOldest();
  open_ = false;
}

}  // namespace kx9
