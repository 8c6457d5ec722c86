#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

const std::string kFile = "prog.kx9";
const std::string kJournal = ".prog.kx9.journal";

std::string source(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += pad79(l) + "\r\n";
  return s;
}

// An editor as main() makes one, its journal beside the file or in `place`.
// `ended` makes its journal say it is an editor that has ended (the same
// pid, another start time), so that the next one offers it back.
struct Session {
  explicit Session(const std::string& place, bool ended = true) {
    h.ed->st.journal.enable({place});
    if (ended) {
      ProcessStamp gone = ownStamp(h.ed->svc.fs);
      gone.start += 1;
      h.ed->st.journal.writeAs(gone);
    }
  }
  // Runs the keys, then the idle moment after the last of them.
  void run() {
    h.drain();
    h.ed->keepJournal();
  }
  Harness h;
};

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

struct JournalTest : ::testing::Test {
  TempDir dir;
  const std::vector<std::string> lines{"START: LDA @10", "       ADD @11", "       JMP START"};
  void SetUp() override { writeFile(kFile, source(lines)); }

  // A session on the file that ends without a word after `keys`; the text
  // it had then.
  std::vector<std::string> crashAfter(const std::function<void(ScriptedPlatform&)>& keys) {
    Session s(dir.path());
    s.h.ed->startUp(kFile, StartAt{1, 1});
    keys(s.h.keys);
    s.run();
    EXPECT_TRUE(exists(kJournal));
    return s.h.lines();
  }
};

TEST_F(JournalTest, EveryKindOfChangeComesBackAfterACrash) {
  const auto want = crashAfter([](ScriptedPlatform& k) {
    k.text("xy").key(key::Enter).text("NEW LINE");              // typing, a new line
    k.ext(key::Down).ext(key::AltY);                            // a line taken out
    k.key(key::CtrlK).ext(key::Up).key(key::CtrlU);             // cut and put back elsewhere
    k.paste("one\rtwo\rthree\r");                               // a paste of lines
    k.text("zz").ext(key::AltU).ext(key::AltU).ext(key::AltR);  // undo and redo
    k.ext(key::Home).text("lda");
  });
  ASSERT_NE(want, lines);

  Session next(dir.path());
  next.h.keys.key('y').key(key::Esc);  // the question, then the notice
  next.h.ed->startUp(kFile, StartAt{1, 1});
  EXPECT_EQ(next.h.lines(), want);
  EXPECT_TRUE(next.h.ed->st.GEAEND) << "recovered changes are unsaved";
  EXPECT_EQ(readFile(kFile), source(lines)) << "the file itself is untouched";
  // The new journal holds the changes; the old one goes once it is flushed.
  next.h.keys.at(next.h.keys.nowMs() + 10000, {'q'});
  next.run();
  EXPECT_FALSE(exists(kJournal));
  ASSERT_FALSE(next.h.ed->st.journal.path().empty());
  EXPECT_TRUE(exists(next.h.ed->st.journal.path()));
}

// Alt-A's capitals, and the small letters an undo gives back, both come back.
TEST_F(JournalTest, AltAsCapitalsAndTheirUndoComeBack) {
  for (bool undone : {false, true}) {
    const auto want = crashAfter([&](ScriptedPlatform& k) {
      k.text("lbl:  lda @1").key(key::Enter).ext(key::AltA).key(key::Esc);
      if (undone) k.ext(key::AltU);
    });
    EXPECT_EQ(want[0].substr(0, 12), undone ? "lbl:  lda @1" : "LBL:  LDA @1") << undone;
    Session next(dir.path());
    next.h.keys.key('y').key(key::Esc);
    next.h.ed->startUp(kFile, StartAt{1, 1});
    EXPECT_EQ(next.h.lines(), want) << undone;
    next.h.ed->st.journal.restart(next.h.ed->svc.fs);
  }
}

