// The LALR(1) construction: LR(0) states, lookaheads by DeRemer and
// Pennello (reads and includes relations, each closed by the digraph
// algorithm), precedence settling as yacc does it, and the dense tables with
// every remaining conflict kept as an ambiguous cell (the shift first, then
// the reductions in rule order). There are no default reductions: a state
// acts only on the terminals its items allow, so an error report lists
// exactly those.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <sstream>

#include "glrgen.h"

namespace Glrgen {

namespace {

// A set of terminals.
class tset {
 public:
  // Packs terminal i into bit i % 64 of word i / 64, so 65 terminals take two words. Indexes are
  // not checked, and the union walks this set's own words, so both sets must be built for the same
  // number of terminals.
  explicit tset(int n = 0) : w_((n + 63) / 64, 0) {}
  void set(int i) { w_[i / 64] |= std::uint64_t(1) << (i % 64); }
  void reset(int i) { w_[i / 64] &= ~(std::uint64_t(1) << (i % 64)); }
  bool test(int i) const { return (w_[i / 64] >> (i % 64)) & 1; }
  void operator|=(const tset& o) {
    for (std::size_t i = 0; i < w_.size(); i++) w_[i] |= o.w_[i];
  }

 private:
  std::vector<std::uint64_t> w_;
};

// Closes F under R: F(x) := F(x) united with F(y) for every y that x
// reaches through R (the digraph algorithm, without recursion).
void digraph(const std::vector<std::vector<int>>& R, std::vector<tset>& F) {
  const int n = static_cast<int>(R.size());
  // 0 means not visited, a smaller number is a stack depth, and INT_MAX marks a finished
  // component. Taking the minimum with INT_MAX changes nothing, so edges into finished components
  // pass on their set without merging the components.
  std::vector<int> N(n, 0);
  std::vector<int> stack;
  struct frame {
    int x;
    std::size_t edge;
    int depth;
  };
  std::vector<frame> calls;
  auto enter = [&](int x) {
    stack.push_back(x);
    int d = static_cast<int>(stack.size());
    N[x] = d;
    calls.push_back({x, 0, d});
  };
  for (int root = 0; root < n; root++) {
    if (N[root] != 0) continue;
    enter(root);
    while (!calls.empty()) {
      frame& f = calls.back();
      int x = f.x;
      if (f.edge < R[x].size()) {
        // The edge index moves on before enter is called, because enter may reallocate calls and
        // leave f dangling. The set of y is not lost by the continue: it is merged into x when the
        // frame of y is popped.
        int y = R[x][f.edge++];
        if (N[y] == 0) {
          enter(y);
          continue;
        }
        N[x] = std::min(N[x], N[y]);
        F[x] |= F[y];
        continue;
      }
      int d = f.depth;
      calls.pop_back();
      // An unchanged depth means x reached nothing older on the stack, so x and the nodes above it
      // form one component. With edges 0 -> 1 and 1 -> 0, node 1 drops from 2 to 1 and stays
      // stacked; node 0 keeps 1, pops both and copies its set to node 1.
      if (N[x] == d) {
        for (;;) {
          int top = stack.back();
          stack.pop_back();
          N[top] = INT_MAX;
          if (top == x) break;
          F[top] = F[x];
        }
      }
      if (!calls.empty()) {
        int p = calls.back().x;
        N[p] = std::min(N[p], N[x]);
        F[p] |= F[x];
      }
    }
  }
}

const char* assoc_name(assoc a) {
  switch (a) {
    case assoc::left:
      return "left";
    case assoc::right:
      return "right";
    case assoc::nonassoc:
      return "nonassoc";
    default:
      return "no associativity";
  }
}

// The sorted kernel identifies a state. The ordered map in trans visits terminals before
// nonterminals and makes the state numbering repeatable for the same grammar.
struct state {
  std::vector<int> kernel;  // items, sorted
  std::vector<int> items;   // the closure
  int symbol = -1;          // accessing symbol, -1 for state 0
  std::map<int, int> trans; // symbol -> state
};

}  // namespace

// Expects what read_grammar_text guarantees: production 0 is the start rule, its left side appears
// on no right side, and order is a permutation of the nonterminals. Throws Error when states or
// ambiguous cells outgrow the 16-bit codes. Conflicts and nullable cycles do not throw; they are
// counted or described in the result.
tables build_tables(const grammar& g) {
  const int T = g.num_terms();
  const int N = static_cast<int>(g.nonterms.size());
  const int P = static_cast<int>(g.prods.size());

  // Items: item_base[p] + dot.
  std::vector<int> item_base(P + 1, 0);
  // A rule of n symbols owns n + 1 consecutive items, one for each dot position. If rule 0 has two
  // symbols, it owns items 0 to 2 and rule 1 starts at 3. Moving the dot is therefore adding 1 to
  // the item.
  for (int p = 0; p < P; p++) item_base[p + 1] = item_base[p] + static_cast<int>(g.prods[p].rhs.size()) + 1;
  std::vector<int> item_prod(item_base[P]), item_dot(item_base[P]);
  for (int p = 0; p < P; p++)
    for (int d = 0; d <= static_cast<int>(g.prods[p].rhs.size()); d++) {
      item_prod[item_base[p] + d] = p;
      item_dot[item_base[p] + d] = d;
    }
  // Gives the symbol after the dot, or -1 when the rule is complete; symbol numbers are never
  // negative.
  auto next_sym = [&](int item) {
    const production& pr = g.prods[item_prod[item]];
    int d = item_dot[item];
    return d < static_cast<int>(pr.rhs.size()) ? pr.rhs[d] : -1;
  };
  std::vector<std::vector<int>> prods_of(N);
  for (int p = 0; p < P; p++) prods_of[g.prods[p].lhs].push_back(p);

  const std::vector<bool> nullable = nullable_nonterminals(g);

  // LR(0) states.
  std::vector<state> states;
  std::map<std::vector<int>, int> by_kernel;
  states.push_back({{item_base[0]}, {}, -1, {}});
  by_kernel[states[0].kernel] = 0;
  // Holds the last state whose closure took in the nonterminal. Comparing with the state number
  // avoids clearing the array for each state.
  std::vector<int> seen_nt(N, -1);
  for (std::size_t si = 0; si < states.size(); si++) {
    // Works on a copy, since states grows inside this loop and a reference into it could dangle.
    // The closure loop below likewise uses an index because items grows while it is scanned.
    std::vector<int> items = states[si].kernel;
    for (std::size_t k = 0; k < items.size(); k++) {
      int s = next_sym(items[k]);
      if (s >= T && seen_nt[s - T] != static_cast<int>(si)) {
        seen_nt[s - T] = static_cast<int>(si);
        for (int p : prods_of[s - T]) items.push_back(item_base[p]);
      }
    }
    std::map<int, std::vector<int>> moves;
    for (int it : items) {
      int s = next_sym(it);
      if (s >= 0) moves[s].push_back(it + 1);
    }
    states[si].items = items;
    for (auto& [sym, kernel] : moves) {
      // Items arrive in closure order, which may differ between paths to the same set. Without
      // sorting, equal kernels would miss each other in by_kernel and produce duplicate states.
      std::sort(kernel.begin(), kernel.end());
      auto found = by_kernel.find(kernel);
      int target;
      if (found == by_kernel.end()) {
        target = static_cast<int>(states.size());
        by_kernel[kernel] = target;
        states.push_back({kernel, {}, sym, {}});
      } else {
        target = found->second;
      }
      states[si].trans[sym] = target;
    }
  }
  const int S = static_cast<int>(states.size());
  // Shifts are stored as state + 1, and ambiguous cells are numbered from S + 1, so both must
  // still fit a signed 16-bit cell.
  if (S >= 32767 - 1) throw Error(g.file + ": too many states for the table layout");

  // Nonterminal transitions.
  std::vector<std::pair<int, int>> ntrans;  // (state, nonterminal)
  std::map<std::pair<int, int>, int> ntrans_no;
  for (int s = 0; s < S; s++)
    for (auto [sym, target] : states[s].trans)
      if (sym >= T) {
        ntrans_no[{s, sym - T}] = static_cast<int>(ntrans.size());
        ntrans.push_back({s, sym - T});
      }
  const int X = static_cast<int>(ntrans.size());

  // DR and reads.
  std::vector<tset> F(X, tset(T));
  std::vector<std::vector<int>> reads(X);
  for (int x = 0; x < X; x++) {
    int r = states[ntrans[x].first].trans.at(T + ntrans[x].second);
    for (auto [sym, target] : states[r].trans) {
      (void)target;
      if (sym < T)
        F[x].set(sym);
      else if (nullable[sym - T])
        reads[x].push_back(ntrans_no.at({r, sym - T}));
    }
  }
  digraph(reads, F);

  // includes and lookback.
  std::vector<std::vector<int>> includes(X);
  std::map<std::pair<int, int>, std::vector<int>> lookback;  // (state, production) -> transitions
  for (int x = 0; x < X; x++) {
    auto [p0, B] = ntrans[x];
    for (int p : prods_of[B]) {
      const std::vector<int>& rhs = g.prods[p].rhs;
      // Follows the right-hand side from the state where B is expected. The lookups with at cannot
      // fail, as the closure there holds the rules of B and so each step along them has a
      // transition.
      int q = p0;
      for (std::size_t i = 0; i < rhs.size(); i++) {
        int sym = rhs[i];
        if (sym >= T) {
          bool rest = true;
          for (std::size_t j = i + 1; j < rhs.size() && rest; j++) rest = rhs[j] >= T && nullable[rhs[j] - T];
          // When everything after this symbol can vanish, whatever follows B can follow the symbol
          // too. For Exp -> Exp PLUS Exp the last Exp gets this edge, while the first does not
          // because PLUS stands behind it.
          if (rest) includes[ntrans_no.at({q, sym - T})].push_back(x);
        }
        q = states[q].trans.at(sym);
      }
      // q is now the state in which rule p is complete; for an empty rule it is still p0. The
      // lookaheads of that reduction are the union over the transitions collected here.
      lookback[{q, p}].push_back(x);
    }
  }
  // Must come after the pass over reads: it starts from those closed sets and extends them to the
  // full lookaheads of each transition.
  digraph(includes, F);

  // Actions.
  tables t;
  t.num_states = S;
  // Cell codes: 0 is an error, 1 to S a shift to state code - 1, a negative code a reduction by
  // rule -code - 1, and anything above S points into ambig.
  t.action.assign(static_cast<std::size_t>(S) * T, 0);
  t.goto_.assign(static_cast<std::size_t>(S) * N, 65535);
  t.state_symbol.assign(S, 0);
  std::ostringstream cells_report, states_report;
  for (int s = 0; s < S; s++) {
    const state& st = states[s];
    // Terminal s is stored as s + 1 and nonterminal n as -n - 1, which leaves 0 for the start
    // state, entered by no symbol.
    if (st.symbol >= 0) t.state_symbol[s] = static_cast<std::int16_t>(st.symbol < T ? st.symbol + 1 : -(st.symbol - T) - 1);
    // Kept apart from shift_to so that precedence can withdraw a shift by clearing one bit.
    tset shifts(T);
    std::vector<int> shift_to(T, -1);
    for (auto [sym, target] : st.trans) {
      if (sym < T) {
        shifts.set(sym);
        shift_to[sym] = target;
      } else {
        t.goto_[static_cast<std::size_t>(s) * N + (sym - T)] = static_cast<std::uint16_t>(target);
      }
    }
    // The reductions of the state, in rule order, with their lookaheads.
    std::vector<int> reds;
    for (int it : st.items)
      if (next_sym(it) < 0) reds.push_back(item_prod[it]);
    // Closure order is not rule order, and both the precedence pass and the ambiguous cells depend
    // on rule order.
    std::sort(reds.begin(), reds.end());
    reds.erase(std::unique(reds.begin(), reds.end()), reds.end());
    std::vector<tset> la(reds.size(), tset(T));
    for (std::size_t r = 0; r < reds.size(); r++) {
      auto lb = lookback.find({s, reds[r]});
      // The start rule has no entry here: its left side is on no right side, so no transition
      // leads back to it. Its lookahead set stays empty and no cell reduces by it.
      if (lb != lookback.end())
        for (int x : lb->second) la[r] |= F[x];
    }
    // Precedence settles a shift against a reduction when both have one
    // (as yacc does: each reduction in rule order against the shifts left).
    tset explicit_error(T);
    std::ostringstream settled;
    for (std::size_t r = 0; r < reds.size(); r++) {
      const production& pr = g.prods[reds[r]];
      if (pr.prec == 0) continue;
      for (int tok = 0; tok < T; tok++) {
        // A shift removed by an earlier rule is no longer tested against later ones. Pairs in
        // which the rule or the token lacks a level are left in conflict.
        if (!la[r].test(tok) || !shifts.test(tok) || g.terms[tok].prec == 0) continue;
        const terminal& term = g.terms[tok];
        const char* how = nullptr;
        // With PLUS at level 1 and TIMES at level 2, after Exp PLUS Exp the token TIMES has 2 > 1
        // and is shifted. PLUS ties at 1, and being left associative it is reduced.
        if (term.prec < pr.prec) {
          shifts.reset(tok);
          how = "reduce";
        } else if (term.prec > pr.prec) {
          la[r].reset(tok);
          how = "shift";
        } else {
          switch (term.as) {
            case assoc::right:
              la[r].reset(tok);
              how = "shift (right)";
              break;
            case assoc::left:
              shifts.reset(tok);
              how = "reduce (left)";
              break;
            case assoc::nonassoc:
              shifts.reset(tok);
              la[r].reset(tok);
              explicit_error.set(tok);
              how = "error (nonassoc)";
              break;
            // A tie on a level without associativity settles nothing, so how stays null and both
            // actions remain in the cell.
            default:
              break;
          }
        }
        if (how) {
          t.settled++;
          settled << "    conflict between rule " << reds[r] << " and token " << term.name << " resolved as " << how
                  << "\n";
        }
      }
    }
    states_report << "state " << s << "\n";
    for (int it : st.items) {
      const production& pr = g.prods[item_prod[it]];
      states_report << "    " << item_prod[it] << " " << g.nonterms[pr.lhs].name << " ->";
      for (std::size_t d = 0; d <= pr.rhs.size(); d++) {
        if (static_cast<int>(d) == item_dot[it]) states_report << " .";
        if (d < pr.rhs.size()) states_report << " " << g.sym_name(pr.rhs[d]);
      }
      states_report << "\n";
    }
    states_report << settled.str();
    for (int tok = 0; tok < T; tok++) {
      std::vector<int> codes;
      // A nonassoc error empties the whole cell, even when another reduction still has the token
      // in its lookaheads.
      if (explicit_error.test(tok)) continue;
      if (shifts.test(tok)) codes.push_back(shift_to[tok] + 1);
      for (std::size_t r = 0; r < reds.size(); r++)
        if (la[r].test(tok)) codes.push_back(-reds[r] - 1);
      if (codes.empty()) continue;
      std::ostringstream line;
      line << "    " << g.terms[tok].name << ":";
      for (int c : codes) {
        if (c > 0)
          line << " shift " << c - 1;
        else
          line << " reduce " << -c - 1 << " (" << g.prod_text(-c - 1) << ")";
      }
      states_report << line.str() << "\n";
      std::int16_t& cell = t.action[static_cast<std::size_t>(s) * T + tok];
      if (codes.size() == 1) {
        cell = static_cast<std::int16_t>(codes[0]);
        continue;
      }
      bool has_shift = codes[0] > 0;
      if (has_shift) t.sr_conflicts++;
      // A shift with two reductions gives 3 codes and counts one of each kind of conflict; two
      // reductions alone count one reduce/reduce.
      t.rr_conflicts += static_cast<int>(codes.size()) - (has_shift ? 2 : 1);
      t.ambiguous_cells++;
      // Offsets into ambig are shifted past the largest shift code, S. With 10 states the first
      // ambiguous cell is 11; if it holds two actions it takes three entries, a count and two
      // codes, so the next cell is 14.
      long code = static_cast<long>(S) + 1 + static_cast<long>(t.ambig.size());
      if (code > 32767) throw Error(g.file + ": too many ambiguous cells for the table layout");
      cell = static_cast<std::int16_t>(code);
      t.ambig.push_back(static_cast<std::int16_t>(codes.size()));
      for (int c : codes) t.ambig.push_back(static_cast<std::int16_t>(c));
      // Drops three of the four leading blanks, leaving one after the comma.
      cells_report << "state " << s << "," << line.str().substr(3) << "\n";
    }
    states_report << "\n";
  }
  // Empty rules reduced at one input position link nodes of that position:
  // a cycle of gotos on nullable nonterminals lets such links close a
  // cycle in the engine's stack, which its reference counts cannot handle.
  {
    // 0 is unvisited, 1 on the current path, 2 finished. Meeting a 1 again closes a cycle; the
    // search stops at the first one found.
    std::vector<int> color(S, 0);
    for (int root = 0; root < S && t.nullable_cycle.empty(); root++) {
      if (color[root]) continue;
      std::vector<std::pair<int, std::map<int, int>::const_iterator>> stack{{root, states[root].trans.begin()}};
      color[root] = 1;
      while (!stack.empty() && t.nullable_cycle.empty()) {
        auto& [s, it] = stack.back();
        if (it == states[s].trans.end()) {
          color[s] = 2;
          stack.pop_back();
          continue;
        }
        // Copies the transition and advances the iterator before any push, which may reallocate
        // the stack and invalidate s and it.
        auto [sym, target] = *it++;
        if (sym < T || !nullable[sym - T]) continue;
        if (color[target] == 1) {
          std::string cycle;
          // The path may lead into the cycle from outside, so states before target are left out.
          for (std::size_t k = 0; k < stack.size(); k++)
            if (stack[k].first == target || !cycle.empty()) cycle += (cycle.empty() ? "" : ", ") + std::to_string(stack[k].first);
          t.nullable_cycle = "states " + cycle + " (on " + g.sym_name(sym) + " back to " + std::to_string(target) + ")";
        } else if (color[target] == 0) {
          color[target] = 1;
          stack.push_back({target, states[target].trans.begin()});
        }
      }
    }
  }
  std::ostringstream rep;
  if (!t.nullable_cycle.empty())
    rep << "warning: gotos on nullable nonterminals form a cycle: " << t.nullable_cycle
        << "; a parse that reduces empty rules there ends with an internal error of the engine\n\n";
  rep << "grammar " << g.name << ": " << S << " states, " << t.sr_conflicts << " shift/reduce and " << t.rr_conflicts
      << " reduce/reduce conflicts kept, " << t.ambiguous_cells << " ambiguous cells, " << t.ambig.size()
      << " ambiguity-table entries, " << t.settled << " conflicts settled by precedence\n\n";
  rep << "ambiguous cells:\n" << cells_report.str() << "\nprecedence:\n";
  for (std::size_t lv = 0; lv < g.prec_lines.size(); lv++) {
    rep << "    " << lv + 1 << " " << assoc_name(g.prec_lines[lv].first) << ":";
    for (const std::string& n : g.prec_lines[lv].second) rep << " " << n;
    rep << "\n";
  }
  rep << "\nordinals:\n";
  std::vector<int> by_ordinal(N);
  // Inverts the ordinals; this relies on order holding each number from 0 to N - 1 once, or names
  // would be missing from the list.
  for (int n = 0; n < N; n++) by_ordinal[g.order[n]] = n;
  for (int o = 0; o < N; o++) rep << "    " << o << " " << g.nonterms[by_ordinal[o]].name << "\n";
  rep << "\nrules:\n";
  for (int p = 0; p < P; p++) rep << "    " << p << " " << g.prod_text(p) << "\n";
  rep << "\n" << states_report.str();
  t.report = rep.str();
  return t;
}

}  // namespace Glrgen
