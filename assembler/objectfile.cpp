#include "assembler/objectfile.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <filesystem>

#include "assembler/linerules.h"

namespace kx9 {

namespace {

// The absolute name with links of existing directories resolved and "." and
// ".." taken out.
std::filesystem::path normalised(FileSystem& fs, const std::string& name) {
  std::string best = name;
  std::string real;
  if (fs.absolute(name, best).ok() && fs.weaklyCanonical(best, real).ok()) best = real;
  return std::filesystem::path(best).lexically_normal();
}

}  // namespace

std::string_view instructionText(const Instruction& ins, std::array<char, 16>& buf) {
  char* p = std::to_chars(buf.data(), buf.data() + buf.size(), ins.address).ptr;
  *p++ = ' ';
  std::memcpy(p, MNEMONICS.data() + (ins.order - 1) * 3, 3);
  p += 3;
  if (ins.operandLength > 0) {
    *p++ = ' ';
    std::memcpy(p, ins.operand.data(), ins.operandLength);
    p += ins.operandLength;
  }
  return {buf.data(), static_cast<std::size_t>(p - buf.data())};
}

void appendObject(std::string& out, std::span<const Instruction> ins) {
  std::array<char, 16> buf;
  for (const Instruction& i : ins) {
    out += instructionText(i, buf);
    out += "\r\n";
  }
}

std::string objectNameFor(std::string_view SOURCENAME, std::size_t limit) {
  std::string name(SOURCENAME.substr(0, limit));
  std::size_t slash = name.find_last_of("/\\");
  std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) {
    dot = name.size();
    name += '.';
  }
  // The three characters after the dot, as many as there are, become "OBJ".
  name.replace(dot + 1, 3, "OBJ");
  if (name.size() > limit) name.resize(limit);
  return name;
}

bool sameFile(FileSystem& fs, const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (fs.stat(a.c_str(), sa).ok() && fs.stat(b.c_str(), sb).ok())
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // In this order, so that a fault meant for the first name meets it.
  const std::filesystem::path first = normalised(fs, a);
  return first == normalised(fs, b);
}

}  // namespace kx9
