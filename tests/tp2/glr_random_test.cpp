// The generator and the engine together on grammars made up at random
// (empty rules, ambiguity, hidden left recursion and all): the engine must
// accept exactly the token strings the grammar derives, as a plain
// recogniser over all splits of the input decides. The generator refuses
// grammars in which a nonterminal derives itself. On a grammar
// whose readings never meet in a unit rule, merging counts of readings
// must give the number of parse trees.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../core/capture.h"
#include "core/errors.h"
#include "glrgen.h"
#include "tp2/glr/glr.h"

namespace {

// A grammar's tables built in memory, in the engine's record.
struct built {
  Glrgen::grammar g;
  Glrgen::tables t;
  std::vector<std::int16_t> rhs, lhs, order;
  Parsetables::parse_tables pt;

  explicit built(const std::string& text) : g(Glrgen::read_grammar_text(text, "random")), t(Glrgen::build_tables(g)) {
    for (const auto& p : g.prods) {
      rhs.push_back(static_cast<std::int16_t>(p.rhs.size()));
      lhs.push_back(static_cast<std::int16_t>(p.lhs));
    }
    for (int o : g.order) order.push_back(static_cast<std::int16_t>(o));
    int T = g.num_terms(), N = static_cast<int>(g.nonterms.size()), P = static_cast<int>(g.prods.size());
    pt = Parsetables::parse_tables{T,   N,   P,   t.num_states,   T,     t.action, N, t.goto_,
                                   rhs, lhs, t.state_symbol, static_cast<int>(t.ambig.size()), t.ambig, order, 0, 0};
  }
};

class unit_actions : public Useract::user_actions {
 public:
  Semval::value reductionAction(int, std::span<const Semval::value>) override { return Semval::value(); }
};

// Counts readings: a leaf is one, a rule multiplies, a merge adds.
class counting_actions : public Useract::user_actions {
 public:
  Semval::value reductionAction(int prod, std::span<const Semval::value> v) override {
    if (prod == 0) return v[0];
    std::int64_t n = 1;
    for (const auto& x : v) n *= x.is_int() ? x.as_int() : 1;
    return Semval::value::of_int(n);
  }
  Semval::value mergeAlternativeParses(int, const Semval::value& a, const Semval::value& b) override {
    return Semval::value::of_int(a.as_int() + b.as_int());
  }
};

class word_lexer : public Lexerint::lexer_interface {
 public:
  explicit word_lexer(const std::vector<int>& w) : w_(w) {}
  void getToken() override { tokType = i_ < w_.size() ? w_[i_++] : 0; }
  std::string tokenDesc() override { return "t" + std::to_string(tokType); }
  std::string tokenKindDesc(int k) override { return "t" + std::to_string(k); }

 private:
  const std::vector<int>& w_;
  std::size_t i_ = 0;
};

// Whether nonterminal `start` derives `w`: derives[A][i][j] to a fixpoint.
bool derives(const Glrgen::grammar& g, int start, const std::vector<int>& w) {
  const int T = g.num_terms(), N = static_cast<int>(g.nonterms.size()), n = static_cast<int>(w.size());
  std::vector<char> d(static_cast<std::size_t>(N) * (n + 1) * (n + 1), 0);
  auto at = [&](int a, int i, int j) -> char& { return d[(static_cast<std::size_t>(a) * (n + 1) + i) * (n + 1) + j]; };
  auto matches = [&](const std::vector<int>& rhs, std::size_t k, int i, int j, auto& self) -> bool {
    if (k == rhs.size()) return i == j;
    int x = rhs[k];
    if (x < T) return i < j && w[i] == x && self(rhs, k + 1, i + 1, j, self);
    for (int m = i; m <= j; m++)
      if (at(x - T, i, m) && self(rhs, k + 1, m, j, self)) return true;
    return false;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t p = 1; p < g.prods.size(); p++)
      for (int i = 0; i <= n; i++)
        for (int j = i; j <= n; j++)
          if (!at(g.prods[p].lhs, i, j) && matches(g.prods[p].rhs, 0, i, j, matches)) at(g.prods[p].lhs, i, j) = changed = 1;
  }
  return at(start, 0, n);
}

// A grammar over terminals a, b, c (1..3) and nonterminals N0..N3.
std::string random_grammar(std::mt19937& rng) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string s = "grammar Random\nterminal EOF\nterminal a\nterminal b\nterminal c\nrule Start -> N0 EOF\n";
  const char* syms[] = {"a", "b", "c", "N0", "N1", "N2", "N3"};
  for (int n = 0; n < 4; n++) {
    int rules = 1 + pick(3);
    for (int r = 0; r < rules; r++) {
      std::string lhs = "N" + std::to_string(n);
      s += "rule " + lhs + " ->";
      int len = pick(4);
      std::string body;
      for (int k = 0; k < len; k++) body += std::string(" ") + syms[pick(7)];
      if (body == " " + lhs) body = " a";  // no rule N -> N
      s += body + "\n";
    }
  }
  return s;
}

