// Alt-S with every call of the save failed in turn, of every kind, with each
// error a real system gives: nothing on disk and nothing in memory is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

// Several flushes of the writer before it commits.
std::vector<std::string> bigText() {
  std::vector<std::string> lines;
  for (int i = 0; i < 2500; ++i)
    lines.push_back("L" + std::to_string(i) + ": LDA L" + std::to_string(i / 2));
  return lines;
}

enum class Target { Existing, NewNamed, TypedAtPrompt };

const char* targetName(Target t) {
  switch (t) {
    case Target::Existing: return "existing file";
    case Target::NewNamed: return "new file";
    default: return "name typed at the prompt";
  }
}

constexpr const char* kFile = "f.kx9";
const std::string kOld = "the file as it was\r\n";

struct SaveRun {
  Harness h;
  std::vector<std::string> text = bigText();
  std::vector<Screen> waits;

  explicit SaveRun(Target t) {
    h.start();
    std::filesystem::remove(kFile);
    if (t == Target::Existing) writeFile(kFile, kOld);
    h.setText(text, 7, 4, 9);
    if (t != Target::TypedAtPrompt) h.nameAs(kFile);
    h.ed->st.GEAEND = true;
    h.keys.onWait = [this] { waits.push_back(h.ed->svc.screen); };
  }
  // Alt-S, the name where it is asked for, Esc for an error box.
  void save(Target t) {
    h.keys.ext(key::AltS);
    if (t == Target::TypedAtPrompt) h.keys.text(kFile).key(key::Enter);
    h.keys.key(key::Esc);
    h.drain();
  }
};

TEST(SaveFaults, EveryCallOfEveryKindFailedInTurnLosesNothing) {
  TempDir dir;
  const FileOp kinds[] = {FileOp::Create, FileOp::Write, FileOp::ShortWrite, FileOp::Fsync,
                          FileOp::Chmod,  FileOp::Close, FileOp::Rename};
  const int errors[] = {ENOSPC, EIO, EDQUOT, EACCES};
  int cases = 0;
  int lost = 0;
  for (Target t : {Target::Existing, Target::NewNamed, Target::TypedAtPrompt}) {
    // How many calls of each kind one save makes.
    std::uint64_t calls[static_cast<int>(FileOp::kCount)] = {};
    {
      SaveRun clean(t);
      FileSystem& fs = clean.h.ed->svc.fs;
      std::uint64_t before[static_cast<int>(FileOp::kCount)];
      for (int i = 0; i < static_cast<int>(FileOp::kCount); ++i)
        before[i] = fs.calls(static_cast<FileOp>(i));
      clean.save(t);
      ASSERT_FALSE(clean.h.ed->st.GEAEND) << targetName(t);
      ASSERT_EQ(readFile(kFile).size(), 81u * clean.text.size());
      for (int i = 0; i < static_cast<int>(FileOp::kCount); ++i)
        calls[i] = fs.calls(static_cast<FileOp>(i)) - before[i];
      ASSERT_GT(calls[static_cast<int>(FileOp::Write)], 2u);
    }
    for (FileOp op : kinds) {
      for (std::uint64_t k = 1; k <= calls[static_cast<int>(op)]; ++k) {
        for (int err : errors) {
          SaveRun r(t);
          const auto entriesBefore = dirEntries();
          r.h.ed->svc.fs.inject(op, k, err);
          r.h.ed->svc.fs.inject(FileOp::Unlink, 1, EIO);  // the clean-up's own unlink fails too
          r.save(t);
          ++cases;
          const std::string where = std::string(targetName(t)) + ", op " +
                                    std::to_string(static_cast<int>(op)) + ", call " +
                                    std::to_string(k) + ", " + errorReason(err);
          const KX9EDIT& ed = *r.h.ed;
          if (t == Target::Existing && op == FileOp::Create && err == EACCES) {
            // A directory that refuses the temporary: the file is written in place.
            EXPECT_EQ(readFile(kFile).size(), 81u * r.text.size()) << where;
            EXPECT_FALSE(ed.st.GEAEND) << where;
            continue;
          }
          bool boxShown = false;
          for (const Screen& s : r.waits)
            boxShown =
                boxShown || (shows(s, 22, 6, "Fatal Error", 0x4F) &&
                             cells(s, 22, 7, 37).find(errorReason(err)) != std::string::npos);
          const bool disk = t == Target::Existing
                                ? readFile(kFile) == kOld && dirEntries() == entriesBefore
                                : dirEntries().empty();
          const bool memory = r.h.lines() == r.text && ed.st.GEAEND && ed.st.LINE == 7 &&
                              ed.st.YCUR == 4 && ed.st.XCUR == 9 &&
                              invariantViolation(ed.st).empty() &&
                              viewViolation(ed.svc.screen, ed.st).empty();
          const bool named = t == Target::TypedAtPrompt ? ed.st.SOURCENAME == kNoName
                                                        : ed.st.SOURCENAME.view() == kFile;
          if (!(disk && memory && named)) ++lost;
          EXPECT_TRUE(disk) << where << ": the file on disk changed or a file was left";
          EXPECT_TRUE(memory) << where << ": the text or its state changed";
          EXPECT_TRUE(named) << where << ": the name " << ed.st.SOURCENAME.str();
          EXPECT_TRUE(boxShown) << where << ": no error box with the reason";
        }
      }
    }
  }
  std::cout << "[ faults   ] Alt-S: " << cases << " cases, " << lost << " lost\n";
  EXPECT_EQ(lost, 0);
}

