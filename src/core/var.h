// Var: the variable store of TP2 scripts.
//
// One program-wide store for the whole run. A key holds a stack of
// bindings of which the newest is visible: set operations replace the
// newest binding, local operations push and pop. Variables live under their
// name wrapped in percent signs (%count%); the 97 built-in integer
// constants live under their bare names (NAME1). Keys compare byte for byte.
//
// The store is created on first use with the built-in constants and the
// platform variables VARNU_ARCH, VARNU_OS and VARNU_VER already bound.
//
// Scripts read and write variables at every pass of their loops, so the
// store is flat: one open-addressing index of 32-bit hashes over a dense
// array of keys, each holding its newest binding inline (the shadowed ones,
// rare, behind it). Lookups take the key as a view; no key is built to find
// one.
#pragma once

#include <cstdint>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Var {

// A 32-bit signed integer or a text of bytes.
using var_value = std::variant<std::int32_t, std::string>;
inline bool is_int32(const var_value& v) { return std::holds_alternative<std::int32_t>(v); }
// A string unchanged, an integer in decimal.
std::string text_of(const var_value& v);

// The newest binding of the key as it is (no percent signs added), or
// nullptr when it has none. Valid until the store next changes.
const var_value* find(std::string_view key);
// The same for the variable %NAME%.
const var_value* find_variable(std::string_view name);
// Makes room for `more` keys beyond those bound now.
void reserve(std::size_t more);
// A hint that %NAME% is about to be read or set: its place in the index is
// fetched into the cache meanwhile. Loops over many distinct variables (a
// whole 2DA read into variables) give it a few names ahead.
void prefetch_variable(std::string_view name);

// Array name -> the index tuples assigned so far, newest first; each tuple
// at most once. The elements themselves are ordinary variables.
using index_tuple = std::vector<std::string>;
const std::unordered_map<std::string, std::list<index_tuple>>& arrays();
// Adds the tuple to the array's list (at the front) unless it is there, in
// constant time: a hash set of the tuples stands beside each list.
void record_array_index(const std::string& array, const index_tuple& index);
// Makes the array exist, without elements when it has none yet.
void declare_array(const std::string& array);
// Forgets one array's element list (PATCH_CLEAR_ARRAY); its element
// variables keep their values.
void clear_array(const std::string& array);
// Forgets every array.
void clear_arrays();

// --debug-assign: every setter, push and substitution prints a trace line.
inline bool debug_assign = false;
// The %argv[n]% values the install driver recorded for a component.
inline std::optional<std::vector<std::string>> recorded_argv;

// Setters take the name without percent signs.
void set_int32(std::string_view name, std::int32_t value);
void set_string(std::string_view name, std::string_view value);
void add_local_int32(std::string_view name, std::int32_t value);
void add_local_string(std::string_view name, std::string_view value);
// Drops the newest binding of %NAME%; nothing when there is none.
void remove_local(std::string_view name);

// Readers take the key as it is (no percent signs added). Not_found when
// unbound; get_int32 raises Failure("int_of_string") for a text that is no
// integer literal.
std::int32_t get_int32(std::string_view key);
std::string get_string_exact(std::string_view key);
// Whether the key has a binding.
bool is_set(std::string_view key);

// The text with every "%NAME%" (a percent sign, one or more other bytes, a
// percent sign) replaced by the value bound to that key, left to right in
// one pass; unbound references stay as written. Never raises.
std::string get_string(std::string_view text);

// Removes every binding, the built-in constants included (arrays stay).
void clear_var();
// Replaces the newest binding of the bare key by an integer.
void assoc(std::string_view bare_name, std::int32_t value);
// Binds the 97 built-in constants.
void all_the_assoc();
// The built-in constants in binding order.
const std::vector<std::pair<const char*, std::int32_t>>& builtin_constants();

// The integer-literal rules of the language: [-][0x|0o|0b]digit{digit|_};
// a decimal magnitude up to 2147483648, a prefixed one up to 0xFFFFFFFF,
// wrapping to 32 bits. nullopt for anything else.
std::optional<std::int32_t> int32_of_literal(std::string_view text);

}  // namespace Var
