#pragma once
// The status bar on row 1: window 6 of the window unit.
#include <cstdint>
#include <string_view>

#include "editor/state.h"
#include "wind/wind.h"

namespace kx9 {

// Makes window 6 with its fixed texts and puts it up.
void buildStatusBar(WIND& wind, std::string_view SOURCENAME);
// Writes the mode, line, column and file name fields and copies the bar to
// the screen.
void KOPF(WIND& wind, bool INSERT, std::int32_t LINE, std::uint8_t COL, std::string_view FNAME);
inline void KOPF(WIND& wind, const EditorState& st) {
  KOPF(wind, st.INSERT, st.LINE, st.XCUR, st.SOURCENAME.view());
}

}  // namespace kx9
