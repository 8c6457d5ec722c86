/*
 * Checks how KeyDecoder turns terminal bytes into key codes, where a plain key gives one number
 * and an extended key gives 0 and then a scan code, so Up is 0, 72. Tables of byte strings and
 * expected codes run through a fresh decoder per row, once in a single read and once byte by byte,
 * because where a read ends must not change the keys. Time is simulated: a test calls timeout()
 * itself to stand for a pause in the input, so nothing sleeps. Further tests drive the decoder
 * step by step where the order of feed, timeout and pop decides the result: split sequences,
 * cursor reports, pasted text and sequences taken from a terminfo entry.
 */
#include "term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx9 {
namespace {

using Codes = std::vector<int>;

// Pops until hasKey() is false, so the decoder is left empty and a later drain returns just the
// keys fed since. An extended key adds two elements to the result.
Codes drain(KeyDecoder& d) {
  Codes out;
  while (d.hasKey()) out.push_back(d.popKey());
  return out;
}

// Feeds the bytes in one read, or byte by byte; then lets the input go quiet.
Codes decode(std::string_view bytes, bool split) {
  KeyDecoder d;
  if (split) {
    for (char c : bytes) d.feed(static_cast<std::uint8_t>(c));
  } else {
    d.feed(bytes);
  }
  // A negative value means nothing is held back. Otherwise the last bytes may still be the start
  // of a sequence, and the timeout settles them: a lone Esc becomes 27, while an unfinished
  // "\x1b[1;" gives no key.
  if (d.pendingTimeoutMs() >= 0) d.timeout();
  return drain(d);
}

// One row for decode(). The bytes are a std::string rather than a C string so that a row can hold
// a NUL; such rows pass the length, since construction from a plain literal would stop at the NUL.
struct Case {
  const char* what;
  std::string bytes;
  Codes codes;
};

// Rows for dropped input usually end in a plain letter, which proves that the decoder is back in
// step and swallowed no byte too many. Some literals are split, as in "\x1b" "a", because a \x
// escape takes every hex digit that follows it. In the modified F3 rows the number after the
// semicolon is 1 plus the modifier bits, Shift 1 and Ctrl 4: 6 holds Shift and gives 86, while 5
// is Ctrl alone and gives the plain F3, 61.
const Case kCases[] = {
    {"printable", "a~ 0Z", {'a', '~', ' ', '0', 'Z'}},
    {"Enter as CR", "\r", {13}},
    {"Enter as LF", "\n", {13}},
    {"CR LF is one Enter", "\r\n", {13}},
    {"two Enters", "\r\r", {13, 13}},
    {"Backspace as DEL", "\x7f", {8}},
    {"Backspace as BS", "\b", {8}},
    {"Tab", "\t", {9}},
    {"Ctrl-C, S, Q, Z as codes", "\x03\x13\x11\x1a", {3, 19, 17, 26}},
    {"Ctrl-A", "\x01", {1}},
    {"NUL is dropped", std::string("\0a", 2), {'a'}},
    {"non-ASCII text is dropped", "\xc3\xa4x\xe2\x82\xacy", {'x', 'y'}},
    {"lone Esc", "\x1b", {27}},
    {"Esc Esc", "\x1b\x1b", {27, 27}},
    {"Esc then Enter", "\x1b\r", {27, 13}},
    {"Alt-x", "\x1bx", {0, 45}},
    {"Alt-X", "\x1bX", {0, 45}},
    {"Alt-a",
     "\x1b"
     "a",
     {0, 30}},
    {"Alt-O by timeout", "\x1bO", {0, 24}},
    {"Alt with a digit is dropped",
     "\x1b"
     "1z",
     {'z'}},
    {"CSI Up", "\x1b[A", {0, 72}},
    {"CSI Down", "\x1b[B", {0, 80}},
    {"CSI Right", "\x1b[C", {0, 77}},
    {"CSI Left", "\x1b[D", {0, 75}},
    {"SS3 Up", "\x1bOA", {0, 72}},
    {"SS3 Down", "\x1bOB", {0, 80}},
    {"SS3 Right", "\x1bOC", {0, 77}},
    {"SS3 Left", "\x1bOD", {0, 75}},
    {"CSI Home", "\x1b[H", {0, 71}},
    {"CSI End", "\x1b[F", {0, 79}},
    {"SS3 Home", "\x1bOH", {0, 71}},
    {"SS3 End", "\x1bOF", {0, 79}},
    {"Home 1~", "\x1b[1~", {0, 71}},
    {"Ins 2~", "\x1b[2~", {0, 82}},
    {"Del 3~", "\x1b[3~", {0, 83}},
    {"End 4~", "\x1b[4~", {0, 79}},
    {"PgUp 5~", "\x1b[5~", {0, 73}},
    {"PgDn 6~", "\x1b[6~", {0, 81}},
    {"rxvt Home 7~", "\x1b[7~", {0, 71}},
    {"rxvt End 8~", "\x1b[8~", {0, 79}},
    {"SS3 F1", "\x1bOP", {0, 59}},
    {"SS3 F2", "\x1bOQ", {0, 60}},
    {"SS3 F3", "\x1bOR", {0, 61}},
    {"SS3 F4", "\x1bOS", {0, 62}},
    {"VT F1 11~", "\x1b[11~", {0, 59}},
    {"VT F2 12~", "\x1b[12~", {0, 60}},
    {"VT F3 13~", "\x1b[13~", {0, 61}},
    {"VT F4 14~", "\x1b[14~", {0, 62}},
    {"F5 15~", "\x1b[15~", {0, 63}},
    {"F6 17~", "\x1b[17~", {0, 64}},
    {"F7 18~", "\x1b[18~", {0, 65}},
    {"F8 19~", "\x1b[19~", {0, 66}},
    {"F9 20~", "\x1b[20~", {0, 67}},
    {"F10 21~", "\x1b[21~", {0, 68}},
    {"Linux F1", "\x1b[[A", {0, 59}},
    {"Linux F2", "\x1b[[B", {0, 60}},
    {"Linux F3", "\x1b[[C", {0, 61}},
    {"Linux F4", "\x1b[[D", {0, 62}},
    {"Linux F5", "\x1b[[E", {0, 63}},
    {"Ctrl-Up as Up", "\x1b[1;5A", {0, 72}},
    {"Shift-End as End", "\x1b[1;2F", {0, 79}},
    {"Ctrl-PgDn as PgDn", "\x1b[6;5~", {0, 81}},
    {"Shift-F1 as F1", "\x1b[1;2P", {0, 59}},
    {"old modified SS3 F1", "\x1bO2P", {0, 59}},
    {"keypad Enter", "\x1bOM", {13}},
    {"keypad digit", "\x1bOq", {'1'}},
    {"unknown tilde key dropped", "\x1b[99~a", {'a'}},
    {"F11 dropped", "\x1b[23~a", {'a'}},
    {"F12 24~", "\x1b[24~", {0, 134}},
    {"xterm Shift-F3", "\x1b[1;2R", {0, 86}},
    {"xterm Ctrl-Shift-F3 as Shift-F3", "\x1b[1;6R", {0, 86}},
    {"old modified SS3 Shift-F3", "\x1bO2R", {0, 86}},
    {"rxvt and Linux Shift-F3 25~", "\x1b[25~", {0, 86}},
    {"rxvt Shift-F5 28~ is no key here", "\x1b[28~x", {'x'}},
    {"F3 by number with Shift", "\x1b[13;2~", {0, 86}},
    {"F3 by number with Ctrl alone", "\x1b[13;5~", {0, 61}},
    {"F3 by number", "\x1b[13~", {0, 61}},
    {"Alt-U", "\x1bu", {0, 22}},
    {"Alt-R", "\x1br", {0, 19}},
    {"Ctrl-F and Ctrl-G are plain", "\x06\x07", {6, 7}},
    {"paste markers dropped", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
    {"device attributes reply dropped", "\x1b[?1;2cb", {'b'}},
    {"Shift-Tab dropped", "\x1b[Zc", {'c'}},
    {"keypad 5 dropped", "\x1b[Ed", {'d'}},
    {"OSC reply dropped (BEL)",
     "\x1b]11;rgb:0000/0000/0000\x07"
     "e",
     {'e'}},
    {"OSC reply dropped (ST)", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\f", {'f'}},
    {"cursor report without request is F3", "\x1b[1;5R", {0, 61}},
    {"Esc inside a sequence restarts", "\x1b[1\x1b[B", {0, 80}},
    {"incomplete CSI dropped", "\x1b[1;", {}},
    {"a letter key with a count is no key", "\x1b[2Ag\x1b[5;5Bh", {'g', 'h'}},
    {"@ ends a sequence as any final byte", "\x1b[2@x\x1b[~y", {'x', 'y'}},
    {"keys in a row", "a\x1b[Ab\x1bxc", {'a', 0, 72, 'b', 0, 45, 'c'}},
    // A key without a letter form (Ins) is not the key of a NUL final byte.
    {"SS3 with a NUL is no key", std::string("\x1bO\0g", 4), {'g'}},
    {"CSI with a NUL is no key", std::string("\x1b[\0g", 4), {'g'}},
    // Numbers too large for the decoder are no key, not what is left of
    // them: 2^32 + 2 is not 2~ (Ins).
    {"a number past int is no key", "\x1b[4294967298~h", {'h'}},
    {"a modifier past int is no key", "\x1b[1;4294967298Ai", {'i'}},
    {"an old SS3 modifier past int is no key", "\x1bO4294967298Aj", {'j'}},
};

TEST(KeyDecoder, EveryVariantInOneRead) {
  for (const Case& c : kCases) EXPECT_EQ(decode(c.bytes, false), c.codes) << c.what;
}

// The same rows must give the same codes when each byte comes in its own feed(), so the decoder
// has to carry its state for a partial sequence from one call to the next.
TEST(KeyDecoder, EveryVariantByteByByte) {
  for (const Case& c : kCases) EXPECT_EQ(decode(c.bytes, true), c.codes) << c.what;
}

TEST(KeyDecoder, AltLettersGiveTheirScanCodes) {
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  // Runs parallel to the letters above, so both must keep the same order and length. The codes
  // follow the keyboard rows, with jumps after p (25 to 30) and after l (38 to 44).
  const int scans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // Subtracting 32 gives the ASCII capital, for example 'q' 113 to 'Q' 81. Both cases must yield
    // the same scan code.
    for (char ch : {letters[i], static_cast<char>(letters[i] - 32)}) {
      // Uppercase O is also the start of SS3: it becomes Alt-O by timeout.
      EXPECT_EQ(decode(std::string("\x1b") + ch, false), (Codes{0, scans[i]})) << "Alt-" << ch;
    }
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  d.feed(std::string_view("\x1b"));
  // Esc alone could still be the first byte of a sequence, so no key may appear before the
  // timeout.
  EXPECT_FALSE(d.hasKey());
  // Long enough for the rest of a sequence to arrive, short enough that a
  // person's Esc acts at once (about 25 ms).
  EXPECT_GE(d.pendingTimeoutMs(), 10);
  EXPECT_LE(d.pendingTimeoutMs(), 50);
  d.timeout();
  // The braces make a vector with the single element 27; parentheses would make 27 zeros.
  EXPECT_EQ(drain(d), (Codes{27}));
  EXPECT_EQ(d.pendingTimeoutMs(), -1);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsCompletes) {
  KeyDecoder d;
  d.feed(std::string_view("\x1b["));
  EXPECT_FALSE(d.hasKey());
  // Once "\x1b[" has come, the wait is the one for a sequence. The next read leaves it open with
  // "6", and "~" completes 6~ as PgDn, 0 and 81, with the x after it read as an ordinary key.
  EXPECT_EQ(d.pendingTimeoutMs(), KeyDecoder::kSequenceTimeoutMs);
  d.feed(std::string_view("6"));
  EXPECT_FALSE(d.hasKey());
  d.feed(std::string_view("~x"));
  EXPECT_EQ(drain(d), (Codes{0, 81, 'x'}));
  EXPECT_EQ(d.pendingTimeoutMs(), -1);
}

TEST(KeyDecoder, ExtendedKeyCodesArriveTogether) {
  KeyDecoder d;
  d.feed(std::string_view("\x1b[3~"));
  // ASSERT rather than EXPECT, so that the test stops here instead of popping from an empty
  // decoder.
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.popKey(), 0);
  ASSERT_TRUE(d.hasKey()) << "the scan code must be waiting with the 0";
  EXPECT_EQ(d.popKey(), 83);
}

TEST(KeyDecoder, ExpectedCursorReportIsNotAKey) {
  KeyDecoder d;
  d.expectCursorReport();
  d.feed(std::string_view("q\x1b[12;34Rw\x1b[1;5R"));
  // One request covers one report. The first R sequence is taken as the reply and leaves no code
  // between q and w; the second, 1;5R, is F3 again and gives 0, 61. The extra parentheses keep the
  // macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(drain(d), (Codes{'q', 'w', 0, 61}));
  auto report = d.takeCursorReport();
  // Must stop the test on failure, since reading row or col through an empty optional is
  // undefined.
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->row, 12);
  EXPECT_EQ(report->col, 34);
  // Taking the report also clears it, so the same reply can't be read twice.
  EXPECT_FALSE(d.takeCursorReport().has_value());
}

// The reply awaited is the reply, even where the terminfo entry names a key
// of the same bytes; once it came, those bytes are the key again.
TEST(KeyDecoder, AnAwaitedReportWinsOverAKeyOfTheEntry) {
  KeyDecoder d({{"\x1b[1;2R", 86}});
  d.expectCursorReport();
  d.feed(std::string_view("\x1b[1;2R"));
  EXPECT_EQ(drain(d), Codes{});
  const auto report = d.takeCursorReport();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->row, 1);
  EXPECT_EQ(report->col, 2);
  d.feed(std::string_view("\x1b[1;2R"));
  EXPECT_EQ(drain(d), (Codes{0, 86}));
}

