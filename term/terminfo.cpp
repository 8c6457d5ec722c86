#include "term/terminfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/keys.h"

// Last: term.h defines macros named like capabilities (lines, columns, ...).
#include <term.h>

namespace kx9 {

namespace {

// tigetstr's answer for a string capability the entry lacks or that is no string.
bool present(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

}  // namespace

std::optional<TermInfo> readTermInfo(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  int err = 0;
  // Size and modes are not wanted: no file descriptor, and nothing printed.
  if (setupterm(term, -1, &err) != 0) return std::nullopt;  // ERR
  TermInfo info;
  info.colors = tigetnum(const_cast<char*>("colors"));
  if (info.colors < 0) info.colors = -1;
  info.bce = tigetflag(const_cast<char*>("bce")) > 0;
  if (const char* setaf = tigetstr(const_cast<char*>("setaf")); present(setaf)) {
    const char* bright = tiparm(setaf, 12);
    info.brightSgr = bright != nullptr && std::strcmp(bright, "\x1b[94m") == 0;
  }
  for (const key::Extended& k : key::kExtended) {
    const std::string cap(k.cap);
    const char* s = tigetstr(const_cast<char*>(cap.c_str()));
    // Single bytes (Backspace as ^H, Del as DEL) are plain keys to the decoder.
    if (present(s) && s[0] == '\x1b' && s[1] != '\0') info.keys.push_back({s, k.scan});
  }
  del_curterm(set_curterm(nullptr));
  return info;
}

namespace {

ColorDepth depthOf(const TermInfo& entry) {
  if (entry.colors >= (1 << 24)) return ColorDepth::TrueColor;
  if (entry.colors >= 256) return ColorDepth::Palette256;
  // Eight colours whose bright half SGR 90-97 reaches still show sixteen.
  if (entry.colors >= 16 || (entry.colors >= 8 && entry.brightSgr)) return ColorDepth::Ansi16;
  return ColorDepth::Ansi8;
}

}  // namespace

TermCaps describeTerminal(TermCaps base, const std::optional<TermInfo>& entry, const char* term,
                          const char* colorterm) {
  const std::string_view ct = colorterm ? colorterm : "";
  // The table still counts beside an entry: entries that understate a
  // terminal stay common (Debian's "xterm" gives 8 colours for a terminal
  // that shows 16), and the table never names more than its kind shows.
  base.depth = colorDepthFor(term, nullptr);
  if (entry) {
    base.depth = std::max(base.depth, depthOf(*entry));
    base.bce = entry->bce;
  }
  if (ct == "truecolor" || ct == "24bit") base.depth = ColorDepth::TrueColor;
  return base;
}

}  // namespace kx9
