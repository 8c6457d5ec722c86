#pragma once
// Cursor movement: the arrow keys, PgUp/PgDn, Home, End and Tab.
#include "editor/state.h"
#include "wind/services.h"

namespace kx9 {

void CURSOR_UP(Services& svc, EditorState& st);
void CURSOR_DOWN(Services& svc, EditorState& st);
void CURSOR_LEFT(Services& svc, EditorState& st);
void CURSOR_RIGHT(Services& svc, EditorState& st);
void PAGE_UP(Services& svc, EditorState& st);
void PAGE_DOWN(Services& svc, EditorState& st);
void POS1(Services& svc, EditorState& st);
void LINE_END(Services& svc, EditorState& st);
void TAB(Services& svc, EditorState& st);

}  // namespace kx9
