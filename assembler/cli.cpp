#include "assembler/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <unistd.h>

#include "assembler/asmrun.h"
#include "wind/outputfile.h"
#include "wind/quoting.h"

namespace kx9 {

namespace {

constexpr const char* kProgram = "kx9asm";

constexpr std::string_view kSourceChanged = "source changed while it was assembled";

constexpr const char* kUsage = "Usage: kx9asm [-o OBJECT] [-l] SOURCE\n";

constexpr const char* kHelp =
    "Assemble the KX9 source file SOURCE into an object file, as KX9EDIT does\n"
    "on Alt-A. The source is read as the editor loads it and is not changed.\n"
    "\n"
    "  -o OBJECT  write the object file to OBJECT; by default its name is\n"
    "             SOURCE with the extension OBJ\n"
    "  -l         print the listing lines to standard output\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Errors are reported as SOURCE:LINE:COLUMN: MESSAGE.\n"
    "Exit status: 0 when the object file was written, 1 when the source has an\n"
    "error (no object file is left), 2 for a usage or file error.\n";

struct Options {
  std::string source;
  std::string object;
  bool listing = false;
};

// Control bytes as ^X, ^? and M-X: a DEF operand holding an escape sequence
// would otherwise be a command to the terminal.
std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 128) {
      out += "M-";
      c = static_cast<unsigned char>(c - 128);
    }
    // ^@ to ^_ and ^?: the byte with its bit 6 turned over.
    if (c < 32 || c == 127) {
      out += '^';
      c ^= 64;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// The run's messages on the terminal instead of in windows.
class StreamAsmView final : public AsmView {
 public:
  StreamAsmView(const Options& o, std::ostream& out, std::ostream& err,
                const AsmSurroundings& around)
      : o_(o), out_(out), err_(err), around_(around) {}

  void sourceError(std::string_view message, int, std::int32_t line, int column) override {
    // No line: the run as a whole ran out of room.
    if (line < 0)
      err_ << escaped(o_.source) << ": " << escaped(message) << '\n';
    else
      err_ << escaped(o_.source) << ':' << line + 1 << ':' << column << ": " << escaped(message)
           << '\n';
  }
  void objectError(std::string_view, std::string_view reason) override {
    // Broken off by a signal, which says why.
    if (around_.stop && around_.stop()) return;
    err_ << kProgram << ": " << escaped(o_.object) << ": " << escaped(reason) << '\n';
  }
  void listingLine(std::string_view text) override {
    if (around_.listingToTerminal)
      out_ << visible(text) << '\n';
    else
      out_ << text << '\n';
  }
  void closeListing() override { out_.flush(); }
  bool stopRequested() override { return (around_.stop && around_.stop()) || !out_; }
  bool listingFailed() const override { return o_.listing && !out_; }
  bool showsListing() const override { return o_.listing; }

 private:
  const Options& o_;
  std::ostream& out_;
  std::ostream& err_;
  const AsmSurroundings& around_;
};

int usageError(std::ostream& err, const std::string& what) {
  err << usageLine(kProgram, what, kUsage);
  return 2;
}

int fileError(std::ostream& err, const std::string& name, std::string_view why) {
  err << kProgram << ": " << escaped(name) << ": " << why << '\n';
  return 2;
}

// GNU-style arguments: options and the operand in any order, grouped short
// options, "--" ending the options, long options by any unique prefix.
// Returns an exit status when the program is to end at once.
std::optional<int> parse(const std::vector<std::string>& args, Options& o, std::ostream& out,
                         std::ostream& err) {
  std::vector<std::string> operands;
  bool haveObject = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      const std::string_view name = longOption(std::string_view(a).substr(2), {"help", "version"});
      if (name.empty()) return usageError(err, "unrecognized option '" + a + "'");
      if (name == "help")
        out << kUsage << kHelp;
      else
        out << kProgram << " (KX9EDIT) " << kAsmVersion << '\n';
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') {
      std::size_t k = 1;
      for (; k < a.size() && a[k] == 'l'; ++k) o.listing = true;
      if (k == a.size()) continue;
      if (a[k] != 'o') return usageError(err, std::string("invalid option -- '") + a[k] + "'");
      // The rest of the word, else the next one.
      if (k + 1 == a.size() && i + 1 == args.size())
        return usageError(err, "option requires an argument -- 'o'");
      o.object = k + 1 < a.size() ? a.substr(k + 1) : args[++i];
      haveObject = true;
      continue;
    }
    operands.push_back(a);
  }
  if (haveObject && o.object.empty()) return usageError(err, "empty object file name");
  if (operands.empty()) return usageError(err, "missing source file");
  if (operands.size() > 1) return usageError(err, "extra operand '" + operands[1] + "'");
  o.source = operands[0];
  if (o.source.empty()) return usageError(err, "empty source file name");
  return std::nullopt;
}

}  // namespace

int kx9asmMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const AsmSurroundings& around) {
  Options o;
  if (auto status = parse(args, o, out, err)) return *status;

  FileSystem fs;
  // An object written through to a pipe waits for its reader no longer
  // than the program is to run.
  if (around.stop) fs.stopWaitingWhen(around.stop);
  Heap heap;
  if (around.outputClosed && (o.listing || descriptorNamed(o.object) == STDOUT_FILENO)) {
    err << kProgram << ": standard output is closed\n";
    return 2;
  }
  // A long path keeps its whole name; the editor's names stop at 79.
  if (o.object.empty())
    o.object =
        objectNameFor(o.source, std::max<std::size_t>(STRING79::capacity(), o.source.size() + 4));
  // Opened once and read in chunks for each pass, so that only the symbols are kept.
  FileLines lines(fs, o.source);
  if (IoResult r = lines.open(around.stop); !r.ok()) {
    // Told to end while it looked through the file: the signal says why.
    if (r.error() == EINTR && around.stop && around.stop()) return 2;
    return fileError(err, o.source, r.refusal() ? r.reason() : std::strerror(r.error()));
  }
  std::uint8_t XCUR = 1;
  bool BOTTOM = false;
  StreamAsmView view(o, out, err, around);
  AsmRun run(lines, XCUR, BOTTOM, heap, fs, view);
  run.DAT.copiesMayGoTo(around.spareDirs);
  const auto outcome = run.ASSEMBLE(o.source, o.object);
  // Told to end: the run has taken its files away, and the signal says why.
  if (outcome == AsmOutcome::Interrupted) return 2;
  if (lines.changed()) return fileError(err, o.source, kSourceChanged);
  if (IoResult r = lines.failure(); !r.ok())
    return fileError(err, o.source, std::strerror(r.error()));
  out.flush();
  return outcome == AsmOutcome::Done ? 0 : outcome == AsmOutcome::SourceError ? 1 : 2;
}

}  // namespace kx9
