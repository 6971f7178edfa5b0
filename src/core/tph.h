// Tph: the files built into the program, which TP2 code can include by name
// as if they were on disk.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Tph {

// (file name, text) of every built-in file.
const std::vector<std::pair<std::string, std::string>>& builtin_files();

}  // namespace Tph
