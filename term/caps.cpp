#include "term/caps.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kx9 {

ColorDepth colorDepthFor(const char* term, const char* colorterm) {
  std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") return ColorDepth::TrueColor;
  std::string_view t = term ? term : "";
  if (t.find("256color") != std::string_view::npos) return ColorDepth::Palette256;
  // Terminals whose terminfo entries know only the eight SGR 30-37 colours
  // and show bright text through bold.
  constexpr std::array<std::string_view, 5> kEightColour = {"linux", "vt", "ansi", "cons", "dumb"};
  for (std::string_view prefix : kEightColour) {
    if (t.substr(0, prefix.size()) == prefix) return ColorDepth::Ansi8;
  }
  return ColorDepth::Ansi16;
}

namespace {

// The name the C library would look up: the first set of LC_ALL, LC_CTYPE, LANG.
std::string_view localeName() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

bool namesUtf8(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

bool localeIsUtf8() {
  // A private locale object: setting the process locale would change how the
  // C library classifies bytes 128-255 for the rest of the program.
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  // A locale that is named but not installed still tells the terminal's encoding.
  if (loc == static_cast<locale_t>(nullptr)) return namesUtf8(localeName());
  const char* codeset = nl_langinfo_l(CODESET, loc);
  bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  freelocale(loc);
  return utf8;
}

}  // namespace kx9
