// Bcs: the games' compiled scripts.
//
// A script is a list of condition-response blocks: when every trigger of a
// block holds, one of its weighted responses is carried out. This unit owns
// the in-memory model every script operation shares, the writer of the
// games' BCS text (the reader is the grammar in bcsparser.y), the IDS maps
// that give script numbers their names (loaded once per game and kept for
// the run), the mapping between trigger and action records and the
// argument lists of their prototypes, and the BAF printer that turns a
// compiled script back into source text. The BAF compiler (bafparser.h)
// builds the model from source text.
//
// The layout of an object specifier in BCS text depends on the game's
// script style: BG and IWD1 share one, IWD2 and PST have their own. The
// reader recognises the layout by the count of numbers; the writer and the
// printer choose it by the style of the game they are given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/load.h"
#include "core/util.h"
#include "scripts/ids.h"

namespace Bcs {

// ---------------------------------------------------------------------------
// The script model

// Written "[a.b.c.d]"; (-1, -1, -1, -1) is the empty region.
struct rect {
  std::int32_t a = -1, b = -1, c = -1, d = -1;
  bool operator==(const rect&) const = default;
};
inline rect empty_rect() { return {}; }

struct point {
  std::int32_t x = 0, y = 0;
  bool operator==(const point&) const = default;
};

// One object specifier. The IDS file naming each field's values is given
// after it. `id1` is the innermost object function, each next identifier
// the function applied around the previous one.
struct object_param {
  std::int32_t ea = 0;          // EA
  std::int32_t faction = 0;     // FACTION (PST only)
  std::int32_t team = 0;        // TEAM (PST only)
  std::int32_t general = 0;     // GENERAL
  std::int32_t race = 0;        // RACE
  std::int32_t subrace = 0;     // SUBRACE (IWD2 only)
  std::int32_t char_class = 0;  // CLASS
  std::int32_t specific = 0;    // SPECIFIC
  std::int32_t gender = 0;      // GENDER
  std::int32_t alignment = 0;   // ALIGN (ALIGNMNT in IWD2)
  std::int32_t id1 = 0, id2 = 0, id3 = 0, id4 = 0, id5 = 0;  // OBJECT
  std::string object_name;      // a creature's script name; empty when none
  rect region;                  // (IWD2 and PST)
  std::int32_t avclass = 0;     // AVCLASS (IWD2 only)
  std::int32_t classmsk = 0;    // CLASSMSK (IWD2 only)
  bool operator==(const object_param&) const = default;
};

struct trigger {
  std::int32_t trigger_id = 0;  // TRIGGER.IDS
  bool negated = false;
  std::int32_t trigger_int1 = 0;
  std::int32_t trigger_int2 = 0;
  std::string trigger_string1;
  std::string trigger_string2;
  object_param trigger_object;
  point trigger_point;
  std::int32_t trigger_int3 = 0;
  bool operator==(const trigger&) const = default;
};

struct action {
  std::int32_t action_id = 0;  // ACTION.IDS
  // The creature that is to perform the action; empty unless the source
  // gave the action to another creature with ActionOverride.
  object_param actor;
  object_param action_object2;
  object_param action_object3;
  std::int32_t action_int1 = 0;
  point action_point;
  std::int32_t action_int2 = 0;
  std::int32_t action_int3 = 0;
  std::string action_string1;
  std::string action_string2;
  bool operator==(const action&) const = default;
};

struct response {
  int weight = 0;
  std::vector<action> actions;
  bool operator==(const response&) const = default;
};

struct condition_response {
  std::vector<trigger> triggers;
  std::vector<response> responses;
  bool operator==(const condition_response&) const = default;
};

using script = std::vector<condition_response>;

// Fresh empty records (every number 0, names empty, the region empty).
inline object_param empty_object_param() { return {}; }
inline trigger empty_trigger() { return {}; }
inline action empty_action() { return {}; }

// Whether any field the printer shows is set: the numbers other than
// `subrace`, `avclass` and `classmsk`, or the name (the region is not
// looked at).
bool non_empty_object(const object_param& o);

// ---------------------------------------------------------------------------
// Where script text goes

// An open output file or an in-memory text buffer. Every piece of text is
// formatted first and then written whole.
class output_target {
 public:
  static output_target ToChannel(Util::Out_channel& oc) { return output_target(&oc, nullptr); }
  static output_target ToBuffer(std::string& buffer) { return output_target(nullptr, &buffer); }
  void write(std::string_view text) {
    if (buffer_) buffer_->append(text);
    else channel_->write(text);
  }

