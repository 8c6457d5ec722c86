#pragma once
// The 80x25 text screen that the window unit and the console both write, laid
// out as PC video memory was: character byte, attribute byte, row after row.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kx9 {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kScreenBytes = kScreenCols * kScreenRows * 2;

struct Screen {
  std::array<std::uint8_t, kScreenBytes> mem{};
  // Video mode the monochrome test reads: 3 colour, 7 monochrome. Both
  // segments address the same cells.
  std::uint8_t videoMode = 3;
  // Hardware cursor, screen column and row counted from 1.
  int cursorX = 1;
  int cursorY = 1;
  bool cursorVisible = true;

  static constexpr std::size_t offset(int col, int row) {
    return static_cast<std::size_t>((row - 1) * kScreenCols * 2 + (col - 1) * 2);
  }
  std::uint8_t ch(int col, int row) const { return mem[offset(col, row)]; }
  std::uint8_t attr(int col, int row) const { return mem[offset(col, row) + 1]; }
  void put(int col, int row, std::uint8_t c, std::uint8_t a) {
    mem[offset(col, row)] = c;
    mem[offset(col, row) + 1] = a;
  }
  // Base segment of video memory for the current mode (0xB000 in mode 7).
  std::uint16_t segment() const { return videoMode == 7 ? 0xB000 : 0xB800; }
  // Both segments are the same cells here.
  std::uint8_t* at(std::uint16_t /*segment*/, std::size_t off) { return mem.data() + off; }
};

}  // namespace kx9
