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
//     kind 3 (string change) the entry's index, then the old dialog.tlk
//                           entry and the old dialogf.tlk entry, each as
//                           flags, sound (length + bytes), volume, pitch,
//                           text (length + bytes)
//     kind 4 (text)         position, text (length + bytes)
//     kind 5 (pair)         position, two texts (length + bytes each)
// Nothing follows the last entry. Every count and length is checked
// against the bytes that remain before anything is allocated.
//
// The installer keeps the records of an installed component in the same
// layout: the STRING_SET undo record (kind 3 entries, newest change first),
// the recorded command-line arguments (kind 4) and the answers typed to
// READLN (kind 5). A reader takes only the kinds of its own record.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/load.h"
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

// The installer's records (kinds 3, 4 and 5). Failures as for the entries:
// "NAME is not a valid TRB file (...)".
std::string string_of_str_sets(const std::deque<Load::str_set>& changes);
std::vector<Load::str_set> str_sets_of_string(const std::string& name, std::string_view bytes);
std::string string_of_texts(const std::vector<std::string>& texts);
std::vector<std::string> texts_of_string(const std::string& name, std::string_view bytes);
using text_pair = std::pair<std::string, std::string>;
std::string string_of_pairs(const std::vector<text_pair>& pairs);
std::vector<text_pair> pairs_of_string(const std::string& name, std::string_view bytes);

}  // namespace Trb
