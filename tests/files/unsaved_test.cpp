#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

enum class After { Ends, Emptied, Prompt };

struct Trigger {
  const char* name;
  std::vector<std::uint8_t> codes;
  After after;
};

const Trigger kTriggers[] = {
    {"Esc", {key::Esc}, After::Ends},
    {"AltX", {0, key::AltX}, After::Ends},
    {"AltN", {0, key::AltN}, After::Emptied},
    {"AltL", {0, key::AltL}, After::Prompt},
};

struct Question : ::testing::TestWithParam<std::tuple<int, char>> {};

TEST_P(Question, OnlyYesOrNoClosesItAndYesSaves) {
  const Trigger& t = kTriggers[std::get<0>(GetParam())];
  const char answer = std::get<1>(GetParam());
  const bool yes = answer == 'y' || answer == 'Y';
  TempDir dir;
  Harness h;
  h.start();
  h.setText({"hello"}, 0, 1, 1);
  h.ed->st.SOURCENAME = "t.kx9";
  h.ed->st.GEAEND = true;
  const auto before = textArea(h.ed->svc.screen);
  WaitLog log(h);
  h.keys.burst(t.codes);
  // None of these answers the question, the two codes of Up included.
  const std::vector<std::vector<std::uint8_t>> ignored{{key::Esc},   {'a'}, {key::Enter},
                                                       {0, key::Up}, {'q'}, {' '}};
  for (const auto& k : ignored) h.keys.burst(k);
  h.keys.key(static_cast<std::uint8_t>(answer));
  if (t.after == After::Prompt) h.keys.key(key::Esc);
  const bool goesOn = h.drain();

  EXPECT_EQ(goesOn, t.after != After::Ends);
  // Shown at every wait from the first ignored key to the answer.
  EXPECT_EQ(log.count(unsavedShown), static_cast<int>(ignored.size()) + 1);
  ASSERT_GE(log.screens.size(), 2u);
  EXPECT_FALSE(log.screens[1].cursorVisible);
  EXPECT_TRUE(shows(log.screens[1], 20, 6, "\xC9", 0x4F));
  EXPECT_TRUE(shows(log.screens[1], 59, 8, "\xBC", 0x4F));
  EXPECT_EQ(fileExists("t.kx9"), yes);
  if (yes) {
    EXPECT_EQ(readFile("t.kx9"), pad79("hello") + "\r\n");
  }
  EXPECT_EQ(h.ed->st.GEAEND, !yes);
  EXPECT_EQ(h.ed->st.E, static_cast<std::uint8_t>(answer));
  EXPECT_TRUE(h.ed->svc.wind.slot(3)->IMAGE.empty());
  EXPECT_FALSE(h.ed->svc.wind.slot(3)->SAVED);
  EXPECT_TRUE(h.ed->svc.screen.cursorVisible);
  switch (t.after) {
    case After::Ends:
      EXPECT_EQ(h.lines(), std::vector<std::string>{"hello"});
      EXPECT_EQ(textArea(h.ed->svc.screen), before);
      break;
    case After::Emptied:
      EXPECT_EQ(h.lines(), std::vector<std::string>{""});
      EXPECT_EQ(h.ed->st.SOURCENAME.view(), "NONAME.KX9");
      break;
    case After::Prompt:
      EXPECT_TRUE(promptShown(log.screens.back()));
      EXPECT_EQ(h.lines(), std::vector<std::string>{""});
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Question,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values('y', 'Y', 'n', 'N')),
                         [](const auto& info) {
                           return std::string(kTriggers[std::get<0>(info.param)].name) + "_" +
                                  std::get<1>(info.param);
                         });

TEST(Question, UnchangedTextLeavesAndEmptiesWithoutIt) {
  for (const Trigger& t : kTriggers) {
    TempDir dir;
    Harness h;
    h.start();
    h.setText({"hello"}, 0, 1, 1);
    WaitLog log(h);
    h.keys.burst(t.codes);
    if (t.after == After::Prompt) h.keys.key(key::Esc);
    EXPECT_EQ(h.drain(), t.after != After::Ends) << t.name;
    EXPECT_EQ(log.count(unsavedShown), 0) << t.name;
  }
}

