#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wind/filesystem.h"

namespace kx9 {

// Reading with the rules of a DOS text file: a line ends at CR (one LF after
// it is skipped) and also at an LF alone, since files made on this host end
// their lines that way; Ctrl-Z or the physical end ends the file.
class ReadAhead;

class TextReader {
 public:
  explicit TextReader(FileSystem& fs);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Whether a large file is read a few pieces ahead by other threads, which
  // pays for a whole load and for nothing else.
  enum class Ahead { No, WhenLarge };
  // A directory is refused with EISDIR, any other file that is not a
  // regular one with EINVAL.
  IoResult open(const std::string& name, Ahead ahead = Ahead::No);
  // Bytes from..to of a file kept open elsewhere, read by offset as if the
  // file were those bytes alone; close() leaves the descriptor open.
  void openRange(int fd, off_t from, off_t to);
  bool isOpen() const { return fd_ >= 0; }
  // Reads at most n characters of the next line; the rest of it is skipped.
  std::string readLine(std::size_t n);
  // The same into line, whose storage is reused from call to call.
  void readLine(std::size_t n, std::string& line);
  // The same into out, which has room for n characters; returns how many
  // it holds.
  std::size_t readLine(std::size_t n, char* out);
  // The same, and the rest of out's n characters made blanks; with capitals,
  // the letters a to z made capitals, as the assembler reads its source.
  std::size_t readLinePadded(std::size_t n, char* out, bool capitals = false);
  // True at the physical end, when the next character is Ctrl-Z, or after a
  // read error.
  bool eof();
  // The read that failed after the file was opened; ok when none did.
  const IoResult& readError() const { return readError_; }
  // The file as it was when opened by name (device, inode, size,
  // modification time); nothing here changes it.
  const struct stat& info() const { return info_; }
  // A line longer than asked for was cut.
  bool cut() const { return cut_; }
  // At a Ctrl-Z that text follows (more than line ends, blanks and Ctrl-Z),
  // which a load leaves unread.
  bool textAfterCtrlZ();
  // The reading stands at a Ctrl-Z, which ends the text.
  bool atCtrlZ() { return peek() == 26; }
  // Asked before each read after the first: true ends the reading there, as
  // if the file ended, so that one endless line cannot hold off a signal.
  void askBeforeReads(std::function<bool()> stop) { stop_ = std::move(stop); }
  bool stopped() const { return stopped_; }
  // Bytes of the file taken so far.
  std::size_t consumed() const { return before_ + pos_; }
  void close();

 private:
  // Next byte or -1; inline, since a load asks it a few times a line.
  int peek() { return pos_ < len_ ? static_cast<unsigned char>(buf_[pos_]) : refill(); }
  int refill();
  void advance() { ++pos_; }
  FileSystem& fs_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool readAhead_ = false;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t before_ = 0;  // bytes of the file before buf_
  bool ranged_ = false;
  off_t next_ = 0;  // of a range: where the next read starts, and its end
  off_t to_ = 0;
  bool atEnd_ = false;
  bool cut_ = false;
  bool stopped_ = false;
  std::function<bool()> stop_;
  IoResult readError_;
  struct stat info_ {};
  // A large file is read a buffer ahead in another thread.
  std::unique_ptr<ReadAhead> ahead_;
  // Of a piece read ahead: the places of its CR, LF and Ctrl-Z bytes, then
  // its length, and the first of them not before pos_.
  std::vector<std::uint32_t> specials_;
  std::size_t special_ = 0;
  std::size_t nextSpecial() {
    while (specials_[special_] < pos_) ++special_;
    return specials_[special_];
  }
};

}  // namespace kx9
