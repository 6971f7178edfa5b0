// The BAF compiler: the semantic actions of bafparser.y (one per rule, in
// its order; lists are left-recursive and grow at their end) and the
// support functions that look names up, check arguments against the IDS
// prototypes and fill trigger, action and object records.

#include "scripts/bafparser.h"

#include "bafparser_tokens.h"
#include "core/modder.h"
#include "core/util_parse.h"
#include "scripts/dc.h"
#include "scripts/dlg.h"

namespace Bafparser {

// ---------------------------------------------------------------------------
// Taking arguments

arg_value get_next_of_type(arg_list& cell, Ids::arg_kind kind) {
  // The first remaining value tagged with this kind is taken out of the cell, so repeated calls
  // hand out the values of one kind in written order. When none is left, the kind's neutral value
  // stands in: an empty object, a default point, an empty string or 0. A record can therefore be
  // filled from a short list without checking its length first. An action has no such default and
  // fails.
  if (auto v = Bcs::take_first_of_type(cell, kind)) return std::move(*v);
  switch (kind) {
    case Ids::arg_kind::Object: return Bcs::empty_object_param();
    case Ids::arg_kind::Point: return Bcs::point{};
    case Ids::arg_kind::String: return std::string();
    case Ids::arg_kind::Integer: return std::int32_t{0};
    case Ids::arg_kind::Action: break;
  }
  throw Failure("arg_action");
}

namespace {
// Unwraps the variant that get_next_of_type returns. The tag in the cell and the type of the value
// stored beside it must agree; if they do not, this throws with the caller's name as the message.
template <class T>
T get_next(arg_list& cell, Ids::arg_kind kind, const char* what) {
  arg_value v = get_next_of_type(cell, kind);
  if (T* x = std::get_if<T>(&v)) return std::move(*x);
  throw Failure(what);
}
}  // namespace

std::int32_t get_next_int(arg_list& cell) { return get_next<std::int32_t>(cell, Ids::arg_kind::Integer, "get_next_int"); }
std::string get_next_string(arg_list& cell) {
  return get_next<std::string>(cell, Ids::arg_kind::String, "get_next_string");
}
Bcs::object_param get_next_object(arg_list& cell) {
  return get_next<Bcs::object_param>(cell, Ids::arg_kind::Object, "get_next_object");
}
Bcs::point get_next_point(arg_list& cell) { return get_next<Bcs::point>(cell, Ids::arg_kind::Point, "get_next_point"); }

// ---------------------------------------------------------------------------
// Variable scopes

bool valid_var_area(const std::string& t) {
  // The upper-case copy serves only the comparisons with the fixed names and the area pattern. The
  // lookup at the end passes the name as it was written. An empty scope counts as valid, which
  // also covers a missing argument, since get_next_string then yields an empty string.
  const std::string u = Util::uppercase(t);
  if (Util::debug_mode) Util::log_and_print("valid_var_area %s\n", u);
  if (u.empty() || u == "GLOBAL" || u == "LOCALS" || u == "KAPUTZ" || u == "MYAREA") return true;
  // A name such as "ar0602" is accepted on its form alone, without asking the game whether the
  // area exists. Only the first six characters are tested, so a longer name that begins this way
  // passes too.
  if (u.size() >= 6 && u[0] == 'A' && u[1] == 'R') {
    bool digits = true;
    for (int i = 2; i < 6; ++i)
      if (u[i] < '0' || u[i] > '9') digits = false;
    if (digits) return true;
  }
  return Load::file_exists_in_game(Load::the_game(), t + ".ARE");
}

namespace {

// Takes the next (name, scope) pair and reports a scope the game does not
// know; the joined string.
std::string joined(arg_list& cell, const char* finding) {
  // The two calls must stay separate statements in this order, because each removes a string from
  // the cell: the name is written first and the scope second. The result has them the other way
  // round, so "Met","GLOBAL" becomes "GLOBALMet".
  std::string name = get_next_string(cell);
  std::string scope = get_next_string(cell);
  if (!valid_var_area(scope)) Modder::handle_deb("AREA_VARIABLES", Util::sprintf(finding, name, scope));
  return scope + name;
}

}  // namespace

// Replaces the first two strings by their joined form, put at the front so that the next
// get_next_string finds it before any other string. With "Met","GLOBAL" in the cell, the first
// string slot of the record gets "GLOBALMet" and the second is empty unless a third string was
// written.
void fixup_concat(arg_list& cell) {
  std::string s = joined(cell, "This expression has a typo in the second part: Global(\"%s\",\"%s\")\n");
  cell.insert(cell.begin(), {Ids::arg_kind::String, std::move(s)});
}

// The same for two pairs: "A","GLOBAL","B","LOCALS" becomes "GLOBALA","LOCALSB". Both pairs are
// taken before anything is inserted; with an insert in between, the second call would pick up the
// first joined string as its name.
void fixup_concat2(arg_list& cell) {
  const char* finding = "This expression has a typo in the second part: *Global*(\"%s\",\"%s\")\n";
  std::string first = joined(cell, finding);
  std::string second = joined(cell, finding);
  cell.insert(cell.begin(), {{Ids::arg_kind::String, std::move(first)}, {Ids::arg_kind::String, std::move(second)}});
}

// ---------------------------------------------------------------------------
// Object specifiers

void assign_compound(std::int32_t value, int level, Bcs::object_param& o) {
  // The level counts down while the id fields count up: level 4 is id1 and level 0 is id5. Any
  // other level means that the nest has more functions than the record has fields, and it fails.
  switch (level) {
    case 4: o.id1 = value; return;
    case 3: o.id2 = value; return;
    case 2: o.id3 = value; return;
    case 1: o.id4 = value; return;
    case 0: o.id5 = value; return;
    default: throw Failure("assign to unknown compound position");
  }
}

// Stores one bracket entry in the field that its zero-based position means under the given script
// style. The same position differs between styles: position 3 is the class for BG, the subrace for
// IWD2 and the general field for PST. A position past the end of the style's row fails, as does
// each position under NoStyle.
void assign_bracket(std::int32_t value, int pos, Bcs::object_param& o, Load::script_style style) {
  using S = Load::script_style;
  std::int32_t* bg[] = {&o.ea, &o.general, &o.race, &o.char_class, &o.specific, &o.gender, &o.alignment};
  std::int32_t* iwd2[] = {&o.ea,     &o.general,   &o.race,       &o.subrace, &o.specific,
                          &o.gender, &o.alignment, &o.char_class, &o.avclass, &o.classmsk};
  std::int32_t* pst[] = {&o.ea,         &o.faction,  &o.team,   &o.general,  &o.race,
                         &o.char_class, &o.specific, &o.gender, &o.alignment};
  // Generic over the array type because the rows have different lengths (7, 10 and 9); the bound
  // comes from the row itself, so adding a field to a row needs no other change here.
  auto store = [&](auto& row) {
    if (pos < 0 || static_cast<std::size_t>(pos) >= std::size(row)) return false;
    *row[pos] = value;
    return true;
  };
  bool done = false;
  switch (style) {
    case S::BG:
    case S::IWD1: done = store(bg); break;
    case S::IWD2: done = store(iwd2); break;
    case S::PST: done = store(pst); break;
    case S::NoStyle: break;
  }
  if (!done) throw Failure(Util::sprintf("assign %d to unknown bracket position %d", value, pos));
}

// Fills consecutive positions starting at pos. A number is stored as it is, while a name is looked
// up in the IDS file belonging to that position and style, so the same word may resolve in one
// place and not in another. An empty list leaves the object unchanged.
void handle_bracket_list(const std::vector<bracket_item>& items, int pos, Bcs::object_param& o) {
  Load::game& g = Load::the_game();
  for (const bracket_item& item : items) {
    std::int32_t value;
    if (const auto* n = std::get_if<std::int32_t>(&item)) {
      value = *n;
    } else {
      const std::string& s = std::get<std::string>(item);
      const char* ids = Bcs::ids_file_of_object_position(g.script_style, pos);
      try {
        // A failed lookup is turned into a parse error here because only this place knows both the
        // name and the IDS file it was sought in.
        value = Bcs::int_of_sym(g, ids, s);
      } catch (const Varnu_error&) {
        Util::parse_error(Util::sprintf("unknown object %s specifier [%s]", ids, s));
      }
    }
    assign_bracket(value, pos, o, g.script_style);
    ++pos;
  }
}

// Walks an object specifier from the outside in but stores it from the inside out. For
// LastSeenBy(Myself) with level 4, the inner symbol goes to id1 and lowers level to 3, then the
// outer function goes to id2 and lowers it to 2. A symbol inside four functions fills all five ids
// and leaves level at -1, so one more function fails in assign_compound.
void handle_compound_or_bracket(Bcs::object_param& o, int& level, const baf_arg& a) {
  struct Visit {
    Bcs::object_param& o;
    int& level;
    void operator()(const ArgSymbol& s) const {
      // Writing id1 directly is right because a symbol is always the innermost part: nothing has
      // lowered the level before it, provided the caller starts at 4.
      o.id1 = Bcs::int_of_sym(Load::the_game(), "OBJECT", s.s);
      --level;
    }
    void operator()(const ArgCall& c) const {
      // The function's own name is resolved before its argument, so with several unknown names the
      // outermost is met first. Its value can only be stored after the recursion, when level says
      // which field is next.
      std::int32_t x = Bcs::int_of_sym(Load::the_game(), "OBJECT", c.f);
      handle_compound_or_bracket(o, level, *c.inner);
      assign_compound(x, level, o);
      --level;
    }
    // A quoted name, like a bracket, uses up no level. A function around it therefore starts at
    // id1, and five functions fit instead of four.
    void operator()(const ArgString& s) const { o.object_name = s.s; }
    void operator()(const ArgInt& n) const {
      Util::parse_error(
          Util::sprintf("expecting compound object specifier or [bracket.object.specifier], got integer %ld", n.n));
    }
    void operator()(const ArgBracket& b) const { handle_bracket_list(b.items, 0, o); }
    void operator()(const ArgWithRegion& r) const {
      // The region is set after the inner part, so where both an inner and an outer argument carry
      // one, the outer one stays.
      handle_compound_or_bracket(o, level, *r.inner);
      if (r.region) o.region = *r.region;
    }
  };
  std::visit(Visit{o, level}, a.v);
}

// ---------------------------------------------------------------------------
// Checking arguments against a prototype

namespace {

// A report after which the parse goes on.
void recovering(const std::string& msg) {
  // Only the parse error itself is swallowed; an exception of another type still leaves the parse.
  try {
    Util::parse_error(msg);
  } catch (const Parsing::Parse_error&) {
  }
}

// Turns one written argument into the value its formal argument calls for, choosing by the shape
// written and the kind expected. Combinations with an obvious reading are converted, some with a
// report, and the rest end in mismatch, which does not return. It keeps references to the name and
// the formal, so both must outlive it.
class Converter {
 public:
  Converter(const std::string& w, const Ids::formal_arg& f) : w_(w), f_(f) {}