// A string the grammar derives (by a random derivation); false when the
// derivation runs too long.
bool random_sentence(const Glrgen::grammar& g, std::mt19937& rng, std::vector<int>& out) {
  const int T = g.num_terms();
  std::vector<int> todo{g.prods[0].rhs[0]};
  int steps = 0;
  out.clear();
  while (!todo.empty()) {
    int x = todo.back();
    todo.pop_back();
    if (x < T) {
      out.push_back(x);
      if (out.size() > 7) return false;
      continue;
    }
    if (++steps > 40) return false;
    std::vector<int> ps;
    for (std::size_t p = 1; p < g.prods.size(); p++)
      if (g.prods[p].lhs == x - T) ps.push_back(static_cast<int>(p));
    const auto& rhs = g.prods[ps[rng() % ps.size()]].rhs;
    for (auto it = rhs.rbegin(); it != rhs.rend(); ++it) todo.push_back(*it);
  }
  return true;
}

TEST(GlrRandom, AcceptsExactlyWhatTheGrammarDerives) {
  std::mt19937 rng(20240617);
  int accepted = 0, rejected = 0, ambiguous_grammars = 0, cycle_failures = 0, refused = 0;
  ::Test::Capture_stdout quiet;  // the error reports of rejected strings
  for (int round = 0; round < 600; round++) {
    std::string text = random_grammar(rng);
    std::unique_ptr<built> made;
    try {
      made = std::make_unique<built>(text);
    } catch (const Glrgen::Error& e) {
      // A nonterminal that derives itself: refused by the generator.
      ASSERT_NE(std::string(e.what()).find("the grammar is cyclic"), std::string::npos) << e.what();
      refused++;
      continue;
    }
    built& b = *made;
    if (b.t.ambiguous_cells) ambiguous_grammars++;
    unit_actions ua;
    auto ps = Glr::makeGLR(b.pt, ua);
    const int start = b.g.prods[0].rhs[0] - b.g.num_terms();
    for (int k = 0; k < 24; k++) {
      std::vector<int> w;
      if (k % 2 == 0 || !random_sentence(b.g, rng, w)) {
        w.assign(rng() % 6, 0);
        for (int& x : w) x = 1 + static_cast<int>(rng() % 3);
      }
      bool want = derives(b.g, start, w);
      word_lexer lex(w);
      lex.getToken();
      Semval::value result;
      bool got = false;
      try {
        got = Glr::glrParse(*ps, lex, result);
      } catch (const Failure& e) {
        // The one way the engine may fail: a grammar whose empty rules can
        // close a cycle in its stack, which the generator warns about.
        ASSERT_FALSE(b.t.nullable_cycle.empty()) << e.what() << "\n" << text;
        ASSERT_EQ(std::string(e.what()).rfind("GLR engine: internal check failed", 0), 0u) << e.what();
        ASSERT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());
        cycle_failures++;
        continue;
      }
      ASSERT_EQ(got, want) << text << "input of " << w.size() << " tokens";
      (got ? accepted : rejected)++;
      ASSERT_EQ(ps->nodePool.freeCount() + 1, ps->nodePool.madeCount());
    }
  }
  quiet.text();
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(rejected, 1000);
  EXPECT_GT(ambiguous_grammars, 100);
  EXPECT_LT(cycle_failures, 100);
  EXPECT_GT(refused, 50);
}

TEST(GlrRandom, MergedCountsGiveTheNumberOfParseTrees) {
  // E -> E E | a: n tokens have Catalan(n - 1) parse trees.
  built b("grammar Cat\nterminal EOF\nterminal a\nrule Start -> E EOF\nrule E -> E E | a\n");
  counting_actions ua;
  auto ps = Glr::makeGLR(b.pt, ua);
  std::int64_t catalan = 1;  // Catalan(n - 1)
  for (int n = 1; n <= 16; n++) {
    std::vector<int> w(n, 1);
    word_lexer lex(w);
    lex.getToken();
    Semval::value result;
    ASSERT_TRUE(Glr::glrParse(*ps, lex, result)) << n;
    EXPECT_EQ(result.as_int(), catalan) << n << " tokens";
    catalan = catalan * 2 * (2 * n - 1) / (n + 1);
  }
}

}  // namespace
