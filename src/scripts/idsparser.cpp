// The semantic actions of the IDS grammar, one per rule of idsparser.y in
// its order. Lists are built by right recursion, so they are collected in
// reverse and put in order where they end.

#include "scripts/idsparser.h"

#include <algorithm>

#include "core/util_parse.h"
#include "idsparser_tokens.h"

namespace Idsparser {

namespace {

using Parsing::env;
using Parsing::peek;
using Parsing::take;
using Parsing::value;
using Entries = std::vector<Ids::ids_entry>;
using Formals = std::vector<Ids::formal_arg>;

template <class T>
T reversed(T v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// A text gathered by the right-recursive text rule: its pieces come last
// first, so the bytes are kept back to front and each piece costs only its
// own length (copying the tail at each step made a long text quadratic).
struct Backwards_text {
  std::string bytes;  // the text reversed
  std::string text() && {
    std::reverse(bytes.begin(), bytes.end());
    return std::move(bytes);
  }
};

std::string text_of(env& e, int n) { return take<Backwards_text>(e, n).text(); }

value arg_kind_of(const std::string& s) {
  if (s == "A") return Ids::arg_kind::Action;
  if (s == "I") return Ids::arg_kind::Integer;
  if (s == "O") return Ids::arg_kind::Object;
  if (s == "P") return Ids::arg_kind::Point;
  if (s == "S") return Ids::arg_kind::String;
  Util::parse_error(Util::sprintf("unknown argument type [%s]", s));
}

const Parsing::rule_action actions[] = {
    {"file : STRING entries EOF", [](env& e) -> value { return reversed(take<Entries>(e, 1)); }},
    {"file : entries EOF", [](env& e) -> value { return reversed(take<Entries>(e, 1)); }},
    {"entries :", [](env&) -> value { return Entries{}; }},
    {"entries : entry entries",
     [](env& e) -> value {
       Entries rest = take<Entries>(e, 0);
       rest.push_back(take<Ids::ids_entry>(e, 1));
       return rest;
     }},
    {"entry : INTEGER text formals",
     [](env& e) -> value {
       return Ids::ids_entry{peek<std::int32_t>(e, 2), text_of(e, 1), take<Formals>(e, 0)};
     }},
    {"text :", [](env&) -> value { return Backwards_text{}; }},
    {"text : STRING text",
     [](env& e) -> value {
       Backwards_text t = take<Backwards_text>(e, 0);
       const std::string& piece = peek<std::string>(e, 1);
       t.bytes.append(piece.rbegin(), piece.rend());
       return t;
     }},
    {"formals :", [](env&) -> value { return Formals{}; }},
    {"formals : LPAREN formal_list RPAREN", [](env& e) -> value { return reversed(take<Formals>(e, 1)); }},
    {"formal_list :", [](env&) -> value { return Formals{}; }},
    {"formal_list : formal formal_list",
     [](env& e) -> value {
       Formals rest = take<Formals>(e, 0);
       rest.push_back(take<Ids::formal_arg>(e, 1));
       return rest;
     }},
    {"formal : kind COLON text star text comma",
     [](env& e) -> value {
       return Ids::formal_arg{peek<Ids::arg_kind>(e, 5), text_of(e, 3), text_of(e, 1)};
     }},
    {"star :", [](env&) -> value { return value(); }},
    {"star : STAR", [](env&) -> value { return value(); }},
    {"comma :", [](env&) -> value { return value(); }},
    {"comma : COMMA", [](env&) -> value { return value(); }},
    {"kind : STRING", [](env& e) -> value { return arg_kind_of(peek<std::string>(e, 0)); }},
    // A number as the kind stands for an object, whatever the number.
    {"kind : INTEGER", [](env&) -> value { return Ids::arg_kind::Object; }},
    {"entry_point : ENTRY_FILE file", Parsing::accept},
};

}  // namespace

const Parsing::tables& tables() {
  static const Parsing::tables t = Parsing::make_tables(grammar, actions, Util::parse_error_fn);
  return t;
}

std::vector<Ids::ids_entry> ids_file(const Parsing::lexer& lex, Lexbuf& lb) {
  return Parsing::parse<Entries>(tables(), ENTRY_FILE, lex, lb);
}

}  // namespace Idsparser
