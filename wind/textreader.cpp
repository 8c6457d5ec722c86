#include "wind/textreader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace kx9 {

namespace {
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
// Large reads: loading a big source is bound by them and the scan below.
constexpr std::size_t kReadChunk = 1 << 20;

bool special(char c) {
  return c == kCR || c == kLF || c == kCtrlZ;
}
}  // namespace

IoResult TextReader::open(const std::string& name) {
  close();
  if (name.empty()) return IoResult::fail(ENOENT);
  // Not blocking, so that a FIFO without a writer cannot hang the open.
  int fd = -1;
  if (IoResult r = fs_.open(name.c_str(), O_RDONLY | O_NONBLOCK, fd); !r.ok()) return r;
  struct stat st {};
  IoResult r = fs_.fstat(fd, st);
  if (r.ok() && !S_ISREG(st.st_mode)) r = IoResult::fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (!r.ok()) {
    (void)fs_.close(fd);
    return r;
  }
  // A regular file reads the same either way, so a failure here costs nothing.
  (void)fs_.setBlocking(fd);
  fd_ = fd;
  info_ = st;
  buf_.resize(static_cast<std::size_t>(
      std::clamp<off_t>(st.st_size + 1, 1, static_cast<off_t>(kReadChunk))));
  pos_ = len_ = 0;
  atEnd_ = false;
  cut_ = false;
  stopped_ = false;
  readError_ = IoResult();
  return {};
}

int TextReader::peek() {
  if (pos_ < len_) return static_cast<unsigned char>(buf_[pos_]);
  if (atEnd_ || fd_ < 0) return -1;
  if (len_ != 0 && stop_ && stop_()) {
    stopped_ = atEnd_ = true;
    return -1;
  }
  std::size_t got = 0;
  IoResult r = fs_.read(fd_, buf_.data(), buf_.size(), got);
  if (!r.ok() || got == 0) {
    if (!r.ok()) readError_ = r;
    atEnd_ = true;
    return -1;
  }
  pos_ = 0;
  len_ = got;
  return static_cast<unsigned char>(buf_[0]);
}

bool TextReader::eof() {
  int c = peek();
  return c < 0 || c == kCtrlZ;
}

std::string TextReader::readLine(std::size_t n) {
  std::string line;
  readLine(n, line);
  return line;
}

void TextReader::readLine(std::size_t n, std::string& line) {
  line.clear();
  line.reserve(n);
  // A run of ordinary bytes at a time, taken from the buffer as it stands:
  // loading a large source is bound by this loop.
  int c;
  while ((c = peek()) >= 0 && !special(static_cast<char>(c))) {
    const char* run = buf_.data() + pos_;
    const char* end = buf_.data() + len_;
    const char* stop = std::find_if(run, end, special);
    const auto len = static_cast<std::size_t>(stop - run);
    const std::size_t take = std::min(len, n - line.size());
    if (take < len) cut_ = true;
    line.append(run, take);
    // The rest of the line is skipped; Ctrl-Z stays, so that eof() sees it.
    pos_ += len;
  }
  if (c == kCR) {
    advance();
    if (peek() == kLF) advance();
  } else if (c == kLF) {
    advance();
  }
}

bool TextReader::textAfterCtrlZ() {
  if (peek() != kCtrlZ) return false;
  advance();
  return peek() >= 0;
}

void TextReader::close() {
  if (fd_ >= 0) {
    // Nothing was written, so a failed close loses nothing.
    (void)fs_.close(fd_);
    fd_ = -1;
  }
  std::vector<char>().swap(buf_);
  pos_ = len_ = 0;
}

}  // namespace kx9
