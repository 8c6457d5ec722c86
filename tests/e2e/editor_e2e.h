#pragma once
// What the end-to-end tests ask of the real editor under a terminal
// emulator, alone or as a shell's foreground job.
#include <sys/stat.h>
#include <termios.h>

#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/vterm_harness.h"

namespace kx9::test {

inline const std::string kEditorBinary = KX9_BINARY_DIR "/kx9edit";
inline constexpr std::string_view kBannerTitle = "K X  9  -  E D I T O R";

inline bool rowStarts(const VtScreen& vt, int row, const std::string& text) {
  return vt.rowText(row).substr(0, text.size()) == text;
}

// A shell's foreground job working in dir, so that a suspended editor
// really stops.
inline PtySession::Options asJobIn(const std::string& dir) {
  PtySession::Options options;
  options.cwd = dir;
  options.asForegroundJob = true;
  // Emergency copies fall back to these: never to the host's own.
  options.env.push_back("HOME=" + dir);
  options.env.push_back("TMPDIR=" + dir);
  return options;
}

// The banner came and went and the text window is drawn.
inline bool waitStarted(PtySession& p) {
  return p.waitForText(kBannerTitle, 15000) &&
         p.waitFor([](const VtScreen& vt) { return !vt.contains(kBannerTitle); }, 15000) &&
         p.waitQuiet();
}

// Keys one at a time, each waited for where the screen shows it, as a
// person types them.
inline bool typeFileName(PtySession& p, const std::string& name, int row = 7, int col = 26) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    p.send(name.substr(i, 1));
    if (!p.waitFor([&](const VtScreen& vt) {
          return vt.cell(row, col + static_cast<int>(i)).ch == static_cast<char32_t>(name[i]);
        }))
      return false;
  }
  p.send("\r");
  return true;
}

// Bracketed paste as the program last set it (libvterm keeps no record).
inline bool bracketedPasteOn(const PtySession& p) {
  const std::string& out = p.output();
  const auto on = out.rfind("\x1b[?2004h"), off = out.rfind("\x1b[?2004l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

// The settings a program must give back: modes and the special characters.
inline bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

inline mode_t fileMode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace kx9::test