struct PasteCase {
  const char* what;
  std::string bytes;  // what the terminal sends, markers included
  Codes codes;        // every one of them marked as pasted
};

// Line ends become 13, with CR LF counted once: "a\r\n\r\nb" gives two Enters, not four. In the
// near end marker row, "\x1b[201z" matches the marker up to its last byte, so the bytes held back
// until then must come out as text, without the Esc.
const PasteCase kPastes[] = {
    {"text", "\x1b[200~ab c\x1b[201~", {'a', 'b', ' ', 'c'}},
    {"CR LF, LF and CR are one Enter each",
     "\x1b[200~a\r\nb\nc\rd\x1b[201~",
     {'a', 13, 'b', 13, 'c', 13, 'd'}},
    {"two line ends are two Enters",
     "\x1b[200~a\r\n\r\nb\n\nc\x1b[201~",
     {'a', 13, 13, 'b', 13, 13, 'c'}},
    {"Tab stays", "\x1b[200~\tx\x1b[201~", {9, 'x'}},
    {"Esc and other controls dropped",
     "\x1b[200~a\x1b\x01\x08\x7f\x03\x0b"
     "b\x1b[201~",
     {'a', 'b'}},
    {"a key sequence inside is text without its Esc",
     "\x1b[200~\x1b[Ax\x1bOP\x1b[201~",
     {'[', 'A', 'x', 'O', 'P'}},
    {"a near end marker is text",
     "\x1b[200~\x1b[20x\x1b[201z\x1b[201~",
     {'[', '2', '0', 'x', '[', '2', '0', '1', 'z'}},
    {"bytes beyond ASCII dropped", "\x1b[200~\xc3\xa4y\x1b[201~", {'y'}},
    {"an empty paste gives nothing", "\x1b[200~\x1b[201~", {}},
};

