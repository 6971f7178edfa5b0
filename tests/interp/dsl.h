// Short builders of TP2 trees for the interpreter's tests, named after the
// keywords they stand for. Each comment-free test reads like the TP2 text
// it builds: OUTER_SET("x", Div(N(7), N(2))) is OUTER_SET x = 7 / 2.
#pragma once

#include <string>
#include <utility>

#include "../core/load_fixture.h"
#include "tp2/tp.h"
#include "tp2_harness.h"

namespace Dsl {

using Tp::list;
using Tp::tp_action;
using Tp::tp_patch;
using Tp::tp_pe;
using Tp::tp_pe_str;
using Acts = Tp::list<Tp::tp_action>;
using Patches = Tp::list<Tp::tp_patch>;

// Strings and texts
inline tp_pe_str S(std::string t) { return Tp::str::Plain{std::move(t)}; }
// This is a string expression; EVALUATE_BUFFER() further down builds the patch of that name.
inline tp_pe_str EB(tp_pe_str x) { return Tp::str::EVALUATE_BUFFER{std::move(x)}; }
inline tp_pe_str Upper(tp_pe_str x) { return Tp::str::UPPERCASE{std::move(x)}; }
inline tp_pe_str Lower(tp_pe_str x) { return Tp::str::LOWERCASE{std::move(x)}; }
// $array(indices) as a target and as a value.
inline tp_pe_str Target(std::string array, list<tp_pe_str> idx) { return Tp::str::DOLLARS{S(array), idx, false}; }
// Target and Value differ just in the last flag of DOLLARS: false names the element, true reads
// it. Use Target where a builder expects a variable to assign to.
inline tp_pe_str Value(std::string array, list<tp_pe_str> idx) { return Tp::str::DOLLARS{S(array), idx, true}; }
inline Dlg::tlk_string L(std::string t) { return Dlg::local_string(std::move(t)); }
// Holds just the number; the text itself is not part of the tree, unlike with L.
inline Dlg::tlk_string Ref(int n) { return Dlg::TransRef{n}; }
inline Tp::tp_pe_tlk_str T(std::string t) { return Tp::tlk::TlkString{L(std::move(t))}; }
// T wraps a literal and TS a string expression, so TS(Upper(S("a"))) can pass a computed text
// where T cannot.
inline Tp::tp_pe_tlk_str TS(tp_pe_str s) { return Tp::tlk::PeString{std::move(s)}; }

// Value expressions: N is an atom (a number or a name, as written).
inline tp_pe N(std::string t) { return Tp::pe::Atom{S(std::move(t))}; }
// Goes through the text form, so N(7) and N("7") build the same atom.
inline tp_pe N(int v) { return N(std::to_string(v)); }
inline tp_pe N(tp_pe_str s) { return Tp::pe::Atom{std::move(s)}; }
inline tp_pe One() { return Tp::pe::One{}; }
// Each use defines one two-operand builder: DSL_BINARY(Plus, PLUS) gives Plus(a, b), which returns
// a Tp::pe::PLUS node. The macro is undefined after the last use, so it does not leak into files
// that include this header.
#define DSL_BINARY(F, K) \
  inline tp_pe F(tp_pe a, tp_pe b) { return Tp::pe::K{std::move(a), std::move(b)}; }
DSL_BINARY(Plus, PLUS)
DSL_BINARY(Minus, MINUS)
DSL_BINARY(Times, TIMES)
DSL_BINARY(Div, DIVIDE)
DSL_BINARY(Eq, EQUALS)
DSL_BINARY(And, AND)
DSL_BINARY(Or, OR)
DSL_BINARY(Gt, GT)
DSL_BINARY(Gte, GTE)
DSL_BINARY(Lt, LT)
DSL_BINARY(Lte, LTE)
DSL_BINARY(Band, BAND)
DSL_BINARY(Bor, BOR)
DSL_BINARY(Bxor, BXOR)
DSL_BINARY(Blsl, BLSL)
DSL_BINARY(Blsr, BLSR)
DSL_BINARY(Basr, BASR)
DSL_BINARY(Random, RANDOM)
#undef DSL_BINARY
inline tp_pe Not(tp_pe a) { return Tp::pe::NOT{std::move(a)}; }
inline tp_pe Bnot(tp_pe a) { return Tp::pe::BNOT{std::move(a)}; }
inline tp_pe Abs(tp_pe a) { return Tp::pe::ABS{std::move(a)}; }
// TIMESTIMES takes three operands. This form fills the third with One(), so Pow(a, b) and Pow(a,
// b, One()) build the same tree.
inline tp_pe Pow(tp_pe a, tp_pe b) { return Tp::pe::TIMESTIMES{std::move(a), std::move(b), One()}; }
inline tp_pe Pow(tp_pe a, tp_pe b, tp_pe c) { return Tp::pe::TIMESTIMES{std::move(a), std::move(b), std::move(c)}; }
inline tp_pe Question(tp_pe c, tp_pe a, tp_pe b) { return Tp::pe::QUESTION{c, a, b}; }
// The two flags are plain bools in a fixed order, so swapping them still compiles: Compare(a, b,
// true, false) ignores case and asks for inequality, while Compare(a, b, false, true) is
// case-sensitive equality.
inline tp_pe Compare(tp_pe_str a, tp_pe_str b, bool ignore_case, bool equal) {
  return Tp::pe::STRING_COMPARE{std::move(a), std::move(b), ignore_case, equal};
}
// Matches and Contains share one node; the flag is true when the whole string has to match and
// false when a part is enough.
inline tp_pe Matches(tp_pe_str s, tp_pe_str p) { return Tp::pe::STRING_MATCHES_REGEXP{s, p, true}; }
inline tp_pe Contains(tp_pe_str s, tp_pe_str p) { return Tp::pe::STRING_MATCHES_REGEXP{s, p, false}; }
inline tp_pe IsAnInt(tp_pe_str s) { return Tp::pe::IS_AN_INT{std::move(s)}; }
inline tp_pe VariableIsSet(tp_pe_str s) { return Tp::pe::VARIABLE_IS_SET{std::move(s)}; }
inline tp_pe StringLength(tp_pe_str s) { return Tp::pe::STRING_LENGTH{std::move(s)}; }
// GameIs and EngineIs build the same GAME_IS node and are told apart by its flag.
inline tp_pe GameIs(std::string w) { return Tp::pe::GAME_IS{std::move(w), true}; }
inline tp_pe EngineIs(std::string w) { return Tp::pe::GAME_IS{std::move(w), false}; }
inline tp_pe FileExists(std::string f) { return Tp::pe::FILE_EXISTS{S(std::move(f))}; }
inline tp_pe FileExistsInGame(std::string f) { return Tp::pe::FILE_EXISTS_IN_GAME{S(std::move(f))}; }

// Actions
inline tp_action OUTER_SET(std::string v, tp_pe e) { return Tp::action::OUTER_SET{S(std::move(v)), std::move(e)}; }
// This overload takes the name as an expression, so an array element can be set:
// OUTER_SET(Target("a", {S("0")}), N(1)).
inline tp_action OUTER_SET(tp_pe_str v, tp_pe e) { return Tp::action::OUTER_SET{std::move(v), std::move(e)}; }
inline tp_action OUTER_SPRINT(std::string v, std::string text) {
  return Tp::action::OUTER_SPRINT{S(std::move(v)), T(std::move(text))};
}
inline tp_action OUTER_SPRINT(tp_pe_str v, Tp::tp_pe_tlk_str text) {
  return Tp::action::OUTER_SPRINT{std::move(v), std::move(text)};
}
// The value is wrapped with S, not T: the node takes a plain string expression, where OUTER_SPRINT
// takes a text that may also hold a Ref.
inline tp_action OUTER_TEXT_SPRINT(std::string v, std::string text) {
  return Tp::action::OUTER_TEXT_SPRINT{S(std::move(v)), S(std::move(text))};
}
inline tp_action PRINT(std::string text) { return Tp::action::PRINT{L(std::move(text))}; }
// Lets a test print a numbered string, as in PRINT(Ref(5)), where the overload above takes literal
// text.
inline tp_action PRINT(Dlg::tlk_string text) { return Tp::action::PRINT{std::move(text)}; }
// (gtest owns the name FAIL.)
inline tp_action Fail(std::string text) { return Tp::action::FAIL{L(std::move(text))}; }
// Leaving out the last argument gives an empty list, which stands for an ACTION_IF without ELSE.
inline tp_action ACTION_IF(tp_pe c, Acts then, Acts otherwise = {}) {
  return Tp::action::ACTION_IF{std::move(c), std::move(then), std::move(otherwise)};
}
inline tp_action OUTER_WHILE(tp_pe c, Acts body) { return Tp::action::OUTER_WHILE{std::move(c), std::move(body)}; }
// The lists are of two types: init and step are patches, while the body is made of actions. In FOR
// below all three are patches.
inline tp_action OUTER_FOR(Patches init, tp_pe c, Patches step, Acts body) {
  return Tp::action::OUTER_FOR{std::move(init), std::move(c), std::move(step), std::move(body)};
}
// buffer is a plain string, not a tp_pe_str, so an expression such as EB(...) cannot be passed.
inline tp_action OUTER_PATCH(std::string buffer, Patches p) {
  return Tp::action::OUTER_PATCH{std::move(buffer), std::move(p)};
}
inline tp_action OUTER_PATCH_SAVE(std::string var, std::string buffer, Patches p) {
  return Tp::action::OUTER_PATCH_SAVE{std::move(var), std::move(buffer), std::move(p)};
}
inline tp_action READLN(std::string v) { return Tp::action::ACTION_READLN{S(std::move(v))}; }
// The ACTION_ prefix of the node is dropped here and in READLN, PHP_EACH and FOR_EACH.
inline tp_action DEFINE_ARRAY(std::string a, Tp::text_list values) {
  return Tp::action::ACTION_DEFINE_ARRAY{S(std::move(a)), std::move(values)};
}
inline tp_action PHP_EACH(std::string a, std::string k, std::string v, Acts body) {
  return Tp::action::ACTION_PHP_EACH{S(std::move(a)), S(std::move(k)), S(std::move(v)), std::move(body)};
}
inline tp_action FOR_EACH(std::string v, Tp::text_list values, Acts body) {
  return Tp::action::ACTION_FOR_EACH{S(std::move(v)), std::move(values), std::move(body)};
}
// locals is filled with LOCAL_SET and LOCAL_SPRINT; it has no default, so a macro without locals
// needs an explicit {}.
inline tp_action DEFINE_ACTION_MACRO(std::string name, list<Tp::tp_local_decl> locals, Acts body) {
  return Tp::action::DEFINE_ACTION_MACRO{std::move(name), std::move(locals), std::move(body)};
}
// The body holds patches, so this one pairs with LAUNCH_PATCH_MACRO and not with
// LAUNCH_ACTION_MACRO.
inline tp_action DEFINE_PATCH_MACRO(std::string name, list<Tp::tp_local_decl> locals, Patches body) {
  return Tp::action::DEFINE_PATCH_MACRO{std::move(name), std::move(locals), std::move(body)};
}
inline tp_action LAUNCH_ACTION_MACRO(std::string name) { return Tp::action::LAUNCH_ACTION_MACRO{std::move(name)}; }
inline tp_action INCLUDE(Tp::text_list f) { return Tp::action::INCLUDE{std::move(f)}; }
inline tp_action REINCLUDE(Tp::text_list f) { return Tp::action::REINCLUDE{std::move(f)}; }
inline tp_action LOAD_TRA(Tp::text_list f) { return Tp::action::LOAD_TRA{std::move(f)}; }
// The contents travel in the tree, so a test needs no file on disk for them.
inline tp_action INLINED(std::string name, std::string contents) {
  return Tp::action::InlinedFile{std::move(name), std::move(contents)};
}
inline tp_action CLEAR_MEMORY() { return Tp::action::CLEAR_MEMORY{}; }
inline tp_action SILENT() { return Tp::action::SILENT{}; }
inline tp_action VERBOSE() { return Tp::action::VERBOSE{}; }

// Local declarations
inline Tp::tp_local_decl LOCAL_SET(std::string v, tp_pe e) { return Tp::local::LOCAL_SET{S(std::move(v)), e}; }
inline Tp::tp_local_decl LOCAL_SPRINT(std::string v, std::string t) {
  return Tp::local::LOCAL_SPRINT{S(std::move(v)), T(std::move(t))};
}

// Patches
inline tp_patch SET(std::string v, tp_pe e) { return Tp::patch::SET{S(std::move(v)), std::move(e)}; }
inline tp_patch SPRINT(std::string v, std::string text) { return Tp::patch::SPRINT{S(std::move(v)), T(std::move(text))}; }
inline tp_patch SPRINTF(std::string v, std::string format, list<tp_pe> args) {
  return Tp::patch::SPRINTF{S(std::move(v)), T(std::move(format)), std::move(args)};
}
inline tp_patch TEXT_SPRINT(std::string v, std::string text) {
  return Tp::patch::TEXT_SPRINT{S(std::move(v)), S(std::move(text))};
}
inline tp_patch SPACES(std::string v, std::string text) { return Tp::patch::SPACES{S(std::move(v)), S(std::move(text))}; }
inline tp_patch QUOTE(std::string v, std::string text) { return Tp::patch::QUOTE{S(std::move(v)), S(std::move(text))}; }
// n is a value expression and comes before the variable, unlike in the neighbouring builders,
// where the variable is first.
inline tp_patch SNPRINT(tp_pe n, std::string v, std::string text) {
  return Tp::patch::SNPRINT{std::move(n), S(std::move(v)), T(std::move(text))};
}
inline tp_patch TO_UPPER(std::string v) { return Tp::patch::TO_UPPER{S(std::move(v))}; }
inline tp_patch TO_LOWER(std::string v) { return Tp::patch::TO_LOWER{S(std::move(v))}; }
inline tp_patch PATCH_PRINT(std::string text) { return Tp::patch::PATCH_PRINT{L(std::move(text))}; }
inline tp_patch PATCH_IF(tp_pe c, Patches then, Patches otherwise = {}) {
  return Tp::patch::PATCH_IF{std::move(c), std::move(then), std::move(otherwise)};
}
inline tp_patch WHILE(tp_pe c, Patches body) { return Tp::patch::WHILE{std::move(c), std::move(body)}; }
inline tp_patch FOR(Patches init, tp_pe c, Patches step, Patches body) {
  return Tp::patch::FOR{std::move(init), std::move(c), std::move(step), std::move(body)};
}
// The way from patches back to actions; OUTER_PATCH goes the other way. Nesting them lets one test
// mix both kinds of list.
inline tp_patch INNER_ACTION(Acts a) { return Tp::patch::INNER_ACTION{std::move(a)}; }
inline tp_patch INNER_PATCH(std::string buffer, Patches p) { return Tp::patch::INNER_PATCH{std::move(buffer), p}; }
inline tp_patch LAUNCH_PATCH_MACRO(std::string name) { return Tp::patch::LAUNCH_PATCH_MACRO{std::move(name)}; }
inline tp_patch PATCH_INCLUDE(Tp::text_list f) { return Tp::patch::PATCH_INCLUDE{std::move(f)}; }
inline tp_patch EVALUATE_BUFFER() { return Tp::patch::EVALUATE_BUFFER{}; }

// File flags
inline Tp::tp_flag LOAD(Tp::text_list names) { return Tp::flag::LOAD{std::move(names)}; }
// Holds actions but is itself a tp_flag, so it belongs among the file's flags and cannot stand in
// an Acts list.
inline Tp::tp_flag ALWAYS(Acts a) { return Tp::flag::ALWAYS{std::move(a)}; }

}  // namespace Dsl
