#pragma once
// The program object: it owns the screen, console, window table, heap, file
// seam and the editor state, so that a test builds a fresh editor in one line.
// Its members carry the names of the original program's globals and
// procedures; the procedures live in the folders of their subsystems.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/linelist.h"
#include "platform/platform.h"
#include "wind/bstring.h"
#include "wind/console.h"
#include "wind/crt1.h"
#include "wind/filesystem.h"
#include "wind/heap.h"
#include "wind/safewriter.h"
#include "wind/screen.h"
#include "wind/textreader.h"
#include "wind/wind.h"

namespace kx9 {

inline constexpr std::string_view kNoName = "NONAME.KX9";
inline constexpr std::string_view kGoodBye = "Good Bye from the KX 9 - Editor !";
inline constexpr std::string_view kNoMemory = "Sorry ! not enough memory";
inline constexpr std::uint8_t kTextColor = 14;  // yellow
inline constexpr std::uint8_t kTextBack = 1;    // on blue

// Where the help file is looked for when the current directory has none:
// the installed copy, then the one of the source tree the program was built from.
std::vector<std::string> defaultHelpFallback();

class KX9EDIT {
 public:
  explicit KX9EDIT(Platform& platform, std::int64_t heapBudget = kHeapBudget);
  ~KX9EDIT();
  KX9EDIT(const KX9EDIT&) = delete;
  KX9EDIT& operator=(const KX9EDIT&) = delete;

  // Start-up, the key loop and shut-down; returns the exit status.
  int run();
  void startUp();
  // One pass of the key loop: read a key, dispatch it, refresh the status
  // bar, ask about unsaved changes when leaving. False once the loop ends.
  bool step();
  int shutDown();

  // Writes unsaved work to NAME.save (NAME.save.N when taken) when the text
  // has changed; used when the program must end without the user. Returns
  // the file written, or an empty string.
  std::string emergencySave();

  // Empty when the line list and editor state keep their invariants, else a
  // description of the first one broken.
  std::string invariantViolation() const;
  // Empty when rows 1..23 of the text window show the lines the state says.
  std::string viewViolation() const;

  // ---- the platform layer ----
  Platform& platform;
  Screen screen;
  Heap heap;
  FileSystem fs;
  Console con;
  WIND wind;
  CRT1 crt1;

  // ---- editor state ----
  TEXTPTR AKT = nullptr;
  std::uint8_t XCUR = 1;
  std::uint8_t YCUR = 1;
  // Kept as 32 bits: texts of more than 32767 lines would wrap a 16-bit counter.
  std::int32_t LINE = 0;
  bool INSERT = true;
  bool GEAEND = false;
  bool ENDE = false;
  bool DONE = false;
  STRING79 SOURCENAME{kNoName};
  std::uint8_t E = 0;
  bool BOTTOM = false;
  // Where the help file is looked for after the current directory, in order.
  std::vector<std::string> helpFallback = defaultHelpFallback();

  // ---- line list ----
  // Inserting returns false when no record could be allocated; the list is
  // then unchanged.
  bool EINFUEGEN_VOR(TEXTPTR& AKT, std::string_view ZSTR);
  bool EINFUEGEN_NACH(TEXTPTR& AKT, std::string_view ZSTR);
  void RESTART();
  void freeText();

  // ---- key loop and view ----
  void AUSGABE();
  void SONDERTASTEN();

  // ---- typing and deleting ----
  void TEXTI(char CH);
  void DELETE();
  void BACKDELETE();
  void RETURN();
  void DELETE_LINE();

  // ---- cursor movement ----
  void CURSOR_UP();
  void CURSOR_DOWN();
  void CURSOR_LEFT();
  void CURSOR_RIGHT();
  void PAGE_UP();
  void PAGE_DOWN();
  void POS1();
  void LINE_END();
  void TAB();
  void placeCursor() { con.GOTOXY(XCUR, YCUR); }

  // ---- status bar ----
  void buildStatusBar();
  void KOPF();

  // ---- files and dialogs ----
  void FILENAME(STRING79& FNAME, bool& DONE);
  void SAVE();
  void LOAD();
  void NONSAVED();
  void HELP();
  void FEHLER(std::string_view ERROR, int ZEI);
  void COPYRIGHT();

  // ---- assembler ----
  void ASSEMBLE();

 private:
  TEXTPTR newLine(std::string_view ZSTR);
};

}  // namespace kx9
