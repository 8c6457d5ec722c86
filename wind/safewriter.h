#pragma once
// Writing a file so that no failure leaves less than the old or the new
// contents whole.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "wind/bstring.h"
#include "wind/filesystem.h"
#include "wind/filesystem_walk.h"

namespace kx9 {

// Replaces target so that the file on disk is at every moment the old or the
// complete new contents: a temporary created exclusively beside it under an
// unguessable name is written, given the target's mode and owner, flushed,
// renamed over it, and the directory flushed. The target is reached by
// findWritePlace (links followed by its rules, another user's file in a
// shared sticky directory refused). No temporary outlives it.
//
// Where a rename cannot keep the user's own file (it has other hard links,
// or its directory refuses the temporary) it is written in place: the old
// contents first copied to NAME.old.RANDOM beside it (else in the current
// directory) and flushed; then the new size reserved, so that a full disk
// leaves the old contents whole; then the file written, cut to size and
// flushed, and only then the copy removed (where neither takes the copy, the
// places copiesMayGoTo names are tried). A crash at any moment leaves the
// old file, the new one, or the copy, each whole. Another user's file is
// never written into: its name gets a new file of the user's.
class SafeWriter {
 public:
  // What write() gathers before it writes, chunk(), doubles with each write
  // from small to the largest: a small file goes in small pieces, a large one
  // in pieces whose count costs nothing. A piece of at least chunk() handed
  // over whole goes to the file uncopied.
  static constexpr std::size_t kFirstChunk = std::size_t{1} << 16;
  static constexpr std::size_t kLargestChunk = std::size_t{1} << 20;
  std::size_t chunk() const { return chunk_; }

  explicit SafeWriter(FileSystem& fs) : fs_(fs), place_(fs), spare_(fs) {}
  ~SafeWriter() { abort(); }
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  // A failure of any of these takes the temporary away and is kept in
  // result(); after one, write and commit answer with it.
  IoResult begin(const std::string& target);
  IoResult write(std::string_view bytes);
  IoResult commit();
  void abort();

  // Where the in-place copy may go when neither the file's directory nor
  // the current one takes it, tried in order (the emergency places).
  void copiesMayGoTo(std::vector<std::string> dirs) { spareDirs_ = std::move(dirs); }

  const IoResult& result() const { return result_; }
  // The temporary's name, in the directory of target as it was given.
  std::string tempPath() const { return temp_.empty() ? temp_ : shownDir_ + "/" + temp_; }
  bool inPlace() const { return inPlace_; }
  // Where begin found the target, and what stands there.
  const WritePlace& place() const { return place_; }

 private:
  IoResult fail(IoResult r);
  IoResult flush();
  // Writes bytes at the end of the temporary and starts them to the disk, so
  // that commit's fsync waits for little more than the last of them.
  IoResult put(const char* bytes, std::size_t n);
  // Flushes fd to disk, then closes it and sets it to -1.
  IoResult syncAndClose(int& fd);
  IoResult beginInPlace();
  IoResult commitInPlace();
  IoResult copyOld();
  void dropCopy();
  // .NAME.tmpPID-, to which the unguessable part is added.
  std::string tempStem() const;
  FileSystem& fs_;
  WritePlace place_;
  int fd_ = -1;
  std::string shownDir_;
  std::string base_;  // the last name, cut to leave room for what names add to it
  std::string temp_;
  std::string copy_;  // the in-place copy's name, in copyDir_
  int copyDir_ = -1;
  std::vector<std::string> spareDirs_;
  WritePlace spare_;  // the spare directory that took the copy
  int copyFd_ = -1;
  bool keepCopy_ = false;
  off_t oldSize_ = 0;
  std::string buf_;
  std::size_t chunk_ = kFirstChunk;
  off_t written_ = 0;  // bytes of the temporary written so far
  bool inPlace_ = false;
  mode_t mode_ = 0;
  IoResult result_;
};

// The directory that holds path's last name: "." for a bare name.
std::string dirOf(const std::string& path);

// Creates a new file stem + unguessableSuffix() in dir, exclusively, and
// tries new names while one is taken, so that no set of planted names can
// make it fail. name is the name made, empty on failure.
IoResult createUnguessable(FileSystem& fs, int dir, const std::string& stem, mode_t mode,
                           std::string& name, int& fd);

}  // namespace kx9
