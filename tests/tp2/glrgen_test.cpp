// The table generator (glrgen) run as the build runs it, on grammar
// descriptions written here; its counts of states and kept conflicts are
// checked against Debian's bison on the same rules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct census {
  int states = -1, sr = -1, rr = -1, cells = -1, entries = -1, settled = -1;
};

struct generated {
  ::Test::Run_result run;
  census c;
  std::string report;
  std::string bison_grammar;  // the path of the bison form of the rules
};

// Runs glrgen on `text` in `dir`, asking for the report and the bison form.
generated generate(const ::Test::Temp_dir& dir, const std::string& name, const std::string& text) {
  ::Test::write_file(dir / (name + ".glr"), text);
  generated g;
  g.bison_grammar = dir / (name + ".y");
  g.run = ::Test::run_program(GLRGEN_EXE, {"glrgen", name + ".glr", "--report", name + ".report", "--bison", name + ".y"},
                            dir.path());
  std::smatch m;
  static const std::regex line(
      "(\\d+) states, (\\d+) shift/reduce and (\\d+) reduce/reduce conflicts kept, (\\d+) ambiguous cells, (\\d+) "
      "ambiguity-table entries, (\\d+) conflicts settled by precedence");
  if (std::regex_search(g.run.out, m, line))
    g.c = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])};
  if (::Test::exists(dir / (name + ".report"))) g.report = ::Test::read_file(dir / (name + ".report"));
  return g;
}

// The lines of the report's section `title` (up to the next blank line).
std::vector<std::string> section(const std::string& report, const std::string& title) {
  std::vector<std::string> out;
  std::istringstream in(report);
  std::string l;
  bool inside = false;
  while (std::getline(in, l)) {
    if (inside && l.empty()) break;
    if (inside) out.push_back(l);
    if (l == title) inside = true;
  }
  return out;
}

std::string find_bison() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string d;
  while (std::getline(dirs, d, ':'))
    if (!d.empty() && ::access((d + "/bison").c_str(), X_OK) == 0) return d + "/bison";
  return "";
}

// What bison's report on the same rules says: states and conflicts.
census bison_census(const std::string& bison, const ::Test::Temp_dir& dir, const std::string& grammar) {
  ::Test::Run_result r = ::Test::run_program(bison, {"bison", "--report=state", "-o", "out.c", grammar}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  std::string output = ::Test::read_file(dir / "out.output");
  census c{0, 0, 0, 0, 0, 0};
  std::istringstream in(output);
  std::string l;
  static const std::regex state("^State \\d+$");
  static const std::regex conflicts("^State \\d+ conflicts:(?: (\\d+) shift/reduce)?,?(?: (\\d+) reduce/reduce)?$");
  std::smatch m;
  while (std::getline(in, l)) {
    if (std::regex_match(l, state)) c.states++;
    if (std::regex_match(l, m, conflicts)) {
      if (m[1].matched) c.sr += std::stoi(m[1]);
      if (m[2].matched) c.rr += std::stoi(m[2]);
    }
  }
  return c;
}

const char* const expression_grammar = R"glr(
grammar Calc
terminal EOF "end of input"
terminal NUM "a number"
terminal PLUS "+"
terminal MINUS "-"
terminal TIMES "*"
terminal DIVIDE "/"
terminal LP "("
terminal RP ")"
terminal QUESTION "?"
terminal COLON ":"
right QUESTION COLON
left PLUS MINUS
left TIMES DIVIDE
precedence UMINUS
rule Start -> E EOF
rule E -> E PLUS E = add | E MINUS E = sub | E TIMES E = mul | E DIVIDE E = div
  | E QUESTION E COLON E = cond
  | MINUS E %prec UMINUS = neg
  | LP E RP = paren
  | NUM
)glr";

TEST(Glrgen, PrecedenceSettlesTheClassicExpressionGrammar) {
  ::Test::Temp_dir dir;
  generated g = generate(dir, "calc", expression_grammar);
  ASSERT_EQ(g.run.code, 0) << g.run.err;
  EXPECT_EQ(g.c.sr, 0);
  EXPECT_EQ(g.c.rr, 0);
  EXPECT_EQ(g.c.cells, 0);
  EXPECT_EQ(g.c.entries, 0);
  EXPECT_GT(g.c.settled, 0);
  EXPECT_TRUE(section(g.report, "ambiguous cells:").empty());
}

