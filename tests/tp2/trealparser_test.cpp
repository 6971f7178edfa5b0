// The GLR grammar's tables and names as the build generated them, and the
// LALR grammar's, checked against the census of the TP2 grammar: a drift in
// the grammar source fails here.

#include "tp2/trealparser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "../core/capture.h"
#include "core/errors.h"
#include "core/util_parse.h"
#include "test_support.h"
#include "toldparser_tokens.h"
#include "tp2/tlexer.h"
#include "tp2/glr/glr.h"
#include "tp2/toldparser.h"
#include "tp2/tparser.h"

namespace {

const Parsetables::parse_tables& T() { return Trealparser::tables(); }

}  // namespace

TEST(Trealparser, table_sizes) {
  const auto& t = T();
  EXPECT_EQ(t.numTerms, 297);
  EXPECT_EQ(t.numNonterms, 53);
  EXPECT_EQ(t.numProds, 396);
  EXPECT_EQ(t.numStates, 1070);
  EXPECT_EQ(t.actionColumns, 297);
  EXPECT_EQ(t.actionTable.size(), 317790u);
  EXPECT_EQ(t.gotoColumns, 53);
  EXPECT_EQ(t.gotoTable.size(), 56710u);
  EXPECT_EQ(t.ambigTableSize, 249);
  EXPECT_EQ(t.startState, 0);
  EXPECT_EQ(t.finalProduction, 0);
  int longest = 0;
  for (int p = 0; p < t.numProds; p++) longest = std::max(longest, Parsetables::getProdInfo_rhsLen(t, p));
  EXPECT_EQ(longest, 21);  // ADD_KIT
}

// 83 ambiguous cells of two actions each: 66 of two reductions (the empty
// lists after COPY_RANDOM, on what may follow an action) and 17 of a shift
// and a reduction, the shift first.
TEST(Trealparser, ambiguous_cells) {
  const auto& t = T();
  std::map<std::string, int> kinds;
  int cells = 0;
  for (int s = 0; s < t.numStates; s++)
    for (int k = 0; k < t.numTerms; k++) {
      int a = Parsetables::getActionEntry(t, s, k);
      if (a <= t.numStates) continue;
      cells++;
      int i = Parsetables::decodeAmbigAction(t, a);
      int n = Parsetables::getAmbigEntry(t, i);
      ASSERT_EQ(n, 2);
      std::string kind;
      for (int j = 1; j <= n; j++) {
        int c = Parsetables::getAmbigEntry(t, i + j);
        kind += Parsetables::isShiftAction(t, c) ? "shift " : "reduce " + std::to_string(Parsetables::decodeReduce(c)) + " ";
      }
      kinds[kind]++;
    }
  EXPECT_EQ(cells, 83);
  std::map<std::string, int> expected = {
      {"reduce 146 reduce 148 ", 66}, {"shift reduce 146 ", 7}, {"shift reduce 157 ", 4},
      {"shift reduce 352 ", 2},       {"shift reduce 148 ", 1}, {"shift reduce 11 ", 1},
      {"shift reduce 367 ", 1},       {"shift reduce 242 ", 1},
  };
  EXPECT_EQ(kinds, expected);
}

