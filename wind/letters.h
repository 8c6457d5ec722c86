#pragma once
// The letters rule of the whole program: only a to z have capitals (the code
// page's accented letters keep their case), as Alt-A and find take them.
namespace kx9 {

inline constexpr bool isSmall(char ch) {
  return ch >= 'a' && ch <= 'z';
}
inline constexpr char toCapital(char ch) {
  return isSmall(ch) ? static_cast<char>(ch - 'a' + 'A') : ch;
}
inline constexpr char toSmall(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}
// Makes ch a capital; true when it was a small letter.
inline constexpr bool capital(char& ch) {
  if (!isSmall(ch)) return false;
  ch = toCapital(ch);
  return true;
}

}  // namespace kx9
