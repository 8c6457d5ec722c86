// Alt-A with every call that writes the object file failed in turn, of every
// kind, with each error a real system gives: afterwards no object file of
// that name exists (an old one is gone too), no temporary is left, the
// source file and the text are untouched, and the error box said why.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

// Upper case already, so that assembling does not change it; long enough for
// the object file to take several writes.
std::vector<std::string> program() {
  // Every third line from the third on refers back to START, so the object mixes resolved
  // references with plain instructions: "2 JMP 0", "3 HLT", "4 HLT", "5 JMP 0".
  std::vector<std::string> lines = {"START: LDA X", "X: DEF 0001"};
  for (int i = 0; i < 14000; ++i) lines.push_back(i % 3 ? "HLT" : "JMP START");
  return lines;
}

const std::string kSource = "prog.kx9";
const std::string kObject = "prog.OBJ";
// Deliberately unlike the text in the editor, so that writing the text to the source file would
// show as a change on disk.
const std::string kSourceBytes = "the source on disk\r\n";
const std::string kOldObject = "0 HLT\r\n";

// Reads the title straight off the screen, at column 22 of row 6; moving the box or renaming its
// title breaks this and the key feeding that depends on it.
bool errorBoxShown(const Screen& s) {
  const std::string title = "Fatal Error";
  for (std::size_t i = 0; i < title.size(); ++i)
    if (s.ch(22 + static_cast<int>(i), 6) != static_cast<std::uint8_t>(title[i])) return false;
  return true;
}

// The box's message row, all 37 columns with any padding, so callers search in it rather than
// compare it whole.
std::string boxMessage(const Screen& s) {
  std::string m;
  for (int c = 22; c < 22 + 37; ++c) m.push_back(static_cast<char>(s.ch(c, 7)));
  return m;
}

// What one run left behind: a message for each error box met, the text afterwards, the editor's
// DONE flag, and in broken the first rule found violated, empty when none was.
struct AsmRunResult {
  std::vector<std::string> messages;
  std::vector<std::string> text;
  bool ok = false;
  std::string broken;
};

