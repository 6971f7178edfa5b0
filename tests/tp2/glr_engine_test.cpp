// The GLR engine on small grammars written for these tests (tests/tp2/*.glr,
// whose tables the generator builds with the program).

#include "tp2/glr/glr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/capture.h"
#include "core/errors.h"
#include "glr_fixture.h"
#include "test_support.h"
#include "glrempty_glr.h"
#include "glrexpr_glr.h"
#include "glrlalr_glr.h"
#include "glrlist_glr.h"
#include "glrmerge_glr.h"
#include "glrorder_glr.h"
#include "glrtwo_glr.h"

using Glr_test::calls;
using Glr_test::text_of;
using Semval::value;

namespace {

value text(std::string s) { return value::make<std::string>(std::move(s)); }
// The action's name into the log, and a text made of it and its operands.
value logged(const char* name, std::span<const value> v) {
  calls().push_back(name);
  std::string s = name;
  s += "(";
  for (std::size_t i = 0; i < v.size(); i++) s += (i ? "," : "") + text_of(v[i]);
  return text(s + ")");
}

}  // namespace

// The actions of the test grammars.
namespace Glr_empty {
value empty_s(std::span<const value> v) { return logged("S", v); }
value empty_a(std::span<const value> v) { return logged("A", v); }
}  // namespace Glr_empty
namespace Glr_merge {
value merge_e_a(std::span<const value> v) { return logged("E", v); }
value merge_e_b(std::span<const value> v) { return logged("E", v); }
value merge_b(std::span<const value> v) { return logged("B", v); }
}  // namespace Glr_merge
namespace Glr_order {
value order_s_y(std::span<const value> v) { return logged("S<-Y", v); }
value order_s_ax(std::span<const value> v) { return logged("S<-aX", v); }
value order_s_p(std::span<const value> v) { return logged("S<-P", v); }
value order_s_q(std::span<const value> v) { return logged("S<-Q", v); }
value order_y(std::span<const value> v) { return logged("Y", v); }
value order_x(std::span<const value> v) { return logged("X", v); }
value order_p(std::span<const value> v) { return logged("P", v); }
value order_q(std::span<const value> v) { return logged("Q", v); }
}  // namespace Glr_order
namespace Glr_two {
value two_s_acd(std::span<const value> v) { return logged("S<-Acd", v); }
value two_s_bce(std::span<const value> v) { return logged("S<-Bce", v); }
value two_s_ac(std::span<const value> v) { return logged("S<-Ac", v); }
value two_s_bc_eof(std::span<const value> v) { return logged("S<-BcEOF", v); }
value two_a(std::span<const value> v) { return logged("A", v); }
value two_b(std::span<const value> v) { return logged("B", v); }
}  // namespace Glr_two
namespace Glr_lalr {
value lalr_s_aec(std::span<const value> v) { return logged("S<-aEc", v); }
value lalr_s_bed(std::span<const value> v) { return logged("S<-bEd", v); }
value lalr_e_e(std::span<const value> v) { return logged("E<-e", v); }
value lalr_e_f(std::span<const value> v) { return logged("E<-F", v); }
value lalr_f(std::span<const value> v) { return logged("F", v); }
}  // namespace Glr_lalr
namespace Glr_list {
// Items are numbers; the list is a persistent list of them.
value list_cons(std::span<const value> v) { return Semval::cons(v[0], v[1]); }
value list_nil(std::span<const value>) { return value(); }
value list_item(std::span<const value> v) { return v[0]; }
value list_boom(std::span<const value>) { throw Failure("boom"); }
}  // namespace Glr_list
namespace Glr_expr {
namespace {
std::int64_t n(const value& v) { return v.as_int(); }
}  // namespace
value expr_add(std::span<const value> v) { return value::of_int(n(v[0]) + n(v[2])); }
value expr_sub(std::span<const value> v) { return value::of_int(n(v[0]) - n(v[2])); }
value expr_mul(std::span<const value> v) { return value::of_int(n(v[0]) * n(v[2])); }
value expr_div(std::span<const value> v) { return value::of_int(n(v[0]) / n(v[2])); }
value expr_pow(std::span<const value> v) {
  std::int64_t r = 1;
  for (std::int64_t i = 0; i < n(v[2]); i++) r *= n(v[0]);
  return value::of_int(r);
}
value expr_neg(std::span<const value> v) { return value::of_int(-n(v[1])); }
value expr_paren(std::span<const value> v) { return v[1]; }
}  // namespace Glr_expr

