// Dparser: the grammar of D files, TRA files and the installed-components
// log (one table set, three entry points) and what its rules build.
#pragma once

#include <vector>

#include "scripts/dlg.h"

namespace Dparser {

// One TRA definition: @number = text.
struct tra_entry {
  int number = 0;
  Dlg::tlk_string text;
  bool operator==(const tra_entry&) const = default;
};

}  // namespace Dparser
