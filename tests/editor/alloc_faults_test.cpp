// Each allocation of a scenario refused in turn (a text line, a label, a
// window image, a saved background): the program goes on, says "Sorry ! not
// enough memory" where a line or a label could not be had, and its line list,
// state and view are sound afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace kx9::test {
namespace {

using Keys = std::vector<std::vector<std::uint8_t>>;

Keys text(std::string_view s) {
  Keys k;
  for (char c : s) k.push_back({static_cast<std::uint8_t>(c)});
  return k;
}
Keys ext(std::uint8_t scan) {
  return {{0, scan}};
}
Keys code(std::uint8_t c) {
  return {{c}};
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Scenario {
  const char* name;
  std::function<void(Harness&)> setup;
  Keys keys;
};

std::vector<std::string> numbered(int n, const std::string& stem) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(stem + std::to_string(i));
  return v;
}

void prepareFiles() {
  for (const auto& e : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(e.path());
  std::string src;
  for (int i = 0; i < 40; ++i) src += "LINE " + std::to_string(i) + "\r\n";
  writeFile("f.kx9", src);
  std::string help;
  for (int i = 0; i < 40; ++i) help += "help line " + std::to_string(i) + "\r\n";
  writeFile("kx9edit.hlp", help);
}

std::vector<Scenario> scenarios() {
  const auto none = [](Harness&) {};
  const auto program = [](Harness& h) {
    h.setText({"START: LDA X", "LDB Y", "ADD", "MOV Z", "JMP START", "X: DEF 0001", "Y: DEF 0002",
               "Z: DEF 0000", "HLT"});
  };
  const auto many = [](Harness& h) { h.setText(numbered(60, "line "), 30, 12, 3); };
  const auto changed = [](Harness& h) {
    h.setText({"changed"});
    h.ed->st.GEAEND = true;
  };
  return {
      {"Typing", none,
       text("abc") + code(13) + text("def") + code(13) + code(13) + ext(72) + code(8) + ext(21) +
           ext(83) + text("xyz") + code(9) + ext(82) + text("ov")},
      {"EnterEverywhere", many,
       code(13) + ext(79) + code(13) + ext(73) + code(13) + ext(81) + ext(81) + code(13) + ext(71) +
           code(13)},
      {"Load", none, ext(38) + text("f.kx9") + code(13)},
      {"LoadMissingThenEsc", changed, ext(38) + text("n") + text("nothere") + code(13) + code(27)},
      {"AssembleWithLabels", program, ext(30) + code(27)},
      {"AssembleUndefinedLabel",
       [](Harness& h) {
         h.setText({"A: LDA B", "JMP A"});
       },
       ext(30)},
      {"Help", none, ext(59) + ext(81) + ext(81) + ext(73) + code(27)},
      {"SaveAskingNameAndOverwrite", changed,
       ext(31) + text("f.kx9") + code(13) + text("n") + text("g") + code(13) + ext(31)},
      {"NewAndLeave", changed, ext(49) + text("n") + text("q") + code(27) + text("n")},
      {"UnsavedThenSave", changed, ext(49) + text("y") + text("h") + code(13)},
  };
}

bool errorBoxShown(const Screen& s) {
  const std::string title = "Fatal Error";
  for (std::size_t i = 0; i < title.size(); ++i)
    if (s.ch(22 + static_cast<int>(i), 6) != static_cast<std::uint8_t>(title[i]) ||
        s.attr(22 + static_cast<int>(i), 6) != 0x4F)
      return false;
  return true;
}

struct Played {
  std::uint64_t allocations = 0;
  std::size_t refused = 0;
  std::vector<std::string> messages;
  std::string broken;
  // What the scenario left: the text, and every file with its bytes.
  std::vector<std::string> text;
  std::vector<std::pair<std::string, std::string>> files;
  bool operator==(const Played&) const = default;
  bool sameResult(const Played& o) const { return text == o.text && files == o.files; }
};

// Plays the keys one at a time as the program asks for them; an error box
// gets its Esc first.
Played play(const Scenario& sc, std::uint64_t failAt) {
  prepareFiles();
  Played out;
  Harness h;
  h.ed->svc.helpFallback.clear();
  h.start();
  sc.setup(h);
  std::deque<std::vector<std::uint8_t>> queue(sc.keys.begin(), sc.keys.end());
  h.keys.onWait = [&] {
    if (errorBoxShown(h.ed->svc.screen)) {
      std::string msg;
      for (int c = 22; c < 22 + 37; ++c)
        msg.push_back(static_cast<char>(h.ed->svc.screen.ch(c, 7)));
      out.messages.push_back(msg.substr(0, msg.find_last_not_of(' ') + 1));
      h.keys.key(27);
    } else if (!queue.empty()) {
      h.keys.burst(queue.front());
      queue.pop_front();
    }
  };
  const std::uint64_t before = h.ed->svc.heap.allocationCalls();
  if (failAt) h.ed->svc.heap.failAllocation(failAt);
  try {
    while (h.ed->step()) {
      if (std::string v = invariantViolation(h.ed->st); !v.empty()) {
        out.broken = v;
        break;
      }
    }
  } catch (const ScriptExhausted&) {
    // The scenario is over; the program waits in its key loop.
  }
  out.allocations = h.ed->svc.heap.allocationCalls() - before;
  out.text = h.lines();
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    out.files.emplace_back(name, readFile(name));
  }
  std::sort(out.files.begin(), out.files.end());
  out.refused = h.ed->svc.heap.refusedSize();
  if (out.broken.empty()) out.broken = invariantViolation(h.ed->st);
  if (out.broken.empty() && !h.ed->st.ENDE) out.broken = viewViolation(h.ed->svc.screen, h.ed->st);
  if (out.broken.empty() && !queue.empty())
    out.broken = "keys left unread: the program stopped asking";
  return out;
}

TEST(AllocationFaults, EveryAllocationOfEveryScenarioRefusedInTurn) {
  TempDir dir;
  int cases = 0;
  int bad = 0;
  for (const Scenario& sc : scenarios()) {
    const Played clean = play(sc, 0);
    ASSERT_EQ(clean.broken, "") << sc.name;
    ASSERT_GT(clean.allocations, 0u) << sc.name;
    for (std::uint64_t k = 1; k <= clean.allocations; ++k) {
      const Played p = play(sc, k);
      ++cases;
      const std::string where = std::string(sc.name) + ", allocation " + std::to_string(k) +
                                " of " + std::to_string(clean.allocations) + " (" +
                                std::to_string(p.refused) + " bytes)";
      bool ok = p.broken.empty();
      EXPECT_EQ(p.broken, "") << where;
      // The messages of the scenario itself, and the ones about the refusal.
      std::vector<std::string> own;
      bool told = false;
      for (const auto& m : p.messages) {
        if (m == kNoMemory || m.rfind("Not ", 0) == 0)
          told = true;
        else
          own.push_back(m);
      }
      // A refusal may cut the scenario short: its own messages stop there.
      const bool ownOk = told ? own.size() <= clean.messages.size() &&
                                    std::equal(own.begin(), own.end(), clean.messages.begin())
                              : own == clean.messages;
      EXPECT_TRUE(ownOk) << where << ": " << own.size() << " of the scenario's "
                         << clean.messages.size() << " messages shown";
      ok = ok && ownOk;
      // Whatever came out differently (a line, a label, a file), the user was told.
      if (!p.sameResult(clean)) {
        EXPECT_TRUE(told) << where << ": the result differs and nothing was said";
        ok = ok && told;
      }
      if (!ok) ++bad;
    }
  }
  std::cout << "[ faults   ] allocations: " << cases << " cases, " << bad << " broken\n";
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace kx9::test
