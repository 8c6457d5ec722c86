#pragma once
// A pop-up's whole life in one place: made, written, put up, waiting for its
// keys, taken down and freed, with the cursor hidden while it is up if asked.
// Every box of the program goes through it, so that none can be left on the
// screen or in its slot.
#include <cstdint>
#include <string_view>

#include "wind/services.h"
#include "wind/wind.h"

namespace kx9 {

class ModalBox {
 public:
  enum class Cursor { Keep, Hide };
  // Makes the window; nothing shows until put().
  ModalBox(Services& svc, const WindowPlace& place, Cursor cursor = Cursor::Hide);
  ~ModalBox() { close(); }
  ModalBox(const ModalBox&) = delete;
  ModalBox& operator=(const ModalBox&) = delete;

  // Writes into the image, in the box's colour or in `attr`.
  ModalBox& write(int X, int Y, std::string_view s) { return write(X, Y, place_.ATTR, s); }
  ModalBox& write(int X, int Y, std::uint8_t attr, std::string_view s);
  // Puts it on the screen over what is there (hiding the cursor first).
  ModalBox& put();
  // Reads keys until one is `code`; every other code, each half of an
  // extended key by itself, does nothing.
  void waitFor(std::uint8_t code);
  // Takes it down and frees it, giving the cursor back; once only.
  void close();
  // The slot was taken over by another box that takes it down itself.
  void forget() { open_ = false; }

 private:
  Services& svc_;
  WindowPlace place_;
  Cursor cursor_;
  bool open_ = true;
};

}  // namespace kx9
