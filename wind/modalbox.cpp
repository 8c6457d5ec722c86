#include "wind/modalbox.h"

namespace kx9 {

ModalBox::ModalBox(Services& svc, const WindowPlace& place, Cursor cursor)
    : svc_(svc), place_(place), cursor_(cursor) {
  svc_.wind.MAKEWINDOW(place_);
}

ModalBox& ModalBox::write(int X, int Y, std::uint8_t attr, std::string_view s) {
  svc_.wind.WRITETOWINDOW(place_.NR, X, Y, attr, s);
  return *this;
}

ModalBox& ModalBox::put() {
  if (cursor_ == Cursor::Hide) svc_.crt1.CURSOR_OFF();
  svc_.wind.PUTWINDOW(place_.NR);
  return *this;
}

void ModalBox::waitFor(std::uint8_t code) {
  while (svc_.con.READKEY() != code) {
  }
}

void ModalBox::close() {
  if (!open_) return;
  open_ = false;
  svc_.wind.RESTOREWINDOW(place_.NR);
  svc_.wind.DELETEWINDOW(place_.NR);
  if (cursor_ == Cursor::Hide) svc_.crt1.CURSOR_ON();
}

}  // namespace kx9
