// The IDS maps of the games (loaded on first use, cached per game for the
// run), the tables of joined scope-and-name strings, the mapping between
// trigger and action records and their prototypes' argument lists, and the
// MISSING_RESREF checks of script strings.

#include <algorithm>
#include <initializer_list>

#include "core/modder.h"
#include "core/stats.h"
#include "core/util_parse.h"
#include "scripts/bcs.h"
#include "scripts/idslexer.h"
#include "scripts/idsparser.h"

namespace Bcs {

// ---------------------------------------------------------------------------
// Maps and the cache

ids_map make_ids_map(std::vector<Ids::ids_entry> entries) {
  ids_map m;
  // The three maps hold positions in `entries`, so the vector must not be reordered or shortened
  // once they are filled.
  m.entries = std::move(entries);
  const std::size_t n = m.entries.size();
  m.by_number.reserve(n);
  m.by_symbol.reserve(n);
  m.by_upper_symbol.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Ids::ids_entry& e = m.entries[i];
    // Positions 0 and 3 with the number 5 give {0, 3}, whose back() is the last line. The symbol
    // maps overwrite instead, so they too end up at the last line with the key.
    m.by_number[e.number].push_back(i);
    m.by_symbol[e.symbol] = i;
    m.by_upper_symbol[Util::uppercase(e.symbol)] = i;
  }
  return m;
}

namespace {

// game_path -> upper-cased IDS name -> maps.
using game_maps = std::unordered_map<std::string, std::unique_ptr<ids_map>>;
// The maps are held by unique_ptr, so an ids_map stays at its address when a table grows; the
// references get_ids_map hands out depend on it.
std::unordered_map<std::string, game_maps>& cache() {
  static std::unordered_map<std::string, game_maps> c(3);
  return c;
}

// "[0-9][0-9]* .*" at the start of the first line.
bool first_line_is_entry(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // At least one digit is needed, and a blank right after the digits. "12 Foo" passes; a line with
  // just a count such as "154" fails, as no blank follows the digits.
  return i > 0 && i < text.size() && text[i] == ' ';
}

std::unique_ptr<ids_map> load_ids_map(Load::game& g, const std::string& name) {
  std::string text = Load::load_resource("get_ids_map", g, true, name, "IDS").first;
  std::size_t nl = text.find('\n');
  // A text without a line feed is treated as if the file were absent, even when it holds one
  // entry.
  if (nl == std::string::npos) throw Not_found();
  bool keep = first_line_is_entry(text);
  if (Util::debug_mode) Util::log_and_print("%s.ids: the first line is %sOK\n", name, keep ? "" : "not ");
  // The dropped line keeps its line feed, so the parse's line numbers are
  // the file's.
  if (!keep) text.erase(0, nl);
  // The two IWD styles read their IDS files with the second lexer, ACTION and TRIGGER excepted.
  // The plain comparison works because get_ids_map passes the name in upper case.
  const bool second = (g.script_style == Load::script_style::IWD1 || g.script_style == Load::script_style::IWD2) &&
                      name != "ACTION" && name != "TRIGGER";
  const Parsing::lexer lex = second ? Parsing::lexer(Idslexer2::initial) : Parsing::lexer(Idslexer::initial);
  std::vector<Ids::ids_entry> entries;
  {
    // `text` is moved into the lexer's buffer and must not be used after this.
    Util::Context_scope scope(Util::lex_init_from_string(name, std::move(text)));
    entries = Stats::time("parsing .ids files", [&] { return Idsparser::ids_file(lex, scope.lexbuf()); });
  }
  Util::log_or_print_modder("[%s.IDS] parsed\n", name);
  return std::make_unique<ids_map>(make_ids_map(std::move(entries)));
}

}  // namespace

// Looks in the game's table under the upper-cased name and loads on a miss. When loading throws,
// the map has not been stored, so the next call for the same name tries again.
const ids_map& get_ids_map(Load::game& g, std::string_view ids) {
  const std::string name = Util::uppercase(ids);
  auto& all = cache();
  auto game_it = all.find(g.game_path);
  if (game_it != all.end()) {
    auto it = game_it->second.find(name);
    if (it != game_it->second.end()) return *it->second;
  }
  std::unique_ptr<ids_map> m = load_ids_map(g, name);
  // Loading may have run other lookups: find the game's table again.
  game_maps& maps = all.try_emplace(g.game_path, game_maps(511)).first->second;
  auto& slot = maps[name];
  slot = std::move(m);
  return *slot;
}

