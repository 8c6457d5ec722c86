#include "editor/linelist.h"

#include "wind/fileio.h"

namespace kx9 {

TEXTPTR LineList::newLine(std::string_view ZSTR) {
  TEXTPTR NEU = heap_.create<KNOTEN>();
  if (NEU != nullptr) NEU->TEXTI = STRING79(ZSTR);
  return NEU;
}

void LineList::linkAfter(TEXTPTR at, TEXTPTR NEU) {
  NEU->PRED = at;
  NEU->NEXT = at != nullptr ? at->NEXT : nullptr;
  if (NEU->NEXT != nullptr) NEU->NEXT->PRED = NEU;
  if (at != nullptr) at->NEXT = NEU;
  if (at == last_) last_ = NEU;
  if (at == nullptr) first_ = NEU;
  ++size_;
}

bool LineList::EINFUEGEN_VOR(TEXTPTR& AKT, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  if (AKT->PRED != nullptr) AKT->PRED->NEXT = NEU;
  NEU->PRED = AKT->PRED;
  NEU->NEXT = AKT;
  AKT->PRED = NEU;
  if (AKT == first_) first_ = NEU;
  ++size_;
  return true;
}

bool LineList::EINFUEGEN_NACH(TEXTPTR& AKT, std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  linkAfter(AKT, NEU);
  AKT = NEU;
  return true;
}

bool LineList::append(std::string_view ZSTR) {
  TEXTPTR NEU = newLine(ZSTR);
  if (NEU == nullptr) return false;
  linkAfter(last_, NEU);
  return true;
}

void LineList::appendRequired(std::string_view ZSTR) {
  if (append(ZSTR)) return;
  heap_.charge(sizeof(KNOTEN));
  linkAfter(last_, new KNOTEN{STRING79(ZSTR), nullptr, nullptr});
}

void LineList::unlink(TEXTPTR L) {
  if (L->PRED != nullptr)
    L->PRED->NEXT = L->NEXT;
  else
    first_ = L->NEXT;
  if (L->NEXT != nullptr)
    L->NEXT->PRED = L->PRED;
  else
    last_ = L->PRED;
  --size_;
  heap_.destroy(L);
}

void LineList::truncateAfter(TEXTPTR L) {
  TEXTPTR HILF1 = L->NEXT;
  L->NEXT = nullptr;
  last_ = L;
  while (HILF1 != nullptr) {
    TEXTPTR HILF2 = HILF1->NEXT;
    heap_.destroy(HILF1);
    --size_;
    HILF1 = HILF2;
  }
}

void LineList::clear() {
  while (first_ != nullptr) {
    TEXTPTR next = first_->NEXT;
    heap_.destroy(first_);
    first_ = next;
  }
  last_ = nullptr;
  size_ = 0;
}

std::size_t LineList::before(const KNOTEN* L) const {
  std::size_t n = 0;
  for (const KNOTEN* p = L->PRED; p != nullptr; p = p->PRED) ++n;
  return n;
}

bool LineList::load(TextReader& in) {
  std::string ZEI;
  while (!in.eof()) {
    in.readLine(kLineWidth, ZEI);
    ZEI.resize(kLineWidth, ' ');
    if (!append(ZEI)) return false;
  }
  return true;
}

}  // namespace kx9
