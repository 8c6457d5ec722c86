// The real program killed outright (SIGKILL, nothing of it runs any more) at
// random moments while it saves a text of a few megabytes: the file on disk
// is always exactly the old or exactly the new contents, never a mixture,
// never cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"

namespace kx9::test {
namespace {

constexpr int kKills = 200;
constexpr int kLines = 30000;  // 2.4 MB in the source format
constexpr int kAtOnce = 40;    // programs running at the same time

const std::string kName = "big.kx9";

std::string oldText() {
  std::string s;
  s.reserve(static_cast<std::size_t>(kLines) * 81);
  for (int i = 0; i < kLines; ++i) s += pad79("OLD LINE " + std::to_string(i)) + "\r\n";
  return s;
}

std::string newText(const std::string& old) {
  return pad79("xOLD LINE 0") + "\r\n" + old.substr(81);
}

std::string freshDir() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/kx9crash-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return tmpl;
}

// Starts the program on a copy of the old file, loads it and changes its
// first line; the next key, Alt-S, writes the whole text.
bool readyToSave(PtySession& p) {
  if (!waitStarted(p)) return false;
  p.send("\x1bl");
  if (!p.waitForText("Enter Filename :") || !typeFileName(p, kName)) return false;
  if (!p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "OLD LINE 0"); }, 30000))
    return false;
  p.send("x");
  return p.waitFor([](const VtScreen& vt) { return rowStarts(vt, 2, "xOLD LINE 0"); }) &&
         p.waitQuiet();
}

enum class Outcome { Old, New, Broken, NotStarted };

TEST(CrashConsistency, KilledWhileSavingTheFileIsExactlyOldOrNew) {
  const std::string old = oldText();
  const std::string next = newText(old);

  // How long an undisturbed save takes here: the kills are spread over a
  // few times that, so that they land before, inside and after the writing.
  double saveMs = 0;
  {
    const std::string dir = freshDir();
    writeFile(dir + "/" + kName, old);
    PtySession p(kEditorBinary, asJobIn(dir));
    ASSERT_TRUE(readyToSave(p));
    const std::string path = dir + "/" + kName;
    const auto inode = [&] {
      struct stat st {};
      return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    const auto start = std::chrono::steady_clock::now();
    p.send("\x1bs");
    // The new file takes the old one's place in one rename.
    while (inode() == before) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
          << "the save never happened";
      p.pump(1);
    }
    saveMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(readFile(path), next);
    std::filesystem::remove_all(dir);
  }
  const double spreadMs = std::max(10.0, 3 * saveMs);

  std::vector<Outcome> outcomes(kKills, Outcome::NotStarted);
  std::vector<int> leftovers(kKills, 0);
  std::counting_semaphore<kAtOnce> slots(kAtOnce);
  std::vector<std::thread> threads;
  for (int i = 0; i < kKills; ++i) {
    threads.emplace_back([&, i] {
      slots.acquire();
      const std::string dir = freshDir();
      const std::string path = dir + "/" + kName;
      writeFile(path, old);
      {
        PtySession p(kEditorBinary, asJobIn(dir));
        if (readyToSave(p)) {
          std::mt19937 random(static_cast<unsigned>(i));
          const auto delay = std::chrono::microseconds(static_cast<long>(
              std::uniform_real_distribution<double>(0, spreadMs * 1000)(random)));
          p.send("\x1bs");
          std::this_thread::sleep_for(delay);
          p.signal(SIGKILL);
          p.waitExit();
          const std::string now = readFile(path);
          outcomes[static_cast<std::size_t>(i)] = now == old    ? Outcome::Old
                                                  : now == next ? Outcome::New
                                                                : Outcome::Broken;
          for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != kName) ++leftovers[static_cast<std::size_t>(i)];
        }
      }
      std::filesystem::remove_all(dir);
      slots.release();
    });
  }
  for (auto& t : threads) t.join();

  int counts[4] = {};
  for (Outcome o : outcomes) ++counts[static_cast<int>(o)];
  int tempsLeft = 0;
  for (int n : leftovers) tempsLeft += n;
  std::cout << "[ crash    ] " << kKills << " kills over " << spreadMs << " ms (save takes "
            << saveMs << " ms): " << counts[0] << " old, " << counts[1] << " new, " << counts[2]
            << " broken, " << counts[3]
            << " not started; temporaries left by the killed programs: " << tempsLeft << "\n";
  EXPECT_EQ(counts[static_cast<int>(Outcome::Broken)], 0)
      << "a file was neither the old nor the new text";
  EXPECT_EQ(counts[static_cast<int>(Outcome::NotStarted)], 0)
      << "some programs never reached the save";
}

}  // namespace
}  // namespace kx9::test