TEST(Glrgen, AReduceReduceConflictKeepsExactlyItsCell) {
  // After "a", A and B both reduce before x; before y only A does.
  ::Test::Temp_dir dir;
  generated g = generate(dir, "rr", R"glr(
grammar Rr
terminal EOF
terminal a
terminal x
terminal y
rule Start -> S EOF
rule S -> A x | B x | A y
rule A -> a = a_of_a
rule B -> a = b_of_a
)glr");
  ASSERT_EQ(g.run.code, 0) << g.run.err;
  EXPECT_EQ(g.c.sr, 0);
  EXPECT_EQ(g.c.rr, 1);
  EXPECT_EQ(g.c.cells, 1);
  EXPECT_EQ(g.c.entries, 3);  // [2, reduce A, reduce B]
  std::vector<std::string> cells = section(g.report, "ambiguous cells:");
  ASSERT_EQ(cells.size(), 1u) << g.report;
  EXPECT_TRUE(std::regex_match(cells[0], std::regex("state \\d+, x: reduce 4 \\(A -> a\\) reduce 5 \\(B -> a\\)")))
      << cells[0];
}

TEST(Glrgen, CountsMatchBisonOnAmbiguousGrammars) {
  std::string bison = find_bison();
  if (bison.empty()) GTEST_SKIP() << "bison is not installed";
  struct row {
    const char* name;
    const char* text;
  } rows[] = {
      {"plain_operators", R"glr(
grammar Ops
terminal EOF
terminal n
terminal PLUS
terminal TIMES
rule Start -> E EOF
rule E -> E PLUS E | E TIMES E | n
)glr"},
      {"dangling_else", R"glr(
grammar Else
terminal EOF
terminal IF
terminal THEN
terminal ELSE
terminal x
terminal c
rule Start -> S EOF
rule S -> IF c THEN S | IF c THEN S ELSE S | x
)glr"},
      // Commands whose optional lists can end in several ways, the shape of
      // the conflicts a scripting language's command lists have.
      {"optional_lists", R"glr(
grammar Lists
terminal EOF
terminal CR
terminal STR
terminal SET
terminal EQ
terminal BEGIN
terminal END
rule Start -> Acts EOF
rule Acts -> | Acts Act
rule Act -> CR Strs | CR Lists Pats Whens | SET STR EQ STR | BEGIN Acts END
rule Strs -> | Strs STR
rule Lists -> | Lists BEGIN Strs END
rule Pats -> | Pats SET STR
rule Whens -> | Whens STR EQ
)glr"},
      // Precedence covers some operators only; nonassoc, a right-associative
      // conditional and a %prec level that is no terminal.
      {"partial_precedence", R"glr(
grammar Partial
terminal EOF
terminal n
terminal LT
terminal PLUS
terminal MINUS
terminal TIMES
terminal NOT
terminal Q
terminal COLON
right Q COLON
nonassoc LT
left PLUS
left TIMES
precedence NOT
rule Start -> E EOF
rule E -> E LT E | E PLUS E | E MINUS E | E TIMES E | NOT E | E Q E COLON E | n | MINUS E %prec NOT
)glr"},
      // Three reductions in one cell (bison counts two reduce/reduce).
      {"three_reductions", R"glr(
grammar Three
terminal EOF
terminal a
terminal b
rule Start -> S EOF
rule S -> A b | B b | C b | A a
rule A -> a
rule B -> a
rule C -> a | D
rule D -> a
)glr"},
      {"declarations_or_calls", R"glr(
grammar Decl
terminal EOF
terminal id
terminal LP
terminal RP
terminal SEMI
terminal EQ
rule Start -> Stmts EOF
rule Stmts -> | Stmts Stmt
rule Stmt -> Expr SEMI | Decl SEMI | id EQ Expr SEMI
rule Decl -> Type id | Type LP id RP
rule Type -> id | Type LP RP
rule Expr -> id | Expr LP Args RP | LP Expr RP
rule Args -> | Expr | Args Expr
)glr"},
  };
  for (const row& r : rows) {
    ::Test::Temp_dir dir;
    generated g = generate(dir, r.name, r.text);
    ASSERT_EQ(g.run.code, 0) << r.name << ": " << g.run.err;
    census b = bison_census(bison, dir, g.bison_grammar);
    // Our rule 0 (Start -> E EOF) is left out of the bison form, whose own
    // accept rule ($accept -> E $end) takes its place, so the automata
    // have the same states; the one state an accept rule could add is
    // already counted on both sides.
    EXPECT_EQ(g.c.states, b.states) << r.name;
    EXPECT_EQ(g.c.sr, b.sr) << r.name;
    EXPECT_EQ(g.c.rr, b.rr) << r.name;
    EXPECT_GT(g.c.cells, 0) << r.name;
    EXPECT_EQ(g.c.entries, static_cast<int>(g.c.cells + g.c.sr + g.c.rr + g.c.cells)) << r.name;
  }
}

