// Dc: the D compiler's program-wide state that the rest of the program
// reads. The queue of new strings lives here because every source language
// (D, TRA, BAF, TP2) adds to it while it resolves literal texts, and the
// driver appends it to the string tables once, at the end of the run.
#pragma once

#include <deque>

#include "core/tlk.h"

namespace Dc {

// New strings that received string-table indices during the run, in index
// order.
inline std::deque<Tlk::lse> strings_to_add;

// The index the next new string receives; the driver sets it to the number
// of dialog.tlk entries once the game is loaded.
inline int next_strref = 0;

}  // namespace Dc
