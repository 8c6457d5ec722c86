#include "files/banner.h"

#include <string>

#include "wind/bstring.h"

namespace kx9 {

namespace {

constexpr char kRuleChar = static_cast<char>(205);  // double horizontal line
// At most 40 characters, so that the line end neither wraps nor scrolls the panel.
constexpr std::string_view kCredit = "   KX9 teaching machine editor";
static_assert(kCredit.size() <= 40);

}  // namespace

void COPYRIGHT(Services& svc) {
  Console& con = svc.con;
  svc.crt1.CURSOR_OFF();
  con.TEXTBACKGROUND(6);
  con.CLRSCR();
  con.WINDOW(21, 6, 62, 12);  // the shadow, one column and row off the panel
  con.TEXTBACKGROUND(0);
  con.CLRSCR();
  con.WINDOW(20, 5, 60, 11);
  con.TEXTBACKGROUND(7);
  con.CLRSCR();
  con.TEXTCOLOR(1);
  con.GOTOXY(10, 2);
  con.WRITELN("K X  9  -  E D I T O R");
  con.GOTOXY(10, 3);
  con.WRITELN(CONSTSTR(kRuleChar, 22));
  con.WRITELN("              Version 1.4");
  con.WRITELN();
  con.TEXTCOLOR(8);
  con.WRITELN(kCredit);
  // Keys pressed meanwhile are left for the key loop.
  con.DELAY(3000);
  svc.crt1.CURSOR_ON();
}

}  // namespace kx9
