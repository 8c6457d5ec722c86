/*
 * Resolves abbreviated long options and words the complaint about a bad command line.
 */
#include "wind/usage.h"

#include "wind/quoting.h"

namespace kx9 {

std::string_view longOption(std::string_view given, std::initializer_list<std::string_view> names) {
  std::string_view found;
  for (std::string_view n : names) {
    if (given.empty() || !n.starts_with(given)) continue;
    // A full name wins even if it also begins another, as "in" does "input".
    if (n == given) return n;
    if (!found.empty()) return {};
    found = n;
  }
  return found;
}

std::string usageLine(std::string_view program, std::string_view why, std::string_view usage) {
  // Only why is escaped; usage keeps its line end.
  return std::string(program) + ": " + escaped(why) + "; " + std::string(usage);
}

}  // namespace kx9