// Alt-A; the listing and an error box each get their Esc.
AsmRunResult assemble(bool oldObject, FileOp op, std::uint64_t k, int err,
                      std::uint64_t (*counts)[static_cast<int>(FileOp::kCount)] = nullptr) {
  // Wipes the current directory so that no file of an earlier run counts in this one. Call it only
  // from within a scratch directory.
  for (const auto& e : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(e.path());
  writeFile(kSource, kSourceBytes);
  if (oldObject) writeFile(kObject, kOldObject);
  AsmRunResult r;
  Harness h;
  h.start();
  const std::vector<std::string> text = program();
  h.setText(text, 3, 4, 1);
  h.ed->st.SOURCENAME = STRING79(kSource);
  // Set beforehand so that an assembly which clears it is caught by the check at the end.
  h.ed->st.GEAEND = true;
  std::deque<std::vector<std::uint8_t>> queue = {{0, key::AltA}};
  // Chooses the next key by what the screen shows, as a fault decides whether a box, the listing
  // or both appear. The error box is tested first, so its message is recorded even if window 4 is
  // still open. With nothing shown and the queue empty no key is fed, and the run ends through
  // ScriptExhausted.
  h.keys.onWait = [&] {
    if (errorBoxShown(h.ed->svc.screen)) {
      r.messages.push_back(boxMessage(h.ed->svc.screen));
      h.keys.key(key::Esc);
    } else if (h.ed->svc.wind.slot(4)->SAVED) {
      h.keys.key(key::Esc);  // the listing
    } else if (!queue.empty()) {
      h.keys.burst(queue.front());
      queue.pop_front();
    }
  };
  // Starting the harness may make file calls of its own, so only the difference from here on is
  // reported as the assembly's.
  std::uint64_t before[static_cast<int>(FileOp::kCount)];
  for (int i = 0; i < static_cast<int>(FileOp::kCount); ++i)
    before[i] = h.ed->svc.fs.calls(static_cast<FileOp>(i));
  // Calls are numbered from 1; k = 0 means a run without a fault.
  if (k) h.ed->svc.fs.inject(op, k, err);
  try {
    // Running out of keys is the normal end here; a step that returns false means the editor quit
    // by itself, which counts as broken.
    while (h.ed->step()) {
    }
    r.broken = "the program ended";
  } catch (const ScriptExhausted&) {
  }
  if (counts)
    for (int i = 0; i < static_cast<int>(FileOp::kCount); ++i)
      (*counts)[i] = h.ed->svc.fs.calls(static_cast<FileOp>(i)) - before[i];
  r.text = h.lines();
  r.ok = h.ed->st.DONE;
  // Each check runs only while broken is empty, so the first violation is the one reported.
  if (r.broken.empty()) r.broken = invariantViolation(h.ed->st);
  if (r.broken.empty()) r.broken = viewViolation(h.ed->svc.screen, h.ed->st);
  if (r.broken.empty() && !h.ed->st.GEAEND) r.broken = "GEAEND changed";
  if (r.broken.empty() && r.text != text) r.broken = "the text changed";
  return r;
}

TEST(ObjectFaults, EveryCallOfEveryKindFailedInTurnLeavesNoObjectFile) {
  TempDir dir;
  const FileOp kinds[] = {FileOp::Create, FileOp::Write, FileOp::ShortWrite, FileOp::Fsync,
                          FileOp::Chmod,  FileOp::Close, FileOp::Rename};
  const int errors[] = {ENOSPC, EIO, EDQUOT, EACCES};
  int cases = 0;
  int lost = 0;
  for (bool oldObject : {true, false}) {
    std::uint64_t calls[static_cast<int>(FileOp::kCount)] = {};
    // The clean run proves that the setup works and counts the calls of each kind, which bounds
    // the loop over k below. Three calls of one kind, for example, give 3 x 4 errors = 12 cases.
    const AsmRunResult clean = assemble(oldObject, FileOp::Create, 0, 0, &calls);
    ASSERT_EQ(clean.broken, "");
    ASSERT_TRUE(clean.ok);
    ASSERT_TRUE(clean.messages.empty()) << clean.messages.front();
    ASSERT_GT(calls[static_cast<int>(FileOp::Write)], 1u)
        << "the object file must take several writes";
    ASSERT_EQ(dirEntries(), (std::set<std::string>{kSource, kObject}));
    for (FileOp op : kinds) {
      for (std::uint64_t k = 1; k <= calls[static_cast<int>(op)]; ++k) {
        for (int err : errors) {
          const AsmRunResult r = assemble(oldObject, op, k, err);
          ++cases;
          const std::string where = std::string(oldObject ? "old object, " : "no object, ") +
                                    "op " + std::to_string(static_cast<int>(op)) + ", call " +
                                    std::to_string(k) + ", " + errorReason(err);
          if (oldObject && op == FileOp::Create && err == EACCES) {
            // A directory that refuses the temporary: the old object is written in place.
            EXPECT_TRUE(r.ok) << where;
            EXPECT_TRUE(r.messages.empty()) << where;
            EXPECT_EQ(dirEntries(), (std::set<std::string>{kSource, kObject})) << where;
            continue;
          }
          // Exactly one box, holding the reason for the very error injected; a second box fails as
          // well.
          const bool told =
              r.messages.size() == 1 && r.messages[0].find(errorReason(err)) != std::string::npos;
          // The directory must hold the source alone, so an old object that survived fails just
          // like a temporary left behind.
          const bool disk =
              dirEntries() == std::set<std::string>{kSource} && readFile(kSource) == kSourceBytes;
          // Counts a case once however many of its expectations fail, for the summary line.
          if (!(told && disk && r.broken.empty() && !r.ok)) ++lost;
          EXPECT_TRUE(disk) << where << ": files left or the source changed";
          EXPECT_TRUE(told) << where << ": the error box did not give the reason";
          EXPECT_EQ(r.broken, "") << where;
          EXPECT_FALSE(r.ok) << where;
        }
      }
    }
  }
  std::cout << "[ faults   ] Alt-A object file: " << cases << " cases, " << lost << " lost\n";
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace kx9::test
