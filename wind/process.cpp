#include "wind/process.h"

#include <unistd.h>

#include <array>
#include <string_view>

namespace kx9 {

namespace {

// The first few KiB of a /proc file; empty when it cannot be read.
std::string readSmall(FileSystem& fs, const std::string& path) {
  int fd = -1;
  if (!fs.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, fd).ok()) return {};
  std::string out;
  std::array<char, 4096> buf{};
  std::size_t got = 0;
  while (out.size() < 16384 &&
         fs.readAt(fd, buf.data(), buf.size(), static_cast<off_t>(out.size()), got).ok() && got > 0)
    out.append(buf.data(), got);
  (void)fs.close(fd);
  return out;
}

// Field 22 of /proc/PID/stat, counted after the name in parentheses, which
// may itself hold blanks and parentheses.
std::uint64_t startTime(FileSystem& fs, std::uint32_t pid) {
  const std::string stat = readSmall(fs, "/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest(stat);
  rest.remove_prefix(close + 1);
  // Fields 3 and on; the start time is the 20th of them.
  for (int field = 3; field < 22; ++field) {
    const auto at = rest.find_first_not_of(' ');
    if (at == std::string_view::npos) return 0;
    rest.remove_prefix(at);
    const auto end = rest.find(' ');
    if (end == std::string_view::npos) return 0;
    rest.remove_prefix(end);
  }
  const auto at = rest.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  rest.remove_prefix(at);
  std::uint64_t v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::string bootId(FileSystem& fs) {
  std::string id = readSmall(fs, "/proc/sys/kernel/random/boot_id");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

}  // namespace

ProcessStamp ownStamp(FileSystem& fs) {
  ProcessStamp s;
  std::array<char, 256> host{};
  if (::gethostname(host.data(), host.size() - 1) == 0) s.host = host.data();
  s.boot = bootId(fs);
  s.pid = static_cast<std::uint32_t>(::getpid());
  s.start = startTime(fs, s.pid);
  return s;
}

bool stillRunning(FileSystem& fs, const ProcessStamp& s) {
  const ProcessStamp here = ownStamp(fs);
  if (s.pid == 0 || s.host != here.host || s.boot != here.boot) return false;
  const std::uint64_t start = startTime(fs, s.pid);
  return start != 0 && start == s.start;
}

}  // namespace kx9
