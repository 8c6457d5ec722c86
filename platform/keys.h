#pragma once
// DOS key codes: plain codes, and the scan codes that follow a 0 for an
// extended key.
#include <cstdint>

namespace kx9::key {

inline constexpr std::uint8_t Backspace = 8;
inline constexpr std::uint8_t Tab = 9;
inline constexpr std::uint8_t Enter = 13;
inline constexpr std::uint8_t Esc = 27;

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
inline constexpr std::uint8_t AltY = 21;
inline constexpr std::uint8_t AltA = 30;
inline constexpr std::uint8_t AltS = 31;
inline constexpr std::uint8_t AltL = 38;
inline constexpr std::uint8_t AltX = 45;
inline constexpr std::uint8_t AltN = 49;

}  // namespace kx9::key
