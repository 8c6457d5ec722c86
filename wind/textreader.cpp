#include "wind/textreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kx9 {

namespace {
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
constexpr std::size_t kReadChunk = 1 << 16;
}  // namespace

int TextReader::open(const std::string& name) {
  close();
  if (name.empty()) return ENOENT;
  int fd = fs_.open(name.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return errno ? errno : EIO;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return err;
  }
  // Regular file: blocking reads from here on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  buf_.resize(kReadChunk);
  pos_ = len_ = 0;
  atEnd_ = false;
  readError_ = 0;
  return 0;
}

int TextReader::peek() {
  if (pos_ < len_) return static_cast<unsigned char>(buf_[pos_]);
  if (atEnd_ || fd_ < 0) return -1;
  ssize_t r = fs_.read(fd_, buf_.data(), buf_.size());
  if (r <= 0) {
    if (r < 0) readError_ = errno ? errno : EIO;
    atEnd_ = true;
    return -1;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(r);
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
  while ((c = peek()) >= 0 && c != kCR && c != kLF && c != kCtrlZ) {
    const char* run = buf_.data() + pos_;
    const char* end = buf_.data() + len_;
    const char* stop = run;
    while (stop < end && *stop != kCR && *stop != kLF && *stop != kCtrlZ) ++stop;
    std::size_t take = std::min(static_cast<std::size_t>(stop - run), n - line.size());
    line.append(run, take);
    // The rest of the line is skipped; Ctrl-Z stays, so that eof() sees it.
    pos_ += static_cast<std::size_t>(stop - run);
  }
  if (c == kCR) {
    advance();
    if (peek() == kLF) advance();
  } else if (c == kLF) {
    advance();
  }
}

void TextReader::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  std::vector<char>().swap(buf_);
  pos_ = len_ = 0;
}

}  // namespace kx9
