#include "files/help.h"

#include <string>
#include <vector>

#include "files/errorbox.h"
#include "platform/keys.h"
#include "wind/textreader.h"

namespace kx9 {

namespace {

constexpr std::uint8_t kBoxAttr = 0x70;
constexpr std::uint8_t kHintAttr = 0x74;
constexpr std::size_t kHelpWidth = 68;
constexpr int kFirstRow = 3;
constexpr int kEndRow = 18;  // one past the 15th line of a page

}  // namespace

std::vector<std::string> defaultHelpFallback() {
  return {KX9_DATADIR "/kx9edit.hlp", KX9_SOURCE_HELP};
}

void HELP(Services& svc, EditorState& st) {
  WIND& wind = svc.wind;
  TextReader HILFEDAT(svc.fs);
  bool opened = HILFEDAT.open("kx9edit.hlp").ok();
  for (std::size_t i = 0; !opened && i < svc.helpFallback.size(); ++i)
    opened = HILFEDAT.open(svc.helpFallback[i]).ok();
  if (!opened) {
    FEHLER(svc, st, "missing KX9EDIT.HLP", -1);
    return;
  }
  svc.crt1.CURSOR_OFF();
  bool ENDE = false;
  while (!ENDE) {
    wind.MAKEWINDOW(10, 5, 3, 70, 19, kBoxAttr, 1);
    wind.WRITETOWINDOW(10, 32, 1, kBoxAttr, " HELP ");
    int ZEI = kFirstRow;
    bool WEITER = false;
    // Every page reads at least one line, so an empty file shows one empty line.
    do {
      wind.WRITETOWINDOW(10, 3, ZEI, kBoxAttr, HILFEDAT.readLine(kHelpWidth));
      ++ZEI;
    } while (!HILFEDAT.eof() && ZEI != kEndRow);
    wind.WRITETOWINDOW(10, 10, 19, kHintAttr, " press ESC to quit help ");
    if (!HILFEDAT.eof()) wind.WRITETOWINDOW(10, 50, 19, kHintAttr, " PgDn ");
    wind.PUTWINDOW(10);
    while (!ENDE && !WEITER) {
      std::uint8_t E = svc.con.READKEY();
      ENDE = E == key::Esc;
      if (E == 0) {
        E = svc.con.READKEY();
        WEITER = !HILFEDAT.eof() && E == key::PgDn;
      }
    }
    wind.RESTOREWINDOW(10);
    wind.DELETEWINDOW(10);
    ENDE = ENDE || HILFEDAT.eof();
  }
  HILFEDAT.close();
  svc.crt1.CURSOR_ON();
}

}  // namespace kx9
