#include "core/var.h"

#include <unordered_set>

#include "core/arch2.h"
#include "core/errors.h"
#include "core/util.h"
#include "core/util_parse.h"

namespace Var {

namespace {

// A tuple of the array's list, hashed and compared by its contents; the
// list's nodes never move, so the set points into it.
struct Tuple_hash {
  std::size_t operator()(const index_tuple* t) const noexcept {
    std::size_t h = t->size();
    for (const std::string& part : *t) h = (h ^ std::hash<std::string>{}(part)) * 0x100000001b3ull + 0x9e37;
    return h;
  }
};
struct Tuple_equal {
  bool operator()(const index_tuple* a, const index_tuple* b) const noexcept { return *a == *b; }
};
using Tuple_set = std::unordered_set<const index_tuple*, Tuple_hash, Tuple_equal>;

struct Store {
  table vars;
  std::unordered_map<std::string, std::list<index_tuple>> arrays;
  std::unordered_map<std::string, Tuple_set> members;  // the tuples of each list
  bool platform_set = false;
  Store() {
    vars.reserve(255);
    arrays.reserve(255);
    members.reserve(255);
  }
};

Store& raw_store() {
  static Store s;
  return s;
}

// The store as every operation sees it: on first use the built-in
// constants and then the platform variables are bound, in that order.
Store& store() {
  Store& s = raw_store();
  if (!s.platform_set) {
    // Start-up work, done before any option could ask for traces.
    s.platform_set = true;
    bool trace = debug_assign;
    debug_assign = false;
    all_the_assoc();
    Arch2::associate_these();
    debug_assign = trace;
  }
  return s;
}

std::string key_of(const std::string& name) { return "%" + name + "%"; }

void replace_newest(const std::string& key, var_value v) {
  std::vector<var_value>& stack = store().vars[key];
  if (stack.empty())
    stack.push_back(std::move(v));
  else
    stack.back() = std::move(v);
}

void push(const std::string& key, var_value v) { store().vars[key].push_back(std::move(v)); }

const var_value& newest(const std::string& key) {
  Store& s = store();
  auto it = s.vars.find(key);
  if (it == s.vars.end() || it->second.empty()) throw Not_found();
  return it->second.back();
}

}  // namespace

std::string text_of(const var_value& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
  return std::get<std::string>(v);
}

table& variables() { return store().vars; }

const std::unordered_map<std::string, std::list<index_tuple>>& arrays() { return store().arrays; }

void record_array_index(const std::string& array, const index_tuple& index) {
  Store& s = store();
  Tuple_set& seen = s.members[array];
  if (seen.count(&index)) return;
  std::list<index_tuple>& l = s.arrays[array];
  l.push_front(index);
  seen.insert(&l.front());
}

void declare_array(const std::string& array) {
  Store& s = store();
  s.members[array];
  s.arrays[array];
}

void clear_array(const std::string& array) {
  Store& s = store();
  s.members.erase(array);
  s.arrays.erase(array);
}

void clear_arrays() {
  Store& s = store();
  s.members.clear();
  s.arrays.clear();
}

void set_int32(const std::string& name, std::int32_t value) {
  std::string key = key_of(name);
  if (debug_assign) Util::log_and_print("SET %s = %ld\n", key, value);
  replace_newest(key, value);
}

void set_string(const std::string& name, const std::string& value) {
  std::string key = key_of(name);
  if (debug_assign) Util::log_and_print("SET %s = ~%s~\n", key, value);
  replace_newest(key, value);
}

void add_local_int32(const std::string& name, std::int32_t value) {
  std::string key = key_of(name);
  if (debug_assign) Util::log_and_print("SET %s = %ld\n", key, value);
  push(key, value);
}

void add_local_string(const std::string& name, const std::string& value) {
  std::string key = key_of(name);
  if (debug_assign) Util::log_and_print("LOCAL_SET %s = ~%s~\n", key, value);
  push(key, value);
}

void remove_local(const std::string& name) {
  Store& s = store();
  auto it = s.vars.find(key_of(name));
  if (it == s.vars.end()) return;
  if (!it->second.empty()) it->second.pop_back();
  if (it->second.empty()) s.vars.erase(it);
}

std::int32_t get_int32(const std::string& key) {
  const var_value& v = newest(key);
  if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
  if (auto n = int32_of_literal(std::get<std::string>(v))) return *n;
  throw Failure("int_of_string");
}

std::string get_string_exact(const std::string& key) { return text_of(newest(key)); }

bool is_set(const std::string& key) {
  Store& s = store();
  auto it = s.vars.find(key);
  return it != s.vars.end() && !it->second.empty();
}

std::string get_string(std::string_view text) {
  Store& s = store();
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  std::string key;
  while (true) {
    size_t i = text.find('%', pos);
    if (i == std::string_view::npos) break;
    // A reference needs at least one byte other than '%' before the closing
    // sign; "%%" starts none, so the scan moves on to the second sign.
    if (i + 1 >= text.size() || text[i + 1] == '%') {
      out.append(text, pos, i + 1 - pos);
      pos = i + 1;
      continue;
    }
    size_t j = text.find('%', i + 1);
    if (j == std::string_view::npos) break;  // no partner: nothing matches later either
    key.assign(text, i, j + 1 - i);
    auto it = s.vars.find(key);
    out.append(text, pos, i - pos);
    if (it != s.vars.end() && !it->second.empty()) {
      // Appended in place: no copy of the value on the way.
      const var_value& v = it->second.back();
      if (const auto* str = std::get_if<std::string>(&v))
        out += *str;
      else
        out += std::to_string(std::get<std::int32_t>(v));
    } else {
      out += key;
    }
    pos = j + 1;
  }
  out.append(text, pos, std::string_view::npos);
  if (debug_assign) Util::log_and_print("GET ~%s~ = ~%s~\n", std::string(text), out);
  return out;
}

void clear_var() { store().vars.clear(); }

void assoc(const std::string& bare_name, std::int32_t value) {
  std::vector<var_value>& stack = raw_store().vars[bare_name];
  if (stack.empty())
    stack.emplace_back(value);
  else
    stack.back() = value;
}

const std::vector<std::pair<const char*, std::int32_t>>& builtin_constants() {
  static const std::vector<std::pair<const char*, std::int32_t>> table{
      {"AREA_CITY", 252},
      {"AREA_DAY", 260},
      {"AREA_DUNGEON", 256},
      {"AREA_FOREST", 248},
      {"AREA_NIGHT", 264},
      {"ATTACK1", 220},
      {"ATTACK2", 224},
      {"ATTACK3", 228},
      {"ATTACK4", 232},
      {"BATTLE_CRY1", 200},
      {"BATTLE_CRY2", 204},
      {"BATTLE_CRY3", 208},
      {"BATTLE_CRY4", 212},
      {"BATTLE_CRY5", 216},
      {"BIO", 460},
      {"BORED", 196},
      {"COMPLIMENT1", 352},
      {"COMPLIMENT2", 356},
      {"COMPLIMENT3", 360},
      {"CRITICAL_HIT", 424},
      {"CRITICAL_MISS", 428},
      {"DAMAGE", 236},
      {"DESC", 84},
      {"DIALOGUE_DEFAULT", 412},
      {"DIALOGUE_HOSTILE", 408},
      {"DYING", 240},
      {"EXISTANCE1", 444},
      {"EXISTANCE2", 448},
      {"EXISTANCE3", 452},
      {"EXISTANCE4", 456},
      {"EXISTANCE5", 460},
      {"HAPPY", 172},
      {"HURT", 244},
      {"IDENTIFIED_DESC", 84},
      {"INITIAL_MEETING", 164},
      {"INSULT", 340},
      {"INTERACTION1", 320},
      {"INTERACTION2", 324},
      {"INTERACTION3", 328},
      {"INTERACTION4", 332},
      {"INTERACTION5", 336},
      {"INVENTORY_FULL", 436},
      {"LEADER", 188},
      {"MISCELLANEOUS", 384},
      {"MORALE", 168},
      {"NAME1", 8},
      {"NAME2", 12},
      {"PICKED_POCKET", 440},
      {"REACT_TO_DIE_GENERAL", 376},
      {"REACT_TO_DIE_SPECIFIC", 380},
      {"RESPONSE_TO_COMPLIMENT2", 388},
      {"RESPONSE_TO_COMPLIMENT3", 392},
      {"RESPONSE_TO_INSULT1", 396},
      {"RESPONSE_TO_INSULT2", 400},
      {"RESPONSE_TO_INSULT3", 404},
      {"SELECT_ACTION1", 292},
      {"SELECT_ACTION2", 296},
      {"SELECT_ACTION3", 300},
      {"SELECT_ACTION4", 304},
      {"SELECT_ACTION5", 308},
      {"SELECT_ACTION6", 312},
      {"SELECT_ACTION7", 316},
      {"SELECT_COMMON1", 268},
      {"SELECT_COMMON2", 272},
      {"SELECT_COMMON3", 276},
      {"SELECT_COMMON4", 280},
      {"SELECT_COMMON5", 284},
      {"SELECT_COMMON6", 288},
      {"SELECT_RARE1", 416},
      {"SELECT_RARE2", 420},
      {"SPECIAL1", 364},
      {"SPECIAL2", 368},
      {"SPECIAL3", 372},
      {"TARGET_IMMUNE", 432},
      {"TIRED", 192},
      {"UNHAPPY_ANNOYED", 176},
      {"UNHAPPY_BREAKING", 184},
      {"UNHAPPY_SERIOUS", 180},
      {"UNIDENTIFIED_DESC", 80},
      {"HIDDEN_IN_SHADOWS", 444},
      {"SPELL_DISRUPTED", 448},
      {"SET_A_TRAP", 452},
      {"STORE_NAME", 12},
      {"SCRIPT_OVERRIDE", 584},
      {"SCRIPT_CLASS", 592},
      {"SCRIPT_RACE", 600},
      {"SCRIPT_GENERAL", 608},
      {"SCRIPT_DEFAULT", 616},
      {"DEATHVAR", 640},
      {"DIALOG", 716},
      {"AREA_SCRIPT", 148},
      {"SCRIPT_AREA", 148},
      {"PORTRAIT_SMALL", 52},
      {"PORTRAIT_LARGE", 60},
      {"DIALOG_DEFAULT", 412},
      {"DIALOG_HOSTILE", 408},
      {"UNHAPPY_BREAKING_POINT", 184}
      };
  return table;
}

void all_the_assoc() {
  for (const auto& [name, value] : builtin_constants()) assoc(name, value);
}

std::optional<std::int32_t> int32_of_literal(std::string_view s) {
  return Util::int_of_string_opt(s, true);
}

}  // namespace Var