 private:
  output_target(Util::Out_channel* c, std::string* b) : channel_(c), buffer_(b) {}
  Util::Out_channel* channel_;
  std::string* buffer_;
};

// What the BAF printer prints: a whole script, an action list or a
// trigger list.
struct Script {
  const script& blocks;
};
struct Actions {
  const std::vector<action>& list;
};
struct Triggers {
  const std::vector<trigger>& list;
};
using script_text = std::variant<Script, Actions, Triggers>;

// ---------------------------------------------------------------------------
// BCS text

// Writes the script as BCS text in the game's script style, timed under
// "marshal BCS". Fails with "No scripting style specified." for a game
// without a style. A string the text could not hold as it stands (one with
// a double quote) is refused before anything is written, with a failure
// naming `name` (the script, as the caller knows it) and the string. The
// MISSING_RESREF checks run on the strings of every trigger and action.
void save_bcs(Load::game& g, output_target out, const script& s, std::string_view name = {});

// ---------------------------------------------------------------------------
// The BAF printer

// The text a string-reference printer gives for a string-table index.
using strref_printer = std::function<std::string(std::int32_t)>;

// Prints compiled script text as BAF source. With `comments`, lines that
// name string-table texts or resources get a comment showing them. A given
// `strref` printer writes the arguments that are string references. A
// string the BAF text could not hold as it stands (one with a double
// quote) is refused before anything is written, naming `name` and the
// string.
void print_script_text(Load::game& g, output_target out, const script_text& text, bool comments,
                       const strref_printer* strref = nullptr, std::string_view name = {});

// The check both writers make first: fails naming `name` and the first
// string of the text that holds a double quote (such a string cannot be
// written between double quotes and read back).
void check_strings_writable(const script_text& text, std::string_view name);

// ---------------------------------------------------------------------------
// IDS maps

// The maps of one IDS file over its entries (file order). A key may have
// several entries: a lookup of one gives the entry of the last line with
// that key.
struct ids_map {
  std::vector<Ids::ids_entry> entries;
  std::unordered_map<std::int32_t, std::vector<std::uint32_t>> by_number;  // file order
  std::unordered_map<std::string, std::uint32_t> by_symbol;
  std::unordered_map<std::string, std::uint32_t> by_upper_symbol;
};

ids_map make_ids_map(std::vector<Ids::ids_entry> entries);

// The maps of NAME.IDS of the game (the name in any case, without its
// extension): from the cache of the run, or loaded, parsed and cached. The
// reference stays valid until clear_ids_map of the game.
const ids_map& get_ids_map(Load::game& g, std::string_view name);
// Forgets every IDS map cached for this game ("[*.IDS] forgotten").
void clear_ids_map(Load::game& g);

// Not_found when the file lacks the number.
const Ids::ids_entry& ids_of_int(Load::game& g, std::string_view ids, std::int32_t n);
// Every entry with the number, last line first.
std::vector<const Ids::ids_entry*> every_ids_of_int(Load::game& g, std::string_view ids, std::int32_t n);
// The exact symbol first, then without regard to case; Not_found.
const Ids::ids_entry& ids_of_sym(Load::game& g, std::string_view ids, std::string_view sym);
std::int32_t int_of_sym(Load::game& g, std::string_view ids, std::string_view sym);
// The symbol, or the number in decimal when anything fails (the IDS file
// missing included).
std::string sym_of_int(Load::game& g, std::string_view ids, std::int32_t n);

// The IDS file of position `pos` (from 0) of a bracketed specifier.
const char* ids_file_of_object_position(Load::script_style style, int pos);

// How a trigger's or action's strings hold a variable scope (a six-letter
// area or scope name such as GLOBAL) and a variable name.
enum class concat_kind {
  PlainStrings,  // no joining
  ScopedFirst,   // the first string is scope followed by name
  ScopedBoth,    // both strings are
  ColonSecond,   // the second string is scope ":" name
};
concat_kind is_concat_string(Load::script_style style, std::int32_t n);

// (name, scope) of a joined string: the scope is the first six characters
// (the whole text when shorter), one ":" after it is dropped.
std::pair<std::string, std::string> split6(std::string_view text);
// (name, scope) around the first ":"; Not_found without one.
std::pair<std::string, std::string> splitc(std::string_view text);

// The prototype a compiled trigger or action is printed with: among the
// entries of its number (last line first), the first whose count of string
// arguments fits the record's strings, else the last line.
const Ids::ids_entry& best_ids_of_trigger(Load::game& g, const trigger& t);
const Ids::ids_entry& best_ids_of_action(Load::game& g, const action& a);

// ---------------------------------------------------------------------------
// Argument lists: the values of a trigger's or action's fields in the order
// its prototype takes them. Values are taken by kind, the first of the
// wanted kind each time, so the list is one queue per kind.

using arg_value = std::variant<std::int32_t, std::string, object_param, point>;
using arg_list = std::vector<std::pair<Ids::arg_kind, arg_value>>;

arg_list trigger_to_arg_list(Load::script_style style, const trigger& t, const Ids::ids_entry& e);
// The actor never enters the list (the printer writes it as ActionOverride).
arg_list action_to_arg_list(Load::script_style style, const action& a, const Ids::ids_entry& e);
// Takes out the first value of the kind; nothing when there is none.
std::optional<arg_value> take_first_of_type(arg_list& args, Ids::arg_kind kind);
// The same; fails with "cannot find an argument of the right type".
arg_value get_first_of_type(arg_list& args, Ids::arg_kind kind);

// Whether the formal's name is STRREF or STRINGREF (any case).
bool formal_arg_is_strref(const Ids::formal_arg& f);

// The MISSING_RESREF checks of the resource names in a trigger's or an
// action's strings (`second`: the action's second string).
void check_file_presence_trigger(std::string_view text, std::int32_t n, Load::game& g);
void check_file_presence_action(std::string_view text, std::int32_t n, Load::game& g, bool second);

}  // namespace Bcs
