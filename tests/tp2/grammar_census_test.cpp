// The census of the TP2 grammar source, counted by tools that share nothing
// with our own table generator: Debian's bison over the GLR productions
// (states and the conflicts that precedence leaves), and byacc over the LALR
// grammar that the build derives (rules, nonterminals, states, conflicts).
// A drift in the grammar shows here before it shows in a parse.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

const std::string grammar = std::string(VARNU_SOURCE_DIR) + "/src/tp2/tp2.grammar";
const std::string script = std::string(VARNU_SOURCE_DIR) + "/scripts/tp2_grammar.py";

// Runs a shell command in `dir`; its standard output and error, and fails the
// test when it does not exit with 0.
std::string run(const std::string& dir, const std::string& cmd) {
  std::string full = "cd '" + dir + "' && " + cmd + " 2>&1";
  FILE* p = ::popen(full.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run " << cmd;
    return "";
  }
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  EXPECT_EQ(rc, 0) << cmd << "\n" << out;
  return out;
}

int count_matches(const std::string& text, const std::regex& re) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                        std::sregex_iterator()));
}

// One state of bison's report: for every token, the actions bison lists
// (the chosen one and those in brackets, which a GLR table keeps).
struct Bison_state {
  std::map<std::string, std::multiset<std::string>> actions;
};

std::map<int, Bison_state> bison_states(const std::string& report) {
  std::map<int, Bison_state> states;
  std::istringstream in(report);
  std::string line;
  int cur = -1;
  const std::regex head(R"(^State (\d+)$)");
  const std::regex shift(R"(^\s+(\S+)\s+\[?shift, and go to state \d+\]?$)");
  const std::regex reduce(R"(^\s+(\S+)\s+\[?reduce using rule (\d+) \(\S+\)\]?$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, head)) {
      cur = std::stoi(m[1]);
      states[cur];
    } else if (cur >= 0 && std::regex_match(line, m, shift)) {
      states[cur].actions[m[1]].insert("shift");
    } else if (cur >= 0 && std::regex_match(line, m, reduce)) {
      states[cur].actions[m[1]].insert("reduce " + m[2].str());
    }
  }
  return states;
}

TEST(Grammar_census, script_counts_both_grammars) {
  ::Test::Temp_dir d;
  std::string out = run(d.path(), "python3 '" + script + "' '" + grammar + "' census");
  EXPECT_EQ(out,
            "GLR: 297 terminals, 53 nonterminals, 396 productions\n"
            "LALR: 275 tokens, 45 nonterminals, 357 rules (rule 0 and 3 entry rules included)\n"
            "longest production: 21 symbols\n");
}

// The GLR automaton: 1070 states, and 83 ambiguous cells of two actions
// each. bison numbers the productions as we do (its rule 0 is its own accept
// rule, where ours is __EarlyStartSymbol -> Start EOF, and both have a state
// after the end of input), so the cells are told apart by the productions
// they reduce:
//   146 String_List -> (empty)          148 Copy_Random_String_List -> (empty)
//   157 Str_Str_List -> (empty)         352 Tp_Patch -> PRETTY_PRINT_2DA
//    11 Lse -> Lse_String Sound_Opt     367 ADD_STORE_ITEM with nine operands
//   242 Optional_Match_Exact -> (empty)
TEST(Grammar_census, glr_states_and_ambiguous_cells_by_bison) {
  ::Test::Temp_dir d;
  run(d.path(), "python3 '" + script + "' '" + grammar + "' bison glr.y");
  std::string warnings = run(d.path(), "bison --report=state -o glr.tab.c glr.y");
  EXPECT_NE(warnings.find("17 shift/reduce conflicts"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("66 reduce/reduce conflicts"), std::string::npos) << warnings;
  std::string report = ::Test::read_file(d / "glr.output");
  EXPECT_EQ(count_matches(report, std::regex(R"((^|\n)State \d+\n)")), 1070);

  std::map<std::multiset<std::string>, int> kinds;
  int cells = 0, entries = 0;
  for (const auto& [n, s] : bison_states(report))
    for (const auto& [tok, acts] : s.actions)
      if (acts.size() > 1) {
        kinds[acts]++;
        cells++;
        entries += 1 + static_cast<int>(acts.size());  // count, then the actions
      }
  using A = std::multiset<std::string>;
  std::map<A, int> expected = {
      {A{"reduce 146", "reduce 148"}, 66},  // after COPY_RANDOM, on what may follow an action
      {A{"shift", "reduce 146"}, 7},        // a String_List ends or takes a STRING
      {A{"shift", "reduce 157"}, 4},        // a Str_Str_List ends or takes a STRING
      {A{"shift", "reduce 352"}, 2},        // PRETTY_PRINT_2DA alone, or STRING / EVALUATE_BUFFER
      {A{"shift", "reduce 148"}, 1},        // COPY_RANDOM's groups end, or a String_List begins
      {A{"shift", "reduce 11"}, 1},         // an Lse of one text, or a female text
      {A{"shift", "reduce 367"}, 1},        // ADD_STORE_ITEM's optional tenth STRING
      {A{"shift", "reduce 242"}, 1},        // REPLACE_TEXTUALLY's match flag, or its length form
  };
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(cells, 83);
  EXPECT_EQ(entries, 249);
}

// The LALR grammar: 357 rules, 45 nonterminals of its own (byacc also counts
// its $accept), 978 states, and the 15 shift/reduce conflicts of the greedy
// lists that %expect pins: 7 String_List and 4 Str_Str_List ends, the two of
// PRETTY_PRINT_2DA, the Lse's female text and ADD_STORE_ITEM's tenth
// operand (the GLR grammar's cells less those of its own forms: COPY_RANDOM
// String_List, and REPLACE_TEXTUALLY's length form, which reads a match flag
// here). byacc settles each by shifting, so these lists are greedy.
TEST(Grammar_census, lalr_rules_states_and_conflicts_by_byacc) {
  ::Test::Temp_dir d;
  run(d.path(), "python3 '" + script + "' '" + grammar + "' byacc lalr.y");
  std::string warnings = run(d.path(), "byacc -v -b lalr lalr.y");
  EXPECT_NE(warnings.find("15 shift/reduce conflicts"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("reduce/reduce"), std::string::npos) << warnings;
  std::string report = ::Test::read_file(d / "lalr.output");
  EXPECT_NE(report.find("46 nonterminals"), std::string::npos);
  EXPECT_NE(report.find("357 grammar rules, 978 states"), std::string::npos);
  // byacc's packing depends on the token numbers. In the GLR terminal order
  // the table needs 33577 entries, beyond the runtime's 16-bit tables; the
  // build numbers the tokens by how many states act on them (from a first
  // report), as here, which packs the same automaton into 23608.
  std::string tab = ::Test::read_file(d / "lalr.tab.c");
  EXPECT_NE(tab.find("#define YYTABLESIZE 33577\n"), std::string::npos);
  run(d.path(), "python3 '" + script + "' '" + grammar + "' byacc packed.y lalr.output");
  run(d.path(), "byacc -v -b packed packed.y");
  EXPECT_NE(::Test::read_file(d / "packed.output").find("357 grammar rules, 978 states"),
            std::string::npos);
  EXPECT_NE(::Test::read_file(d / "packed.tab.c").find("#define YYTABLESIZE 23608\n"),
            std::string::npos);
}

}  // namespace
