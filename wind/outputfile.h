#pragma once
// The object file or listing of a run: a file replaced whole, or a stream
// written straight through.
#include <string>
#include <string_view>

#include "wind/filesystem.h"
#include "wind/safewriter.h"

namespace kx9 {

// Where an object file or listing goes. A regular file, or a name where
// nothing stands yet, is replaced whole through the safe writer. What is no
// regular file reached by name is written straight through, never replaced
// or removed: standard output ("-"), /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N (the descriptor itself, so that a file opened for appending
// keeps what it held), a FIFO, a terminal or another character device, opened
// without waiting (a FIFO nobody reads is refused at once). Straight-through
// bytes wait for commit, so that a failed run writes nothing there either.
class OutputFile {
 public:
  explicit OutputFile(FileSystem& fs) : fs_(fs), file_(fs) {}
  ~OutputFile() { abort(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  IoResult begin(const std::string& target);
  IoResult write(std::string_view bytes);
  // Where a replaced file's in-place copy may go (SafeWriter::copiesMayGoTo).
  void copiesMayGoTo(std::vector<std::string> dirs) { file_.copiesMayGoTo(std::move(dirs)); }
  IoResult commit();
  void abort();

  // True when the target is a file of that name that a failed run may take
  // away; false for everything written straight through.
  bool replacesFile() const { return replace_; }
  // The file begin reached (by name, through its links, or by a descriptor)
  // is this one: the object would be written over it.
  bool reaches(const FileIdentity& file) const {
    return reached_.known && file.known && reached_.dev == file.dev && reached_.ino == file.ino;
  }
  std::string reason() const { return (replace_ ? file_.result() : result_).reason(); }

 private:
  IoResult fail(IoResult r);
  FileSystem& fs_;
  SafeWriter file_;
  bool replace_ = false;  // else written straight through
  FileIdentity reached_;  // what stood at the target when begin looked
  int fd_ = -1;
  bool ownFd_ = false;
  std::string buf_;
  IoResult result_;
};

// The descriptor a name stands for ("-", /dev/stdout, /dev/fd/N, ...), or -1.
int descriptorNamed(std::string_view name);

// True when name is a file that OutputFile would replace (a regular file, or
// a link to one, reached by name), so that a failed run may take it away.
bool replaceableFile(FileSystem& fs, const std::string& name);

}  // namespace kx9