namespace {

using Glr_test::recording_actions;
using Glr_test::token_lexer;

struct outcome {
  bool ok = false;
  std::string result;
  std::string out;  // what the engine printed
  Glr::parse_stats stats;
};

// Parses `tokens` with a fresh parser state and a fresh call log.
template <class L>
outcome run(const Parsetables::parse_tables& t, recording_actions& ua, L& lexer) {
  calls().clear();
  auto ps = Glr::makeGLR(t, ua);
  outcome o;
  value result;
  {
    ::Test::Capture_stdout cap;
    lexer.getToken();
    o.ok = Glr::glrParse(*ps, lexer, result);
    o.out = cap.text();
  }
  o.result = text_of(result);
  o.stats = ps->stats;
  return o;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

TEST(GlrEngine, EmptyRuleOnTheFastPath) {
  recording_actions ua(Glr_empty::grammar_actions());
  token_lexer lex(std::vector<int>{Glr_empty::tok_x}, Glr_empty::terminal_descriptions);
  outcome o = run(Glr_empty::tables(), ua, lex);
  ASSERT_TRUE(o.ok) << o.out;
  // A had nothing to pop and was linked to the bottom node; S got its value.
  EXPECT_EQ(o.result, "S(A(),())");
  EXPECT_EQ(joined(calls()), "A; S");
  EXPECT_EQ(o.stats.generalSteps, 0);
  EXPECT_EQ(o.stats.fastReductions, 2);
  EXPECT_EQ(o.stats.fastShifts, 2);  // x, then the end of input
}

TEST(GlrEngine, TwoReductionsToOneLeftNodeMergeIntoOneLink) {
  recording_actions ua(Glr_merge::grammar_actions());
  token_lexer lex({{Glr_merge::tok_a, text("a")}}, Glr_merge::terminal_descriptions);
  outcome o = run(Glr_merge::tables(), ua, lex);
  ASSERT_TRUE(o.ok) << o.out;
  // B runs first (lower ordinal); E -> a arrived before E -> B and runs
  // before it; the merge gets the earlier value first and keeps it. The
  // final step needs a single link, so the two readings are one link.
  EXPECT_EQ(joined(calls()), "B; E; E; merge E E(a) | E(B(a))");
  EXPECT_EQ(o.result, "E(a)");
  EXPECT_EQ(o.stats.merges, 1);
}

TEST(GlrEngine, PathsRunByPositionThenOrdinalThenArrival) {
  recording_actions ua(Glr_order::grammar_actions());
  token_lexer lex({{Glr_order::tok_a, text("a")}, {Glr_order::tok_b, text("b")}}, Glr_order::terminal_descriptions);
  outcome o = run(Glr_order::tables(), ua, lex);
  ASSERT_TRUE(o.ok) << o.out;
  std::vector<std::string> reductions;
  for (const auto& c : calls())
    if (c.rfind("merge", 0) != 0) reductions.push_back(c);
  // The cell lists Y, X, P, Q (rule order). X starts at the second token
  // and runs first; then Q, P, Y by ordinal; the four readings of S share
  // their key and run in the order they arrived.
  EXPECT_EQ(joined(reductions), "X; Q; P; Y; S<-aX; S<-Q; S<-P; S<-Y");
  EXPECT_EQ(o.stats.merges, 3);
  EXPECT_EQ(o.result, "S<-aX(a,X(b))");
}

TEST(GlrEngine, TwoParsersShiftOneTokenTheSecondLinkHoldsACopy) {
  // The parsers are shifted from the end of the list: B's (made second)
  // takes the lexer's value, A's a duplicate of it.
  struct row {
    int last;
    const char* want;
  } rows[] = {{Glr_two::tok_d, "S<-Acd(A(a),copy of c1,d1)"}, {Glr_two::tok_e, "S<-Bce(B(a),c1,e1)"}};
  for (const row& r : rows) {
    recording_actions ua(Glr_two::grammar_actions());
    ua.copy_terminal = Glr_two::tok_c;
    token_lexer lex({{Glr_two::tok_a, text("a")}, {Glr_two::tok_c, text("c1")}, {r.last, text(r.last == Glr_two::tok_d ? "d1" : "e1")}},
                    Glr_two::terminal_descriptions);
    outcome o = run(Glr_two::tables(), ua, lex);
    ASSERT_TRUE(o.ok) << o.out;
    EXPECT_EQ(o.result, r.want);
    EXPECT_EQ(ua.duplicates, 1) << r.want;
    EXPECT_EQ(o.stats.maxParsers, 3u);  // the node after "a" and its two readings
  }
}

TEST(GlrEngine, TwoParsersAfterTheEndOfInputFail) {
  recording_actions ua(Glr_two::grammar_actions());
  token_lexer lex(std::vector<int>{Glr_two::tok_a, Glr_two::tok_c}, Glr_two::terminal_descriptions);
  outcome o = run(Glr_two::tables(), ua, lex);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.out, "parsing finished with 2 active parsers!\n");
}

TEST(GlrEngine, ErrorReportListsTheExpectedTokens) {
  const auto& t = Glr_expr::tables();
  recording_actions ua(Glr_expr::grammar_actions());
  // "1 + )": after the plus only a number, a minus or a parenthesis can come.
  token_lexer lex({{Glr_expr::tok_NUM, value::of_int(1)}, {Glr_expr::tok_PLUS, value()}, {Glr_expr::tok_RP, value()}},
                  Glr_expr::terminal_descriptions);
  outcome o = run(t, ua, lex);
  EXPECT_FALSE(o.ok);
  int plus_state = Parsetables::decodeShift(Parsetables::getActionEntry(
      t, Parsetables::decodeGoto(Parsetables::getGotoEntry(t, 0, Glr_expr::nt_E)), Glr_expr::tok_PLUS));
  std::string want = "In state " + std::to_string(plus_state) + ", I expected one of these tokens:\n" +
                     "  [1] a number\n  [3] -\n  [7] (\n" + "Parse error (state " + std::to_string(plus_state) +
                     ") at ) (token 3)\n";
  EXPECT_EQ(o.out, want);
}

TEST(GlrEngine, ErrorReportOfTheLastParserWithoutAction) {
  const auto& t = Glr_two::tables();
  recording_actions ua(Glr_two::grammar_actions());
  // After "a c" two parsers are alive and neither can take "a": the report
  // is for the last one in the list, A's (shifted second): d or the end.
  token_lexer lex(std::vector<int>{Glr_two::tok_a, Glr_two::tok_c, Glr_two::tok_a}, Glr_two::terminal_descriptions);
  outcome o = run(t, ua, lex);
  EXPECT_FALSE(o.ok);
  int a_state = Parsetables::decodeGoto(Parsetables::getGotoEntry(t, 0, Glr_two::nt_A));
  int ac_state = Parsetables::decodeShift(Parsetables::getActionEntry(t, a_state, Glr_two::tok_c));
  EXPECT_EQ(o.out, "In state " + std::to_string(ac_state) +
                       ", I expected one of these tokens:\n  [0] end of input\n  [3] d\nParse error (state " +
                       std::to_string(ac_state) + ") at a (token 3)\n");
}

TEST(GlrEngine, ErrorWhenEveryParserDiesWhileShifting) {
  recording_actions ua(Glr_lalr::grammar_actions());
  ua.log_deallocations = true;
  // "a e d": every parser has an action on d (two reductions), none can
  // shift it. The second reading of E reaches a parser that cannot go on,
  // so its value is dropped instead of merged.
  token_lexer lex({{Glr_lalr::tok_a, text("a")}, {Glr_lalr::tok_e, text("e")}, {Glr_lalr::tok_d, text("d")}},
                  Glr_lalr::terminal_descriptions);
  outcome o = run(Glr_lalr::tables(), ua, lex);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.out,
            "(expected-token info not available due to nondeterministic mode\n"
            "Parse error (state -1) at d (token 3)\n");
  // Then the parsers die: their values go with the nodes.
  EXPECT_EQ(joined(calls()), "F; E<-e; E<-F; deallocate E E<-F(F(e)); deallocate E E<-e(e); deallocate F F(e)");
}

