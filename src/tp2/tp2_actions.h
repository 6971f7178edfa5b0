// Tp2_actions: what the generated semantic actions of the two TP2 parsers
// share (the build writes them from src/tp2/tp2.grammar with
// scripts/tp2_grammar.py).
//
// Both parsers call the builders of tp_build.h. The LALR parser's actions
// read their operands from the runtime's value stack (Parsing::peek); the
// GLR parser's from the engine's array of shared values, through arg, and
// wrap what they build with glr_value. Terminals carry the lexers' payloads:
// texts for STRING and SOUND, numbers for the references, the (name,
// contents) pair of an inlined file.
#pragma once

#include <span>
#include <type_traits>
#include <utility>

#include "core/parsing.h"
#include "tp2/glr/semval.h"
#include "tp2/tp.h"
#include "tp2/tp_build.h"

namespace Tp2_actions {

// The value of one right-hand-side symbol of a GLR reduction.
template <class T>
decltype(auto) arg(const Semval::value& v) {
  if constexpr (std::is_same_v<T, int>)
    return static_cast<int>(v.as_int());
  else
    return v.template get<T>();
}

// What a GLR action built, as a shared value.
template <class T>
Semval::value glr_value(T&& x) {
  return Semval::value::make<std::decay_t<T>>(std::forward<T>(x));
}

// A GLR action: the values of the right-hand side, left to right.
using glr_action = Semval::value (*)(std::span<const Semval::value>);

}  // namespace Tp2_actions

namespace Toldparser {
// The LALR grammar's actions, in byacc's rule order (rules 1, 2, ...).
extern const Parsing::rule_action actions[];
extern const std::size_t action_count;
}  // namespace Toldparser
