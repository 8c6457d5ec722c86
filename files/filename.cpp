#include "files/filename.h"

#include <string>

#include "editor/view.h"
#include "platform/keys.h"

namespace kx9 {

namespace {

// The field shows the last 46 characters; the 46th column is the cursor's
// when the name is longer.
constexpr std::size_t kShown = 45;
// The field's place in the console window (screen column 26, row 7), and
// the label column at which "Enter Filename : " ends.
constexpr int kFieldX = 26;
constexpr int kFieldY = 6;
constexpr int kLabelEnd = 3 + 17;

}  // namespace

void FIELD(Services& svc, STRING79& HNAME, bool& DONE, bool (*accept)(std::uint8_t),
           bool emptyAllowed) {
  Console& con = svc.con;
  const int XC = con.WHEREX();
  std::size_t I = 0;
  HNAME = "";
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
    // A paste gives the field's characters only: its line ends confirm nothing.
    if (con.PASTED() && !accept(E)) continue;
    if (E == 0) {
      // An extended key does nothing here: its second code goes with it.
      (void)con.READKEY();
    } else if (E == key::Esc) {
      DONE = false;
      HNAME = "";
      I = 0;
      ENDE = true;
    } else if (E == key::Enter) {
      // An empty entry is none: the field waits for one, or for Esc.
      if (I > 0 || emptyAllowed) {
        DONE = true;
        ENDE = true;
      }
    } else if (accept(E)) {
      // A full entry takes no more characters.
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
}

namespace {

bool printable(std::uint8_t E) {
  return E >= 32 && E <= 126;
}

bool digit(std::uint8_t E) {
  return E >= '0' && E <= '9';
}

}  // namespace

void FILENAME(Services& svc, STRING79& FNAME, bool& DONE) {
  STRING79 HNAME;
  FIELD(svc, HNAME, DONE, printable);
  if (HNAME.view().find('.') == std::string_view::npos) HNAME += ".kx9";
  if (DONE) FNAME = HNAME;
}

FieldBox::FieldBox(Services& svc, const EditorState& st, std::string_view label)
    : svc_(svc), st_(st), box_(svc, box::Prompt, ModalBox::Cursor::Keep) {
  box_.write(kLabelEnd - static_cast<int>(label.size()), 3, label).put();
  svc_.con.TEXTBACKGROUND(3);
  svc_.con.TEXTCOLOR(0);
}

FieldBox::~FieldBox() {
  box_.close();
  svc_.con.TEXTCOLOR(kTextColor);
  svc_.con.TEXTBACKGROUND(kTextBack);
  placeCursor(svc_, st_);
}

void FieldBox::clearField() {
  svc_.con.GOTOXY(kFieldX, kFieldY);
  svc_.con.WRITE(CONSTSTR(' ', 47));
  svc_.con.GOTOXY(kFieldX, kFieldY);
}

void FieldBox::attempt(STRING79& name, bool& done) {
  clearField();
  FILENAME(svc_, name, done);
}

void FieldBox::attemptText(STRING79& text, bool& done, bool digitsOnly, bool emptyAllowed) {
  clearField();
  FIELD(svc_, text, done, digitsOnly ? digit : printable, emptyAllowed);
}

}  // namespace kx9
