#pragma once
// DOS key codes: plain codes, and the extended keys (a 0, then the PC scan
// code) with everything a terminal may send for each and the name the user
// reads. This table is the one place a key is added: the key decoder and the
// terminfo reader read it, and a test holds the help file, the manual page,
// the README and --help to its names.
#include <array>
#include <cstdint>
#include <string_view>

namespace kx9::key {

inline constexpr std::uint8_t CtrlF = 6;
inline constexpr std::uint8_t CtrlG = 7;
inline constexpr std::uint8_t Backspace = 8;
inline constexpr std::uint8_t Tab = 9;
inline constexpr std::uint8_t CtrlK = 11;
inline constexpr std::uint8_t Enter = 13;
inline constexpr std::uint8_t CtrlR = 18;
inline constexpr std::uint8_t CtrlU = 21;
inline constexpr std::uint8_t Esc = 27;

// PC scan codes of the letter keys, A to Z, with Alt.
inline constexpr std::array<std::uint8_t, 26> kAltLetter = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                            36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                            31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::uint8_t altScan(char letter) {
  return kAltLetter[static_cast<std::size_t>((letter | 0x20) - 'a')];
}

// Scan codes of extended keys.
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PgUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PgDn = 81;
inline constexpr std::uint8_t Ins = 82;
inline constexpr std::uint8_t Del = 83;
inline constexpr std::uint8_t F1 = 59;
inline constexpr std::uint8_t F2 = 60;
inline constexpr std::uint8_t F3 = 61;
inline constexpr std::uint8_t F4 = 62;
inline constexpr std::uint8_t F5 = 63;
inline constexpr std::uint8_t F6 = 64;
inline constexpr std::uint8_t F7 = 65;
inline constexpr std::uint8_t F8 = 66;
inline constexpr std::uint8_t F9 = 67;
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t ShiftF3 = 86;
inline constexpr std::uint8_t F12 = 134;
inline constexpr std::uint8_t AltR = altScan('r');
inline constexpr std::uint8_t AltY = altScan('y');
inline constexpr std::uint8_t AltU = altScan('u');
inline constexpr std::uint8_t AltA = altScan('a');
inline constexpr std::uint8_t AltC = altScan('c');
inline constexpr std::uint8_t AltS = altScan('s');
inline constexpr std::uint8_t AltL = altScan('l');
inline constexpr std::uint8_t AltX = altScan('x');
inline constexpr std::uint8_t AltN = altScan('n');

// An extended key and what terminals send for it.
struct Extended {
  std::uint8_t scan;
  std::string_view name;       // as the help texts write it
  std::string_view cap;        // its terminfo capability, or empty
  char final = 0;              // CSI or SS3 final letter (xterm, VT100), or 0
  std::array<int, 2> tilde{};  // n of CSI n ~ (VT220, rxvt, Linux); 0 for none
  char linuxFinal = 0;         // Linux console CSI [ letter, or 0
  std::uint8_t shifted = 0;    // the key with Shift, where it is a key of its own
};

// Alt-letter keys are not listed: every letter has its scan code (altScan).
inline constexpr auto kExtended = std::to_array<Extended>({
    {Up, "Up", "kcuu1", 'A'},
    {Down, "Down", "kcud1", 'B'},
    {Right, "Right", "kcuf1", 'C'},
    {Left, "Left", "kcub1", 'D'},
    {Home, "Home", "khome", 'H', {1, 7}},
    {End, "End", "kend", 'F', {4, 8}},
    {Ins, "Ins", "kich1", 0, {2}},
    {Del, "Del", "kdch1", 0, {3}},
    {PgUp, "PgUp", "kpp", 0, {5}},
    {PgDn, "PgDn", "knp", 0, {6}},
    {F1, "F1", "kf1", 'P', {11}, 'A'},
    {F2, "F2", "kf2", 'Q', {12}, 'B'},
    {F3, "F3", "kf3", 'R', {13}, 'C', ShiftF3},
    {F4, "F4", "kf4", 'S', {14}, 'D'},
    {F5, "F5", "kf5", 0, {15}, 'E'},
    {F6, "F6", "kf6", 0, {17}},
    {F7, "F7", "kf7", 0, {18}},
    {F8, "F8", "kf8", 0, {19}},
    {F9, "F9", "kf9", 0, {20}},
    {F10, "F10", "kf10", 0, {21}},
    {F12, "F12", "kf12", 0, {24}},
    // xterm sends it as F3 with the Shift modifier; rxvt and the Linux
    // console as F13 (ESC [ 25 ~). No terminfo name: kf13 and kf15 are
    // other keys in other entries (rxvt's kf15, ESC [ 28 ~, is Shift-F5).
    {ShiftF3, "Shift-F3", "", 0, {25}},
});

// The key table knows how terminals send this extended key.
constexpr bool known(std::uint8_t scan) {
  for (const Extended& k : kExtended) {
    if (k.scan == scan) return true;
  }
  for (std::uint8_t a : kAltLetter) {
    if (a == scan) return true;
  }
  return false;
}

}  // namespace kx9::key