  arg_value convert(const baf_arg& whole) {
    // The shape is judged with the region wrappers peeled off, while symbols, brackets and calls
    // meant as objects are passed on whole so that their region reaches the record.
    const baf_arg* a = &whole;
    while (const auto* r = std::get_if<ArgWithRegion>(&a->v)) a = r->inner.get();
    const Ids::arg_kind k = f_.kind;
    using K = Ids::arg_kind;
    if (const auto* s = std::get_if<ArgSymbol>(&a->v)) {
      if (k == K::Object) return object(whole);
      // A bare word where a string belongs is reported, but its text is then used as if it had
      // been quoted.
      if (k == K::String) {
        recovering(type_message(". Recovering."));
        return s->s;
      }
      if (k == K::Integer) return ids_value(s->s, false);
      mismatch();
    }
    if (const auto* n = std::get_if<ArgInt>(&a->v)) {
      if (k == K::Integer) return n->n;
      mismatch();
    }
    if (const auto* s = std::get_if<ArgString>(&a->v)) {
      if (k == K::Object) {
        Bcs::object_param o;
        o.object_name = s->s;
        return o;
      }
      if (k == K::String) return s->s;
      if (k == K::Integer) return ids_value(s->s, true);
      mismatch();
    }
    if (const auto* b = std::get_if<ArgBracket>(&a->v)) {
      if (k == K::Object) return object(whole);
      const auto& items = b->items;
      // A point is written like a bracket specifier, so it is recognised by its content: [100.200]
      // gives the point 100, 200, whereas a name in either place or a third item is a mismatch.
      if (k == K::Point && items.size() == 2 && std::holds_alternative<std::int32_t>(items[0]) &&
          std::holds_alternative<std::int32_t>(items[1]))
        return Bcs::point{std::get<std::int32_t>(items[0]), std::get<std::int32_t>(items[1])};
      // A single name in brackets counts as the bare name for an integer. A single number in
      // brackets does not and is a mismatch.
      if (k == K::Integer && items.size() == 1 && std::holds_alternative<std::string>(items[0]))
        return ids_value(std::get<std::string>(items[0]), false);
      mismatch();
    }
    if (std::holds_alternative<ArgCall>(a->v) && k == K::Object) return object(whole);
    mismatch();
  }

