// The adding actions: ADD_KIT, COPY_KIT, ADD_MUSIC, ADD_PROJECTILE and
// ADD_SPELL. Internal to src/interp.
//
// Each takes its numbers from the game's tables first (the next row of a
// table, the next column, the first free spell name), then builds ordinary
// actions (APPEND, APPEND_COL, SET_COL, COPY, COPY_EXISTING) and hands each
// to the action frame, so that every file it touches is timed, backed up
// and recorded like any other. Finally it stores the new number in the
// variable named after the new thing.
//
// A second run finds the thing where the table holds it, behind the row
// number (in PROJECTL.IDS the symbol), sets the variable to the number the
// game already gives it and adds nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/load.h"
#include "tp2/tp.h"

namespace Tpwork {

// What the adding actions need of the interpreter.
struct adding_frame {
  // Runs one generated action through the action frame.
  std::function<void(const Tp::tp_action&)> run;
  // Evaluates a value expression with an empty buffer.
  std::function<std::int32_t(const Tp::tp_pe&)> eval;
};

// 1 + the number that begins the table's last line starting with a digit.
// A table without one, or whose number is no integer, fails after
// "ERROR: cannot find line numbers in %s\n"; so does a table that cannot
// be read.
std::int32_t get_next_line_number(Load::game& g, const std::string& table);
// The number of words of the table's sixth line minus 1 (the columns of a
// 2DA table); "ERROR: cannot find col numbers in %s\n" and a failure when
// it has fewer lines or cannot be read.
int get_next_col_number(Load::game& g, const std::string& table);
// The same over a table's text (Not_found when there is nothing to count).
std::int32_t next_line_number_of(std::string_view text);
int next_col_number_of(std::string_view text);

// The number of the first row of `text` that holds `name` (any case) right
// behind its row number, as a later word boundary ends it.
std::optional<std::int32_t> row_number_of(std::string_view text, const std::string& name);

// "SP%s%d%s%d.SPL": the spell file ADD_SPELL tries as number n of a type's
// prefix and a level.
std::string spell_file_name(const std::string& prefix, int level, int n);

// The generated actions of ADD_KIT, in the order they run, and the patch
// lists of its two table fix-ups (for the tests).
struct kit_numbers {
  std::int32_t kit = 0;           // N, the kit's row in KITLIST.2DA
  int weapprof_column = 0;        // P
  int lower = 0, mixed = 0, help = 0;
  std::vector<std::int32_t> rows;  // the row of each further table
};
Tp::list<Tp::tp_action> add_kit_actions(const Tp::add_kit_spec& k, const kit_numbers& n);
Tp::list<Tp::tp_action> add_kit_fixups(std::size_t temp2_length, std::size_t temp2a_length);

void add_kit(Load::game& g, const Tp::add_kit_spec& k, const adding_frame& f);
void copy_kit(Load::game& g, const Tp::action::COPY_KIT& a, const adding_frame& f);
void add_music(Load::game& g, const Tp::add_music_spec& m, const adding_frame& f);
void add_projectile(Load::game& g, const Tp::add_projectile_spec& p, const adding_frame& f);
void add_spell(Load::game& g, const Tp::action::ADD_SPELL& a, const adding_frame& f);

// COPY_KIT's lookups in the tables of old kit `old_kit`.
std::string kit_line(Load::game& g, const std::string& table, const std::string& old_kit);
std::string kit_column(Load::game& g, const std::string& table, const std::string& old_kit);

}  // namespace Tpwork
