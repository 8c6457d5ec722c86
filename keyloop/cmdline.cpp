#include "keyloop/cmdline.h"

#include "wind/quoting.h"

namespace kx9 {

namespace {

constexpr const char* kUsage = "Usage: kx9edit [--help] [--version] [FILE]\n";

constexpr const char* kHelp =
    "Edit the KX9 assembly source FILE (by default a new text named NONAME.KX9)\n"
    "in the full-screen editor, and assemble it with Alt-A.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "A FILE that does not exist yet is created by the first save (Alt-S).\n"
    "Keys: F1 help, Alt-S save, Alt-L load, Alt-N new text, Alt-A assemble,\n"
    "Alt-Y delete line, Ins insert/overwrite, Esc or Alt-X leave.\n"
    "Needs a terminal of at least 80 x 24. See kx9edit(1).\n";

EditorArgs usageError(std::ostream& err, const std::string& why) {
  err << "kx9edit: " << escaped(why) << "; " << kUsage;
  return {false, 2, std::nullopt};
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
    } else if (options && a == "--help") {
      out << kUsage << kHelp;
      return {false, 0, std::nullopt};
    } else if (options && a == "--version") {
      out << "kx9edit " << kEditVersion << '\n';
      return {false, 0, std::nullopt};
    } else if (options && a.size() > 1 && a[0] == '-') {
      return usageError(err, "unknown option " + a);
    } else if (a.empty()) {
      return usageError(err, "the file name is empty");
    } else if (result.file) {
      return usageError(err, "only one file may be given");
    } else {
      result.file = a;
    }
  }
  return result;
}

}  // namespace kx9