TEST(GlrEngine, TheSameGrammarParsesWhereOneReadingGoesOn) {
  recording_actions ua(Glr_lalr::grammar_actions());
  token_lexer lex({{Glr_lalr::tok_b, text("b")}, {Glr_lalr::tok_e, text("e")}, {Glr_lalr::tok_d, text("d")}},
                  Glr_lalr::terminal_descriptions);
  outcome o = run(Glr_lalr::tables(), ua, lex);
  ASSERT_TRUE(o.ok) << o.out;
  // Both readings of E reach the parser that can go on: merged, the first kept.
  EXPECT_EQ(o.result, "S<-bEd(b,E<-e(e),d)");
  EXPECT_EQ(joined(calls()), "F; E<-e; E<-F; merge E E<-e(e) | E<-F(F(e)); S<-bEd");
}

TEST(GlrEngine, PrecedenceSettledExpressionsStayOnTheFastPath) {
  using namespace Glr_expr;
  recording_actions ua(grammar_actions());
  // 2 + 3 * 4 ** 2 - -(1 - 5) / 2
  token_lexer lex({{tok_NUM, value::of_int(2)}, {tok_PLUS, {}}, {tok_NUM, value::of_int(3)}, {tok_TIMES, {}},
                   {tok_NUM, value::of_int(4)}, {tok_POW, {}}, {tok_NUM, value::of_int(2)}, {tok_MINUS, {}},
                   {tok_MINUS, {}}, {tok_LP, {}}, {tok_NUM, value::of_int(1)}, {tok_MINUS, {}},
                   {tok_NUM, value::of_int(5)}, {tok_RP, {}}, {tok_DIVIDE, {}}, {tok_NUM, value::of_int(2)}},
                  terminal_descriptions);
  outcome o = run(tables(), ua, lex);
  ASSERT_TRUE(o.ok) << o.out;
  EXPECT_EQ(o.result, std::to_string(2 + 3 * 16 - (-(1 - 5)) / 2));
  EXPECT_EQ(o.stats.generalSteps, 0);
}

