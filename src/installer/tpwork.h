// Tpwork: the install driver's program-wide state that the command-line
// driver sets from options and reads at the end of the run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Tpwork {

// Per-component results to print when the run ends, in order of arrival:
// (text, component key).
inline std::vector<std::pair<std::string, std::string>> strings_to_print_at_exit;

// --clear-memory: the action interpreter clears its memory after every action.
inline bool clear_memory_flag = false;

}  // namespace Tpwork
