// Automate: the TP2 text that installs a folder of game files.
//
// For each area, creature, effect, item, spell and store file of a folder a
// COPY statement into override, followed by a SAY line for each string
// reference of the file that names an existing dialog.tlk entry above a
// minimum number, with that entry's text. The files are game data of any
// origin: every field is read through the bounds-checked codecs, and a file
// that does not hold what its type promises gets one "Error automating"
// line while the walk goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/load.h"

namespace Automate {

// What one generation works with.
struct settings {
  const Load::game& game;
  std::int32_t min;            // references at or below it are left out
  const Load::printer& out;    // the driver's output
};

// The mode, over the folders in list order. A folder that cannot be
// examined raises; a regular file in the list is passed over. The entries
// of a folder are taken in bytewise order of their names, without "." and
// "..", so that the text is the same on every run.
void automate(const Load::game& g, const std::vector<std::string>& folders, std::int32_t min,
              const Load::printer& out);

// The text for one file: `path` is folder/entry.
void process(const std::string& path, const std::string& entry, const settings& s);

// At most one SAY line for the string reference at `pos`, under `label`.
void consider(std::string_view bytes, std::int64_t pos, std::string_view label, const settings& s);

}  // namespace Automate