 private:
  std::string type_message(const char* end) const {
    return Util::sprintf("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\"%s", f_.name, w_,
                         Ids::print_arg_kind(f_.kind), end);
  }

  // Only a quoted string for an integer is taken silently, as a number or 0.
  [[noreturn]] void mismatch() { Util::parse_error(type_message(".")); }

  arg_value string_as_integer(const std::string& s) { return Util::int_of_string_opt(s).value_or(0); }

  // Tries the formal's IDS file first, then the text as a number, and finally reports it and goes
  // on with 0. Quoting matters only when the formal names no IDS file: a quoted text is then read
  // as a number, or 0 if it is none, and a bare word is a mismatch.
  arg_value ids_value(const std::string& s, bool quoted) {
    if (f_.ids_file.empty()) {
      if (quoted) return string_as_integer(s);
      mismatch();
    }
    // A name missing from the IDS file is not yet an error, since the text may still be a number,
    // as with a quoted "12"; hence the empty handler.
    try {
      return Bcs::int_of_sym(Load::the_game(), f_.ids_file, s);
    } catch (const Varnu_error&) {
    }
    if (auto n = Util::int_of_string_opt(s)) return *n;
    recovering(Util::sprintf("[%s] argument [%s] not found in [%s.IDS]", w_, s, f_.ids_file));
    return std::int32_t{0};
  }

