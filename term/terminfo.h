#pragma once
// What the terminfo entry of the user's terminal says that the writer and the
// key decoder care about, and the capabilities that follow from it. Reading
// the entry is the only part that touches the system; turning it into
// capabilities is pure, so tests can give any entry.
#include <optional>
#include <string>
#include <vector>

#include "term/caps.h"
#include "term/key_decoder.h"

namespace kx9 {

struct TermInfo {
  int colors = -1;   // "colors"; -1 when the entry gives none
  bool bce = false;  // "bce": erasing fills with the current background
  std::vector<KeySequence> keys;
};

// The entry of terminal `term` (TERMINFO and the system database, as libtinfo
// looks them up); nothing when there is no such entry or no name.
std::optional<TermInfo> readTermInfo(const char* term);

// Colour depth: the greater of what the entry (if any) and the built-in table
// of names say; COLORTERM=truecolor or 24bit wins over both. Background-colour
// erase from the entry; everything else, and bce without an entry, as in `base`.
TermCaps describeTerminal(TermCaps base, const std::optional<TermInfo>& entry, const char* term,
                          const char* colorterm);

}  // namespace kx9
