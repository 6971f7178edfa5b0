// Trb: the private, faster form of a translation file: its entries as read
// (number and text, in file order) in a compact binary layout of our own,
// written by --trbify and read back in place of the TRA text.
//
// Layout (integers 32-bit little-endian):
//   "TRB V1.0"              signature and version
//   count                   number of entries
//   count entries:          number, kind byte, payload
//     kind 0 (#N)           the index
//     kind 1 (literal)      male text, male sound, female text, female
//                           sound, each as length + bytes
//     kind 2 (@N)           the translation number
// Nothing follows the last entry. Every count and length is checked
// against the bytes that remain before anything is allocated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scripts/dparser.h"

namespace Trb {

std::string string_of_entries(const std::vector<Dparser::tra_entry>& entries);
// The entries of a TRB file held in memory; `name` names it in failures
// ("NAME is not a valid TRB file (...)").
std::vector<Dparser::tra_entry> entries_of_string(const std::string& name, std::string_view bytes);

// The same for files; the file is written through a temporary file renamed
// into place.
void save_trb(const std::string& file, const std::vector<Dparser::tra_entry>& entries);
std::vector<Dparser::tra_entry> load_trb(const std::string& file);

}  // namespace Trb
