// Kit: the kits (character sub-classes) a game already has, written out as
// the ADD_KIT statements that would add them again.
//
// --extract-kits N writes one ADD_KIT statement per KITLIST.2DA row whose
// number is above N on the driver's output, writes each kit's ability table
// and every spell those tables name into the output folder, and then runs
// TP2 generation over that folder for the spells' strings. Everything here
// comes from game data: names taken from the tables never choose a path
// outside the output folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/load.h"
#include "core/regexp.h"

namespace Kit {

// A table's text cut at every run of CR and LF; empty lines vanish.
std::vector<std::string> lines(std::string_view text);
// A line cut at every run of blanks and tabs; no empty words.
std::vector<std::string> words(std::string_view line);

// The 2DA resource `table` (override folders searched) as its lines.
std::vector<std::string> load(Load::game& g, const std::string& table);

// The first line in which the leftmost match of the expression starts at
// the line's first byte (a later match in a line does not count); Not_found
// when there is none.
const std::string& get_line_starting_with(const std::vector<std::string>& lines, const Regexp::regexp& re);
// The line that starts with `name` (a case-sensitive expression); when none
// does, a "cannot find line" message and the placeholder text.
std::string get_line(const std::vector<std::string>& lines, const std::string& name);
inline constexpr std::string_view placeholder = "!XXX YOU MUST FIX ME XXX!";

// The column headed by `name`: the line holding it as word i sets the
// position to i + 1 (the rows carry a label before their values), and every
// later line gives its word at that position. Empty when no line holds the
// name; a later line without that word raises Invalid_argument.
std::vector<std::string> get_col(const std::vector<std::string>& lines, const std::string& name);

// A table that a KITTABLE row names, with its lines.
struct listed_table {
  std::string name;
  std::vector<std::string> lines;
};
// Every word of every KITTABLE line of at least 8 words that reads as a 2DA
// resource, newest first (a word read twice is listed twice).
std::vector<listed_table> kittable_tables(Load::game& g, const std::vector<std::string>& kittable);
// The names of the tables with a line whose second word is the kit number.
std::vector<std::string> kittable_mentions(const std::vector<listed_table>& tables, std::int32_t kit);

// Adds the spells an ability table names (words like GA_SPCL101, without
// their first three bytes) to the set, in order, a repeated name again.
void process_ability(std::string_view contents, std::vector<std::string>& abilities);

// Whether a name taken from game data may be used as a file name inside
// the output folder: it holds no "/", no "\" and no "..".
bool stays_in_folder(std::string_view name);

// The mode: `out` writes on the driver's output, `folder` is the output
// folder, `n` the last row number left out. A missing table among the twelve
// raises before any kit is written. Returns false when a kit failed: its
// message is printed, nothing after it runs, and the run is to end with exit
// code 1 once the closing steps have run.
[[nodiscard]] bool extract(Load::game& g, const Load::printer& out, const std::string& folder, std::int32_t n);

}  // namespace Kit
