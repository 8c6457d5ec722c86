#pragma once
// The labels of a run: label text to the address of its newest definition, the
// last winning as a walk from ANKER would find it. Open addressing with the
// label's characters and address in the slot itself, so that a look-up among half
// a million labels costs one miss. In shards by the hash's top bits, so that
// threads can fill it at once, each its own shards, each sized for its labels first.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx9 {

class SymbolIndex {
 public:
  static std::uint64_t hash(std::uint64_t chars, std::uint8_t length) {
    // Fibonacci hashing: the top bits of the product mix every character.
    return (chars ^ length) * 0x9E3779B97F4A7C15u;
  }

  void clear();
  bool find(std::uint64_t chars, std::uint8_t length, std::uint8_t& ZEINR) const;
  // Asks for the slot a label would look at first, before it is needed.
  void prefetch(std::uint64_t chars, std::uint8_t length) const;

  // For filling in parallel: 1 << bits empty shards, then each shard sized
  // for its labels and filled by one thread, in the labels' order.
  void makeShards(int bits);
  std::size_t shards() const { return shards_.size(); }
  std::size_t shardOf(std::uint64_t h) const { return bits_ == 0 ? 0 : h >> (64 - bits_); }
  void sizeShard(std::size_t s, std::size_t labels);
  // The bytes a shard sized for this many labels takes.
  static std::size_t bytesFor(std::size_t labels);
  void putInShard(std::size_t s, std::uint64_t chars, std::uint8_t length, std::uint8_t ZEINR);

 private:
  // In halves, so that a slot takes 12 bytes rather than 16.
  struct Slot {
    std::uint32_t low = 0;  // the characters, zero beyond the length
    std::uint32_t high = 0;
    std::uint8_t length = 0;
    std::uint8_t ZEINR = 0;
    bool used = false;
  };
  struct Shard {
    std::vector<Slot> slots;
    int bits = 0;
    std::size_t used = 0;
  };
  std::size_t home(const Shard& s, std::uint64_t h) const {
    return static_cast<std::size_t>((h << bits_) >> (64 - s.bits));
  }
  Slot* slotIn(const Shard& s, std::uint64_t chars, std::uint8_t length) const;
  void grow(Shard& s, int bits);
  std::vector<Shard> shards_;
  int bits_ = 0;
};

}  // namespace kx9
