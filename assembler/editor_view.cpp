#include "assembler/editor_view.h"

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "assembler/asmrun.h"
#include "editor/view.h"
#include "files/errorbox.h"
#include "platform/keys.h"
#include "wind/modalbox.h"

namespace kx9 {

namespace {

constexpr std::uint8_t kHintAttr = 0x74;

// Listing columns 1 to 4: their first and last screen columns, on rows 4
// to 23.
constexpr std::array<std::pair<int, int>, 4> kListingColumns{
    {{4, 20}, {21, 40}, {41, 60}, {61, 77}}};

// The editor's face of a run: the error box, the listing window in slot 4
// and console output into its columns.
class EditorAsmView final : public AsmView {
 public:
  EditorAsmView(Services& svc, EditorState& st) : svc_(svc), st_(st) {}

  // The error box takes slot 4 over from the listing and frees it.
  void sourceError(std::string_view message, int ZEI, std::int32_t, int) override {
    if (listing_) listing_->forget();
    FEHLER(svc_, st_, message, ZEI);
  }
  void objectError(std::string_view boxMessage, std::string_view) override {
    if (listing_) listing_->forget();
    FEHLER(svc_, st_, boxMessage, -1);
  }

  void openListing(std::string_view title) override {
    listing_.emplace(svc_, box::Listing, ModalBox::Cursor::Keep);
    // Centred on column 39; a title of 78 or 79 characters would start left
    // of the window, so it loses its end instead.
    const std::string_view shown = title.substr(0, box::Listing.WIDTH - 1);
    listing_->write(39 - static_cast<int>(shown.size() / 2), 1, shown);
    listing_->write(71, 22, kHintAttr, " ESC ");
    listingColumn(1);
    svc_.con.TEXTBACKGROUND(7);
    svc_.con.TEXTCOLOR(0);
    listing_->put();
  }

  void listingColumn(int number) override {
    const auto [x1, x2] = kListingColumns[static_cast<std::size_t>(number - 1)];
    svc_.con.WINDOW(x1, 4, x2, 23);
  }

  void listingLine(std::string_view text) override { svc_.con.WRITELN(text); }
  bool stopRequested() override { return svc_.platform.interruptPending(); }

  void closeListing() override {
    if (listing_) listing_->waitFor(key::Esc);
    while (svc_.con.KEYPRESSED()) (void)svc_.con.READKEY();
    svc_.con.TEXTCOLOR(kTextColor);
    svc_.con.TEXTBACKGROUND(kTextBack);
    listing_.reset();
    svc_.con.WINDOW(1, 2, 80, 25);
  }

 private:
  Services& svc_;
  EditorState& st_;
  std::optional<ModalBox> listing_;
};

}  // namespace

void ASSEMBLE(Services& svc, EditorState& st) {
  EditorAsmView view(svc, st);
  AsmRun run(st, svc.heap, svc.fs, view);
  run.DAT.copiesMayGoTo(svc.emergencyDirs);
  const auto was = std::tuple(st.AKT, st.LINE, st.XCUR, st.BOTTOM);
  const AsmOutcome outcome = run.ASSEMBLE(st.SOURCENAME.view());
  st.DONE = outcome == AsmOutcome::Done;
  if (st.DONE) return;
  if (outcome == AsmOutcome::Interrupted) {
    // The program ends next; its emergency copy gets the text as it was.
    (void)st.history.cancel();
    std::tie(st.AKT, st.LINE, st.XCUR, st.BOTTOM) = was;
    return;
  }
  // A failure reported without a line (no memory for a label, the object
  // file) may leave AKT on another line: it is placed as the error box
  // places a line.
  if (st.LINE != std::get<1>(was)) st.YCUR = rowAfterJump(st.LINE);
}

}  // namespace kx9