TEST_F(JournalTest, TheQuestionNamesTheTimeAndTheAnswerNKeepsTheFileAsItIs) {
  crashAfter([](ScriptedPlatform& k) { k.text("abc"); });
  {
    Session next(dir.path());
    next.h.keys.key('n').key('n');  // not recovered, not deleted
    bool asked = false;
    next.h.keys.onWait = [&] {
      const std::string row = next.h.row(7);
      if (row.find("Unsaved changes from ") != std::string::npos) {
        asked = true;
        EXPECT_NE(row.find(" found. Recover (Y/N)?"), std::string::npos) << row;
      }
    };
    next.h.ed->startUp(kFile, StartAt{1, 1});
    EXPECT_TRUE(asked);
    EXPECT_EQ(next.h.lines(), lines);
    EXPECT_FALSE(next.h.ed->st.GEAEND);
    EXPECT_TRUE(exists(kJournal)) << "one N does not throw the work away";
  }
  {
    Session next(dir.path());
    next.h.keys.key('n').key('y');
    next.h.ed->startUp(kFile, StartAt{1, 1});
    EXPECT_EQ(next.h.lines(), lines);
    EXPECT_FALSE(exists(kJournal)) << "N, then Y to delete";
  }
}

TEST_F(JournalTest, NothingIsWrittenBeforeTheFirstChangeAndItGoesWithTheText) {
  Session s(dir.path());
  s.h.ed->startUp(kFile, StartAt{1, 1});
  s.h.keys.ext(key::Down).ext(key::End);
  s.run();
  EXPECT_FALSE(exists(kJournal)) << "moving changes nothing";
  s.h.keys.text("a");
  s.run();
  EXPECT_TRUE(exists(kJournal));
  struct stat st {};
  ASSERT_EQ(::lstat(kJournal.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  s.h.keys.ext(key::AltS);
  s.run();
  EXPECT_FALSE(exists(kJournal)) << "saved: nothing is unsaved";
  s.h.keys.text("b");
  s.run();
  EXPECT_TRUE(exists(kJournal)) << "a change after the save begins a new one";
  s.h.keys.ext(key::AltN).key('n');
  s.run();
  EXPECT_FALSE(exists(kJournal)) << "Alt-N let the text go";
  s.h.keys.text("c");
  s.run();
  const std::string unnamed = s.h.ed->st.journal.path();
  EXPECT_NE(unnamed.find(".NONAME.KX9.journal"), std::string::npos) << unnamed;
  s.h.keys.key(key::Esc).key('n');
  s.h.drain();
  s.h.ed->shutDown();
  EXPECT_FALSE(exists(unnamed)) << "a clean exit removes it";
}

// Written on idle moments, flushed 2 seconds after the first write at the
// latest, or after 200 changes.
TEST_F(JournalTest, ItIsFlushedWithinTwoSecondsOrTwoHundredChanges) {
  Session s(dir.path());
  s.h.ed->startUp(kFile, StartAt{1, 1});
  FileSystem& fs = s.h.ed->svc.fs;
  s.h.keys.text("a");
  s.h.drain();
  const auto t0 = s.h.keys.nowMs();
  s.h.ed->st.journal.idle(fs, s.h.ed->st, t0, false);
  const Journal& j = s.h.ed->st.journal;
  EXPECT_GT(j.writtenBytes(), 0u) << "written at the first idle moment";
  EXPECT_EQ(j.syncedBytes(), 0u);
  const auto syncs = fs.calls(FileOp::Fsync);
  // A key 5 seconds later: the flush waits no longer than 2 of them.
  s.h.keys.at(t0 + 5000, {'b'});
  std::uint64_t flushedAt = 0;
  s.h.keys.onWait = [&] { flushedAt = s.h.keys.nowMs(); };
  s.h.ed->step();
  EXPECT_EQ(flushedAt, t0 + 2000);
  EXPECT_EQ(fs.calls(FileOp::Fsync), syncs + 1);
  EXPECT_EQ(j.syncedBytes(), j.writtenBytes());
  // 250 keys typed ahead, never an idle moment: written and flushed anyway.
  std::vector<std::uint8_t> burst;
  for (int i = 0; i < 125; ++i) burst.insert(burst.end(), {'c', key::Enter});
  s.h.keys.burst(burst);
  const auto before = fs.calls(FileOp::Fsync);
  for (int i = 0; i < 210; ++i) s.h.ed->step();
  EXPECT_GT(fs.calls(FileOp::Fsync), before);
  EXPECT_GE(j.syncedBytes() + 2000, j.writtenBytes()) << "at most a few keys unflushed";
  // More of the same at once: written every 200 changes, flushed at most
  // once in 2 seconds, so that a long paste waits for the disk once.
  const auto writtenBefore = j.writtenBytes();
  const auto flushes = fs.calls(FileOp::Fsync);
  s.h.keys.burst(burst).burst(burst);
  for (int i = 0; i < 540; ++i) s.h.ed->step();
  EXPECT_GT(j.writtenBytes(), writtenBefore + 500) << "270 more lines";
  EXPECT_EQ(fs.calls(FileOp::Fsync), flushes) << "no time has passed since the last flush";
}

// What the keys changed is written in the first pause of typing.
TEST_F(JournalTest, ItIsWrittenInAPauseOfTyping) {
  Session s(dir.path());
  s.h.ed->startUp(kFile, StartAt{1, 1});
  const Journal& j = s.h.ed->st.journal;
  const std::uint64_t t = s.h.keys.nowMs();
  s.h.keys.text("a").at(t + 100, {'b'}).at(t + 350, {'c'}).at(t + 1000, {'d'});
  s.h.ed->step();
  s.h.ed->step();
  s.h.ed->step();
  EXPECT_EQ(j.writtenBytes(), 0u) << "each key came within the pause of the one before";
  s.h.ed->step();
  EXPECT_GT(j.writtenBytes(), 0u) << "written before d, in the pause after c";
  EXPECT_EQ(s.h.lines()[0].substr(0, 4), "abcd");
}

// A power cut keeps what was flushed; whatever was written after it, torn
// anywhere, is dropped to the last whole key.
TEST_F(JournalTest, APowerCutGivesTheTextOfSomeMomentBetweenKeysNeverAMixture) {
  // The text at each moment the journal was written after the flush.
  std::vector<std::vector<std::string>> moments;
  std::uint64_t synced = 0, written = 0;
  {
    Session s(dir.path());
    s.h.ed->startUp(kFile, StartAt{1, 1});
    s.h.keys.text("first").key(key::Enter);
    s.run();
    s.h.ed->st.journal.sync(s.h.ed->svc.fs, s.h.keys.nowMs());
    synced = s.h.ed->st.journal.syncedBytes();
    moments.push_back(s.h.lines());
    // Each with a pause after it, so that each is written by itself; the
    // last four typed together.
    std::uint64_t t = s.h.keys.nowMs();
    for (std::uint8_t k : std::vector<std::uint8_t>{'l', 'a', 't', 'e', 'r', key::Enter, 'm', 'o'})
      s.h.keys.at(t += 1000, {k});
    s.h.keys.at(t += 1000, {0, key::AltY});
    s.h.keys.at(t += 1000, {'p', key::Enter, 'q', key::Enter});
    // The text after each key.
    while (s.h.keys.pendingKeys() > 0) {
      s.h.ed->step();
      moments.push_back(s.h.lines());
    }
    s.h.ed->keepJournal();
    written = s.h.ed->st.journal.writtenBytes();
  }
  ASSERT_GT(written, synced);
  const std::string whole = readFile(kJournal);
  for (std::uint64_t cut = synced; cut <= written; ++cut) {
    writeFile(kJournal, whole.substr(0, cut));
    Session next(dir.path());
    next.h.keys.key('y').key(key::Esc);
    next.h.ed->startUp(kFile, StartAt{1, 1});
    const auto got = next.h.lines();
    EXPECT_NE(std::find(moments.begin(), moments.end(), got), moments.end())
        << "cut at " << cut << ": " << ::testing::PrintToString(got) << " of "
        << ::testing::PrintToString(moments);
    if (cut == synced) {
      EXPECT_EQ(got, moments.front());
    }
    if (cut == written) {
      EXPECT_EQ(got, moments.back());
    }
    next.h.ed->st.journal.restart(next.h.ed->svc.fs);
  }
}

TEST_F(JournalTest, AFileChangedSinceIsSaidAndAChangeThatNoLongerFitsIsRefused) {
  crashAfter([](ScriptedPlatform& k) { k.ext(key::Down).text("Q"); });
  // Another program rewrote the second line meanwhile.
  const std::vector<std::string> now{"START: LDA @10", "       SUB @11", "       JMP START"};
  writeFile(kFile, source(now));
  Session next(dir.path());
  next.h.keys.key('y').key(key::Esc);
  bool said = false;
  next.h.keys.onWait = [&] {
    said = said || next.h.row(8).find("the file has changed since") != std::string::npos;
  };
  next.h.ed->startUp(kFile, StartAt{1, 1});
  EXPECT_TRUE(said);
  EXPECT_EQ(next.h.lines(), now) << "no change is laid over lines it did not see";
  EXPECT_FALSE(next.h.ed->st.GEAEND);
  EXPECT_TRUE(exists(kJournal)) << "kept for another try";
}

TEST_F(JournalTest, AChangedFileTakesChangesToLinesItStillHoldsAsTheyWere) {
  crashAfter([](ScriptedPlatform& k) { k.text("Q"); });
  const std::vector<std::string> now{"START: LDA @10", "       ADD @11", "       JMP START", "END"};
  writeFile(kFile, source(now));
  Session next(dir.path());
  next.h.keys.key('y').key(key::Esc);
  next.h.ed->startUp(kFile, StartAt{1, 1});
  EXPECT_EQ(next.h.lines()[0], "QSTART: LDA @10");
  EXPECT_EQ(next.h.lines()[3], "END");
}

TEST_F(JournalTest, AnUnnamedTextIsOfferedAtAStartWithoutAFile) {
  {
    Session s(dir.path());
    s.h.ed->startUp({}, StartAt{1, 1});
    s.h.keys.text("lost").key(key::Enter).text("text");
    s.run();
  }
  ASSERT_TRUE(exists(".NONAME.KX9.journal"));
  Session next(dir.path());
  next.h.keys.key('y').key(key::Esc);
  next.h.ed->startUp({}, StartAt{1, 1});
  EXPECT_EQ(next.h.lines(), (std::vector<std::string>{"lost", "text"}));
}

TEST_F(JournalTest, AnotherEditorStillRunningIsAskedAbout) {
  {
    Session first(dir.path(), false);  // this process: it runs
    first.h.ed->startUp(kFile, StartAt{1, 1});
    first.h.keys.text("mine");
    first.run();
    ASSERT_TRUE(exists(kJournal));
    Session second(dir.path());
    second.h.keys.key('n');
    bool asked = false;
    second.h.keys.onWait = [&] {
      const std::string row = second.h.row(7);

      asked = asked || row.find("prog.kx9 is open in another kx9edit (pid " +
                                std::to_string(::getpid()) + ").") != std::string::npos;
    };
    second.h.ed->startUp(kFile, StartAt{1, 1});
    EXPECT_TRUE(asked);
    EXPECT_EQ(second.h.ed->st.SOURCENAME, kNoName) << "N: not opened";
    EXPECT_EQ(second.h.lines(), std::vector<std::string>{""});

    Session third(dir.path());
    third.h.keys.key('y');

    third.h.ed->startUp(kFile, StartAt{1, 1});
    EXPECT_EQ(third.h.lines(), lines) << "Y: opened as it is on disk";
    third.h.keys.text("theirs");
    third.run();
    EXPECT_NE(third.h.ed->st.journal.path(), first.h.ed->st.journal.path())
        << "each keeps a journal of its own";
    EXPECT_TRUE(exists(third.h.ed->st.journal.path()));
  }
}

struct UnusableJournal {
  const char* name;
  std::function<void()> make;
  const char* says;
};

TEST_F(JournalTest, AJournalThatCannotBeUsedIsNamedAndKept) {
  const uid_t nobody = ::getpwnam("nobody")->pw_uid;
  crashAfter([](ScriptedPlatform& k) { k.text("abc"); });
  const std::string good = readFile(kJournal);
  const std::vector<UnusableJournal> cases{
      {"another user's",
       [&] {
         writeFile(kJournal, good);
         ASSERT_EQ(::chown(kJournal.c_str(), nobody, nobody), 0);
       },
       "another user's"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(kJournal.c_str(), 0600), 0); }, "not a regular file"},
      {"a link", [&] { ASSERT_EQ(::symlink(kFile.c_str(), kJournal.c_str()), 0); }, ""},
      {"torn header", [&] { writeFile(kJournal, good.substr(0, 30)); }, "damaged"},
      {"flipped header byte",
       [&] {
         std::string bad = good;
         bad[20] = static_cast<char>(bad[20] ^ 1);
         writeFile(kJournal, bad);
       },
       "damaged"},
  };
  for (const auto& c : cases) {
    ::unlink(kJournal.c_str());
    c.make();
    Session next(dir.path());
    next.h.keys.key(key::Esc);  // the notice
    std::string notice;
    next.h.keys.onWait = [&] {
      for (int r = 1; r <= 25; ++r)
        if (next.h.row(r).find("Journal not used: ") != std::string::npos) notice = next.h.row(r);
    };
    next.h.ed->startUp(kFile, StartAt{1, 1});
    EXPECT_NE(notice.find(std::string("Journal not used: ") + c.says), std::string::npos)
        << c.name << ": " << notice;
    EXPECT_EQ(next.h.lines(), lines) << c.name << ": never replayed";
    EXPECT_TRUE(exists(kJournal)) << c.name << ": kept";
    EXPECT_EQ(readFile(kFile), source(lines)) << c.name;
  }
}

