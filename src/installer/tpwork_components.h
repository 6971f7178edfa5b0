// Tpwork: the numbers of a TP2 file's components.
//
// Components are numbered in file order: a component with a DESIGNATED flag
// takes that number, any other the number of the one before it plus one, the
// first 0. Numbers need not be contiguous and two components may share one;
// a lookup by number takes the first component in file order that has it.
#pragma once

#include <string>
#include <vector>

#include "tp2/tp.h"

namespace Tpwork {

// The number of each component, in file order.
std::vector<int> component_numbers(const Tp::tp_file& f);

// The first component numbered n, or nullptr.
const Tp::tp_mod* find_nth_module(const Tp::tp_file& f, int n);

// The same; when none has the number, Not_found, after logging "%s's %dth
// component not found." (file name, n) when `report`.
const Tp::tp_mod& get_nth_module(const Tp::tp_file& f, int n, bool report);

// The highest component number (0 for a file without components).
int get_last_module_index(const Tp::tp_file& f);

}  // namespace Tpwork