TEST(Glrgen, TheClassicGrammarAgreesWithBisonToo) {
  std::string bison = find_bison();
  if (bison.empty()) GTEST_SKIP() << "bison is not installed";
  ::Test::Temp_dir dir;
  generated g = generate(dir, "calc", expression_grammar);
  census b = bison_census(bison, dir, g.bison_grammar);
  EXPECT_EQ(g.c.states, b.states);
  EXPECT_EQ(b.sr + b.rr, 0);
}

TEST(Glrgen, OrdinalsByDefaultPutWhatANonterminalDerivesFirst) {
  ::Test::Temp_dir dir;
  generated g = generate(dir, "ord", R"glr(
grammar Ord
terminal EOF
terminal x
terminal y
rule Start -> L EOF
rule L -> | L Item
rule Item -> Word | y
rule Word -> x
)glr");
  ASSERT_EQ(g.run.code, 0) << g.run.err;
  EXPECT_EQ(section(g.report, "ordinals:"),
            (std::vector<std::string>{"    0 Start", "    1 Word", "    2 Item", "    3 L"}));
  generated h = generate(dir, "ord2", R"glr(
grammar Ord2
terminal EOF
terminal x
nonterminal Start
nonterminal L
rule Start -> L EOF
rule L -> | L x
order L Start
)glr");
  ASSERT_EQ(h.run.code, 0) << h.run.err;
  EXPECT_EQ(section(h.report, "ordinals:"), (std::vector<std::string>{"    0 L", "    1 Start"}));
}

TEST(Glrgen, FaultsInTheDescriptionAreReportedWithTheirLine) {
  struct row {
    const char* text;
    const char* message;
  } rows[] = {
      {"grammar G\nterminal EOF\nrule Start -> S EOF\nrule S -> z\n", "g.glr:4: unknown symbol z"},
      {"grammar G\nterminal EOF\nterminal x\nrule S -> x\n", "g.glr:4: the first rule must be START -> SYMBOL EOF"},
      {"grammar G\nterminal EOF\nterminal 3 x\n", "g.glr:3: terminal 3 is not the next number (1)"},
      {"grammar G\nterminal EOF\nterminal x\nexpect 1\nrule Start -> S EOF\nrule S -> x\n",
       "g.glr: 0 ambiguous cells, expected 1"},
      {"grammar G\nterminal EOF\nnonterminal Start\nnonterminal S\nrule Start -> S EOF\n",
       "g.glr: nonterminal S has no rules"},
      {"grammar G\nterminal EOF\nterminal x\norder S\nrule Start -> S EOF\nrule S -> x\n",
       "g.glr: order does not list Start"},
      {"grammar G\nterminal EOF\nterminal x\nrule Start -> S EOF\nrule S -> x %prec y\n",
       "g.glr:5: %prec y has no precedence"},
      {"terminal EOF\nrule Start -> S EOF\n", "g.glr: no grammar name"},
      {"grammar G\nterminal EOF\nterminal x\nrule Start -> A EOF\nrule A -> B | x\nrule B -> A E\nrule E ->\n",
       "g.glr: the grammar is cyclic: A derives itself (A -> B, B -> A E)"},
      {"grammar G\nterminal EOF \"end\nrule Start -> S EOF\n", "g.glr:2: unterminated text"},
  };
  for (const row& r : rows) {
    ::Test::Temp_dir dir;
    generated g = generate(dir, "g", r.text);
    EXPECT_EQ(g.run.code, 1) << r.message;
    EXPECT_EQ(g.run.err, std::string("glrgen: ") + r.message + "\n");
  }
}

TEST(Glrgen, WarnsOfEmptyRulesThatCanCloseACycleInTheStack) {
  // Hidden left recursion: in the state after B, reducing B -> (nothing)
  // leads back to the same state at the same position.
  ::Test::Temp_dir dir;
  generated g = generate(dir, "hidden", R"glr(
grammar Hidden
terminal EOF
terminal x
terminal y
rule Start -> A EOF
rule A -> B A x | y
rule B ->
)glr");
  ASSERT_EQ(g.run.code, 0) << g.run.err;
  EXPECT_NE(g.run.out.find("glrgen: Hidden: warning: gotos on nullable nonterminals form a cycle: states "),
            std::string::npos)
      << g.run.out;
  EXPECT_EQ(g.report.rfind("warning: gotos on nullable nonterminals form a cycle", 0), 0u);
}

}  // namespace
