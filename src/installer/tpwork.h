// Tpwork: the install driver's program-wide state that the command-line
// driver reads at the end of the run. The interpreter's own state
// (clear_memory_flag and the rest) is in interp/tpwork.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interp/tpwork.h"

namespace Tpwork {

// Per-component results to print when the run ends, in order of arrival:
// (text, component key).
inline std::vector<std::pair<std::string, std::string>> strings_to_print_at_exit;

}  // namespace Tpwork
