#include "term/terminfo.h"

#include <algorithm>

#include "platform/keys.h"

// Last: term.h defines macros named like capabilities (lines, columns, ...).
#include <term.h>

namespace kx9 {

namespace {

// tigetstr's answer for a string capability the entry lacks or that is no string.
bool present(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

ColorDepth depthOf(const TermInfo& entry) {
  if (entry.colors >= (1 << 24)) return ColorDepth::TrueColor;
  if (entry.colors >= 256) return ColorDepth::Palette256;
  if (entry.colors >= 16) return ColorDepth::Ansi16;
  return ColorDepth::Ansi8;
}

}  // namespace

std::optional<TermInfo> readTermInfo(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  int err = 0;
  // Size and modes are not wanted: no file descriptor, and nothing printed.
  if (setupterm(term, -1, &err) != 0) return std::nullopt;  // ERR
  TermInfo info;
  info.colors = std::max(tigetnum(const_cast<char*>("colors")), -1);
  info.bce = tigetflag(const_cast<char*>("bce")) > 0;
  // No parameterised string is read: an entry is the user's own file, and
  // libtinfo's interpreter can be made to crash by one. The colours come
  // from the depth; no entry of eight colours sends the bright ones.
  for (const key::Extended& k : key::kExtended) {
    const char* s = tigetstr(const_cast<char*>(std::string(k.cap).c_str()));
    // Single bytes (Backspace as ^H, Del as DEL) are plain keys to the decoder.
    if (present(s) && s[0] == '\x1b' && s[1] != '\0') info.keys.push_back({s, k.scan});
  }
  del_curterm(set_curterm(nullptr));
  return info;
}

TermCaps describeTerminal(TermCaps base, const std::optional<TermInfo>& entry, const char* term,
                          const char* colorterm) {
  // The table still counts beside an entry: entries that understate a
  // terminal stay common (Debian's "xterm" gives 8 colours for a terminal
  // that shows 16), and the table never names more than its kind shows.
  // COLORTERM's true colour is the greatest depth, so it wins over both.
  base.depth = colorDepthFor(term, colorterm);
  if (entry) {
    base.depth = std::max(base.depth, depthOf(*entry));
    base.bce = entry->bce;
  }
  return base;
}

}  // namespace kx9