TEST(GlrEngine, AnActionThrowsAndTheNextParseOnTheSameStateSucceeds) {
  using namespace Glr_list;
  recording_actions ua(grammar_actions());
  auto ps = Glr::makeGLR(tables(), ua);
  std::vector<std::pair<int, value>> bad, good;
  for (int i = 0; i < 50; i++) bad.push_back({i == 30 ? tok_boom : tok_x, value::of_int(i)});
  for (int i = 0; i < 40; i++) good.push_back({tok_x, value::of_int(i)});
  token_lexer lex1(bad, terminal_descriptions);
  lex1.getToken();
  value result;
  EXPECT_EQ(::Test::error_of([&] { Glr::glrParse(*ps, lex1, result); }), "Failure(\"boom\")");
  EXPECT_EQ(ps->lexer, nullptr);
  EXPECT_TRUE(ps->topmostParsers.isEmpty());
  EXPECT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());  // every node back
  token_lexer lex2(good, terminal_descriptions);
  lex2.getToken();
  ASSERT_TRUE(Glr::glrParse(*ps, lex2, result));
  EXPECT_EQ(Semval::length(result), 40u);
  EXPECT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());
}

TEST(GlrEngine, AnExceptionFromTheLexerPassesThrough) {
  struct failing_lexer : token_lexer {
    using token_lexer::token_lexer;
    void getToken() override {
      if (reads == 5) throw Parsing::Parse_error();
      token_lexer::getToken();
    }
  };
  using namespace Glr_list;
  recording_actions ua(grammar_actions());
  auto ps = Glr::makeGLR(tables(), ua);
  failing_lexer lex(std::vector<int>(10, tok_x), terminal_descriptions);
  lex.getToken();
  value result;
  EXPECT_THROW(Glr::glrParse(*ps, lex, result), Parsing::Parse_error);
  EXPECT_TRUE(ps->topmostParsers.isEmpty());
  EXPECT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());
}