// Destroys the maps, so references and entry pointers taken from them for this game are dead
// afterwards. The game's emptied table stays in the cache; a game without a table returns with no
// message.
void clear_ids_map(Load::game& g) {
  auto& all = cache();
  auto it = all.find(g.game_path);
  if (it == all.end()) return;
  it->second.clear();
  Util::log_or_print("[*.IDS] forgotten\n");
}

const Ids::ids_entry& ids_of_int(Load::game& g, std::string_view ids, std::int32_t n) {
  const ids_map& m = get_ids_map(g, ids);
  auto it = m.by_number.find(n);
  if (it == m.by_number.end()) throw Not_found();
  return m.entries[it->second.back()];
}

// The pointers lead into the cached map and last as long as it does. A number the file lacks gives
// an empty list here, where ids_of_int throws. best_of relies on the last line being in front.
std::vector<const Ids::ids_entry*> every_ids_of_int(Load::game& g, std::string_view ids, std::int32_t n) {
  const ids_map& m = get_ids_map(g, ids);
  std::vector<const Ids::ids_entry*> res;
  auto it = m.by_number.find(n);
  if (it == m.by_number.end()) return res;
  res.reserve(it->second.size());
  for (auto i = it->second.rbegin(); i != it->second.rend(); ++i) res.push_back(&m.entries[*i]);
  return res;
}

const Ids::ids_entry& ids_of_sym(Load::game& g, std::string_view ids, std::string_view sym) {
  const ids_map& m = get_ids_map(g, ids);
  const std::string key(sym);
  if (auto it = m.by_symbol.find(key); it != m.by_symbol.end()) return m.entries[it->second];
  if (auto it = m.by_upper_symbol.find(Util::uppercase(sym)); it != m.by_upper_symbol.end())
    return m.entries[it->second];
  throw Not_found();
}

std::int32_t int_of_sym(Load::game& g, std::string_view ids, std::string_view sym) {
  return ids_of_sym(g, ids, sym).number;
}

std::string sym_of_int(Load::game& g, std::string_view ids, std::int32_t n) {
  try {
    return ids_of_int(g, ids, n).symbol;
  } catch (const std::exception&) {
    return std::to_string(n);
  }
}

// ---------------------------------------------------------------------------
// Object-specifier positions and joined strings

const char* ids_file_of_object_position(Load::script_style style, int pos) {
  // The rows list the IDS files by bracket position, so position 3 is CLASS for BG and IWD1,
  // SUBRACE for IWD2 and GENERAL for PST.
  static const char* const bg[] = {"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"};
  static const char* const iwd2[] = {"EA",     "GENERAL",  "RACE",  "SUBRACE", "SPECIFIC",
                                     "GENDER", "ALIGNMNT", "CLASS", "AVCLASS", "CLASSMSK"};
  static const char* const pst[] = {"EA",    "FACTION",  "TEAM",   "GENERAL", "RACE",
                                    "CLASS", "SPECIFIC", "GENDER", "ALIGN"};
  // The rows are arrays of different lengths (7, 10 and 9), so the lambda is generic and takes the
  // bound from the row's type. The sign is tested before the cast, which would turn -1 into a huge
  // position.
  auto pick = [pos](const auto& row) -> const char* {
    if (pos >= 0 && static_cast<std::size_t>(pos) < std::size(row)) return row[pos];
    return nullptr;
  };
  const char* r = nullptr;
  switch (style) {
    case Load::script_style::BG:
    case Load::script_style::IWD1: r = pick(bg); break;
    case Load::script_style::IWD2: r = pick(iwd2); break;
    case Load::script_style::PST: r = pick(pst); break;
    case Load::script_style::NoStyle: break;
  }
  if (!r) throw Failure(Util::sprintf("Don't know what to do with the %dth specifier", pos));
  return r;
}

