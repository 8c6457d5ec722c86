#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/files/dialogs.h"

namespace kx9::test {
namespace {

// The field where the prompts put it: screen column 26, row 7.
constexpr int kXC = 26;
constexpr int kRow = 7;

struct FileNameField : ::testing::Test {
  Harness h;
  STRING79 name{"OLD.KX9"};
  bool done = true;

  void SetUp() override {
    h.start();
    h.ed->svc.con.TEXTBACKGROUND(3);
    h.ed->svc.con.TEXTCOLOR(0);
  }
  void run() {
    h.ed->svc.con.GOTOXY(kXC, kRow - 1);
    FILENAME(h.ed->svc, name, done);
  }
  std::string field(const Screen& s) const { return cells(s, kXC, kRow, 47); }
};

struct NameCase {
  const char* name;
  std::vector<std::vector<std::uint8_t>> keys;  // each entry arrives on its own
  bool done;
  std::string result;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<std::vector<std::uint8_t>> typed(const std::string& s, std::uint8_t last) {
  std::vector<std::vector<std::uint8_t>> k;
  for (char c : s) k.push_back({static_cast<std::uint8_t>(c)});
  k.push_back({last});
  return k;
}

class FileNameCases : public FileNameField, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FileNameCases, GivesThisName) {
  for (const auto& k : GetParam().keys) h.keys.burst(k);
  run();
  EXPECT_EQ(done, GetParam().done);
  EXPECT_EQ(name.view(), GetParam().result);
  EXPECT_TRUE(h.keys.scriptDone());
}

const std::string k77(77, 'n');
const std::string k79(79, 'm');

INSTANTIATE_TEST_SUITE_P(
    Keys, FileNameCases,
    ::testing::Values(
        // An empty name is no name: Enter waits for one, or for Esc.
        NameCase{"EnterAtOnceDoesNothing", {{13}, {27}}, false, "OLD.KX9"},
        NameCase{"EnterAtOnceThenAName", {{13}, {'x'}, {13}}, true, "x.kx9"},
        NameCase{"EnterAfterAllDeletedDoesNothing", {{'a'}, {8}, {13}, {'b'}, {13}}, true, "b.kx9"},
        NameCase{"EscAfterTyping", typed("NEWNAME", 27), false, "OLD.KX9"},
        NameCase{"EscAtOnce", {{27}}, false, "OLD.KX9"},
        NameCase{"NoDotGetsExtension", typed("prog", 13), true, "prog.kx9"},
        NameCase{"DotAfterBaseKept", typed("prog.asm", 13), true, "prog.asm"},
        NameCase{"EndingInDotKept", typed("prog.", 13), true, "prog."},
        NameCase{"DotInDirectoryPart", typed("../prog", 13), true, "../prog"},
        NameCase{"CaseKept", typed("MiXeD", 13), true, "MiXeD.kx9"},
        NameCase{"SeventySevenCutAt79", typed(k77, 13), true, k77 + ".k"},
        NameCase{"EightiethCharacterIgnored", typed(k79 + "zz", 13), true, k79},
        NameCase{"BackspaceRemoves", {{'a'}, {'b'}, {8}, {'c'}, {13}}, true, "ac.kx9"},
        NameCase{"BackspaceOnEmptyDoesNothing", {{8}, {8}, {'x'}, {13}}, true, "x.kx9"},
        NameCase{
            "ArrowAndF1DoNothing", {{'a'}, {0, 75}, {0, 59}, {0, 83}, {'b'}, {13}}, true, "ab.kx9"},
        NameCase{"ControlAndHighCodesIgnored",
                 {{'a'}, {1}, {9}, {127}, {200}, {255}, {13}},
                 true,
                 "a.kx9"},
        NameCase{"KeysTypedAheadAreKept",
                 {{'h', 'e', 'l'}, {'l', 'o', '.', 'k', 'x', '9'}, {13}},
                 true,
                 "hello.kx9"},
        NameCase{"EnterTypedAheadConfirms", {{'a', 13}}, true, "a.kx9"},
        NameCase{"ExtendedKeyTypedAheadDropsOnlyItsSecondCode",
                 {{'a', 0, 75, 'b', 0, 'x', 'c', 13}},
                 true,
                 "abc.kx9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileNameField, KeysWaitingWhenItOpensAreKept) {
  // Typed ahead before the field opened: the burst is released by the first
  // read of the key loop below, the rest is waiting when the field starts:
  // an extended key (0, 'x'), then 'y'.
  h.keys.burst({0, 0, 'x', 'y'});
  ASSERT_EQ(h.ed->svc.con.READKEY(), 0);
  h.keys.text("ok").key(13);
  run();
  EXPECT_TRUE(done);
  EXPECT_EQ(name.view(), "yok.kx9");
}

TEST_F(FileNameField, TypingDrawsInTheCallersColours) {
  WaitLog log(h);
  h.keys.text("ab").key(13);
  run();
  ASSERT_EQ(log.screens.size(), 3u);
  EXPECT_TRUE(shows(log.screens[2], kXC, kRow, "ab", 0x30));
  EXPECT_EQ(log.screens[2].cursorX, kXC + 2);
  EXPECT_EQ(log.screens[2].cursorY, kRow);
}

TEST_F(FileNameField, LongNameScrollsAndBackspaceUnscrolls) {
  std::string s;
  for (int i = 0; i < 47; ++i) s.push_back(static_cast<char>('A' + i % 26));
  WaitLog log(h);
  h.keys.text(s).key(8).key(8).key(8).key(27);
  run();
  // screens[k] is the screen after k keys.
  ASSERT_EQ(log.screens.size(), 51u);
  auto at = [&](int k) { return field(log.screens[static_cast<std::size_t>(k)]); };
  auto cursor = [&](int k) { return log.screens[static_cast<std::size_t>(k)].cursorX; };
  EXPECT_EQ(at(45), s.substr(0, 45) + "  ");
  EXPECT_EQ(cursor(45), kXC + 45);
  EXPECT_EQ(at(46), s.substr(0, 46) + " ");
  EXPECT_EQ(cursor(46), kXC + 46);
  EXPECT_EQ(at(47), s.substr(1, 46) + " ");
  EXPECT_EQ(cursor(47), kXC + 46);
  // Backspace on 47: characters 2 to 46 and a blank, the cursor on it.
  EXPECT_EQ(at(48), s.substr(1, 45) + "  ");
  EXPECT_EQ(cursor(48), kXC + 45);
  EXPECT_EQ(at(49), s.substr(0, 45) + "  ");
  EXPECT_EQ(cursor(49), kXC + 45);
  EXPECT_EQ(at(50), s.substr(0, 44) + "   ");
  EXPECT_EQ(cursor(50), kXC + 44);
  EXPECT_FALSE(done);
  EXPECT_EQ(name.view(), "OLD.KX9");
}

TEST_F(FileNameField, FullNameRedrawsItsLast46) {
  WaitLog log(h);
  std::string s;
  for (int i = 0; i < 79; ++i) s.push_back(static_cast<char>('0' + i % 10));
  h.keys.text(s).key('X').key(8).key(13);
  run();
  const Screen& full = log.screens[79];
  EXPECT_EQ(field(full), s.substr(33, 46) + " ");
  // The 80th key changes nothing on the screen either.
  EXPECT_EQ(field(log.screens[80]), field(full));
  EXPECT_EQ(log.screens[80].cursorX, kXC + 46);
  EXPECT_EQ(name.view(), s.substr(0, 78) + ".");
}

TEST_F(FileNameField, EscDrawsNothing) {
  WaitLog log(h);
  h.keys.text("abc").key(27);
  run();
  EXPECT_EQ(h.ed->svc.screen.mem, log.screens.back().mem);
}

}  // namespace
}  // namespace kx9::test

namespace kx9::test {
namespace {

// A paste gives the field its characters only: line ends, Tab and every
// other control are dropped, so a pasted name never confirms itself.
TEST_F(FileNameField, APasteTypesOnlyItsCharacters) {
  h.keys.paste("pro\tg\r\n.k\x1bx9\r").key(key::Enter);
  run();
  EXPECT_TRUE(done);
  EXPECT_EQ(name.view(), "prog.kx9");
  EXPECT_TRUE(h.keys.scriptDone());
}

TEST_F(FileNameField, APastedLineEndConfirmsNothing) {
  h.keys.key('a').paste("\r\n").key(key::Esc);
  run();
  EXPECT_FALSE(done);
  EXPECT_EQ(name.view(), "OLD.KX9");
}

}  // namespace
}  // namespace kx9::test
