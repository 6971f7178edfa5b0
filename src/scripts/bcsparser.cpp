// The semantic actions of the BCS grammar, one per rule of bcsparser.y in
// its order. Lists are left-recursive and grow at their end.

#include "scripts/bcsparser.h"

#include <optional>

#include "bcsparser_tokens.h"
#include "core/util_parse.h"

namespace Bcsparser {

namespace {

using Parsing::env;
using Parsing::peek;
using Parsing::take;
using Parsing::value;
using Numbers = std::vector<std::int32_t>;

// The strings written at the end of an action. An absent string differs from an empty one: only
// the absent one is replaced by an object's name. The second is never set without the first.
struct strings {
  std::optional<std::string> s, t;
};

// Shared by the list rules of the form "list : list item": the item is the last symbol, at 0, and
// the list so far stands before it, at 1.
template <class T>
value append(env& e) {
  std::vector<T> list = take<std::vector<T>>(e, 1);
  list.push_back(take<T>(e, 0));
  return list;
}

// Positions count back from the rule's last symbol, which is 0. In "TR INTEGER INTEGER object TR"
// the first integer is therefore 3 and the second 2.
std::int32_t num(env& e, int n) { return peek<std::int32_t>(e, n); }

// A trigger from its numbers, strings, point and object.
Bcs::trigger make_trigger(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t ee,
                          std::string s, std::string t, Bcs::point p, Bcs::object_param o) {
  // The parameters come in the order of the text, not of the fields: the third number is the
  // negation flag, and it stands between the first and second integer arguments.
  Bcs::trigger tr;
  tr.trigger_id = a;
  // Exactly 1 negates; any other number leaves the trigger plain.
  tr.negated = c == 1;
  tr.trigger_int1 = b;
  tr.trigger_int2 = d;
  tr.trigger_string1 = std::move(s);
  tr.trigger_string2 = std::move(t);
  tr.trigger_object = std::move(o);
  tr.trigger_point = p;
  tr.trigger_int3 = ee;
  return tr;
}

// The layout of an object's numbers is chosen by how many come before its
// name: 12 (BG, IWD1), 13 (IWD2) or 14 (PST).
Bcs::object_param make_object(const Numbers& n, Bcs::rect region, std::string name, const Numbers& after) {
  // Each layout ends in the five identifiers, after 7, 8 or 9 specifiers, which is why the counts
  // are 12, 13 and 14. Any other count is a parse error.
  Bcs::object_param o;
  switch (n.size()) {
    case 12:
      o.ea = n[0], o.general = n[1], o.race = n[2], o.char_class = n[3], o.specific = n[4], o.gender = n[5];
      o.alignment = n[6], o.id1 = n[7], o.id2 = n[8], o.id3 = n[9], o.id4 = n[10], o.id5 = n[11];
      break;
    case 13:
      o.ea = n[0], o.general = n[1], o.race = n[2], o.subrace = n[3], o.specific = n[4], o.gender = n[5];
      o.alignment = n[6], o.char_class = n[7], o.id1 = n[8], o.id2 = n[9], o.id3 = n[10], o.id4 = n[11];
      o.id5 = n[12];
      if (after.size() < 2)
        Util::parse_error(Util::sprintf("OB list has %d entries after its name (2 expected)", after.size()));
      // Reached only with two or more numbers after the name, as parse_error throws; further ones
      // are ignored. The other two layouts do not look at these numbers.
      o.avclass = after[0];
      o.classmsk = after[1];
      break;
    case 14:
      o.ea = n[0], o.faction = n[1], o.team = n[2], o.general = n[3], o.race = n[4], o.char_class = n[5];
      o.specific = n[6], o.gender = n[7], o.alignment = n[8], o.id1 = n[9], o.id2 = n[10], o.id3 = n[11];
      o.id4 = n[12], o.id5 = n[13];
      break;
    default: Util::parse_error(Util::sprintf("OB list has %d entries", n.size()));
  }
  o.object_name = std::move(name);
  o.region = region;
  return o;
}

// Each action is tied to its rule by the rule's text. The positions used inside count from the
// right, so adding or removing a symbol in a rule shifts the position of everything to its left.
const Parsing::rule_action actions[] = {
    {"file :", [](env&) -> value { return Bcs::script{}; }},
    {"file : SC blocks SC", [](env& e) -> value { return take<Bcs::script>(e, 1); }},
    {"blocks :", [](env&) -> value { return Bcs::script{}; }},
    {"blocks : blocks block", append<Bcs::condition_response>},
    {"block : CR CO triggers CO RS responses RS CR",
     [](env& e) -> value {
       return Bcs::condition_response{take<std::vector<Bcs::trigger>>(e, 5), take<std::vector<Bcs::response>>(e, 2)};
     }},
    {"triggers :", [](env&) -> value { return std::vector<Bcs::trigger>{}; }},
    {"triggers : triggers trigger", append<Bcs::trigger>},
    {"trigger : TR INTEGER INTEGER object TR",
     [](env& e) -> value {
       // The short form holds just the id, the first integer and the object. The rest becomes zero
       // or empty, so such a trigger is never negated.
       return make_trigger(num(e, 3), num(e, 2), 0, 0, 0, {}, {}, {}, take<Bcs::object_param>(e, 1));
     }},
    {"trigger : TR INTEGER INTEGER INTEGER INTEGER INTEGER STRING STRING object TR",
     [](env& e) -> value {
       return make_trigger(num(e, 8), num(e, 7), num(e, 6), num(e, 5), num(e, 4), take<std::string>(e, 3),
                           take<std::string>(e, 2), {}, take<Bcs::object_param>(e, 1));
     }},
    {"trigger : TR INTEGER INTEGER INTEGER INTEGER INTEGER LBRACKET INTEGER COMMA INTEGER RBRACKET STRING STRING "
     "object TR",
     [](env& e) -> value {
       // Brackets and the comma take up positions too: x is at 7 and y at 5, with the comma at 6
       // between them, and the five leading numbers run from 13 down to 9.
       return make_trigger(num(e, 13), num(e, 12), num(e, 11), num(e, 10), num(e, 9), take<std::string>(e, 3),
                           take<std::string>(e, 2), Bcs::point{num(e, 7), num(e, 5)}, take<Bcs::object_param>(e, 1));
     }},
    {"responses :", [](env&) -> value { return std::vector<Bcs::response>{}; }},
    {"responses : responses response", append<Bcs::response>},
    {"response : RE INTEGER actions RE",
     [](env& e) -> value { return Bcs::response{num(e, 2), take<std::vector<Bcs::action>>(e, 1)}; }},
    {"actions :", [](env&) -> value { return std::vector<Bcs::action>{}; }},
    {"actions : actions action", append<Bcs::action>},
    {"action : AC INTEGER object object object INTEGER INTEGER INTEGER INTEGER last_number strings AC",
     [](env& e) -> value {
       // The actor is the first of the three objects; the other two are the action's own
       // arguments. Of the five numbers after them, the second and third form the point.
       Bcs::action a;
       a.action_id = num(e, 10);
       a.actor = take<Bcs::object_param>(e, 9);
       a.action_object2 = take<Bcs::object_param>(e, 8);
       a.action_object3 = take<Bcs::object_param>(e, 7);
       a.action_int1 = num(e, 6);
       a.action_point = {num(e, 5), num(e, 4)};
       a.action_int2 = num(e, 3);
       a.action_int3 = num(e, 2);
       strings& s = peek<strings>(e, 1);
       // An absent string is the name of the object of the same place.
       a.action_string1 = s.s ? std::move(*s.s) : a.action_object2.object_name;
       // Each string falls back on its own: with one string written, the first is that string and
       // the second is the third object's name.
       a.action_string2 = s.t ? std::move(*s.t) : a.action_object3.object_name;
       return a;
     }},
    {"last_number :",
     [](env&) -> value {
       // The error is raised and caught on the spot, so parsing goes on with 0. The result must be
       // a 32-bit integer, the type that num reads for the action's third integer.
       try {
         Util::parse_error("non-optional ACTION parameter omitted, defaulting to 0");
       } catch (const Parsing::Parse_error&) {
       }
       return std::int32_t{0};
     }},
    {"last_number : INTEGER", [](env& e) -> value { return num(e, 0); }},
    {"strings :", [](env&) -> value { return strings{}; }},
    {"strings : STRING", [](env& e) -> value { return strings{take<std::string>(e, 0), std::nullopt}; }},
    {"strings : STRING STRING",
     [](env& e) -> value { return strings{take<std::string>(e, 1), take<std::string>(e, 0)}; }},
    {"object : OB numbers region STRING numbers OB",
     [](env& e) -> value {
       // The numbers at 4 stand before the name and select the layout; those at 1 follow it and
       // matter to the 13-number layout alone.
       return make_object(peek<Numbers>(e, 4), peek<Bcs::rect>(e, 3), take<std::string>(e, 2), peek<Numbers>(e, 1));
     }},
    {"numbers :", [](env&) -> value { return Numbers{}; }},
    {"numbers : numbers INTEGER",
     [](env& e) -> value {
       // The new number goes at the end, so index 0 is the first number written, as make_object
       // expects.
       Numbers n = take<Numbers>(e, 1);
       n.push_back(num(e, 0));
       return n;
     }},
    {"region :", [](env&) -> value { return Bcs::empty_rect(); }},
    {"region : LBRACKET INTEGER PERIOD INTEGER PERIOD INTEGER PERIOD INTEGER RBRACKET",
     [](env& e) -> value { return Bcs::rect{num(e, 7), num(e, 5), num(e, 3), num(e, 1)}; }},
    {"entry_point : ENTRY_FILE file", Parsing::accept},
};

}  // namespace

const Parsing::tables& tables() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const Parsing::tables t = Parsing::make_tables(grammar, actions, Util::parse_error_fn);
  return t;
}

Bcs::script bcs_file(const Parsing::lexer& lex, Lexbuf& lb) {
  // ENTRY_FILE selects the entry rule at the end of the table, whose accept action hands over the
  // script that the file rule built.
  return Parsing::parse<Bcs::script>(tables(), ENTRY_FILE, lex, lb);
}

}  // namespace Bcsparser