namespace {

bool among(std::int32_t n, std::initializer_list<std::int32_t> list) {
  return std::find(list.begin(), list.end(), n) != list.end();
}

bool in_range(std::int32_t n, std::int32_t lo, std::int32_t hi) { return n >= lo && n <= hi; }

std::optional<concat_kind> style_concat(Load::script_style style, std::int32_t n) {
  using K = concat_kind;
  switch (style) {
    case Load::script_style::BG:
      if (among(n, {246, 297})) return K::ScopedFirst;
      break;
    case Load::script_style::IWD1:
      if (n == 243) return K::ScopedBoth;
      break;
    case Load::script_style::IWD2:
      if (among(n, {247, 306, 307, 308, 16549})) return K::ScopedFirst;
      if (among(n, {243, 248, 16550})) return K::ScopedBoth;
      if (n == 289) return K::ColonSecond;
      break;
    case Load::script_style::PST:
      if (among(n, {141, 165, 227, 228, 229, 230, 231, 232, 244, 245, 260, 16511, 16512, 16513, 16533, 16540}))
        return K::ScopedFirst;
      if (n == 202 || in_range(n, 233, 243) || n == 261 || in_range(n, 16514, 16520)) return K::ScopedBoth;
      break;
    case Load::script_style::NoStyle: break;
  }
  return std::nullopt;
}

}  // namespace

// The style's own table is asked first and so wins over the common list. NoStyle is tested last:
// with it, 30 still gives ScopedFirst while 31 fails. The number alone counts, whether a trigger
// or an action has it.
concat_kind is_concat_string(Load::script_style style, std::int32_t n) {
  if (auto k = style_concat(style, n)) return *k;
  if (among(n, {30, 109, 115, 256, 268, 335, 16399, 16436, 16437})) return concat_kind::ScopedFirst;
  if (style == Load::script_style::NoStyle) throw Failure("No scripting style specified.");
  return concat_kind::PlainStrings;
}

// GLOBALfoo and GLOBAL:foo both give (foo, GLOBAL). Exactly six characters give an empty name, and
// fewer go whole into the scope, again with an empty name.
std::pair<std::string, std::string> split6(std::string_view text) {
  if (text.size() < 6) return {std::string(), std::string(text)};
  std::string_view rest = text.substr(6);
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  return {std::string(rest), std::string(text.substr(0, 6))};
}

std::pair<std::string, std::string> splitc(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) throw Not_found();
  // A later colon stays in the name: a:b:c gives (b:c, a).
  return {std::string(text.substr(colon + 1)), std::string(text.substr(0, colon))};
}

// ---------------------------------------------------------------------------
// Prototypes of compiled records

namespace {

std::size_t string_formals(const Ids::ids_entry& e) {
  return static_cast<std::size_t>(std::count_if(e.formals.begin(), e.formals.end(), [](const Ids::formal_arg& f) {
    return f.kind == Ids::arg_kind::String;
  }));
}

const Ids::ids_entry& best_of(Load::game& g, const char* ids, const char* what, std::int32_t n,
                              const std::string& s1, const std::string& s2) {
  std::vector<const Ids::ids_entry*> all = every_ids_of_int(g, ids, n);
  if (all.empty()) {
    Util::log_and_print("Cannot resolve %s 0x%lx\n", what, n);
    throw Not_found();
  }
  for (const Ids::ids_entry* e : all) {
    std::size_t k = string_formals(*e);
    // No String formals need both strings empty, one needs the first set (the second is not looked
    // at), two or more need both set. With the strings "a" and "", a two-string prototype is
    // passed over and a one-string one is taken. A joined pair with an empty second string does
    // not fit its two-string prototype either, which is then reached through the fallback below.
    bool fits = k == 0 ? s1.empty() && s2.empty() : k == 1 ? !s1.empty() : !s1.empty() && !s2.empty();
    if (fits) return *e;
  }
  return *all.front();
}

}  // namespace

const Ids::ids_entry& best_ids_of_trigger(Load::game& g, const trigger& t) {
  return best_of(g, "TRIGGER", "trigger", t.trigger_id, t.trigger_string1, t.trigger_string2);
}