TEST(Question, BoxesNestWhenTheAnswerLeadsToThePrompt) {
  TempDir dir;
  Harness h;
  h.start();
  h.setText({"nested"}, 0, 1, 1);
  h.ed->st.GEAEND = true;
  writeFile("E.kx9", "old");
  const auto before = textArea(h.ed->svc.screen);
  bool checked = false;
  h.keys.onWait = [&] {
    const Screen& s = h.ed->svc.screen;
    if (!overwriteShown(s)) return;
    // Slot 2 lies over the prompt, the prompt over the question.
    const WINDOWREC* q = h.ed->svc.wind.slot(3);
    const WINDOWREC* p = h.ed->svc.wind.slot(1);
    const WINDOWREC* o = h.ed->svc.wind.slot(2);
    ASSERT_TRUE(q->SAVED && p->SAVED && o->SAVED);
    std::string underPrompt;
    for (int c = 0; c < 15; ++c)
      underPrompt.push_back(
          static_cast<char>(p->BACKGROUND[static_cast<std::size_t>((2 * 70 + 17 + c) * 2)]));
    EXPECT_EQ(underPrompt, "File not saved!");
    // Under slot 2: the end of the prompt's label and the name typed (screen columns 20 to 26).
    std::string underQuestion;
    for (int c = 0; c < 7; ++c)
      underQuestion.push_back(
          static_cast<char>(o->BACKGROUND[static_cast<std::size_t>((1 * 40 + c) * 2)]));
    EXPECT_EQ(underQuestion, "e :   E");
    checked = true;
  };
  h.keys.key(key::Esc).key('y').text("E").key(key::Enter).key('Y');
  EXPECT_FALSE(h.drain());
  EXPECT_TRUE(checked);
  EXPECT_EQ(readFile("E.kx9"), pad79("nested") + "\r\n");
  EXPECT_EQ(textArea(h.ed->svc.screen), before);
  for (int nr : {1, 2, 3}) EXPECT_FALSE(h.ed->svc.wind.slot(nr)->SAVED) << nr;
}

// Y, then Esc in the name field, is no answer: the question comes back, so
// that only N lets an unnamed text go, on every way that asks.
TEST(Question, YesThenEscInTheFieldAsksAgain) {
  for (const Trigger& t : kTriggers) {
    TempDir dir;
    Harness h;
    h.start();
    h.setText({"keep?"}, 0, 1, 1);
    h.ed->st.GEAEND = true;
    WaitLog log(h);
    h.keys.burst(t.codes).key('y').key(key::Esc).key('n');
    if (t.after == After::Prompt) h.keys.key(key::Esc);
    EXPECT_EQ(h.drain(), t.after != After::Ends) << t.name;
    // Once for Y, once after the Esc, for N.
    EXPECT_EQ(log.count(unsavedShown), 2) << t.name;
    std::size_t escAt = 0;
    while (escAt < log.screens.size() && !promptShown(log.screens[escAt])) ++escAt;
    ASSERT_LT(escAt + 1, log.screens.size()) << t.name;
    EXPECT_TRUE(unsavedShown(log.screens[escAt + 1])) << t.name;
    EXPECT_FALSE(log.screens[escAt + 1].cursorVisible) << t.name;
    EXPECT_EQ(dirEntries(), std::set<std::string>{}) << t.name;
    EXPECT_TRUE(h.ed->st.GEAEND) << t.name;
  }
  // And the second Y saves.
  TempDir dir;
  Harness h;
  h.start();
  h.setText({"keep!"}, 0, 1, 1);
  h.ed->st.GEAEND = true;
  h.keys.key(key::Esc).key('y').key(key::Esc).key('y').text("K").key(key::Enter);
  EXPECT_FALSE(h.drain());
  EXPECT_EQ(readFile("K.kx9"), pad79("keep!") + "\r\n");
}

}  // namespace
}  // namespace kx9::test

namespace kx9::test {
namespace {

// A paste is never an answer: not even one holding Y or N.
TEST(QuestionPaste, APastedYOrNIsNoAnswer) {
  TempDir dir;
  Harness h;
  h.start();
  h.keys.text("x").key(key::Esc).paste("y\rN").key('n');
  EXPECT_FALSE(h.drain());
  EXPECT_TRUE(h.keys.scriptDone());
  EXPECT_FALSE(std::ifstream(dir.file("NONAME.KX9")).good()) << "a pasted y saved";
}

}  // namespace
}  // namespace kx9::test
