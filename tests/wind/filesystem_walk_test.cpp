// What the walk found is what gets opened: a name that has been given another
// file since the walk looked is refused, for a file written in place and for
// a device alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/support/harness.h"
#include "wind/filesystem_walk.h"

namespace kx9 {
namespace {

using test::TempDir;
using test::writeFile;

// A reader on the FIFO, so that an open for writing does not refuse it.
int readerOn(const std::string& name) {
  return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The walk follows links as the kernel does, up to 40 in one name: a chain
// of exactly 40 reaches its file, one of 41 is refused (ELOOP); doubled and
// trailing-dot components name the same place.
TEST(WritePlace, FortyLinksAreFollowedAndFortyOneAreNot) {
  TempDir dir;
  writeFile("f.kx9", "x");
  // l1 -> f.kx9, l2 -> l1, ..., l41 -> l40.
  for (int i = 1; i <= 41; ++i) {
    const std::string to = i == 1 ? "f.kx9" : "l" + std::to_string(i - 1);
    ASSERT_EQ(::symlink(to.c_str(), ("l" + std::to_string(i)).c_str()), 0);
  }
  struct stat want {};
  ASSERT_EQ(::stat("f.kx9", &want), 0);
  FileSystem fs;
  WritePlace place(fs);
  ASSERT_TRUE(findWritePlace(fs, "l40", place).ok());
  ASSERT_TRUE(place.exists());
  EXPECT_EQ(place.name(), "f.kx9");
  EXPECT_EQ(place.info().st_ino, want.st_ino);
  EXPECT_EQ(findWritePlace(fs, "l41", place).error(), ELOOP);
  // The kernel agrees on both.
  struct stat st {};
  EXPECT_EQ(::stat("l40", &st), 0);
  EXPECT_NE(::stat("l41", &st), 0);
  EXPECT_EQ(errno, ELOOP);
  ASSERT_EQ(::mkdir("sub", 0700), 0);
  writeFile("sub/g.kx9", "y");
  for (const char* name : {"sub//g.kx9", ".//sub/./g.kx9", "sub/../sub//g.kx9"}) {
    ASSERT_TRUE(findWritePlace(fs, name, place).ok()) << name;
    EXPECT_EQ(place.name(), "g.kx9") << name;
    EXPECT_TRUE(place.exists()) << name;
  }
}

// A name that leaves no last name (a link to "/" or ".") is a directory,
// no place; a last name that is a directory is found as one, for the
// writer to refuse.
TEST(WritePlace, ANameThatEndsOnADirectoryIsNoPlace) {
  TempDir dir;
  ASSERT_EQ(::mkdir("sub", 0700), 0);
  ASSERT_EQ(::symlink("/", "root"), 0);
  ASSERT_EQ(::symlink(".", "here"), 0);
  ASSERT_EQ(::symlink("sub", "down"), 0);
  FileSystem fs;
  WritePlace place(fs);
  for (const char* name : {"root", "here", "/", ".", "here/.", "sub/../here"})
    EXPECT_EQ(findWritePlace(fs, name, place).error(), EISDIR) << name;
  for (const char* name : {"down", "sub/.."}) {
    ASSERT_TRUE(findWritePlace(fs, name, place).ok()) << name;
    EXPECT_TRUE(place.exists() && S_ISDIR(place.info().st_mode)) << name;
  }
}

TEST(WritePlace, ANameGivenAnotherFileAfterTheWalkIsNotOpened) {
  TempDir dir;
  const struct {
    const char* what;
    bool fifo;
  } cases[] = {{"regular file", false}, {"FIFO", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string(c.fifo ? "p" : "f");
    const std::string other = name + ".new";
    for (const std::string& n : {name, other}) {
      if (c.fifo)
        ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0);
      else
        writeFile(n, "x");
    }
    const int firstReader = c.fifo ? readerOn(name) : -1;
    FileSystem fs;
    WritePlace place(fs);
    ASSERT_TRUE(findWritePlace(fs, name, place).ok());
    ASSERT_TRUE(place.exists());
    const auto openIt = [&](int& fd) {
      struct stat st {};
      return c.fifo ? openDeviceForWriting(fs, place, fd) : openFound(fs, place, O_RDWR, fd, st);
    };
    int fd = -1;
    EXPECT_TRUE(openIt(fd).ok()) << "the file the walk found";
    ASSERT_GE(fd, 0);
    ::close(fd);

    ASSERT_EQ(::rename(other.c_str(), name.c_str()), 0);
    const int secondReader = c.fifo ? readerOn(name) : -1;
    const IoResult swapped = openIt(fd);
    EXPECT_EQ(swapped.error(), EAGAIN);
    // A device is closed by the call; an opened file is the caller's to close.
    if (c.fifo) {
      EXPECT_EQ(fd, -1);
    }
    if (fd >= 0) ::close(fd);
    for (int reader : {firstReader, secondReader})
      if (reader >= 0) ::close(reader);
  }
}

}  // namespace
}  // namespace kx9
