/*
 * Supplies the default grammar hooks and the table-driven variant that dispatches through a
 * grammar's arrays. The defaults rely on semantic values being shared and counted. table_actions
 * picks a reduction function by production number and passes the operands on unchanged, while its
 * four naming hooks all end in name_at.
 */
#include "tp2/glr/useract.h"

#include "core/errors.h"

namespace Useract {

// Returning by value copies the handle and adds a reference, which the copy's own destructor
// drops; that is why the deallocate hooks can stay empty.
Semval::value user_actions::duplicateTerminalValue(int, const Semval::value& v) { return v; }
Semval::value user_actions::duplicateNontermValue(int, const Semval::value& v) { return v; }
void user_actions::deallocateTerminalValue(int, const Semval::value&) {}
void user_actions::deallocateNontermValue(int, const Semval::value&) {}
Semval::value user_actions::mergeAlternativeParses(int, const Semval::value& existing,
                                                   const Semval::value&) {
  return existing;
}
bool user_actions::keepNontermValue(int, const Semval::value&) { return true; }
int user_actions::reclassifyToken(int terminal, const Semval::value&) { return terminal; }
// Goes through the virtual terminalName, so a subclass that overrides only the name changes the
// description too.
std::string user_actions::terminalDescription(int terminal, const Semval::value&) {
  return terminalName(terminal);
}
std::string user_actions::nonterminalDescription(int nonterminal, const Semval::value&) {
  return nonterminalName(nonterminal);
}
std::string user_actions::terminalName(int terminal) { return "terminal " + std::to_string(terminal); }
std::string user_actions::nonterminalName(int nonterminal) {
  return "nonterminal " + std::to_string(nonterminal);
}

std::string name_at(std::span<const char* const> names, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= names.size()) throw Invalid_argument("index out of bounds");
  return names[static_cast<std::size_t>(index)];
}

Semval::value bad_production_index(std::span<const Semval::value>) { throw Failure("bad production index"); }

// The bound is the array's size, which includes the extra failing entry: with 5 productions, index
// 5 reaches bad_production_index and throws Failure, while 6 or -1 throws Invalid_argument here.
Semval::value table_actions::reductionAction(int production, std::span<const Semval::value> values) {
  if (production < 0 || static_cast<std::size_t>(production) >= g_.reductions.size())
    throw Invalid_argument("index out of bounds");
  return g_.reductions[static_cast<std::size_t>(production)](values);
}
std::string table_actions::terminalDescription(int terminal, const Semval::value&) {
  return name_at(g_.terminalNames, terminal);
}
std::string table_actions::nonterminalDescription(int nonterminal, const Semval::value&) {
  return name_at(g_.nonterminalNames, nonterminal);
}
std::string table_actions::terminalName(int terminal) { return name_at(g_.terminalNames, terminal); }
std::string table_actions::nonterminalName(int nonterminal) { return name_at(g_.nonterminalNames, nonterminal); }

}  // namespace Useract
