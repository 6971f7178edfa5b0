/*
 * Answers what the GLR engine asks for besides reductions: it settles two readings of one text by
 * keeping the first, with a warning, and looks up symbol names in the generated tables.
 */
#include "tp2/trealparser.h"

#include "core/util.h"
#include "core/util_parse.h"

namespace Trealparser {

Semval::value Tp2_user_actions::mergeAlternativeParses(int nonterminal, const Semval::value& existing,
                                                       const Semval::value&) {
  if (nonterminal == nt_Tp_Action_List || nonterminal == nt_String_Lse_List) {
    const Util::parse_context& c = Util::the_context();
    Util::log_and_print("WARNING: possible ambiguity (merge %s) at %s.%d.%d:\n",
                        nonterminalNameFunc(nonterminal), c.file, c.line, c.column);
  } else {
    Util::emit(Util::sprintf("WARNING: no action to merge nonterm %s\n", nonterminalNameFunc(nonterminal)),
               true, false);
  }
  return existing;
}

Tp2_user_actions& user_actions() {
  // Built on the first call and shared by later parses, so it does not depend on the order in
  // which static objects of other units are initialised.
  static Tp2_user_actions a;
  return a;
}

std::string terminalNameFunc(int terminal) { return Useract::name_at(terminal_names, terminal); }
std::string terminalDescriptionFunc(int terminal, const Semval::value&) { return terminalNameFunc(terminal); }
std::string nonterminalNameFunc(int nonterminal) { return Useract::name_at(nonterminal_names, nonterminal); }
std::string nonterminalDescriptionFunc(int nonterminal, const Semval::value&) {
  return nonterminalNameFunc(nonterminal);
}

}  // namespace Trealparser
