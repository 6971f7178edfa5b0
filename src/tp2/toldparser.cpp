#include "tp2/toldparser.h"

#include <span>

#include "core/util_parse.h"
#include "toldparser_tokens.h"
#include "tp2/tlexer.h"
#include "tp2/tp2_actions.h"

namespace Toldparser {

namespace {

const Toldlexer::lalr_lexer& lexer_of_grammar() {
  static const Toldlexer::lalr_lexer lex(grammar);
  return lex;
}

// The runtime ends a parse as soon as the entry rule is reduced, and this
// grammar's entry symbols end with lists, which the tables close on any
// token that may follow a list somewhere: "PRINT ~x~ END COPY ..." would
// give the one PRINT and drop the rest of the file unread. The file must
// end there: the token read last (the lookahead the lists were closed on)
// must be the end of input, or the attempt fails like any syntax error.
template <class T>
T parse_from(int entry, Lexbuf& lb) {
  bool at_end = false;
  const Parsing::lexer lex = [&at_end](Lexbuf& b) {
    Tlexer::token t = Toldlexer::initial(b);
    at_end = t.k == Tlexer::kind::EOF_;
    return lexer_of_grammar().translate(std::move(t));
  };
  T result = Parsing::parse<T>(tables(), entry, lex, lb);
  if (!at_end) Util::parse_error_fn("syntax error");
  return result;
}

}  // namespace

const Parsing::tables& tables() {
  static const Parsing::tables t =
      Parsing::make_tables(grammar, std::span<const Parsing::rule_action>(actions, action_count),
                           Util::parse_error_fn);
  return t;
}

Tp::tp_file tp_file(Lexbuf& lb) { return parse_from<Tp::tp_file>(ENTRY_TP_FILE, lb); }
Tp::list<Tp::tp_action> tph_file(Lexbuf& lb) {
  return parse_from<Tp::list<Tp::tp_action>>(ENTRY_TPA_FILE, lb);
}
Tp::list<Tp::tp_patch> tpp_file(Lexbuf& lb) {
  return parse_from<Tp::list<Tp::tp_patch>>(ENTRY_TPP_FILE, lb);
}

}  // namespace Toldparser
