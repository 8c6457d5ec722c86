#include "assembler/editor_view.h"

#include <array>
#include <string>

#include "assembler/asmrun.h"
#include "editor/view.h"
#include "files/errorbox.h"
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
  EditorAsmView(Services& svc, EditorState& st) : svc_(svc), st_(st) {}

  void sourceError(std::string_view message, int ZEI, std::int32_t, int) override {
    FEHLER(svc_, st_, message, ZEI);
  }
  void objectError(std::string_view boxMessage, std::string_view) override {
    FEHLER(svc_, st_, boxMessage, -1);
  }

  void openListing(std::string_view title) override {
    svc_.wind.MAKEWINDOW(kListingSlot, 2, 3, kListingWidth, 22, kListingAttr, 2);
    // Centred on column 39; a title of 78 or 79 characters would start left
    // of the window, so it loses its end instead.
    std::string_view shown = title.substr(0, kListingWidth - 1);
    int col = 39 - static_cast<int>(shown.size() / 2);
    svc_.wind.WRITETOWINDOW(kListingSlot, col, 1, kListingAttr, shown);
    svc_.wind.WRITETOWINDOW(kListingSlot, 71, 22, kHintAttr, " ESC ");
    listingColumn(1);
    svc_.con.TEXTBACKGROUND(7);
    svc_.con.TEXTCOLOR(0);
    svc_.wind.PUTWINDOW(kListingSlot);
  }

  void listingColumn(int number) override {
    const ConsoleRect& r = kListingColumns[static_cast<std::size_t>(number - 1)];
    svc_.con.WINDOW(r.x1, r.y1, r.x2, r.y2);
  }

  void listingLine(std::string_view text) override { svc_.con.WRITELN(text); }
  bool stopRequested() override { return svc_.platform.interruptPending(); }

  void closeListing() override {
    while (svc_.con.READKEY() != key::Esc) {
    }
    while (svc_.con.KEYPRESSED()) (void)svc_.con.READKEY();
    svc_.con.TEXTCOLOR(kTextColor);
    svc_.con.TEXTBACKGROUND(kTextBack);
    svc_.wind.RESTOREWINDOW(kListingSlot);
    svc_.wind.DELETEWINDOW(kListingSlot);
    svc_.con.WINDOW(1, 2, 80, 25);
  }

 private:
  Services& svc_;
  EditorState& st_;
};

}  // namespace

void ASSEMBLE(Services& svc, EditorState& st) {
  EditorAsmView view(svc, st);
  AsmRun run(st.AKT, st.XCUR, st.BOTTOM, svc.heap, svc.fs, view);
  const TEXTPTR AKT = st.AKT;
  const std::uint8_t XCUR = st.XCUR;
  const bool BOTTOM = st.BOTTOM;
  const AsmOutcome outcome = run.ASSEMBLE(st.SOURCENAME.view());
  st.DONE = outcome == AsmOutcome::Done;
  if (st.DONE) return;
  if (outcome == AsmOutcome::Interrupted) {
    // The program ends next; its emergency copy gets the text as it was.
    st.AKT = AKT;
    st.XCUR = XCUR;
    st.BOTTOM = BOTTOM;
    return;
  }
  // A failure reported without a line (no memory for a label, the object
  // file) may leave AKT on another line than LINE says: count it again and
  // place it as the error box places a line.
  const auto before = static_cast<std::int32_t>(st.text.before(st.AKT));
  if (before != st.LINE) {
    st.LINE = before;
    st.YCUR = rowAfterJump(st.LINE);
  }
}

}  // namespace kx9
