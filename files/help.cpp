#include "files/help.h"

#include <string>
#include <vector>

#include "files/errorbox.h"
#include "platform/keys.h"
#include "wind/linesource.h"
#include "wind/modalbox.h"

namespace kx9 {

namespace {

constexpr std::uint8_t kHintAttr = 0x74;
constexpr std::size_t kHelpWidth = 68;
constexpr int kFirstRow = 3;
constexpr int kEndRow = 18;  // one past the 15th line of a page

}  // namespace

std::vector<std::string> defaultHelpFallback() {
#ifdef KX9_SOURCE_HELP
  return {KX9_DATADIR "/kx9edit.hlp", KX9_SOURCE_HELP};
#else
  return {KX9_DATADIR "/kx9edit.hlp"};
#endif
}

void HELP(Services& svc, EditorState& st) {
  TextFile file(svc.fs);
  bool opened = file.open("kx9edit.hlp").ok();
  for (std::size_t i = 0; !opened && i < svc.helpFallback.size(); ++i)
    opened = file.open(svc.helpFallback[i]).ok();
  if (!opened) {
    FEHLER(svc, st, "missing KX9EDIT.HLP", -1);
    return;
  }
  LineSource HILFEDAT(svc.fs, file.fd(), 0, file.end());
  svc.crt1.CURSOR_OFF();
  bool ENDE = false;
  while (!ENDE) {
    // One box a page; the cursor stays off from the first to the last.
    ModalBox page(svc, box::Help, ModalBox::Cursor::Keep);
    page.write(32, 1, " HELP ");
    int ZEI = kFirstRow;
    bool WEITER = false;
    // Every page reads at least one line, so an empty file shows one empty line.
    do {
      page.write(3, ZEI, HILFEDAT.readLine(kHelpWidth));
      ++ZEI;
    } while (!HILFEDAT.eof() && ZEI != kEndRow);
    page.write(10, 19, kHintAttr, " press ESC to quit help ");
    if (!HILFEDAT.eof()) page.write(50, 19, kHintAttr, " PgDn ");
    page.put();
    while (!ENDE && !WEITER) {
      std::uint8_t E = svc.con.READKEY();
      ENDE = E == key::Esc;
      if (E == 0) {
        E = svc.con.READKEY();
        WEITER = !HILFEDAT.eof() && E == key::PgDn;
      }
    }
    page.close();
    ENDE = ENDE || HILFEDAT.eof();
  }
  svc.crt1.CURSOR_ON();
}

}  // namespace kx9