const Ids::ids_entry& best_ids_of_action(Load::game& g, const action& a) {
  return best_of(g, "ACTION", "action", a.action_id, a.action_string1, a.action_string2);
}

// ---------------------------------------------------------------------------
// Argument lists

namespace {

using K = Ids::arg_kind;

// The name goes in before the scope, so the first String a prototype takes is the name and the
// second the scope.
void add_split6(arg_list& l, std::string_view s) {
  auto [name, scope] = split6(s);
  l.emplace_back(K::String, std::move(name));
  l.emplace_back(K::String, std::move(scope));
}

}  // namespace

// Only the order within one kind matters, as values are taken by kind: the integers must stay
// int1, int2, int3, while the point could stand anywhere.
arg_list trigger_to_arg_list(Load::script_style style, const trigger& t, const Ids::ids_entry& e) {
  const concat_kind k = is_concat_string(style, e.number);
  arg_list l;
  l.reserve(10);
  l.emplace_back(K::Integer, t.trigger_int1);
  l.emplace_back(K::Integer, t.trigger_int2);
  l.emplace_back(K::Integer, t.trigger_int3);
  l.emplace_back(K::Point, t.trigger_point);
  if (k == concat_kind::PlainStrings) {
    l.emplace_back(K::String, t.trigger_string1);
    l.emplace_back(K::String, t.trigger_string2);
  } else if (k == concat_kind::ScopedBoth) {
    add_split6(l, t.trigger_string1);
    add_split6(l, t.trigger_string2);
  } else {
    // With GLOBALfoo in trigger_string1 and an empty trigger_string2, the strings enter as foo,
    // GLOBAL and an empty one. ColonSecond also takes this branch.
    add_split6(l, t.trigger_string1);
    l.emplace_back(K::String, t.trigger_string2);
  }
  l.emplace_back(K::Object, t.trigger_object);
  return l;
}

arg_list action_to_arg_list(Load::script_style style, const action& a, const Ids::ids_entry& e) {
  const concat_kind k = is_concat_string(style, e.number);
  arg_list l;
  // Ten is the most this list can hold: two objects, three integers, the point and four strings
  // for ScopedBoth.
  l.reserve(10);
  l.emplace_back(K::Object, a.action_object2);
  l.emplace_back(K::Object, a.action_object3);
  l.emplace_back(K::Integer, a.action_int1);
  l.emplace_back(K::Point, a.action_point);
  l.emplace_back(K::Integer, a.action_int2);
  l.emplace_back(K::Integer, a.action_int3);
  switch (k) {
    case concat_kind::PlainStrings:
      l.emplace_back(K::String, a.action_string1);
      l.emplace_back(K::String, a.action_string2);
      break;
    case concat_kind::ScopedFirst:
      add_split6(l, a.action_string1);
      l.emplace_back(K::String, a.action_string2);
      break;
    case concat_kind::ScopedBoth:
      add_split6(l, a.action_string1);
      add_split6(l, a.action_string2);
      break;
    case concat_kind::ColonSecond: {
      l.emplace_back(K::String, a.action_string1);
      // Throws Not_found when the second string has no colon. The first string stays whole, so the
      // strings are taken as first string, name, scope.
      auto [name, scope] = splitc(a.action_string2);
      l.emplace_back(K::String, std::move(name));
      l.emplace_back(K::String, std::move(scope));
      break;
    }
  }
  return l;
}

std::optional<arg_value> take_first_of_type(arg_list& args, Ids::arg_kind kind) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (it->first != kind) continue;
    // The value is moved out before erase destroys its pair. The rest keep their order, so the
    // next call for the kind gives the next value.
    arg_value v = std::move(it->second);
    args.erase(it);
    return v;
  }
  return std::nullopt;
}

arg_value get_first_of_type(arg_list& args, Ids::arg_kind kind) {
  if (auto v = take_first_of_type(args, kind)) return std::move(*v);
  throw Failure("cannot find an argument of the right type");
}