// The engine's reduction order and the nonterminal numbers.
TEST(Trealparser, nonterminal_order) {
  const auto& t = T();
  const char* by_ordinal[] = {
      "Tp_Local_Declaration", "Tp_Patch", "Eight_Patch_Exp", "Seven_Patch_Exp", "Patch_String_Right",
      "Patch_Exp", "Patch_String_Left", "Tp_When", "Tp_Action", "String_Ref_Or_Pe", "Tp_Mod_Flag", "Tp_Mod",
      "Tp_Flag", "Lse_String", "Lse", "Dlg_Or_Patch_String_Right", "Tp_File", "Start", "__EarlyStartSymbol",
      "empty", "Tp_Local_Declaration_List", "Optional_Null_Terminated", "Optional_Match_Exact",
      "Optional_Case_Sensitive", "Tp_Patch_List", "Tpp_File", "Optional_Store_Position", "Patch_Exp_List",
      "Patch_String_List", "Associative_String_List", "Str_Str_List", "Tp_When_List",
      "Copy_Random_String_List", "String_List", "Pe_Lse_List", "String_Lse_List", "Str_Reg_List",
      "Optional_Glob", "Optional_2H", "Optional_Equip", "Optional_Plus", "Optional_Backup", "Optional_Using",
      "Tp_Action_List", "Tpa_File", "Tp_Mod_Flag_List", "Tp_Mod_List", "Tp_Lang_List", "Upper_String_List",
      "Tp_Flag_List", "Sound_Opt", "Optional_Then", "Optional_Evaluate"};
  for (int ord = 0; ord < 53; ord++) {
    int nt = -1;
    for (int n = 0; n < 53; n++)
      if (Trealparser::nonterminalNameFunc(n) == by_ordinal[ord]) nt = n;
    ASSERT_GE(nt, 0) << by_ordinal[ord];
    EXPECT_EQ(Parsetables::getNontermOrdinal(t, nt), ord) << by_ordinal[ord];
  }
  EXPECT_EQ(Trealparser::nt_Tp_Action_List, 17);
  EXPECT_EQ(Trealparser::nt_String_Lse_List, 27);
  EXPECT_EQ(Trealparser::nt_Tpp_File, 52);
}

