#include "files/errorbox.h"

#include <string>

#include "editor/statusbar.h"
#include "editor/view.h"
#include "platform/keys.h"
#include "wind/modalbox.h"

namespace kx9 {

void FEHLER(Services& svc, EditorState& st, std::string_view ERROR, int ZEI) {
  Console& con = svc.con;
  if (ZEI >= 0) {
    // Take the assembler's listing off the screen the way a clean pass does.
    con.TEXTCOLOR(kTextColor);
    con.TEXTBACKGROUND(kTextBack);
    svc.wind.RESTOREWINDOW(box::Listing.NR);
    con.WINDOW(1, 2, 80, 25);
  }
  ModalBox b(svc, box::Error);
  b.write(3, 2, "Fatal Error");
  if (ZEI >= 0) {
    b.write(15, 2, "in Line");
    // The whole number: cutting it to three digits would name a wrong line.
    b.write(24, 2, std::to_string(ZEI));
    goToLine(svc, st, ZEI);
  }
  // The frame leaves 37 columns for the message.
  b.write(3, 3, ERROR.substr(0, 37));
  b.write(3, 4, "Procedure aborted              <ESC>");
  b.put().waitFor(key::Esc);
}

std::uint8_t yesNo(Services& svc) {
  for (;;) {
    std::uint8_t E = svc.con.READKEY();
    if (svc.con.PASTED()) continue;
    if (E == 'Y' || E == 'y' || E == 'N' || E == 'n') return E;
  }
}

void NOTICE(Services& svc, const EditorState& st, std::string_view text) {
  KOPF(svc.wind, st);
  ModalBox b(svc, box::Alert);
  // Columns 3 to 39 lie inside the frame.
  b.write(3, 2, text.substr(0, 37)).put();
  // Shown until the next key, which closes it and is then the editor's, so
  // that no key of what the user does next is lost; Esc only closes it.
  const std::uint8_t first = svc.con.READKEY();
  const bool pasted = svc.con.PASTED();
  if (first == 0) {
    svc.con.keyAgain(0, svc.con.READKEY(), pasted);
  } else if (first != key::Esc) {
    svc.con.keyAgain(first, 0, pasted);
  }
  b.close();
  placeCursor(svc, st);
}

}  // namespace kx9
