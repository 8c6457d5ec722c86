#pragma once
// Files of the host, reached only through FileSystem so that tests can make
// the k-th call of each kind fail as a real system would (ENOSPC, EIO, ...).
// TextReader gives the DOS text-file reading rules; SafeWriter replaces a file
// so that the old contents survive every failure.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx9 {

enum class FileOp : int {
  Open,    // open of an existing file
  Create,  // exclusive create of a new file
  Read,
  Write,
  ShortWrite,  // a write that stores only part of its bytes
  Fsync,
  Close,
  Rename,
  Chmod,
  Unlink,
  kCount
};

class FileSystem {
 public:
  int open(const char* path, int flags);
  int create(const char* path, int flags, mode_t mode);
  ssize_t read(int fd, void* buf, std::size_t n);
  // Writes all of buf or fails; a short write that cannot be completed fails
  // with errno set.
  bool writeAll(int fd, const void* buf, std::size_t n);
  int fsync(int fd);
  int close(int fd);
  int rename(const char* from, const char* to);
  int fchmod(int fd, mode_t mode);
  int unlink(const char* path);

  // The k-th call (1-based, counted from now) of kind op fails with err.
  void inject(FileOp op, std::uint64_t k, int err);
  void clearFaults();
  std::uint64_t calls(FileOp op) const { return calls_[static_cast<int>(op)]; }

 private:
  bool hit(FileOp op);
  std::array<std::uint64_t, static_cast<int>(FileOp::kCount)> calls_{};
  std::array<std::uint64_t, static_cast<int>(FileOp::kCount)> failAt_{};
  std::array<int, static_cast<int>(FileOp::kCount)> failErr_{};
};

// Reading with the rules of a DOS text file: a line ends at CR (one LF after
// it is skipped) and also at an LF alone, since files made on this host end
// their lines that way; Ctrl-Z or the physical end ends the file.
class TextReader {
 public:
  explicit TextReader(FileSystem& fs) : fs_(fs) {}
  ~TextReader() { close(); }
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens name for reading; returns the I/O result: 0 when open, else an
  // errno value (a directory is refused with EISDIR).
  int open(const std::string& name);
  bool isOpen() const { return fd_ >= 0; }
  // Reads at most n characters of the next line; the rest of it is skipped.
  std::string readLine(std::size_t n);
  // The same into line, whose storage is reused from call to call.
  void readLine(std::size_t n, std::string& line);
  // True at the physical end, when the next character is Ctrl-Z, or after a
  // read error.
  bool eof();
  // errno of a read that failed after the file was opened, else 0.
  int readError() const { return readError_; }
  void close();

 private:
  int peek();  // next byte or -1
  void advance() { ++pos_; }
  FileSystem& fs_;
  int fd_ = -1;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool atEnd_ = false;
  int readError_ = 0;
};

// Replaces target so that the file on disk is at every moment either the old
// or the complete new contents: a temporary file created exclusively beside
// the target, written, given the target's mode and owner, flushed to disk,
// renamed over it, and the directory flushed. A symbolic link is followed, so
// the file it points to is the one replaced. No temporary file outlives it.
class SafeWriter {
 public:
  explicit SafeWriter(FileSystem& fs) : fs_(fs) {}
  ~SafeWriter() { abort(); }
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  bool begin(const std::string& target);
  bool write(std::string_view bytes);
  bool commit();
  void abort();

  int error() const { return error_; }
  // A short reason for the error box ("disk full", "permission denied", ...).
  std::string reason() const;
  const std::string& finalPath() const { return final_; }
  const std::string& tempPath() const { return temp_; }

 private:
  bool fail(int err);
  bool flush();
  FileSystem& fs_;
  int fd_ = -1;
  std::string final_;
  std::string temp_;
  std::string buf_;
  bool existed_ = false;
  mode_t mode_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int error_ = 0;
};

// Short, user-facing text for an errno value, at most 22 characters.
std::string errorReason(int err);

}  // namespace kx9
