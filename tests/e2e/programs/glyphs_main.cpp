// Shows the glyph picture on the real terminal until a key is pressed, then
// gives the terminal back and says "done".
#include <cstdio>

#include "term/real_terminal.h"
#include "tests/e2e/programs/glyph_screen.h"

int main() {
  if (!kx9::RealTerminal::haveTerminal()) {
    std::fputs("kx9glyphs: not a terminal\n", stderr);
    return 1;
  }
  kx9::RealTerminal term;
  kx9::Screen screen = kx9::test::glyphScreen();
  (void)term.readKey(screen);
  term.restoreMode();
  term.writeAfterRestore("done\r\n");
  return 0;
}
