#include <array>
#include <string>

#include "assembler/asmrun.h"
#include "editor/kx9edit.h"
#include "platform/keys.h"

namespace kx9 {

namespace {

constexpr int kListingSlot = 4;
constexpr std::uint8_t kListingAttr = 0x70;
constexpr std::uint8_t kHintAttr = 0x74;
constexpr int kListingWidth = 78;

struct ConsoleRect {
  int x1, y1, x2, y2;
};
// Listing columns 1 to 4, in screen coordinates.
constexpr std::array<ConsoleRect, 4> kListingColumns{{
    {4, 4, 20, 23},
    {21, 4, 40, 23},
    {41, 4, 60, 23},
    {61, 4, 77, 23},
}};

// The editor's face of a run: the error box, the listing window in slot 4
// and console output into its columns.
class EditorAsmView final : public AsmView {
 public:
  explicit EditorAsmView(KX9EDIT& ed) : ed_(ed) {}

  void sourceError(std::string_view message, int ZEI, std::int32_t, int) override {
    ed_.FEHLER(message, ZEI);
  }
  void objectError(std::string_view boxMessage, std::string_view) override {
    ed_.FEHLER(boxMessage, -1);
  }

  void openListing(std::string_view title) override {
    ed_.wind.MAKEWINDOW(kListingSlot, 2, 3, kListingWidth, 22, kListingAttr, 2);
    // Centred on column 39; a title of 78 or 79 characters would start left
    // of the window, so it loses its end instead.
    std::string_view shown = title.substr(0, kListingWidth - 1);
    int col = 39 - static_cast<int>(shown.size() / 2);
    ed_.wind.WRITETOWINDOW(kListingSlot, col, 1, kListingAttr, shown);
    ed_.wind.WRITETOWINDOW(kListingSlot, 71, 22, kHintAttr, " ESC ");
    listingColumn(1);
    ed_.con.TEXTBACKGROUND(7);
    ed_.con.TEXTCOLOR(0);
    ed_.wind.PUTWINDOW(kListingSlot);
  }

  void listingColumn(int number) override {
    const ConsoleRect& r = kListingColumns[static_cast<std::size_t>(number - 1)];
    ed_.con.WINDOW(r.x1, r.y1, r.x2, r.y2);
  }

  void listingLine(std::string_view text) override { ed_.con.WRITELN(text); }

  void closeListing() override {
    while (ed_.con.READKEY() != key::Esc) {
    }
    while (ed_.con.KEYPRESSED()) (void)ed_.con.READKEY();
    ed_.con.TEXTCOLOR(kTextColor);
    ed_.con.TEXTBACKGROUND(kTextBack);
    ed_.wind.RESTOREWINDOW(kListingSlot);
    ed_.wind.DELETEWINDOW(kListingSlot);
    ed_.con.WINDOW(1, 2, 80, 25);
  }

 private:
  KX9EDIT& ed_;
};

}  // namespace

void KX9EDIT::ASSEMBLE() {
  EditorAsmView view(*this);
  AsmRun run(AKT, XCUR, BOTTOM, heap, fs, view);
  DONE = run.ASSEMBLE(SOURCENAME.view()) == AsmOutcome::Done;
  if (DONE) return;
  // A failure reported without a line (no memory for a label, the object
  // file) may leave AKT on another line than LINE says: count it again and
  // place it as the error box places a line.
  std::int32_t before = 0;
  for (TEXTPTR p = AKT->PRED; p != nullptr; p = p->PRED) ++before;
  if (before != LINE) {
    LINE = before;
    YCUR = static_cast<std::uint8_t>(LINE > 12 ? 12 : (LINE == 0 ? 1 : LINE));
  }
}

}  // namespace kx9
