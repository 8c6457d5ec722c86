#pragma once
// The file-name field of the prompt box.
#include "wind/bstring.h"
#include "wind/services.h"

namespace kx9 {

// Reads a name at the console cursor; Enter sets DONE and FNAME, Esc clears
// DONE and leaves FNAME as it was. A name without "." gets ".kx9".
void FILENAME(Services& svc, STRING79& FNAME, bool& DONE);

}  // namespace kx9