// Another user's link, file or FIFO under the journal's name in a shared
// directory: none is written through, and the journal goes beside it.
TEST_F(JournalTest, NamesPlantedInASharedDirectoryAreNeverWrittenThrough) {
  const uid_t nobody = ::getpwnam("nobody")->pw_uid;
  ASSERT_EQ(::mkdir("shared", 01777), 0);
  ASSERT_EQ(::chmod("shared", 01777), 0);
  writeFile("precious", "precious\n");
  const std::string planted = "shared/" + kJournal;
  for (int kind = 0; kind < 3; ++kind) {
    ::unlink(planted.c_str());
    if (kind == 0) {
      ASSERT_EQ(::symlink("../precious", planted.c_str()), 0);
    }
    if (kind == 1) writeFile(planted, "theirs");
    if (kind == 2) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    }
    ASSERT_EQ(::lchown(planted.c_str(), nobody, nobody), 0);
    writeFile("shared/" + kFile, source(lines));
    Session s(dir.path());
    s.h.keys.key(key::Esc);  // the notice of the planted journal
    s.h.ed->startUp("shared/" + kFile, StartAt{1, 1});
    s.h.keys.text("x");
    s.run();
    const std::string made = s.h.ed->st.journal.path();
    EXPECT_NE(made, planted) << kind;
    EXPECT_NE(made.find("/shared/" + kJournal + "."), std::string::npos) << kind << " " << made;
    EXPECT_EQ(readFile("precious"), "precious\n") << kind;
    if (kind == 1) {
      EXPECT_EQ(readFile(planted), "theirs");
    }
    s.h.ed->st.journal.restart(s.h.ed->svc.fs);
  }
}

}  // namespace
}  // namespace kx9::test
