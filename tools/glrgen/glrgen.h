// Glrgen: the table generator of the GLR engine, run when the program is
// built.
//
// It reads a grammar description (see grammar_read.cpp for the format),
// builds the LALR(1) automaton (LR(0) states, lookaheads by DeRemer and
// Pennello), settles the shift/reduce conflicts that operator precedence
// covers exactly as yacc does, keeps every other conflict as an ambiguous
// cell, and writes the dense tables of Parsetables as C++ arrays together
// with a header of symbol numbers and the declarations of the grammar's
// semantic actions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Glrgen {

// A fault in the description or in what it asks for; the text says where.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class assoc { none, left, right, nonassoc, precedence };

struct terminal {
  std::string name;
  std::string description;
  int prec = 0;  // precedence level, 0 for none (levels count from 1, loosest first)
  assoc as = assoc::none;
};

struct nonterminal {
  std::string name;
};

// Symbols inside the generator: terminals 0 .. T-1, nonterminals T + n.
struct production {
  int lhs = 0;  // nonterminal number
  std::vector<int> rhs;
  int prec = 0;  // precedence level of the rule, 0 for none
  std::string action;  // empty: the value of the first symbol (unit when empty)
  std::string prec_name;  // the %prec symbol as written, when given
  int line = 0;
};

// A precedence name that is not a terminal (used only after %prec).
struct prec_tag {
  std::string name;
  int prec = 0;
  assoc as = assoc::none;
};

struct grammar {
  std::string file;
  std::string name;  // the C++ namespace of the generated code
  std::vector<terminal> terms;
  std::vector<nonterminal> nonterms;
  std::vector<production> prods;
  std::vector<prec_tag> tags;
  // Precedence lines in order: (associativity, names).
  std::vector<std::pair<assoc, std::vector<std::string>>> prec_lines;
  std::vector<int> order;  // nontermOrder: the ordinal of each nonterminal
  int expect_cells = -1;   // the ambiguous cells the tables must have, -1 when not said

  int num_terms() const { return static_cast<int>(terms.size()); }
  bool is_term(int sym) const { return sym < num_terms(); }
  const std::string& sym_name(int sym) const {
    return is_term(sym) ? terms[sym].name : nonterms[sym - num_terms()].name;
  }
  std::string prod_text(int p) const;
};

grammar read_grammar(const std::string& path);
// The same for a description in memory; `path` names it in messages.
grammar read_grammar_text(const std::string& description, const std::string& path);
// Which nonterminals derive the empty string.
std::vector<bool> nullable_nonterminals(const grammar& g);

// The generated tables.
struct tables {
  int num_states = 0;
  std::vector<std::int16_t> action;     // num_states * terms
  std::vector<std::uint16_t> goto_;     // num_states * nonterms
  std::vector<std::int16_t> state_symbol;
  std::vector<std::int16_t> ambig;
  // The census.
  int sr_conflicts = 0;  // cells with a shift and a reduction
  int rr_conflicts = 0;  // one for every reduction beyond the first in a cell
  int ambiguous_cells = 0;
  int settled = 0;  // shift/reduce pairs settled by precedence
  // A cycle of gotos on nullable nonterminals (empty when there is none).
  std::string nullable_cycle;
  std::string report;  // states, their items and actions, ambiguous cells first
};

tables build_tables(const grammar& g);

// Output files.
void write_cpp(const grammar& g, const tables& t, const std::string& path, const std::string& header_name);
void write_header(const grammar& g, const tables& t, const std::string& path);
// The same rules and precedences as a bison grammar (for comparisons).
void write_bison(const grammar& g, const std::string& path);

}  // namespace Glrgen
