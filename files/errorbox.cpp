#include "files/errorbox.h"

#include <string>

#include "editor/view.h"
#include "platform/keys.h"

namespace kx9 {

void FEHLER(Services& svc, EditorState& st, std::string_view ERROR, int ZEI) {
  Console& con = svc.con;
  WIND& wind = svc.wind;
  constexpr std::uint8_t kAttr = 0x4F;
  if (ZEI >= 0) {
    // Take the assembler's listing off the screen the way a clean pass does.
    con.TEXTCOLOR(kTextColor);
    con.TEXTBACKGROUND(kTextBack);
    wind.RESTOREWINDOW(4);
    con.WINDOW(1, 2, 80, 25);
  }
  wind.MAKEWINDOW(4, 20, 5, 40, 5, kAttr, 2);
  wind.WRITETOWINDOW(4, 3, 2, kAttr, "Fatal Error");
  if (ZEI >= 0) {
    wind.WRITETOWINDOW(4, 15, 2, kAttr, "in Line");
    // The whole number: cutting it to three digits would name a wrong line.
    wind.WRITETOWINDOW(4, 24, 2, kAttr, std::to_string(ZEI));
    TOP(st.AKT);
    std::int32_t reached = 0;
    for (int I = 1; I <= ZEI; ++I) {
      if (st.AKT->NEXT == nullptr) break;
      st.AKT = st.AKT->NEXT;
      ++reached;
    }
    // A number past the last line would put LINE out of step with AKT.
    st.LINE = reached;
    st.YCUR = rowAfterJump(st.LINE);
    AUSGABE(svc, st);
  }
  // The frame leaves 37 columns for the message.
  wind.WRITETOWINDOW(4, 3, 3, kAttr, ERROR.substr(0, 37));
  wind.WRITETOWINDOW(4, 3, 4, kAttr, "Procedure aborted              <ESC>");
  svc.crt1.CURSOR_OFF();
  wind.PUTWINDOW(4);
  while (con.READKEY() != key::Esc) {
  }
  wind.RESTOREWINDOW(4);
  wind.DELETEWINDOW(4);
  svc.crt1.CURSOR_ON();
}

}  // namespace kx9
