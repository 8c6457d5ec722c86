#include "assembler/symbols.h"

#include <algorithm>

namespace kx9 {

namespace {
// The fewest slots of a shard: a small program's index stays small.
constexpr int kSmallest = 4;

// Room for twice the labels at least, so that a search ends within a few slots.
int bitsFor(std::size_t labels) {
  int bits = kSmallest;
  while ((std::size_t{1} << bits) < 2 * labels) ++bits;
  return bits;
}
}  // namespace

void SymbolIndex::clear() {
  std::vector<Shard>().swap(shards_);
  bits_ = 0;
}

SymbolIndex::Slot* SymbolIndex::slotIn(const Shard& s, std::uint64_t chars,
                                       std::uint8_t length) const {
  const std::size_t mask = s.slots.size() - 1;
  auto* slots = const_cast<Slot*>(s.slots.data());
  for (std::size_t i = home(s, hash(chars, length));; i = (i + 1) & mask) {
    Slot& x = slots[i];
    if (!x.used || (x.low == static_cast<std::uint32_t>(chars) &&
                    x.high == static_cast<std::uint32_t>(chars >> 32) && x.length == length))
      return &x;
  }
}

void SymbolIndex::grow(Shard& s, int bits) {
  std::vector<Slot> old = std::move(s.slots);
  s.bits = bits;
  s.slots.assign(std::size_t{1} << bits, Slot{});
  // A run sizes each shard before it fills it: then there is nothing to move.
  for (const Slot& x : old)
    if (x.used) *slotIn(s, (std::uint64_t{x.high} << 32) | x.low, x.length) = x;
}

void SymbolIndex::putInShard(std::size_t shard, std::uint64_t chars, std::uint8_t length,
                             std::uint8_t ZEINR) {
  Shard& s = shards_[shard];
  // At most half full, so that a search ends within a few slots.
  if (2 * (s.used + 1) > s.slots.size()) grow(s, std::max(kSmallest, s.bits + 1));
  Slot& x = *slotIn(s, chars, length);
  if (!x.used) ++s.used;
  x = {static_cast<std::uint32_t>(chars), static_cast<std::uint32_t>(chars >> 32), length, ZEINR,
       true};
}

bool SymbolIndex::find(std::uint64_t chars, std::uint8_t length, std::uint8_t& ZEINR) const {
  if (shards_.empty()) return false;
  const Shard& s = shards_[shardOf(hash(chars, length))];
  if (s.slots.empty()) return false;
  const Slot* x = slotIn(s, chars, length);
  if (!x->used) return false;
  ZEINR = x->ZEINR;
  return true;
}

void SymbolIndex::prefetch(std::uint64_t chars, std::uint8_t length) const {
  if (shards_.empty()) return;
  const std::uint64_t h = hash(chars, length);
  const Shard& s = shards_[shardOf(h)];
  if (!s.slots.empty()) __builtin_prefetch(&s.slots[home(s, h)], 1);
}

void SymbolIndex::makeShards(int bits) {
  clear();
  bits_ = bits;
  shards_.resize(std::size_t{1} << bits);
}

void SymbolIndex::sizeShard(std::size_t shard, std::size_t labels) {
  if (labels == 0) return;
  Shard& s = shards_[shard];
  const int bits = bitsFor(labels);
  if (bits > s.bits) grow(s, bits);
}

std::size_t SymbolIndex::bytesFor(std::size_t labels) {
  return labels == 0 ? 0 : (std::size_t{1} << bitsFor(labels)) * sizeof(Slot);
}

}  // namespace kx9
