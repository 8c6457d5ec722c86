#pragma once
// What the writer may assume about the terminal it draws on. Filled from
// TERM's terminfo entry, TERM, COLORTERM, the locale and the window size;
// nothing else is probed.
#include <string_view>

namespace kx9 {

enum class ColorDepth { Ansi8, Ansi16, Palette256, TrueColor };

struct TermCaps {
  ColorDepth depth = ColorDepth::Palette256;
  bool utf8 = true;
  int rows = 25;
  int cols = 80;
  // DECSC/DECRC may be used as a cheap jump that also restores colours.
  bool saveCursor = true;
  // Back-colour erase: erased cells take the current background. Without it
  // they take the terminal's default colours, so erases make no coloured blanks.
  bool bce = true;
};

// Colour depth from the two variables that announce it. A null pointer is an
// unset variable.
ColorDepth colorDepthFor(const char* term, const char* colorterm);

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG as the C library reads
// them) uses UTF-8. The process locale is left alone.
bool localeIsUtf8();

}  // namespace kx9