// Decodes and returns the codes with whether each was pasted.
std::vector<std::pair<int, bool>> decodeMarked(KeyDecoder& d) {
  std::vector<std::pair<int, bool>> out;
  while (d.hasKey()) {
    // Popped in its own statement because lastPasted() speaks of the key popped last. Inside one
    // call the order of evaluating the two arguments would not be fixed.
    const int code = d.popKey();
    out.emplace_back(code, d.lastPasted());
  }
  return out;
}

TEST(KeyDecoderPaste, BytesAreTextNeverCommandsInOneReadOrByteByByte) {
  for (bool split : {false, true}) {
    for (const PasteCase& c : kPastes) {
      KeyDecoder d;
      if (split) {
        for (char ch : c.bytes) d.feed(static_cast<std::uint8_t>(ch));
      } else {
        d.feed(c.bytes);
      }
      // The input's pause ends it.
      EXPECT_TRUE(d.inPasteTail()) << c.what;
      // The end marker alone only brings the decoder into the paste's tail; the pause is what
      // closes the paste.
      d.timeout();
      EXPECT_FALSE(d.inPaste()) << c.what;
      std::vector<std::pair<int, bool>> want;
      for (int code : c.codes) want.emplace_back(code, true);
      EXPECT_EQ(decodeMarked(d), want) << c.what << (split ? " (byte by byte)" : "");
    }
  }
}

