#include "wind/linesource.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wind/letters.h"

namespace kx9 {

namespace {
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
// Large enough that a read costs little beside its copy; larger (1 MiB was
// measured) is no faster and its buffer adds to the peak of a load.
constexpr std::size_t kReadChunk = 1 << 18;

bool special(char c) {
  return c == kCR || c == kLF || c == kCtrlZ;
}

#if defined(__SSE2__)
// Bit k set where p[k] is CR, LF or Ctrl-Z, for 16 bytes.
unsigned specialMask(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)), _mm_cmpeq_epi8(v, _mm_set1_epi8(kLF))),
      _mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlZ)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first CR, LF or Ctrl-Z in [p, end), or end. Sixteen bytes a step
// where the machine allows: the scan is most of what loading costs.
const char* findSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16)
    if (const unsigned mask = specialMask(p); mask != 0) return p + __builtin_ctz(mask);
#endif
  return std::find_if(p, end, special);
}

}  // namespace

IoResult TextFile::open(const std::string& name) {
  close();
  if (name.empty()) return IoResult::fail(ENOENT);
  int fd = -1;
  if (IoResult r = fs_.open(name.c_str(), O_RDONLY | O_NONBLOCK, fd); !r.ok()) return r;
  struct stat st {};
  IoResult r = fs_.fstat(fd, st);
  if (r.ok() && !S_ISREG(st.st_mode))
    r = S_ISDIR(st.st_mode) ? IoResult::fail(EISDIR) : IoResult::refused(Refusal::NotRegular);
  if (!r.ok()) {
    (void)fs_.close(fd);
    return r;
  }
  // A regular file reads the same either way, so a failure here costs nothing.
  (void)fs_.setBlocking(fd);
  fd_ = fd;
  info_ = st;
  return {};
}

void TextFile::close() {
  // Nothing was written, so a failed close loses nothing.
  if (fd_ >= 0) (void)fs_.close(fd_);
  fd_ = -1;
}

off_t TextFile::end() const {
  return info_.st_size > 0 ? info_.st_size : LineSource::kToEnd;
}

LineSource::LineSource(FileSystem& fs, int fd, off_t from, off_t to)
    : fs_(fs),
      fd_(fd),
      size_(to == kToEnd ? 0 : static_cast<std::size_t>(std::max<off_t>(to - from, 0))),
      next_(from),
      to_(to),
      buf_(static_cast<std::size_t>(
          std::clamp<off_t>(to - from, 0, static_cast<off_t>(kReadChunk) - 1) + 1)) {}

int LineSource::refill() {
  if (atEnd_ || fd_ < 0) return -1;
  if (len_ != 0 && stop_ && stop_()) {
    stopped_ = atEnd_ = true;
    return -1;
  }
  std::size_t got = 0;
  if (const auto want = static_cast<std::size_t>(std::max<off_t>(0, to_ - next_)); want != 0) {
    readError_ = fs_.readAt(fd_, buf_.data(), std::min(buf_.size(), want), next_, got);
    next_ += static_cast<off_t>(got);
  }
  if (!readError_.ok() || got == 0) {
    atEnd_ = true;
    return -1;
  }
  before_ += len_;
  pos_ = 0;
  len_ = got;
  return static_cast<unsigned char>(buf_[0]);
}

bool LineSource::eof() {
  int c = peek();
  return c < 0 || c == kCtrlZ;
}

std::string LineSource::readLine(std::size_t n) {
  std::string line(n, ' ');
  line.resize(readLine(n, line.data()));
  return line;
}

std::size_t LineSource::readLine(std::size_t n, char* out) {
  std::size_t have = 0;
  // A run of ordinary bytes at a time, taken from the buffer as it stands.
  int c;
  while ((c = peek()) >= 0 && !special(static_cast<char>(c))) {
    const char* run = buf_.data() + pos_;
    const auto len = static_cast<std::size_t>(findSpecial(run, buf_.data() + len_) - run);
    const std::size_t take = std::min(len, n - have);
    if (take < len) cut_ = true;
    std::memcpy(out + have, run, take);
    have += take;
    pos_ += len;  // the rest of the line is skipped
  }
  endLine(c);
  return have;
}

void LineSource::endLine(int c) {
  // CR, with one LF after it, or LF; a Ctrl-Z stays, so that eof() sees it.
  if (c == kCR || c == kLF) ++pos_;
  if (c == kCR && peek() == kLF) ++pos_;
}

std::size_t LineSource::readLinePadded(std::size_t n, char* out, bool capitals) {
#if defined(__SSE2__)
  // Most lines lie whole in the buffer with room to spare: then the line and
  // its blanks are put in place sixteen columns at a time, in fixed steps.
  constexpr std::size_t kStep = 16;
  if (n >= kStep && n <= 5 * kStep && pos_ + n < len_) {
    const char* p = buf_.data() + pos_;
    const char* end = findSpecial(p, p + n + 1);
    if (end <= p + n) {
      const auto have = static_cast<std::size_t>(end - p);
      const __m128i blanks = _mm_set1_epi8(' ');
      const __m128i columns = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      for (std::size_t at = 0;; at += kStep) {
        at = std::min(at, n - kStep);
        __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        if (capitals) {
          // a..z less 32; every other byte as it is.
          const __m128i v = _mm_sub_epi8(from, _mm_set1_epi8('a'));
          const __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(25)), v);
          from = _mm_sub_epi8(from, _mm_and_si128(small, _mm_set1_epi8(32)));
        }
        // Columns before the line's end keep the file's byte; the rest blanks.
        const __m128i inLine =
            _mm_cmplt_epi8(_mm_add_epi8(columns, _mm_set1_epi8(static_cast<char>(at))),
                           _mm_set1_epi8(static_cast<char>(have)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + at),
            _mm_or_si128(_mm_and_si128(inLine, from), _mm_andnot_si128(inLine, blanks)));
        if (at + kStep >= n) break;
      }
      pos_ += have;
      endLine(static_cast<unsigned char>(buf_[pos_]));
      return have;
    }
  }
#endif
  std::memset(out, ' ', n);
  const std::size_t have = readLine(n, out);
  if (capitals)
    for (std::size_t i = 0; i < have; ++i) (void)capital(out[i]);
  return have;
}

bool LineSource::textAfterCtrlZ() {
  if (peek() != kCtrlZ) return false;
  // What DOS editors leave after the mark (line ends, blanks, Ctrl-Z) is no text.
  for (int c; (c = peek()) >= 0; ++pos_)
    if (c != ' ' && !special(static_cast<char>(c))) return true;
  return false;
}

}  // namespace kx9
