#include "files/filename.h"

#include <string>

#include "platform/keys.h"

namespace kx9 {

namespace {

// The field shows the last 46 characters; the 46th column is the cursor's
// when the name is longer.
constexpr std::size_t kShown = 45;

}  // namespace

void FILENAME(Services& svc, STRING79& FNAME, bool& DONE) {
  Console& con = svc.con;
  const int XC = con.WHEREX();
  std::size_t I = 0;
  STRING79 HNAME;
  bool ENDE = false;
  // Positions of HNAME from..to, including the blanks past its length.
  auto part = [&HNAME](std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t J = from; J <= to; ++J) s.push_back(HNAME[J]);
    return s;
  };

  // Keys typed ahead, before the field opened or while it drew, are kept.
  while (!ENDE) {
    std::uint8_t E = con.READKEY();
    // A paste gives the name's characters only: its line ends confirm nothing.
    if (con.PASTED() && (E < 32 || E > 126)) continue;
    if (E == 0) {
      // An extended key does nothing here: its second code goes with it.
      (void)con.READKEY();
    } else if (E == key::Esc) {
      DONE = false;
      HNAME = "";
      I = 0;
      ENDE = true;
    } else if (E == key::Enter) {
      // An empty name is no name: the field waits for one, or for Esc.
      if (I > 0) {
        DONE = true;
        ENDE = true;
      }
    } else if (E >= 32 && E <= 126) {
      // A full name takes no more characters.
      if (I < STRING79::capacity()) {
        ++I;
        HNAME[I] = static_cast<char>(E);
        HNAME.setLength(I);
        if (I <= kShown) {
          con.WRITE(static_cast<char>(E));
        } else {
          con.GOTOXY(XC, con.WHEREY());
          con.WRITE(part(I - kShown, I - 1));
          con.WRITE(static_cast<char>(E));
        }
      }
    } else if (E == key::Backspace) {
      if (con.WHEREX() > XC) {
        if (I > kShown) {
          HNAME[I] = ' ';
          --I;
          HNAME.setLength(I);
          con.GOTOXY(XC, con.WHEREY());
          con.WRITE(part(I - (kShown - 1), I + 1));
          con.GOTOXY(con.WHEREX() - 1, con.WHEREY());
        } else {
          con.GOTOXY(con.WHEREX() - 1, con.WHEREY());
          con.WRITE(' ');
          con.GOTOXY(con.WHEREX() - 1, con.WHEREY());
          if (I > 0) {
            HNAME[I] = ' ';
            --I;
            HNAME.setLength(I);
          }
        }
      }
    }
  }
  if (HNAME.view().find('.') == std::string_view::npos) HNAME += ".kx9";
  if (DONE) FNAME = HNAME;
}

}  // namespace kx9
