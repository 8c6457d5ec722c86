#pragma once
// The emergency copy, for when the program must end without the user.
#include <span>
#include <string>
#include <vector>

#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

// Writes unsaved work when the text has changed, to the first place that
// takes it: the source's directory, the current directory, then each of
// moreDirs (the caller's home and temporary directories). In each, NAME.save,
// else NAME.save.RANDOM (letters and digits no one can guess), created new
// (never over a file or through a link), owner-only, flushed to disk; the
// directory is reached by the rules of findWritePlace. Returns the file written, or
// an empty string; then failure, if given, says why for each place tried.
std::string emergencySave(Services& svc, const EditorState& st,
                          const std::vector<std::string>& moreDirs = {},
                          std::string* failure = nullptr);

// emergencySave from the handler of a crash: the same places and names, with
// async-signal-safe calls only and no memory but buffer (where the lines are
// gathered) and path (the file written, NUL-ended). The list may be broken:
// no more lines are walked than it counts. The links of the directories are
// followed as they stand; the file itself is made new, never through a link.
// False when nothing needed writing or no place took it.
bool crashSave(const EditorState& st, const std::vector<std::string>& moreDirs,
               std::span<char> buffer, std::span<char> path);

// The places after the source's and the current directory: HOME, TMPDIR
// (each when set), then /tmp and /var/tmp, each once, so that an unusable
// TMPDIR never hides the system's own.
std::vector<std::string> emergencyPlaces(const char* home, const char* tmpdir);

}  // namespace kx9