// A file with another hard link is written in place. Whatever write, short
// write or flush fails, and though the clean-up's first unlink fails too,
// the old text is not lost: the file holds it still, or the copy made
// before the overwrite (NAME.old.RANDOM) does; the other name stays the same
// file; the text in the editor is as it was.
TEST(SaveFaults, InPlaceOverAHardLinkedFileTheOldTextSurvivesEveryFailure) {
  TempDir dir;
  std::uint64_t calls[static_cast<int>(FileOp::kCount)] = {};
  {
    SaveRun clean(Target::Existing);
    ASSERT_EQ(::link(kFile, "other.kx9"), 0);
    clean.h.nameAs(kFile);  // the link is part of the file the text came from
    FileSystem& fs = clean.h.ed->svc.fs;
    for (FileOp op : {FileOp::Write, FileOp::ShortWrite, FileOp::Fsync})
      calls[static_cast<int>(op)] = fs.calls(op);
    clean.save(Target::Existing);
    ASSERT_EQ(readFile("other.kx9").size(), 81u * clean.text.size()) << "not written in place";
    for (FileOp op : {FileOp::Write, FileOp::ShortWrite, FileOp::Fsync})
      calls[static_cast<int>(op)] = fs.calls(op) - calls[static_cast<int>(op)];
    ASSERT_GE(calls[static_cast<int>(FileOp::Write)], 2u) << "the copy and the file";
  }
  for (FileOp op : {FileOp::Write, FileOp::ShortWrite, FileOp::Fsync}) {
    for (std::uint64_t k = 1; k <= calls[static_cast<int>(op)]; ++k) {
      for (const std::string& e : dirEntries()) std::filesystem::remove(e);
      SaveRun r(Target::Existing);
      ASSERT_EQ(::link(kFile, "other.kx9"), 0);
      r.h.nameAs(kFile);
      r.h.ed->svc.fs.inject(op, k, ENOSPC);
      r.h.ed->svc.fs.inject(FileOp::Unlink, 1, EIO);
      r.save(Target::Existing);
      const std::string where =
          "op " + std::to_string(static_cast<int>(op)) + ", call " + std::to_string(k);
      bool kept = readFile(kFile) == kOld;
      for (const std::string& e : dirEntries())
        kept = kept || (e.starts_with(std::string(kFile) + ".old") && readFile(e) == kOld);
      EXPECT_TRUE(kept) << where << ": the old text is nowhere";
      struct stat a {
      }, b{};
      ASSERT_EQ(::stat(kFile, &a), 0) << where;
      ASSERT_EQ(::stat("other.kx9", &b), 0) << where;
      EXPECT_EQ(a.st_ino, b.st_ino) << where << ": the other name is another file now";
      EXPECT_EQ(r.h.lines(), r.text) << where;
      EXPECT_TRUE(r.h.ed->st.GEAEND) << where;
    }
  }
}

}  // namespace
}  // namespace kx9::test
