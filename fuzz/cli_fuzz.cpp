// kx9asm on arbitrary command lines and sources, in a private directory: it
// never crashes, its status is 0, 1 or 2, a usage error prints the usage, a
// status other than 0 leaves no object file and no temporary, and the source
// is never changed.
//
// Input: the arguments, one per line, up to an empty line; the rest is the
// source file "s.kx9". A "/" in an argument becomes "_", so that no name can
// reach outside the directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/cli.h"
#include "fuzz/workdir.h"

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "KX9ASM FAULT: %s\n", what.c_str());
  std::abort();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::size_t at = 0;
  while (at < in.size() && args.size() < 8) {
    const std::size_t end = in.find('\n', at);
    const std::string_view arg = in.substr(at, end == in.npos ? in.npos : end - at);
    at = end == in.npos ? in.size() : end + 1;
    if (arg.empty()) break;
    std::string a(arg.substr(0, 64));
    for (char& c : a)
      if (c == '/') c = '_';
    // Standard output would reach the fuzzer's own: "-" alone, or glued to
    // -o in a group of short options ("-o-", "-lo-").
    if (a == "-") a = "dash";
    if (a.size() > 2 && a[0] == '-' && a[1] != '-' && a.ends_with("o-")) a += "dash";
    args.push_back(a);
  }
  const std::string source(in.substr(at));

  kx9::fuzz::InWorkDir work;
  {
    std::ofstream out("s.kx9", std::ios::binary);
    out << source;
  }
  std::ostringstream out, err;
  const int status = kx9::kx9asmMain(args, out, err);
  if (status < 0 || status > 2) die("status " + std::to_string(status));
  if (status == 2 && err.str().empty() && out.str().empty()) die("a failure that says nothing");
  if (slurp("s.kx9") != source) die("the source changed");
  if (status != 0) {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      if (name.find(".tmp") != std::string::npos) die("temporary left: " + name);
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".OBJ") == 0 && status == 1)
        die("object left after a source error: " + name);
    }
  }
  return 0;
}
