#pragma once
// Loading a text: its lines are read straight into blocks of records, which
// the list then adopts whole; on a large file other threads have each
// block's pages there before it is filled.
#include <functional>

#include "editor/linelist.h"

namespace kx9 {

class LineSource;

// Appends every line of the source, cut or blank-padded to 79 columns.
// Stops when a record cannot be had (NoMemory) or when `interrupted`, asked
// before each read after the first and every few thousand lines, says so;
// the lines read until then stay appended.
enum class Loaded { All, NoMemory, Interrupted };
Loaded loadText(LineList& text, LineSource& in, const std::function<bool()>& interrupted = {});

}  // namespace kx9
