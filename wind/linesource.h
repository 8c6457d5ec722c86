#pragma once
// Reading source files: a file opened by name with its identity, and its
// bytes turned into 79-column lines by the DOS text-file rules.
#include <sys/stat.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "wind/filesystem.h"

namespace kx9 {

// A text file opened by name for reading, closed with the object. Not
// blocking at the open, so that a FIFO without a writer cannot hang it; a
// directory is refused with EISDIR, any other file that is not a regular one
// as "not a regular file" (EINVAL).
class TextFile {
 public:
  explicit TextFile(FileSystem& fs) : fs_(fs) {}
  ~TextFile() { close(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  IoResult open(const std::string& name);
  void close();
  int fd() const { return fd_; }
  // The file as it was opened (device, inode, size, times).
  const struct stat& info() const { return info_; }
  // Where its text ends as far as the system knows: a size of 0 may be a
  // kernel's file that has text all the same, read to its end.
  off_t end() const;

 private:
  FileSystem& fs_;
  int fd_ = -1;
  struct stat info_ {};
};

// Bytes from..to of an open file, read by offset and turned into lines with
// the rules of a DOS text file: a line ends at CR (one LF after it is
// skipped) and also at an LF alone, since files made on this host end their
// lines that way; Ctrl-Z or the range's end ends the text. The descriptor is
// the caller's and stays open.
class LineSource {
 public:
  static constexpr off_t kToEnd = std::numeric_limits<off_t>::max();
  LineSource(FileSystem& fs, int fd, off_t from = 0, off_t to = kToEnd);
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // Reads at most n characters of the next line; the rest of it is skipped.
  std::string readLine(std::size_t n);
  // The same into out, which has room for n; returns how many it holds.
  std::size_t readLine(std::size_t n, char* out);
  // The same, and the rest of out's n characters made blanks; with capitals,
  // the letters a to z made capitals, as the assembler reads its source.
  std::size_t readLinePadded(std::size_t n, char* out, bool capitals = false);
  // True at the range's end, at a Ctrl-Z, and after a read error.
  bool eof();
  // The read that failed; ok when none did.
  const IoResult& readError() const { return readError_; }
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
  // Bytes of the range taken so far, and its length (0 when read to the end).
  std::size_t consumed() const { return before_ + pos_; }
  std::size_t size() const { return size_; }

 private:
  // Next byte or -1; inline, since a load asks it a few times a line.
  int peek() { return pos_ < len_ ? static_cast<unsigned char>(buf_[pos_]) : refill(); }
  int refill();
  void endLine(int c);
  FileSystem& fs_;
  const int fd_;
  const std::size_t size_;
  off_t next_;  // where the next read starts, and the range's end
  const off_t to_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t before_ = 0;  // bytes of the range before buf_
  bool atEnd_ = false;
  bool cut_ = false;
  bool stopped_ = false;
  std::function<bool()> stop_;
  IoResult readError_;
};

}  // namespace kx9