// Terminal names are the lexer's token kinds, in the same numbers; one past
// the last gives the empty text, beyond that the invalid-index failure.
TEST(Trealparser, names) {
  for (int k = 0; k < 297; k++) EXPECT_EQ(Trealparser::terminalNameFunc(k), Tlexer::terminal_name(k)) << k;
  EXPECT_EQ(Trealparser::terminalNameFunc(0), "EOF");
  EXPECT_EQ(Trealparser::terminalNameFunc(296), "THEN");
  EXPECT_EQ(Trealparser::terminalNameFunc(297), "");
  EXPECT_EQ(::Test::error_of([] { Trealparser::terminalNameFunc(298); }),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(Trealparser::terminalDescriptionFunc(2, Semval::value()), "STRING");
  EXPECT_EQ(Trealparser::nonterminalNameFunc(0), "empty");
  EXPECT_EQ(Trealparser::nonterminalNameFunc(52), "Tpp_File");
  EXPECT_EQ(Trealparser::nonterminalNameFunc(53), "");
  EXPECT_EQ(::Test::error_of([] { Trealparser::nonterminalNameFunc(54); }),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(Trealparser::nonterminalDescriptionFunc(42, Semval::value()), "Patch_Exp");
  auto& ua = Trealparser::user_actions();
  EXPECT_EQ(ua.terminalName(166), "STRING_CONCAT");
  EXPECT_EQ(ua.nonterminalName(7), "Lse");
}

// One action per production, and one more past them that fails.
TEST(Trealparser, reduction_actions) {
  auto& ua = Trealparser::user_actions();
  EXPECT_EQ(::Test::error_of([&] { ua.reductionAction(396, {}); }), "Failure(\"bad production index\")");
  EXPECT_EQ(::Test::error_of([&] { ua.reductionAction(397, {}); }), "Invalid_argument(\"index out of bounds\")");
  // Values pass through the hooks untouched.
  Semval::value v = Semval::value::make<std::string>("x");
  EXPECT_TRUE(ua.duplicateTerminalValue(2, v).same(v));
  EXPECT_TRUE(ua.duplicateNontermValue(7, v).same(v));
  EXPECT_TRUE(ua.keepNontermValue(7, v));
  // Production 0 hands on the value of Start.
  Semval::value r = ua.reductionAction(0, std::vector<Semval::value>{v, Semval::value()});
  EXPECT_TRUE(r.same(v));
}

// The LALR grammar byacc built from the same source.
TEST(Toldparser, tables) {
  EXPECT_EQ(Toldparser::grammar.nstates, 978);
  EXPECT_EQ(Toldparser::grammar.rules.size(), 357u);
  EXPECT_EQ(Toldparser::grammar.tablesize, 23608);
  EXPECT_EQ(std::string(Toldparser::grammar.rules[354]), "Entry : ENTRY_TP_FILE Tp_File");
  EXPECT_EQ(std::string(Toldparser::grammar.rules[356]), "Entry : ENTRY_TPP_FILE Tpp_File");
  // The 269 tokens without a value and the six with one.
  std::size_t consts = std::count(Toldparser::grammar.names_const.begin(), Toldparser::grammar.names_const.end(), '\0');
  std::size_t blocks = std::count(Toldparser::grammar.names_block.begin(), Toldparser::grammar.names_block.end(), '\0');
  EXPECT_EQ(consts, 269u);
  EXPECT_EQ(blocks, 6u);
  EXPECT_NO_THROW(Toldparser::tables());  // the actions follow byacc's rule numbers
}

// The merge keeps the first value; it warns with the current position for
// the action lists and the STRING_SET pairs, and names the nonterminal for
// any other.
TEST(Trealparser, merge_function) {
  auto& ua = Trealparser::user_actions();
  auto lb = Util::lex_init_from_string("mymod/lib.tpa", "PRINT ~x~\nPRINT ~y~");
  Util::the_context().line = 2;
  Util::the_context().column = 7;
  Semval::value first = Semval::value::of_int(1), second = Semval::value::of_int(2);
  std::string out;
  {
    ::Test::Capture_stdout cap;
    EXPECT_TRUE(ua.mergeAlternativeParses(Trealparser::nt_Tp_Action_List, first, second).same(first));
    EXPECT_TRUE(ua.mergeAlternativeParses(Trealparser::nt_String_Lse_List, first, second).same(first));
    EXPECT_TRUE(ua.mergeAlternativeParses(Trealparser::nt_Patch_Exp, first, second).same(first));
    out = cap.text();
  }
  Util::pop_context();
  EXPECT_EQ(out,
            "WARNING: possible ambiguity (merge Tp_Action_List) at mymod/lib.tpa.2.7:\n"
            "WARNING: possible ambiguity (merge String_Lse_List) at mymod/lib.tpa.2.7:\n"
            "WARNING: no action to merge nonterm Patch_Exp\n");
}

namespace {

// The GLR engine's counts for a parse of a TPA text.
Glr::parse_stats glr_stats_of_tpa(const std::string& text) {
  auto lb = Util::lex_init_from_string("t.tpa", text);
  Tparser::tLexer lexer;
  lexer.set_tok(static_cast<int>(Tlexer::kind::START_FROM_TPA));
  lexer.set_lex(*lb);
  auto ps = Glr::makeGLR(Trealparser::tables(), Trealparser::user_actions());
  Semval::value result;
  bool ok = Glr::glrParse(*ps, lexer, result);
  Util::pop_context();
  EXPECT_TRUE(ok);
  return ps->stats;
}

std::string copy_of_pairs(int n) {
  std::string s = "COPY_EXISTING";
  for (int i = 0; i < n; i++) s += " ~f" + std::to_string(i) + ".itm~ ~override~";
  return s + "\n  WRITE_BYTE 0 1\n";
}

}  // namespace

// At every pair of a COPY list the GLR grammar also tries the reading in
// which the list ends there (the next word could start a bare assignment);
// that reading reduces the whole list so far, and all those reductions
// join one node, one link per pair. Enumerating the paths through each new
// link must not walk every other link of that node again: the work grows
// with the square of the list's length, not its cube.
TEST(Trealparser, a_long_copy_list_costs_the_square_of_its_length) {
  const Glr::parse_stats s100 = glr_stats_of_tpa(copy_of_pairs(100));
  const Glr::parse_stats s200 = glr_stats_of_tpa(copy_of_pairs(200));
  const Glr::parse_stats s400 = glr_stats_of_tpa(copy_of_pairs(400));
  EXPECT_LT(s400.pathLinks, 5 * s200.pathLinks);
  EXPECT_LT(s200.pathLinks, 5 * s100.pathLinks);
  EXPECT_LT(s400.pathLinks, 400L * 400L * 2);
}
