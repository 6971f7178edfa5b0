// Parsetables: the parse-table record of a GLR grammar and its decoding.
//
// The tables are dense: one action code per (state, terminal) and one goto
// entry per (state, nonterminal), written as static arrays by the table
// generator (tools/glrgen) when the program is built.
//
// Action codes: 0 is an error; 1 .. numStates shift to state code - 1; a
// negative code reduces production -code - 1; a code above numStates is an
// ambiguous cell: at index code - numStates - 1 of ambigTable stands a count
// n followed by n shift or reduce codes, in the order the engine tries
// them (the shift first). Goto entries are the new state; 65535 where no
// goto exists. A state's symbol is the symbol it is entered on: s > 0 is
// terminal s - 1, s < 0 nonterminal -s - 1, 0 none (state 0).
//
// Every accessor checks its index against the array it reads; an index
// outside is an internal error (Failure) that sound tables never cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Parsetables {

inline constexpr int no_goto = 65535;

struct parse_tables {
  int numTerms = 0;
  int numNonterms = 0;
  int numProds = 0;
  int numStates = 0;
  int actionColumns = 0;
  std::span<const std::int16_t> actionTable;
  int gotoColumns = 0;
  std::span<const std::uint16_t> gotoTable;
  std::span<const std::int16_t> rhsLen;
  std::span<const std::int16_t> lhsIndex;
  std::span<const std::int16_t> stateSymbol;
  int ambigTableSize = 0;
  std::span<const std::int16_t> ambigTable;
  std::span<const std::int16_t> nontermOrder;
  int startState = 0;
  int finalProduction = 0;
};

[[noreturn]] void bad_index(const char* array);

inline int at(std::span<const std::int16_t> a, long i, const char* name) {
  if (i < 0 || static_cast<std::size_t>(i) >= a.size()) bad_index(name);
  return a[static_cast<std::size_t>(i)];
}

inline int getActionEntry(const parse_tables& t, int state, int terminal) {
  if (terminal < 0 || terminal >= t.actionColumns) bad_index("actionTable");
  return at(t.actionTable, static_cast<long>(state) * t.actionColumns + terminal, "actionTable");
}
inline int getActionEntry_noError(const parse_tables& t, int state, int terminal) {
  return getActionEntry(t, state, terminal);
}
inline int getGotoEntry(const parse_tables& t, int state, int nonterminal) {
  if (nonterminal < 0 || nonterminal >= t.gotoColumns) bad_index("gotoTable");
  long i = static_cast<long>(state) * t.gotoColumns + nonterminal;
  if (i < 0 || static_cast<std::size_t>(i) >= t.gotoTable.size()) bad_index("gotoTable");
  return t.gotoTable[static_cast<std::size_t>(i)];
}

inline bool isShiftAction(const parse_tables& t, int code) { return code > 0 && code <= t.numStates; }
inline int decodeShift(int code) { return code - 1; }
inline bool isReduceAction(int code) { return code < 0; }
inline int decodeReduce(int code) { return -code - 1; }
inline bool isErrorAction(int code) { return code == 0; }
inline int decodeAmbigAction(const parse_tables& t, int code) { return code - t.numStates - 1; }
inline int decodeGoto(int entry) { return entry; }

inline int getProdInfo_rhsLen(const parse_tables& t, int prod) { return at(t.rhsLen, prod, "rhsLen"); }
inline int getProdInfo_lhsIndex(const parse_tables& t, int prod) { return at(t.lhsIndex, prod, "lhsIndex"); }
inline int getNontermOrdinal(const parse_tables& t, int nonterm) {
  return at(t.nontermOrder, nonterm, "nontermOrder");
}
inline int getStateSymbol(const parse_tables& t, int state) { return at(t.stateSymbol, state, "stateSymbol"); }
inline int getAmbigEntry(const parse_tables& t, int index) { return at(t.ambigTable, index, "ambigTable"); }

inline bool symIsTerm(int sym) { return sym > 0; }
inline int symAsTerm(int sym) { return sym - 1; }
inline bool symIsNonterm(int sym) { return sym < 0; }
inline int symAsNonterm(int sym) { return -sym - 1; }

// Fails (naming the first fault) unless the record's arrays have the sizes
// its counts give.
void check_sizes(const parse_tables& t);

}  // namespace Parsetables
