// Trealparser: the GLR grammar of TP2 files, the complete one, which reports
// the errors.
//
// Its tables come from our table generator at build time (tp2_glr.h, from
// the one TP2 grammar source tp2.grammar): 297 terminals numbered as the
// GLR lexer's token kinds, 53 nonterminals, 396 productions, and the cells
// that operator precedence does not settle kept as ambiguities. This unit
// adds what the engine calls besides the reductions: the merge of two
// readings of the same text, and the names of the symbols.
#pragma once

#include <string>

#include "tp2/glr/useract.h"
#include "tp2_glr.h"

namespace Trealparser {

// The grammar's user actions. A merge keeps the reading met first; for the
// action lists and the STRING_SET pairs it first warns with the current
// position ("WARNING: possible ambiguity (merge Tp_Action_List) at
// file.line.column:"), through the loggers; for any other nonterminal it
// says so on standard output only ("WARNING: no action to merge nonterm
// NAME").
class Tp2_user_actions : public Useract::table_actions {
 public:
  Tp2_user_actions() : table_actions(grammar_actions()) {}
  Semval::value mergeAlternativeParses(int nonterminal, const Semval::value& existing,
                                       const Semval::value& other) override;
};

Tp2_user_actions& user_actions();

// The names of the symbols: one past the last gives the empty text, beyond
// that Invalid_argument. A description is the name.
std::string terminalNameFunc(int terminal);
std::string terminalDescriptionFunc(int terminal, const Semval::value& v);
std::string nonterminalNameFunc(int nonterminal);
std::string nonterminalDescriptionFunc(int nonterminal, const Semval::value& v);

}  // namespace Trealparser