TEST(KeyDecoderPaste, KeysBeforeAndAfterAreKeys) {
  KeyDecoder d;
  d.feed(std::string_view("a\x1b[200~b\x1b[201~"));
  // Without this pause the arrow sequence below would still belong to the paste and come out as
  // the text "[A".
  d.timeout();
  d.feed(std::string_view("\x1b[A"));
  // Fed apart from the arrow and followed by a timeout, so that it counts as a lone Esc and gives
  // 27. Both codes of the arrow, 0 and 72, carry the unpasted mark.
  d.feed(std::string_view("\x1b"));
  d.timeout();
  EXPECT_EQ(decodeMarked(d), (std::vector<std::pair<int, bool>>{
                                 {'a', false}, {'b', true}, {0, false}, {72, false}, {27, false}}));
}

TEST(KeyDecoderPaste, EndMarkerSplitAcrossReadsAndWaitsUntilItComes) {
  KeyDecoder d;
  d.feed(std::string_view("\x1b[200~x\x1b[2"));
  EXPECT_TRUE(d.inPaste());
  // The held "\x1b[2" may be the start of the end marker, yet the longer-lived paste state sets
  // the wait here, not kSequenceTimeoutMs.
  EXPECT_EQ(d.pendingTimeoutMs(), KeyDecoder::kPasteTimeoutMs);
  d.feed(std::string_view("01~"));
  EXPECT_TRUE(d.inPasteTail());
  EXPECT_EQ(d.pendingTimeoutMs(), KeyDecoder::kPasteTailMs);
  d.timeout();
  EXPECT_EQ(d.pendingTimeoutMs(), -1);
  // Comes after the pause, so it is a real Enter, 13 and unpasted. In the tail the same byte would
  // have been dropped.
  d.feed(std::string_view("\r"));
  EXPECT_EQ(decodeMarked(d), (std::vector<std::pair<int, bool>>{{'x', true}, {13, false}}));
}

