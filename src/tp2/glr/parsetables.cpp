/*
 * Backs the table accessors with their failure path and checks a whole table record against its
 * own counts. Run before parsing, check_sizes turns a mismatched table into one Failure naming the
 * first array that disagrees, instead of a bad_index in the middle of a parse.
 */
#include "tp2/glr/parsetables.h"

#include <string>

#include "core/errors.h"
#include "core/util.h"

namespace Parsetables {

void bad_index(const char* array) {
  throw Failure(std::string("GLR tables: index outside ") + array);
}

void check_sizes(const parse_tables& t) {
  auto need = [](const char* what, std::size_t have, long want) {
    if (want < 0 || have != static_cast<std::size_t>(want))
      throw Failure(Util::sprintf("GLR tables: %s holds %d entries, not %d", what, static_cast<long>(have), want));
  };
  // The accessors bound a terminal by actionColumns, not numTerms, so the two must agree before
  // sizes are compared: 3 states with 4 columns need 12 actionTable entries.
  if (t.actionColumns != t.numTerms) throw Failure("GLR tables: action columns differ from the terminal count");
  if (t.gotoColumns != t.numNonterms) throw Failure("GLR tables: goto columns differ from the nonterminal count");
  need("actionTable", t.actionTable.size(), static_cast<long>(t.numStates) * t.actionColumns);
  need("gotoTable", t.gotoTable.size(), static_cast<long>(t.numStates) * t.gotoColumns);
  need("rhsLen", t.rhsLen.size(), t.numProds);
  need("lhsIndex", t.lhsIndex.size(), t.numProds);
  need("stateSymbol", t.stateSymbol.size(), t.numStates);
  need("ambigTable", t.ambigTable.size(), t.ambigTableSize);
  need("nontermOrder", t.nontermOrder.size(), t.numNonterms);
  if (t.finalProduction < 0 || t.finalProduction >= t.numProds)
    throw Failure("GLR tables: the final production is not a production");
}

}  // namespace Parsetables
