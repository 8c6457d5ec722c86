#pragma once
// Drives a whole editor through the scripted keyboard and virtual clock.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/invariants.h"
#include "editor/statusbar.h"
#include "editor/view.h"
#include "files/banner.h"
#include "files/errorbox.h"
#include "files/filename.h"
#include "files/help.h"
#include "keyloop/kx9edit.h"
#include "platform/keys.h"
#include "tests/support/scripted.h"

namespace kx9::test {

struct Harness {
  ScriptedPlatform keys;
  std::unique_ptr<KX9EDIT> ed;

  explicit Harness(std::int64_t heapBudget = kHeapBudget)
      : ed(std::make_unique<KX9EDIT>(keys, heapBudget)) {}

  // Runs start-up (the banner passes on the virtual clock).
  Harness& start();
  // Runs the key loop while scripted keys remain and the loop goes on.
  // Returns false when the loop ended (ENDE).
  bool drain();
  // Replaces the text with these lines (each padded to 79), makes line
  // `current` the current line shown on row `row`, and redraws the view.
  void setText(const std::vector<std::string>& lines, int current = 0, int row = 1, int col = 1);
  // Names the text after path as a load or save of it would: the file there
  // now, if any, is the one the text came from.
  void nameAs(const std::string& path);
  // The text as lines with trailing blanks removed.
  std::vector<std::string> lines() const;

  // Characters of a screen row (1..25), columns from..to inclusive.
  std::string row(int screenRow, int from = 1, int to = 80) const;
  std::uint8_t attr(int col, int screenRow) const { return ed->svc.screen.attr(col, screenRow); }
  std::uint8_t ch(int col, int screenRow) const { return ed->svc.screen.ch(col, screenRow); }
};

// A fresh empty directory that is the working directory while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string oldCwd_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// Names in a directory, without "." and "..".
std::set<std::string> dirEntries(const std::string& dir = ".");
std::string pad79(const std::string& s);

}  // namespace kx9::test