  // Each object argument starts at level 4 with a fresh record, which is what lets the innermost
  // symbol go to id1.
  arg_value object(const baf_arg& whole) {
    Bcs::object_param o;
    int level = 4;
    handle_compound_or_bracket(o, level, whole);
    return o;
  }

  const std::string& w_;
  const Ids::formal_arg& f_;
};

}  // namespace

// Pairs the written arguments with the formals by position and converts as many as both lists
// have. With three arguments for two formals, the third is never converted, only reported. Missing
// ones are not filled in here; the get_next functions supply their defaults later.
arg_list verify_arg_list(const std::string& w, const std::vector<baf_arg>& actuals,
                         const std::vector<Ids::formal_arg>& formals) {
  arg_list res;
  const std::size_t n = std::min(actuals.size(), formals.size());
  res.reserve(n);
  // The value is tagged with the formal's kind and not with the shape that was written, since the
  // get_next functions search by that tag.
  for (std::size_t i = 0; i < n; ++i) res.emplace_back(formals[i].kind, Converter(w, formals[i]).convert(actuals[i]));
  if (actuals.size() > formals.size())
    recovering(Util::sprintf("Too many arguments to [%s]. Recovering.", w));
  else if (actuals.size() < formals.size())
    recovering(Util::sprintf("Not enough arguments to [%s]. Recovering.", w));
  return res;
}

// ---------------------------------------------------------------------------
// Records

namespace {

const Ids::ids_entry& prototype(const char* ids, const std::string& w) {
  // Without a game, its own error is the one reported.
  Load::game& g = Load::the_game();
  // Unlike a wrong number of arguments, an unknown trigger or action name is not recovered from:
  // without its prototype there is neither a number nor a list of formals.
  try {
    return Bcs::ids_of_sym(g, ids, w);
  } catch (const Varnu_error&) {
    Util::parse_error(Util::sprintf("[%s] not found in %s.IDS", w, ids));
  }
}

// Must run after the arguments are checked, while each string still matches its own formal, and
// before any string is taken for the record. Whether strings are joined depends on the script
// style and the number, not on the name used.
void join_strings(arg_list& args, std::int32_t number) {
  switch (Bcs::is_concat_string(Load::the_game().script_style, number)) {
    case Bcs::concat_kind::ScopedFirst: fixup_concat(args); break;
    case Bcs::concat_kind::ScopedBoth: fixup_concat2(args); break;
    default: break;
  }
}

// Which field a value lands in depends on its order among values of its own kind, so the three
// integer takes, and the two string takes, must keep their sequence; the kinds do not affect each
// other. With the integers 5 and 7, trigger_int1 is 5, trigger_int2 is 7 and trigger_int3 is 0.
// Values beyond the available fields are dropped.
Bcs::trigger make_trigger(bool negated, const std::string& w, const std::vector<baf_arg>& actuals) {
  const Ids::ids_entry& e = prototype("TRIGGER", w);
  arg_list args = verify_arg_list(w, actuals, e.formals);
  join_strings(args, e.number);
  Bcs::trigger t;
  t.trigger_int1 = get_next_int(args);
  t.trigger_int2 = get_next_int(args);
  t.trigger_string1 = get_next_string(args);
  t.trigger_string2 = get_next_string(args);
  t.trigger_object = get_next_object(args);
  t.trigger_point = get_next_point(args);
  t.trigger_int3 = get_next_int(args);
  t.trigger_id = e.number;
  t.negated = negated;
  return t;
}

// Works like make_trigger with the action's fields. The objects among the arguments go to
// action_object2 and action_object3; the actor is not set here but by the ACTIONOVERRIDE rule,
// once the finished action is wrapped.
Bcs::action make_action(const std::string& w, const std::vector<baf_arg>& actuals) {
  const Ids::ids_entry& e = prototype("ACTION", w);
  arg_list args = verify_arg_list(w, actuals, e.formals);
  join_strings(args, e.number);
  Bcs::action a;
  a.action_object2 = get_next_object(args);
  a.action_object3 = get_next_object(args);
  a.action_int1 = get_next_int(args);
  a.action_point = get_next_point(args);
  a.action_int2 = get_next_int(args);
  a.action_int3 = get_next_int(args);
  a.action_string1 = get_next_string(args);
  a.action_string2 = get_next_string(args);
  a.action_id = e.number;
  return a;
}

// ---------------------------------------------------------------------------
// Strings written in the text

// A literal ~text~ or %text% (with its sounds, and a female text): its
// string-table index, once resolved against the game the text is read for.
std::int32_t resolve_literal(const Tlk::lse& text) {
  // The text is collected before it is resolved. Anything other than a string-table index counts
  // as unresolved, which gives 0 when unresolved strings are allowed and a parse error otherwise.
  const Dlg::tlk_string s = Dlg::LocalString{text};
  Dlg::collect_string(s);
  const Dlg::tlk_string r = Dc::resolve_string_while_loading(s);
  if (const auto* i = std::get_if<Dlg::TlkIndex>(&r)) return i->index;
  if (Dc::allow_unresolved_strings) return 0;
  Util::parse_error(Util::sprintf("unable to resolve TLK string ~%s~", text.lse_male));
}

// A translation reference @n: its string-table index. While sources are
// read as written (no game to resolve against, unresolved strings allowed)
// it is 0 like an unresolved literal, so that a script using translations
// can itself be converted to them.
std::int32_t resolve_translation(std::int32_t n) {
  const Dlg::tlk_string r = Dc::resolve_string_while_loading(Dlg::TransRef{n});
  if (const auto* i = std::get_if<Dlg::TlkIndex>(&r)) return i->index;
  if (Dc::allow_unresolved_strings) return 0;
  Util::parse_error(Util::sprintf("unable to resolve translation string @%ld", n));
}

// ---------------------------------------------------------------------------
// The grammar's actions

using Parsing::env;
using Parsing::peek;
using Parsing::take;
using Parsing::value;
using Args = std::vector<baf_arg>;
using Items = std::vector<bracket_item>;
using Region = std::optional<Bcs::rect>;

// The inner argument of an object function, when one was written.
struct call_value {
  // Tells a bare name from a name with parentheses. Name() is present too, with the symbol Myself
  // as its inner argument, so inner is set whenever this is true.
  bool present = false;
  std::unique_ptr<baf_arg> inner;
};

// For rules of the form "list : list element", where the two are adjacent. Lists with a separator
// cannot use it, because the list then sits one place further from the end.
template <class T>
value append(env& e) {
  std::vector<T> list = take<std::vector<T>>(e, 1);
  list.push_back(take<T>(e, 0));
  return list;
}

// Starts a list that cannot be empty. Lists that may be empty start from an empty rule instead and
// grow through append alone.
template <class T>
value first(env& e) {
  std::vector<T> list;
  list.push_back(take<T>(e, 0));
  return list;
}

// The wrapper is added even when no region was written, so code that looks at an argument's shape
// has to step through it first, as Converter::convert and nesting do.
baf_arg with_region(baf_arg inner, Region region) {
  return baf_arg{ArgWithRegion{std::make_unique<baf_arg>(std::move(inner)), region}};
}

std::int32_t num(env& e, int n) { return peek<std::int32_t>(e, n); }

// An object holds five functions at most; far deeper nests are refused
// while they are read, before anything walks them.
constexpr int max_nesting = 1000;

// Counts the functions around the innermost part, so A(B(C)) gives 2 and a plain symbol 0. It
// loops instead of recursing, so depth costs no stack, and region wrappers are passed without
// being counted.
int nesting(const baf_arg& a) {
  int n = 0;
  for (const baf_arg* p = &a; p;) {
    if (const auto* r = std::get_if<ArgWithRegion>(&p->v)) {
      p = r->inner.get();
    } else if (const auto* c = std::get_if<ArgCall>(&p->v)) {
      ++n;
      p = c->inner.get();
    } else {
      break;
    }
  }
  return n;
}

// The number given to take, peek and num is a symbol's distance from the end of its rule, the last
// being 0. In "IF triggers THEN responses END" the responses are at 1 and the triggers at 3.
// Adding or removing a symbol on the right-hand side therefore shifts the numbers of those before
// it.
const Parsing::rule_action actions[] = {
    {"script : blocks EOF", [](env& e) -> value { return take<Bcs::script>(e, 1); }},
    {"blocks :", [](env&) -> value { return Bcs::script{}; }},
    {"blocks : blocks block", append<Bcs::condition_response>},
    {"block : IF triggers THEN responses END",
     [](env& e) -> value {
       return Bcs::condition_response{take<std::vector<Bcs::trigger>>(e, 3), take<std::vector<Bcs::response>>(e, 1)};
     }},
    {"trigger_list : triggers EOF", [](env& e) -> value { return take<std::vector<Bcs::trigger>>(e, 1); }},
    {"trigger_list : triggers THEN", [](env& e) -> value { return take<std::vector<Bcs::trigger>>(e, 1); }},
    {"triggers :", [](env&) -> value { return std::vector<Bcs::trigger>{}; }},
    {"triggers : triggers trigger", append<Bcs::trigger>},
    {"trigger : not SYMBOL LPAREN arguments RPAREN",
     [](env& e) -> value { return make_trigger(peek<bool>(e, 4), peek<std::string>(e, 3), peek<Args>(e, 1)); }},
    {"not :", [](env&) -> value { return false; }},
    {"not : NOT", [](env&) -> value { return true; }},
    {"arguments :", [](env&) -> value { return Args{}; }},
    {"arguments : argument_list", [](env& e) -> value { return take<Args>(e, 0); }},
    {"argument_list : argument", first<baf_arg>},
    {"argument_list : argument_list COMMA argument",
     [](env& e) -> value {
       // The comma occupies place 1, so the list is at 2 and append does not fit.
       Args list = take<Args>(e, 2);
       list.push_back(take<baf_arg>(e, 0));
       return list;
     }},
    {"argument : SYMBOL call region",
     [](env& e) -> value {
       // Held by reference because the inner argument is moved out of it below. The depth is
       // tested at each function read, so a nest grows by at most one between tests: an inner part
       // of 999 functions still passes and makes 1000, while one of 1000 is refused.
       call_value& c = peek<call_value>(e, 1);
       if (c.present && nesting(*c.inner) >= max_nesting) Util::parse_error("object functions nested too deeply");
       baf_arg inner = c.present ? baf_arg{ArgCall{take<std::string>(e, 2), std::move(c.inner)}}
                                 : baf_arg{ArgSymbol{take<std::string>(e, 2)}};
       return with_region(std::move(inner), peek<Region>(e, 0));
     }},
    {"argument : INTEGER region",
     [](env& e) -> value { return with_region(baf_arg{ArgInt{num(e, 1)}}, peek<Region>(e, 0)); }},
    {"argument : STRING region",
     [](env& e) -> value { return with_region(baf_arg{ArgString{take<std::string>(e, 1)}}, peek<Region>(e, 0)); }},
    {"argument : LBRACKET items RBRACKET region",
     [](env& e) -> value { return with_region(baf_arg{ArgBracket{take<Items>(e, 2)}}, peek<Region>(e, 0)); }},
    {"argument : TILDE_STRING sound",
     [](env& e) -> value {
       // With one text only, it and its sound are used for both halves of the string entry.
       const std::string& text = peek<std::string>(e, 1);
       const std::string& sound = peek<std::string>(e, 0);
       // A literal text becomes an integer argument at once. It therefore fits a formal of integer
       // kind, and is a type mismatch where a quoted string is expected.
       return baf_arg{ArgInt{resolve_literal(Tlk::lse{text, sound, text, sound})}};
     }},
    {"argument : TILDE_STRING sound TILDE_STRING sound",
     [](env& e) -> value {
       // The first text comes with its own sound, followed by the second text with its own; a
       // sound left out is an empty string but still holds its place.
       return baf_arg{ArgInt{resolve_literal(
           Tlk::lse{peek<std::string>(e, 3), peek<std::string>(e, 2), peek<std::string>(e, 1), peek<std::string>(e, 0)})}};
     }},
    {"argument : TRANS_REF", [](env& e) -> value { return baf_arg{ArgInt{resolve_translation(num(e, 0))}}; }},
    {"call :", [](env&) -> value { return call_value{}; }},
    {"call : LPAREN RPAREN",
     [](env&) -> value { return call_value{true, std::make_unique<baf_arg>(baf_arg{ArgSymbol{"Myself"}})}; }},
    {"call : LPAREN argument RPAREN",
     [](env& e) -> value { return call_value{true, std::make_unique<baf_arg>(take<baf_arg>(e, 1))}; }},
    {"region :", [](env&) -> value { return Region{}; }},
    {"region : LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET",
     [](env& e) -> value { return Region{Bcs::rect{num(e, 7), num(e, 5), num(e, 3), num(e, 1)}}; }},
    {"sound :", [](env&) -> value { return std::string(); }},
    {"sound : LBRACKET SYMBOL RBRACKET", [](env& e) -> value { return take<std::string>(e, 1); }},
    {"items :", [](env&) -> value { return Items{}; }},
    {"items : item_list", [](env& e) -> value { return take<Items>(e, 0); }},
    {"item_list : item", first<bracket_item>},
    {"item_list : item_list PERIOD item",
     [](env& e) -> value {
       Items list = take<Items>(e, 2);
       list.push_back(take<bracket_item>(e, 0));
       return list;
     }},
    {"item : INTEGER", [](env& e) -> value { return bracket_item{num(e, 0)}; }},
    {"item : ANYONE", [](env&) -> value { return bracket_item{std::int32_t{0}}; }},
    {"item : SYMBOL", [](env& e) -> value { return bracket_item{take<std::string>(e, 0)}; }},
    {"responses :", [](env&) -> value { return std::vector<Bcs::response>{}; }},
    {"responses : responses response", append<Bcs::response>},
    {"response : RESPONSE INTEGER actions",
     [](env& e) -> value { return Bcs::response{num(e, 1), take<std::vector<Bcs::action>>(e, 0)}; }},
    {"action_list : actions EOF", [](env& e) -> value { return take<std::vector<Bcs::action>>(e, 1); }},
    {"action_list : actions END", [](env& e) -> value { return take<std::vector<Bcs::action>>(e, 1); }},
    {"action_list : actions RESPONSE", [](env& e) -> value { return take<std::vector<Bcs::action>>(e, 1); }},
    {"actions :", [](env&) -> value { return std::vector<Bcs::action>{}; }},
    {"actions : actions item_action", append<Bcs::action>},
    {"item_action : action", [](env& e) -> value { return take<Bcs::action>(e, 0); }},
    {"item_action : ACTIONOVERRIDE LPAREN argument COMMA action closing",
     [](env& e) -> value {
       // The closing part may be empty but still occupies place 0, so the action is at 1 and the
       // actor at 3 whether or not the last parenthesis was written.
       Bcs::action a = take<Bcs::action>(e, 1);
       Args actor;
       actor.push_back(take<baf_arg>(e, 3));
       // The actor has no entry in an IDS file here, so a one-argument prototype is made by hand.
       // It sends the actor through the same checks as other arguments: a name, call, bracket or
       // quoted string becomes an object, and a number is a type mismatch.
       static const std::vector<Ids::formal_arg> formal = {{Ids::arg_kind::Object, "Actor", ""}};
       arg_list args = verify_arg_list("ActionOverride", actor, formal);
       a.actor = get_next_object(args);
       return a;
     }},
    {"closing :", [](env&) -> value { return value(); }},
    {"closing : RPAREN", [](env&) -> value { return value(); }},
    {"action : SYMBOL LPAREN arguments RPAREN",
     [](env& e) -> value { return make_action(peek<std::string>(e, 3), peek<Args>(e, 1)); }},
    {"entry_point : ENTRY_SCRIPT script", Parsing::accept},
    {"entry_point : ENTRY_TRIGGERS trigger_list", Parsing::accept},
    {"entry_point : ENTRY_ACTIONS action_list", Parsing::accept},
};

}  // namespace

// Built on the first call and then shared by the three entry functions below, which differ only in
// their entry token and result type.
const Parsing::tables& parse_tables() {
  static const Parsing::tables t = Parsing::make_tables(grammar, actions, Util::parse_error_fn);
  return t;
}

// The entry token selects the entry_point rule, and the type asked for must be the one that rule
// yields: a script here, a vector of triggers or actions in the other two.
Bcs::script baf_file(const Parsing::lexer& lex, Lexbuf& lb) {
  return Parsing::parse<Bcs::script>(parse_tables(), ENTRY_SCRIPT, lex, lb);
}

// Ends at the end of input or at THEN, so a condition can be read by itself or up to the THEN that
// follows it.
std::vector<Bcs::trigger> trigger_list(const Parsing::lexer& lex, Lexbuf& lb) {
  return Parsing::parse<std::vector<Bcs::trigger>>(parse_tables(), ENTRY_TRIGGERS, lex, lb);
}

// Ends at the end of input, END or RESPONSE, so the actions of a single response can be read
// without the block around them.
std::vector<Bcs::action> action_list(const Parsing::lexer& lex, Lexbuf& lb) {
  return Parsing::parse<std::vector<Bcs::action>>(parse_tables(), ENTRY_ACTIONS, lex, lb);
}

// The entry tokens exist under two sets of names; a mismatch between them stops the build instead
// of starting a parse at the wrong rule.
static_assert(ENTRY_SCRIPT == entry_script && ENTRY_TRIGGERS == entry_triggers && ENTRY_ACTIONS == entry_actions);

}  // namespace Bafparser
