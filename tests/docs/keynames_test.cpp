// The key names the user reads (the help file, the manual page, the README
// and --help) are the names of the keys the editor binds, from its one key
// table: a key bound and not told, or told and not bound, fails here.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "keyloop/bindings.h"
#include "keyloop/cmdline.h"
#include "platform/keys.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

// The plain keys as the texts name them.
constexpr std::pair<std::uint8_t, const char*> kPlainNames[] = {
    {key::CtrlF, "Ctrl-F"}, {key::CtrlG, "Ctrl-G"}, {key::CtrlK, "Ctrl-K"},
    {key::CtrlR, "Ctrl-R"}, {key::CtrlU, "Ctrl-U"}, {key::Backspace, "Backspace"},
    {key::Tab, "Tab"},      {key::Enter, "Enter"},  {key::Esc, "Esc"},
};

// An extended key's name from the key table; Alt and its letter for the rest.
std::string nameOf(std::uint8_t scan) {
  for (const key::Extended& k : key::kExtended) {
    if (k.scan == scan) return std::string(k.name);
  }
  for (std::size_t i = 0; i < key::kAltLetter.size(); ++i) {
    if (key::kAltLetter[i] == scan) return std::string("Alt-") + static_cast<char>('A' + i);
  }
  return {};
}

struct Named {
  std::string name;
  bool chord;  // Alt-, Ctrl-, Shift- or a function key: named everywhere
};

std::vector<Named> boundKeys() {
  std::vector<Named> keys;
  for (const Binding& b : plainKeys()) {
    for (const auto& [code, name] : kPlainNames)
      if (code >= b.code && code <= b.last)
        keys.push_back({name, std::string_view(name).starts_with("Ctrl-")});
  }
  for (const Binding& b : extendedKeys()) {
    const std::string n = nameOf(b.code);
    keys.push_back({n, n.find('-') != std::string::npos || n[0] == 'F'});
  }
  return keys;
}

std::string helpOption() {
  std::ostringstream out, err;
  (void)parseEditorArgs({"--help"}, out, err);
  return out.str();
}

// troff's \- is the hyphen the reader sees.
std::string manPage() {
  std::string s = readFile(KX9_SOURCE_DIR "/docs/man/kx9edit.1");
  for (std::size_t at; (at = s.find("\\-")) != std::string::npos;) s.erase(at, 1);
  return s;
}

bool names(const std::string& text, const std::string& name) {
  // Up, Down, Left and Right are told together as the arrows.
  if (name == "Up" || name == "Down" || name == "Left" || name == "Right")
    return text.find("arrow") != std::string::npos;
  const std::regex word("(^|[^A-Za-z0-9-])" + name + "($|[^A-Za-z0-9])");
  return std::regex_search(text, word);
}

TEST(KeyNames, EveryBoundKeyIsToldAndEveryToldKeyIsBound) {
  const struct {
    const char* what;
    std::string text;
    bool everyKey;  // all keys, or the chords and function keys only
  } texts[] = {
      {"the help file", readFile(KX9_SOURCE_DIR "/kx9edit.hlp"), true},
      {"the manual page", manPage(), true},
      {"the README", readFile(KX9_SOURCE_DIR "/README.md"), false},
      {"--help", helpOption(), false},
  };
  const std::vector<Named> bound = boundKeys();
  ASSERT_GT(bound.size(), 20u);
  std::set<std::string> boundNames;
  for (const Named& k : bound) {
    ASSERT_FALSE(k.name.empty()) << "a bound key without a name in the key table";
    boundNames.insert(k.name);
  }
  // Ctrl-Z is a character of DOS files, not a key.
  const std::regex chord(R"(\b(?:(?:Alt|Ctrl|Shift)-[A-Z0-9]+|F[0-9]+)\b)");
  for (const auto& t : texts) {
    ASSERT_FALSE(t.text.empty()) << t.what;
    for (const Named& k : bound) {
      if (!t.everyKey && !k.chord) continue;
      EXPECT_TRUE(names(t.text, k.name)) << t.what << " lacks " << k.name;
    }
    for (std::sregex_iterator m(t.text.begin(), t.text.end(), chord), end; m != end; ++m) {
      const std::string n = m->str();
      if (n == "Ctrl-Z") continue;
      EXPECT_TRUE(boundNames.count(n)) << t.what << " tells of " << n << ", no key";
    }
  }
}

}  // namespace
}  // namespace kx9::test

namespace kx9::test {
namespace {

// The viewer shows 68 columns, the last two against its right frame: no
// line of the shipped help reaches them.
TEST(HelpText, NoLineTouchesTheFrame) {
  std::istringstream in(readFile(KX9_SOURCE_DIR "/kx9edit.hlp"));
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(line.size(), 66u) << "line " << n << ": " << line;
  }
  EXPECT_GT(n, 15);
}

}  // namespace
}  // namespace kx9::test