bool formal_arg_is_strref(const Ids::formal_arg& f) {
  std::string n = Util::uppercase(f.name);
  return n == "STRREF" || n == "STRINGREF";
}

// ---------------------------------------------------------------------------
// MISSING_RESREF

namespace {

// The resource types a trigger's strings name.
std::vector<const char*> trigger_types(std::int32_t n) {
  // Both strings of a trigger are checked against the same list; an empty list makes
  // check_presence return at once.
  if (among(n, {1, 9, 16450, 16481, 16501, 16511, 16553, 16578}) || in_range(n, 16503, 16508)) return {"itm"};
  if (n == 16433) return {"spl"};
  if (n == 16510 || n == 16596) return {"are"};
  return {};
}

// The resource types an action's first or second string names, in the
// order they are tried.
std::vector<const char*> action_types(std::int32_t n, bool second) {
  std::vector<const char*> r;
  // Adds `types` when the number is in `both` or in the list for the string asked about. For 225
  // the first string is looked for as are, the second as vvc and then bam.
  auto row = [&](std::initializer_list<const char*> types, std::initializer_list<std::int32_t> both,
                 std::initializer_list<std::int32_t> first_only, std::initializer_list<std::int32_t> second_only) {
    if (among(n, both) || among(n, second ? second_only : first_only)) r.insert(r.end(), types);
  };
  row({"2da"}, {161, 199, 220, 226}, {}, {});
  row({"are"}, {91, 108, 110, 170, 185, 189, 197, 251, 264, 277, 310, 347}, {225, 350, 351}, {});
  row({"bcs"}, {60, 120}, {}, {});
  row({"bmp"}, {341}, {}, {});
  row({"cre"}, {7, 194, 219, 228, 231, 232, 233, 238, 252, 295, 323}, {227, 250}, {});
  row({"dlg"}, {137, 138, 266, 293, 294, 334}, {}, {});
  row({"itm"}, {9, 11, 14, 15, 34, 82, 97, 116, 140, 169, 188, 193, 204, 257, 278, 292}, {}, {});
  row({"mve"}, {167}, {}, {});
  row({"spl"}, {31, 95, 113, 114, 160, 181, 191, 192, 240, 279, 318, 319, 337}, {}, {});
  row({"sto"}, {150}, {}, {});
  row({"vvc", "bam"}, {272, 273}, {}, {225, 227, 250});
  row({"wav"}, {26}, {}, {});
  return r;
}

bool resource_exists(Load::game& g, const std::string& name, const char* type) {
  Load::skip_next_load_error = true;
  try {
    // A resource that loads but is empty counts as absent, the same as one whose load throws.
    return !Load::load_resource("FILE_EXISTS_IN_GAME", g, true, name, type).first.empty();
  } catch (const std::exception&) {
    return false;
  }
}

void check_presence(std::string_view text, std::int32_t n, Load::game& g, const std::vector<const char*>& types,
                    const char* what) {
  // Leaves before any resource is loaded when there is nothing to look for or the check is turned
  // off.
  if (types.empty() || Modder::get("MISSING_RESREF") == Modder::level::NONE) return;
  const std::string name(text);
  std::string joined;
  for (const char* t : types) {
    // One type found is enough. When none is, `joined` lists them all, so x tried as vvc and bam
    // is reported as x.vvc/bam.
    if (resource_exists(g, name, t)) return;
    if (!joined.empty()) joined += '/';
    joined += t;
  }
  Modder::handle_deb("MISSING_RESREF",
                     Util::sprintf("POSSIBLE ERROR: file %s.%s is not found in %s %d.\n", name, joined, what, n));
}

}  // namespace

void check_file_presence_trigger(std::string_view text, std::int32_t n, Load::game& g) {
  if (text.empty() || !Util::modder_mode) return;
  check_presence(text, n, g, trigger_types(n), "trigger");
}

void check_file_presence_action(std::string_view text, std::int32_t n, Load::game& g, bool second) {
  // Outside modder mode the string is not looked up at all, so writing a script then costs no
  // resource loads here.
  if (text.empty() || !Util::modder_mode) return;
  check_presence(text, n, g, action_types(n, second), "action");
}

}  // namespace Bcs
