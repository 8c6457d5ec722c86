#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "wind/bstring.h"
#include "wind/filesystem.h"

namespace kx9 {

// Replaces target so that the file on disk is at every moment either the old
// or the complete new contents: a temporary file created exclusively beside
// the target, written, given the target's mode and owner, flushed to disk,
// renamed over it, and the directory flushed. A symbolic link is followed, so
// the file it points to is the one replaced, except a link another user
// planted in a shared sticky directory. No temporary file outlives it.
//
// Where a rename cannot keep the file (it has other hard links, or its
// directory refuses the temporary) the file is written in place: its new
// size reserved first, so that a full disk leaves the old contents whole,
// then written, cut to size and flushed.
class SafeWriter {
 public:
  // What write() gathers before it writes, chunk(), starts small and doubles
  // with each write up to the largest: a small file is written in small
  // pieces, a large one in pieces large enough that their count costs
  // nothing. A piece of at least chunk() handed over whole goes straight to
  // the file, uncopied.
  static constexpr std::size_t kFirstChunk = std::size_t{1} << 16;
  static constexpr std::size_t kLargestChunk = std::size_t{1} << 20;
  std::size_t chunk() const { return chunk_; }

  explicit SafeWriter(FileSystem& fs) : fs_(fs) {}
  ~SafeWriter() { abort(); }
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  // A failure of any of these takes the temporary away and is kept in
  // result(); after one, write and commit answer with it.
  IoResult begin(const std::string& target);
  IoResult write(std::string_view bytes);
  IoResult commit();
  void abort();

  const IoResult& result() const { return result_; }
  // A short reason for the error box ("disk full", "permission denied", ...).
  std::string reason() const { return result_.reason(); }
  const std::string& finalPath() const { return final_; }
  const std::string& tempPath() const { return temp_; }
  bool inPlace() const { return inPlace_; }

 private:
  IoResult fail(IoResult r);
  IoResult flush();
  // Writes bytes at the end of the temporary and has them start on their
  // way to the disk, so that the fsync of commit waits for little more
  // than the last of them.
  IoResult put(const char* bytes, std::size_t n);
  IoResult notOpen() const;
  IoResult beginInPlace();
  IoResult commitInPlace();
  FileSystem& fs_;
  int fd_ = -1;
  std::string final_;
  std::string temp_;
  std::string buf_;
  std::size_t chunk_ = kFirstChunk;
  off_t written_ = 0;  // bytes of the temporary written so far
  bool existed_ = false;
  bool inPlace_ = false;
  mode_t mode_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  IoResult result_;
};

// The name of the file that writing to path reaches: symbolic links followed
// (a dangling one names what it points to), except a link another user
// planted in a sticky world-writable directory, which is refused (EACCES) as
// the kernel's protected_symlinks rule would.
IoResult resolveLinks(FileSystem& fs, std::string path, std::string& out);

// The object file name for a source name: the three characters after the
// first "." of the name behind the last "/" or "\" become "OBJ" (the name
// lengthened where it is shorter); a name without "." there gets ".OBJ". The
// result keeps at most `limit` characters.
std::string objectNameFor(std::string_view SOURCENAME, std::size_t limit = STRING79::capacity());

// True when both names reach the same file: by device and inode when both
// exist, else by their normalised absolute names.
bool sameFile(FileSystem& fs, const std::string& a, const std::string& b);

}  // namespace kx9
