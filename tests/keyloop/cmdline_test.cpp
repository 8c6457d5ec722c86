#include "keyloop/cmdline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kx9 {
namespace {

struct ArgsCase {
  const char* what;
  std::vector<std::string> args;
  bool run;
  int status;
  std::optional<std::string> file;
  bool toOut;  // something printed on standard output
  bool toErr;  // one line of usage on standard error
};

TEST(EditorCommandLine, EachFormOfTheCommandLine) {
  const ArgsCase cases[] = {
      {"nothing", {}, true, 0, std::nullopt, false, false},
      {"a file", {"prog.kx9"}, true, 0, "prog.kx9", false, false},
      {"a file named like an option after --", {"--", "--help"}, true, 0, "--help", false, false},
      {"a lone dash is a file name", {"-"}, true, 0, "-", false, false},
      {"help", {"--help"}, false, 0, std::nullopt, true, false},
      {"help after a file", {"a.kx9", "--help"}, false, 0, std::nullopt, true, false},
      {"a long option by a unique prefix", {"--he"}, false, 0, std::nullopt, true, false},
      {"version", {"--version"}, false, 0, std::nullopt, true, false},
      {"unknown long option", {"--frobnicate"}, false, 2, std::nullopt, false, true},
      {"unknown short option", {"-x"}, false, 2, std::nullopt, false, true},
      {"two files", {"a.kx9", "b.kx9"}, false, 2, std::nullopt, false, true},
      {"an empty file name", {""}, false, 2, std::nullopt, false, true},
  };
  for (const ArgsCase& c : cases) {
    std::ostringstream out, err;
    const EditorArgs got = parseEditorArgs(c.args, out, err);
    EXPECT_EQ(got.run, c.run) << c.what;
    if (!got.run) {
      EXPECT_EQ(got.status, c.status) << c.what;
    }
    EXPECT_EQ(got.file, c.file) << c.what;
    EXPECT_EQ(!out.str().empty(), c.toOut) << c.what;
    if (c.toErr) {
      const std::string e = err.str();
      EXPECT_EQ(e.rfind("kx9edit: ", 0), 0u) << c.what << ": " << e;
      EXPECT_NE(e.find("Usage: kx9edit"), std::string::npos) << c.what;
      EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << c.what;
    } else {
      EXPECT_TRUE(err.str().empty()) << c.what;
    }
  }
}

TEST(EditorCommandLine, APositionBeforeTheFile) {
  struct PosCase {
    const char* arg;
    std::optional<StartAt> at;  // nothing: the usage, exit 2
  };
  const PosCase cases[] = {
      {"+212,7", StartAt{212, 7}},
      {"+1", StartAt{1, 1}},
      {"+5,200", StartAt{5, 79}},  // the column cut to the line's 79
      {"+99999999", StartAt{99999999, 1}},
      {"+0", std::nullopt},
      {"+3,0", std::nullopt},
      {"+3,", std::nullopt},
      {"+,3", std::nullopt},
      {"+x", std::nullopt},
      {"+3,4,5", std::nullopt},
      {"+-3", std::nullopt},
      {"+3x", std::nullopt},
      {"+1234567890123456789", StartAt{1234567890123456789, 1}},
      // More digits than any text has lines: the last line; any column past 79 is 79.
      {"+123456789012345678901234567890,99999999999999999999",
       StartAt{std::numeric_limits<std::int64_t>::max(), 79}},
      {"+", StartAt{std::numeric_limits<std::int64_t>::max(), 1}},
  };
  for (const PosCase& c : cases) {
    std::ostringstream out, err;
    const EditorArgs got = parseEditorArgs({c.arg, "prog.kx9"}, out, err);
    EXPECT_EQ(got.run, c.at.has_value()) << c.arg;
    EXPECT_EQ(got.at, c.at) << c.arg;
    if (!c.at) {
      EXPECT_EQ(got.status, 2) << c.arg;
      EXPECT_NE(err.str().find("Usage: kx9edit"), std::string::npos) << c.arg;
    } else {
      EXPECT_EQ(got.file, "prog.kx9") << c.arg;
    }
  }
  // After the file as before it; after "--" a "+" starts a file's name.
  std::ostringstream out, err;
  const EditorArgs after = parseEditorArgs({"prog.kx9", "+31,12"}, out, err);
  EXPECT_EQ(after.file, "prog.kx9");
  EXPECT_EQ(after.at, (StartAt{31, 12}));
  EXPECT_EQ(parseEditorArgs({"--", "+5"}, out, err).file, "+5");
  EXPECT_FALSE(parseEditorArgs({"+1", "prog.kx9", "+2"}, out, err).run) << "two positions";
}

TEST(EditorCommandLine, HelpNamesTheUsageAndTheManualAndVersionTheProgram) {
  std::ostringstream out, err;
  (void)parseEditorArgs({"--help"}, out, err);
  EXPECT_EQ(
      out.str().rfind("Usage: kx9edit [--help] [--version] [+LINE[,COLUMN]] [--] [FILE]\n", 0), 0u);
  EXPECT_NE(out.str().find("kx9edit(1)"), std::string::npos);
  std::ostringstream vout;
  (void)parseEditorArgs({"--version"}, vout, err);
  EXPECT_EQ(vout.str().rfind("kx9edit ", 0), 0u);
  EXPECT_EQ(vout.str().back(), '\n');
}

}  // namespace
}  // namespace kx9

namespace kx9 {
namespace {

// The argument the message repeats cannot command the terminal.
TEST(EditorCommandLine, AnUnknownOptionIsRepeatedEscaped) {
  std::ostringstream out, err;
  const EditorArgs a = parseEditorArgs({"-\x1b]0;X\a\n"}, out, err);
  EXPECT_FALSE(a.run);
  EXPECT_EQ(err.str().rfind("kx9edit: invalid option -- '\\e'; Usage:", 0), 0u) << err.str();
}

}  // namespace
}  // namespace kx9
