// Useract: what a grammar gives the GLR engine besides its tables.
//
// The engine calls the first seven operations; the name and description
// functions serve messages. Every hook but the reduction has the behaviour
// most grammars want (values are shared, so duplicating returns the same
// value and deallocating does nothing; a merge keeps the first reading;
// every value is kept), and a grammar overrides what it needs.
//
// `table_actions` runs the reduction functions the table generator
// declares, one per production, and names symbols from its name arrays:
//
//   class Tp2_actions : public Useract::table_actions {
//    public:
//     Tp2_actions() : table_actions(Trealparser::grammar_actions()) {}
//     Semval::value mergeAlternativeParses(int nt, const Semval::value& a,
//                                          const Semval::value& b) override;
//   };
#pragma once

#include <span>
#include <string>

#include "tp2/glr/semval.h"

namespace Useract {

// A production's semantic action: the values of its right-hand side, left
// to right, give the value of its left-hand side.
using reduction_fn = Semval::value (*)(std::span<const Semval::value>);

class user_actions {
 public:
  virtual ~user_actions() = default;

  virtual Semval::value reductionAction(int production, std::span<const Semval::value> values) = 0;
  virtual Semval::value duplicateTerminalValue(int terminal, const Semval::value& v);
  virtual Semval::value duplicateNontermValue(int nonterminal, const Semval::value& v);
  virtual void deallocateTerminalValue(int terminal, const Semval::value& v);
  virtual void deallocateNontermValue(int nonterminal, const Semval::value& v);
  // Two readings of one nonterminal over the same tokens: `existing` came
  // first. The default keeps it.
  virtual Semval::value mergeAlternativeParses(int nonterminal, const Semval::value& existing,
                                               const Semval::value& other);
  virtual bool keepNontermValue(int nonterminal, const Semval::value& v);
  // A lexer may ask the grammar to read a token as another terminal; by
  // default every terminal stays itself (the engine never asks).
  virtual int reclassifyToken(int terminal, const Semval::value& v);
  virtual std::string terminalDescription(int terminal, const Semval::value& v);
  virtual std::string nonterminalDescription(int nonterminal, const Semval::value& v);
  virtual std::string terminalName(int terminal);
  virtual std::string nonterminalName(int nonterminal);
};

// What the table generator writes for a grammar besides its tables: one
// reduction per production and one more that fails with "bad production
// index", and the symbol names, each array ending with an empty name.
struct grammar_actions {
  std::span<const reduction_fn> reductions;
  std::span<const char* const> terminalNames;
  std::span<const char* const> nonterminalNames;
};

// The name at `index` of a names array; Invalid_argument beyond it.
std::string name_at(std::span<const char* const> names, int index);
// The reduction function of the last entry of every reductions array.
[[noreturn]] Semval::value bad_production_index(std::span<const Semval::value>);

class table_actions : public user_actions {
 public:
  explicit table_actions(const grammar_actions& g) : g_(g) {}
  Semval::value reductionAction(int production, std::span<const Semval::value> values) override;
  std::string terminalDescription(int terminal, const Semval::value& v) override;
  std::string nonterminalDescription(int nonterminal, const Semval::value& v) override;
  std::string terminalName(int terminal) override;
  std::string nonterminalName(int nonterminal) override;

 private:
  grammar_actions g_;
};

}  // namespace Useract
