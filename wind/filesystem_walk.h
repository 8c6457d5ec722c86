#pragma once
// The one way a name that is to be written is reached. The kernel's rules
// for shared sticky directories (fs.protected_symlinks, protected_regular,
// protected_fifos) are off on many hosts, so the walk applies them itself.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "wind/filesystem.h"

namespace kx9 {

// Where a write to a path lands: the directory that holds its last name,
// reached one name at a time, and what stands under that name now.
class WritePlace {
 public:
  explicit WritePlace(FileSystem& fs) : fs_(fs) {}
  ~WritePlace() { fs_.release(dir_); }
  WritePlace(const WritePlace&) = delete;
  WritePlace& operator=(const WritePlace&) = delete;

  // The directory, as an O_PATH descriptor for the *At calls of the seam.
  int dir() const { return dir_; }
  // The last name, after the links that led to it.
  const std::string& name() const { return name_; }
  bool exists() const { return exists_; }
  // What stands there, a link as the link; only when exists().
  const struct stat& info() const { return info_; }

 private:
  friend IoResult findWritePlace(FileSystem& fs, const std::string& path, WritePlace& place,
                                 bool followLast);
  FileSystem& fs_;
  int dir_ = -1;
  std::string name_;
  bool exists_ = false;
  struct stat info_ {};
};

// Walks path from "/" or the current directory with O_PATH | O_NOFOLLOW, one
// name at a time. A link, at any step, is read and followed by hand, and
// only where protected_symlinks would follow it: not in a shared directory
// unless the link is the user's or the directory owner's. A dangling link
// names the file it points to. At the last name, a regular file or FIFO of
// another user than these two in a shared directory is refused, as
// protected_regular and protected_fifos would; at most 40 links, as the kernel.
//
// With followLast false, the last name is taken as it stands, a link as the
// link and another's file unrefused: for a caller that only creates new
// files there, exclusively.
IoResult findWritePlace(FileSystem& fs, const std::string& path, WritePlace& place,
                        bool followLast = true);

// Opens the existing file at place (O_NOFOLLOW added to flags) and looks at
// it (st): EAGAIN when it is no longer the file the walk found. fd is -1
// only when the open itself failed; else the caller closes it.
IoResult openFound(FileSystem& fs, const WritePlace& place, int flags, int& fd, struct stat& st);

// Opens the FIFO or character device at place for writing without waiting: a
// FIFO nobody reads is refused at once (Refusal::NoReader) instead of hanging;
// the descriptor is then made blocking for the writes.
IoResult openDeviceForWriting(FileSystem& fs, const WritePlace& place, int& fd);

// Letters and digits from the kernel's random source, so that no one can
// know a name before it is made and plant a file under it.
inline constexpr std::size_t kUnguessableChars = 10;
inline constexpr std::string_view kUnguessableAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
std::string unguessableSuffix();

}  // namespace kx9