TEST(GlrEngine, AMillionTokensOnARightRecursiveList) {
  using namespace Glr_list;
  recording_actions ua(grammar_actions());
  auto ps = Glr::makeGLR(tables(), ua);
  const int n = 1000000;
  token_lexer lex(std::vector<int>(n, tok_x), terminal_descriptions);
  lex.getToken();
  value result;
  ASSERT_TRUE(Glr::glrParse(*ps, lex, result));
  // Every token was on the stack at once, and every node was released
  // again (without recursion).
  EXPECT_EQ(Semval::length(result), static_cast<std::size_t>(n));
  EXPECT_GE(ps->nodePool.madeCount(), static_cast<std::size_t>(n));
  EXPECT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());
  EXPECT_EQ(ps->stats.generalSteps, 0);
  // A failure at the very end releases the whole deep stack too.
  std::vector<int> kinds(n, tok_x);
  kinds.push_back(tok_x);
  kinds.back() = Glr_list::num_terminals;  // no such terminal: an index error
  token_lexer bad(kinds, terminal_descriptions);
  bad.getToken();
  EXPECT_THROW(Glr::glrParse(*ps, bad, result), Failure);
  EXPECT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());
}

// Tables written by hand: one state, one production of 31 symbols.
TEST(GlrEngine, AProductionLongerThanTheLimitIsRefused) {
  static const std::int16_t action[] = {0};
  static const std::uint16_t go[] = {65535};
  static const std::int16_t rhs[] = {2, 31}, lhs[] = {0, 0}, sym[] = {0}, order[] = {0};
  Parsetables::parse_tables t{1, 1, 2, 1, 1, action, 1, go, rhs, lhs, sym, 0, {}, order, 0, 0};
  recording_actions ua(Glr_empty::grammar_actions());
  std::string out, err;
  {
    ::Test::Capture_stdout cap;
    err = ::Test::error_of([&] { Glr::makeGLR(t, ua); });
    out = cap.text();
  }
  EXPECT_EQ(err, "Failure(\"cannot continue\")");
  EXPECT_EQ(out,
            "Production 1 contains 31 right-hand side symbols,\nbut the GLR core has been compiled with a limit of "
            "30.\nPlease adjust cMAX_RHSLEN and recompile the GLR core.\n");
}

TEST(GlrEngine, UnsoundTablesEndTheParseNamingTheCheck) {
  // State 0 shifts terminal 1 into state 1, which reduces production 1
  // (A -> t) but has no goto for A.
  static const std::int16_t action[] = {0, 2, -2, -2};
  static const std::uint16_t go[] = {65535, 65535, 65535, 65535};
  static const std::int16_t rhs[] = {2, 1}, lhs[] = {0, 1}, sym[] = {0, 2}, order[] = {0, 1};
  Parsetables::parse_tables t{2, 2, 2, 2, 2, action, 2, go, rhs, lhs, sym, 0, {}, order, 0, 0};
  recording_actions ua(Glr_empty::grammar_actions());
  auto ps = Glr::makeGLR(t, ua);
  static const char* const desc[] = {"end", "t", ""};
  token_lexer lex(std::vector<int>{1}, desc);
  lex.getToken();
  value result;
  EXPECT_EQ(::Test::error_of([&] { Glr::glrParse(*ps, lex, result); }),
            "Failure(\"GLR engine: internal check failed: a goto exists for a reduced nonterminal\")");
  EXPECT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());
}

}  // namespace