TEST(KeyDecoderPaste, PasteWithoutEndMarkerEndsAtTheTimeout) {
  KeyDecoder d;
  d.feed(std::string_view("\x1b[200~ab"));
  // Here the timeout ends the paste with no marker seen, so a lost marker can't turn later keys
  // into text. The Alt-X that follows gives 0, 45, both unpasted.
  d.timeout();
  EXPECT_FALSE(d.inPaste());
  d.feed(std::string_view("\x1bx"));
  EXPECT_EQ(decodeMarked(d),
            (std::vector<std::pair<int, bool>>{{'a', true}, {'b', true}, {0, false}, {45, false}}));
}

// A terminal that passes a pasted end marker through: what follows it up to
// the input's next pause is the paste's too, its printables typed and every
// other byte dropped, in one read or in several before the pause.
TEST(KeyDecoderPaste, AnEndMarkerInsideThePasteCannotEndIt) {
  // In the row of several reads, the marker is completed by "1~", the Esc after it is dropped, and
  // n and x come out as pasted text rather than as Alt-N and Alt-X. A second marker in the tail is
  // swallowed whole, so no "[201~" shows up among the keys.
  const struct {
    const char* what;
    std::vector<std::string> reads;  // no pause between them
    std::string afterPause;
    std::vector<std::pair<int, bool>> keys;
  } cases[] = {
      {"Alt-N and n after the marker",
       {"\x1b[200~x\x1b[201~\x1bnn"},
       "",
       {{'x', true}, {'n', true}, {'n', true}}},
      {"controls, Enter and Tab dropped after it",
       {"\x1b[200~a\x1b[201~\r\t\x1b[A\x03"
        "b"},
       "",
       {{'a', true}, {'[', true}, {'A', true}, {'b', true}}},
      {"in later reads before the pause",
       {"\x1b[200~x\x1b[20", "1~\x1b", "n", "\x1bx"},
       "",
       {{'x', true}, {'n', true}, {'x', true}}},
      {"a second end marker goes on",
       {"\x1b[200~a\x1b[201~b\x1b[201~\x1bxc"},
       "",
       {{'a', true}, {'b', true}, {'x', true}, {'c', true}}},
      {"after the pause keys are keys",
       {"\x1b[200~a\x1b[201~"},
       "\x1bn\r",
       {{'a', true}, {0, false}, {49, false}, {13, false}}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    for (const std::string& r : c.reads) d.feed(std::string_view(r));
    EXPECT_TRUE(d.inPasteTail()) << c.what;
    d.timeout();
    EXPECT_FALSE(d.inPaste()) << c.what;
    // Empty in the rows that test only the tail, where this feed must add nothing.
    d.feed(std::string_view(c.afterPause));
    EXPECT_EQ(decodeMarked(d), c.keys) << c.what;
  }
}

// The sequences a terminfo entry gives: they win over the built-in
// table, and the table still covers what the entry leaves out.
TEST(KeyDecoderDescribed, SequencesOfTheEntryGiveTheirKeys) {
  // An entry names only the scan code; the decoder puts the 0 before it. The first one replaces a
  // built-in meaning, as 25~ gives 86 without an entry. The last one ends in the bytes of plain
  // Up, which must still give 0, 72.
  const std::vector<KeySequence> entry = {
      {"\x1b[25~", 59},  // F1 on a made-up terminal
      {"\x1bOw", 71},    // Home where the table has keypad 7
      {"\x1b[[Z", 68},   // F10 in the Linux console's form
      {"\x1b\x1b[A", 73},
  };
  const struct {
    std::string bytes;
    Codes codes;
  } cases[] = {
      {"\x1b[25~", {0, 59}},
      {"\x1bOw", {0, 71}},
      {"\x1b[[Z", {0, 68}},
      {"\x1b[A", {0, 72}},
      {"\x1b[11~", {0, 59}},
      {"\x1bOq", {'1'}},
      {"a\x1b[25~b", {'a', 0, 59, 'b'}},
  };
  for (bool split : {false, true}) {
    for (const auto& c : cases) {
      KeyDecoder d(entry);
      if (split) {
        for (char ch : c.bytes) d.feed(static_cast<std::uint8_t>(ch));
      } else {
        d.feed(c.bytes);
      }
      if (d.pendingTimeoutMs() >= 0) d.timeout();
      // PrintToString shows the control bytes as escapes, so a failure message can be read and
      // doesn't send raw sequences to the terminal.
      EXPECT_EQ(drain(d), c.codes) << testing::PrintToString(c.bytes);
    }
  }
}

}  // namespace
}  // namespace kx9
