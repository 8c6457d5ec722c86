/*
 * Turns the argument list into an EditorArgs in one pass from left to right, and the first
 * argument that settles the outcome ends it. Help, version and usage errors return at once with
 * run false, so whatever follows them is not looked at. A position goes through startAt, which has
 * positive check each number. The caller gets run true only when every argument was accepted.
 */
#include "keyloop/cmdline.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "wind/quoting.h"

namespace kx9 {

namespace {

constexpr const char* kUsage = "Usage: kx9edit [--help] [--version] [+LINE[,COLUMN]] [--] [FILE]\n";

constexpr std::int64_t kLastLine = std::numeric_limits<std::int64_t>::max();

constexpr const char* kHelp =
    "Edit the KX9 assembly source FILE (by default a new text named NONAME.KX9)\n"
    "in the full-screen editor, and assemble it with Alt-A.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "  +LINE[,COLUMN]   open FILE with line LINE current and the cursor in\n"
    "                   column COLUMN, both counted from 1 as kx9asm counts them;\n"
    "                   + alone opens it at its last line\n"
    "\n"
    "A FILE that does not exist yet is created by the first save (Alt-S).\n"
    "Keys: F1 help, Alt-S save, Alt-L load, Alt-N new text, Alt-A assemble,\n"
    "Alt-Y delete line, Ctrl-K cut line, Alt-C copy line, Ctrl-U put the lines,\n"
    "Alt-U undo, Alt-R redo, Ctrl-F find, Ctrl-R replace, F3 and Shift-F3\n"
    "find again forward and backward, Ctrl-G go to line, F12 go to label,\n"
    "F2 rename label, Ins insert/overwrite, Esc or Alt-X leave.\n"
    "Needs a terminal of at least 80 x 24. See kx9edit(1).\n";

// Returns the finished result along with the message, so that a caller can report and stop in one
// statement.
EditorArgs usageError(std::ostream& err, const std::string& why) {
  err << usageLine("kx9edit", why, kUsage);
  return {false, 2, std::nullopt, std::nullopt};
}

// A number of 1 or more, digits only; more than any text has lines is the
// largest there is.
std::optional<std::int64_t> positive(std::string_view s) {
  std::int64_t v = 0;
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // The limit leaves room for one more digit, even a 9, so v * 10 cannot overflow. Once v is
    // kLastLine it stays there, but the loop goes on, so a later non-digit is still refused.
    v = v > (kLastLine - 9) / 10 ? kLastLine : v * 10 + (c - '0');
  }
  return v >= 1 ? std::optional<std::int64_t>(v) : std::nullopt;
}

// "+LINE" or "+LINE,COLUMN", "+" alone the last line; a column past the
// line's end is its last.
std::optional<StartAt> startAt(std::string_view a) {
  a.remove_prefix(1);
  if (a.empty()) return StartAt{kLastLine, 1};
  const std::size_t comma = a.find(',');
  // Without a comma this takes the whole rest, as substr stops at the end. "+,5" gives an empty
  // line number and is refused.
  const auto line = positive(a.substr(0, comma));
  if (!line) return std::nullopt;
  StartAt at{*line, 1};
  if (comma != std::string_view::npos) {
    const auto column = positive(a.substr(comma + 1));
    if (!column) return std::nullopt;
    at.column = static_cast<int>(std::min<std::int64_t>(*column, 79));
  }
  return at;
}

}  // namespace

EditorArgs parseEditorArgs(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err) {
  EditorArgs result;
  result.run = true;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && a.starts_with("--")) {
      const std::string_view name = longOption(std::string_view(a).substr(2), {"help", "version"});
      if (name.empty()) return usageError(err, "unrecognized option '" + a + "'");
      if (name == "help")
        out << kUsage << kHelp;
      else
        out << "kx9edit " << kEditVersion << '\n';
      return {false, 0, std::nullopt, std::nullopt};
    } else if (options && a[0] == '+') {
      // Before or after the file, as other editors take it.
      if (result.at) return usageError(err, "a second position " + a);
      result.at = startAt(a);
      if (!result.at) return usageError(err, "bad position " + a);
    } else if (options && a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short to get here and is taken as the file name.
      return usageError(err, "invalid option -- '" + a.substr(1, 1) + "'");
    } else if (a.empty()) {
      // An empty argument gets this far because a[0] of an empty string is a NUL, which matches no
      // option.
      return usageError(err, "the file name is empty");
    } else if (result.file) {
      return usageError(err, "extra operand '" + a + "'");
    } else {
      result.file = a;
    }
  }
  return result;
}

}  // namespace kx9
