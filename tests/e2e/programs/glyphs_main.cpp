// Shows the glyph picture on the real terminal until a key is pressed, then
// gives the terminal back and says "done"; an ending signal ends it with 1.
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
  try {
    (void)term.readKey(screen);
  } catch (const kx9::TerminalLost&) {
    // Told to end, as the editor is: the terminal back, status 1.
    return 1;
  }
  term.restoreMode();
  term.writeAfterRestore("done\r\n");
  return 0;
}
