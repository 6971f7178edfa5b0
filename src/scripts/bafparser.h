// Bafparser: the BAF compiler. The grammar (bafparser.y) turns BAF source
// into the script model of Bcs; its support functions look trigger, action
// and object names up in the current game's IDS files, check the actual
// arguments against the IDS prototypes and fill the records.
//
// Three entry points: a whole script, a trigger list and an action list.
// The D compiler checks the trigger and action texts of dialogues with the
// last two while its own parse is under way: the parser runtime and the
// parse contexts are re-entrant, so a nested compile leaves the outer
// parse as it was. A caller that checks such a text pushes a context over
// it (Util::lex_init_from_internal_string) and calls trigger_list or
// action_list with Baflexer::initial on that buffer:
//
//   Util::Context_scope scope(Util::lex_init_from_internal_string(where, text));
//   auto triggers = Bafparser::trigger_list(Baflexer::initial, scope.lexbuf());
//
// Names are resolved against the current game (Load::the_game); literal
// strings are resolved while the text is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/lexbuf.h"
#include "core/parsing.h"
#include "scripts/bcs.h"

namespace Bafparser {

// ---------------------------------------------------------------------------
// Entry points

inline constexpr int entry_script = 1;
inline constexpr int entry_triggers = 2;
inline constexpr int entry_actions = 3;

// A whole script; the end of input must follow it.
Bcs::script baf_file(const Parsing::lexer& lex, Lexbuf& lb);
// A trigger list, ended by the end of input or THEN (not read further).
std::vector<Bcs::trigger> trigger_list(const Parsing::lexer& lex, Lexbuf& lb);
// An action list, ended by the end of input, END or RESPONSE.
std::vector<Bcs::action> action_list(const Parsing::lexer& lex, Lexbuf& lb);

// The grammar's tables, for callers that run the parser runtime themselves
// with entry point 1, 2 or 3 (a script, a std::vector<Bcs::trigger>, a
// std::vector<Bcs::action>).
const Parsing::tables& parse_tables();

// ---------------------------------------------------------------------------
// Actual arguments as written

// An item of a bracketed specifier [a.b.c]: a number (ANYONE is 0) or a
// symbol.
using bracket_item = std::variant<std::int32_t, std::string>;

struct baf_arg;
struct ArgSymbol {
  std::string s;  // a bare word
};
struct ArgInt {
  std::int32_t n;  // a number, #number, or a resolved string
};
struct ArgString {
  std::string s;  // a double-quoted or long string
};
struct ArgBracket {
  std::vector<bracket_item> items;
};
struct ArgCall {
  std::string f;  // an object function around its argument
  std::unique_ptr<baf_arg> inner;
};
struct ArgWithRegion {
  std::unique_ptr<baf_arg> inner;
  std::optional<Bcs::rect> region;
};
struct baf_arg {
  std::variant<ArgSymbol, ArgInt, ArgString, ArgBracket, ArgCall, ArgWithRegion> v;
};

// ---------------------------------------------------------------------------
// Argument values handed to the record builders: the pairs (kind, value) of
// Bcs, taken by kind from a list held while a record is filled.

using arg_value = Bcs::arg_value;
using arg_list = Bcs::arg_list;

// The first value of the kind, taken out; when there is none, the kind's
// default (an empty object, (0, 0), "", 0); "arg_action" for an action.
arg_value get_next_of_type(arg_list& cell, Ids::arg_kind kind);
std::int32_t get_next_int(arg_list& cell);
std::string get_next_string(arg_list& cell);
Bcs::object_param get_next_object(arg_list& cell);
Bcs::point get_next_point(arg_list& cell);

// The actual arguments checked against the formal ones, pairwise from the
// left, and converted; `w` names the trigger or action in the reports.
arg_list verify_arg_list(const std::string& w, const std::vector<baf_arg>& actuals,
                         const std::vector<Ids::formal_arg>& formals);

// Whether a variable scope names an area or scope the game knows.
bool valid_var_area(const std::string& t);

// Joins the scope and name strings of triggers and actions whose strings
// hold them joined (one pair, two pairs) at the front of the list.
void fixup_concat(arg_list& cell);
void fixup_concat2(arg_list& cell);

// Filling an object specifier from an argument; `level` counts the object
// functions still free (4 for the innermost, down to 0).
void handle_compound_or_bracket(Bcs::object_param& o, int& level, const baf_arg& a);
void handle_bracket_list(const std::vector<bracket_item>& items, int pos, Bcs::object_param& o);
void assign_compound(std::int32_t value, int level, Bcs::object_param& o);
void assign_bracket(std::int32_t value, int pos, Bcs::object_param& o, Load::script_style style);

}  // namespace Bafparser
