#include "term/caps.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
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
  for (std::string_view prefix : {"linux", "vt", "ansi", "cons", "dumb"}) {
    if (t.starts_with(prefix)) return ColorDepth::Ansi8;
  }
  return ColorDepth::Ansi16;
}

namespace {

// Whether the name the C library would look up (the first set of LC_ALL,
// LC_CTYPE, LANG) names UTF-8.
bool nameIsUtf8() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string lower(v);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace

bool localeIsUtf8() {
  // A private locale object: setting the process locale would change how the
  // C library classifies bytes 128-255 for the rest of the program.
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  // A locale that is named but not installed still tells the terminal's encoding.
  if (loc == static_cast<locale_t>(nullptr)) return nameIsUtf8();
  const char* codeset = nl_langinfo_l(CODESET, loc);
  const std::string_view name = codeset ? codeset : "";
  const bool utf8 = name == "UTF-8" || name == "utf8";
  freelocale(loc);
  return utf8;
}

}  // namespace kx9
