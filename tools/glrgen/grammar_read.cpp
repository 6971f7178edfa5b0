// The grammar description, one statement a line ('#' begins a comment):
//
//   grammar Calc                     the C++ namespace of the generated code
//   terminal EOF "end of input"      terminals, numbered 0, 1, 2 ... in order;
//   terminal 1 NUM "a number"        a number, when written, must be the next
//   nonterminal 0 empty              nonterminals likewise (a name found only on
//                                    the left of rules is numbered after them)
//   left PLUS MINUS                  precedence levels, loosest first: left,
//   left TIMES DIVIDE                right, nonassoc, or precedence (a level
//   right POW                        without associativity); a name that is
//   precedence UMINUS                no terminal serves only after %prec
//   order Exp Start __Start empty    the nonterminals by ordinal, lowest first
//                                    (default: a nonterminal after those it
//                                    derives with nothing else around them)
//   expect 2                         the ambiguous cells the tables must have
//   rule __Start -> Start EOF        the first rule: start symbol, terminal 0
//   rule Exp -> Exp PLUS Exp = add   a rule with its action's name
//      | MINUS Exp %prec UMINUS = neg    more rules of the same left side
//      |                        = none   an empty right-hand side
//   rule L -> | L x = more           '|' also separates rules on one line
//
// Rules are numbered in the order written, from 0. A rule without an action
// name passes on the value of its first symbol (the unit value when empty).
// A rule's precedence is that of its %prec symbol, else that of the last
// terminal of its right-hand side.

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "glrgen.h"

namespace Glrgen {

namespace {

struct word {
  std::string text;
  bool quoted = false;
};

struct reader {
  std::string file;
  int line = 0;

  [[noreturn]] void fail(const std::string& msg) const {
    throw Error(file + ":" + std::to_string(line) + ": " + msg);
  }

  std::vector<word> split(const std::string& s) const {
    std::vector<word> out;
    std::size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        i++;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        word w;
        w.quoted = true;
        i++;
        for (;;) {
          if (i >= s.size()) fail("unterminated text");
          char d = s[i++];
          if (d == '"') break;
          if (d == '\\') {
            if (i >= s.size()) fail("unterminated text");
            d = s[i++];
          }
          w.text += d;
        }
        out.push_back(w);
      } else {
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r' && s[j] != '#' && s[j] != '"') j++;
        out.push_back({s.substr(i, j - i), false});
        i = j;
      }
    }
    return out;
  }
};

bool is_ident(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

bool is_number(const std::string& s) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

struct raw_rule {
  std::string lhs;
  std::vector<std::string> rhs;
  std::string prec, action;
  int line;
};

}  // namespace

std::string grammar::prod_text(int p) const {
  const production& pr = prods[p];
  std::string s = nonterms[pr.lhs].name + " ->";
  for (int sym : pr.rhs) s += " " + sym_name(sym);
  return s;
}

std::vector<bool> nullable_nonterminals(const grammar& g) {
  const int T = g.num_terms();
  std::vector<bool> nullable(g.nonterms.size(), false);
  for (bool changed = true; changed;) {
    changed = false;
    for (const production& p : g.prods) {
      if (nullable[p.lhs]) continue;
      bool all = true;
      for (int s : p.rhs) all = all && !g.is_term(s) && nullable[s - T];
      if (all) nullable[p.lhs] = changed = true;
    }
  }
  return nullable;
}

grammar read_grammar(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw Error(path + ": cannot read the grammar");
  std::ostringstream text;
  text << f.rdbuf();
  return read_grammar_text(text.str(), path);
}

grammar read_grammar_text(const std::string& description, const std::string& path) {
  std::istringstream in(description);
  reader r{path};
  grammar g;
  g.file = path;
  std::vector<raw_rule> rules;
  std::vector<std::pair<std::string, int>> order_names;
  std::map<std::string, int> term_no, nt_no;
  std::set<std::string> declared;
  std::string text;
  auto expect_ident = [&r](const word& w, const char* what) {
    if (w.quoted || !is_ident(w.text)) r.fail(std::string("expected ") + what + ", found \"" + w.text + "\"");
    return w.text;
  };
  auto parse_alternative = [&](const std::vector<word>& ws, std::size_t i, const std::string& lhs) {
    raw_rule rr{lhs, {}, "", "", r.line};
    for (; i < ws.size(); i++) {
      const word& w = ws[i];
      if (!w.quoted && w.text == "%prec") {
        if (++i >= ws.size()) r.fail("%prec needs a symbol");
        rr.prec = expect_ident(ws[i], "a symbol after %prec");
      } else if (!w.quoted && w.text == "=") {
        if (++i >= ws.size()) r.fail("= needs an action name");
        rr.action = expect_ident(ws[i], "an action name");
        if (i + 1 < ws.size() && (ws[i + 1].quoted || ws[i + 1].text != "|")) r.fail("text after the action name");
      } else if (!w.quoted && w.text == "|") {
        rules.push_back(rr);
        rr = raw_rule{lhs, {}, "", "", r.line};
      } else {
        if (!rr.prec.empty()) r.fail("symbols after %prec");
        if (!rr.action.empty()) r.fail("symbols after the action name");
        rr.rhs.push_back(expect_ident(w, "a symbol"));
      }
    }
    rules.push_back(rr);
  };
  while (std::getline(in, text)) {
    r.line++;
    std::vector<word> ws = r.split(text);
    if (ws.empty()) continue;
    const std::string& kw = ws[0].text;
    if (ws[0].quoted) r.fail("a line begins with a text");
    if (kw == "grammar") {
      if (ws.size() != 2) r.fail("grammar takes one name");
      g.name = expect_ident(ws[1], "a namespace name");
    } else if (kw == "terminal" || kw == "nonterminal") {
      std::size_t i = 1;
      bool is_t = kw == "terminal";
      int next = is_t ? static_cast<int>(g.terms.size()) : static_cast<int>(g.nonterms.size());
      if (i < ws.size() && !ws[i].quoted && is_number(ws[i].text)) {
        if (std::stoi(ws[i].text) != next)
          r.fail(kw + " " + ws[i].text + " is not the next number (" + std::to_string(next) + ")");
        i++;
      }
      if (i >= ws.size()) r.fail(kw + " needs a name");
      std::string name = expect_ident(ws[i++], "a symbol name");
      if (!declared.insert(name).second) r.fail("symbol " + name + " is declared twice");
      if (is_t) {
        terminal t{name, name, 0, assoc::none};
        if (i < ws.size()) {
          if (!ws[i].quoted) r.fail("a terminal's description is a quoted text");
          t.description = ws[i++].text;
        }
        term_no[name] = next;
        g.terms.push_back(t);
      } else {
        nt_no[name] = next;
        g.nonterms.push_back({name});
      }
      if (i < ws.size()) r.fail("text after the declaration");
    } else if (kw == "left" || kw == "right" || kw == "nonassoc" || kw == "precedence") {
      assoc a = kw == "left" ? assoc::left : kw == "right" ? assoc::right : kw == "nonassoc" ? assoc::nonassoc
                                                                                                : assoc::precedence;
      std::vector<std::string> names;
      for (std::size_t i = 1; i < ws.size(); i++) names.push_back(expect_ident(ws[i], "a symbol"));
      if (names.empty()) r.fail(kw + " needs symbols");
      g.prec_lines.push_back({a, names});
    } else if (kw == "order") {
      for (std::size_t i = 1; i < ws.size(); i++) order_names.push_back({expect_ident(ws[i], "a nonterminal"), r.line});
    } else if (kw == "expect") {
      if (ws.size() != 2 || !is_number(ws[1].text)) r.fail("expect takes a number");
      g.expect_cells = std::stoi(ws[1].text);
    } else if (kw == "rule") {
      if (ws.size() < 3 || ws[2].quoted || ws[2].text != "->") r.fail("expected: rule NAME -> symbols");
      parse_alternative(ws, 3, expect_ident(ws[1], "a nonterminal"));
    } else if (kw == "|") {
      if (rules.empty()) r.fail("| before any rule");
      parse_alternative(ws, 1, rules.back().lhs);
    } else {
      r.fail("unknown statement \"" + kw + "\"");
    }
  }
  r.line = 0;
  auto fail_at = [&path](int line, const std::string& msg) -> void {
    throw Error(path + ":" + std::to_string(line) + ": " + msg);
  };
  if (g.name.empty()) throw Error(path + ": no grammar name");
  if (g.terms.empty()) throw Error(path + ": no terminals");
  if (rules.empty()) throw Error(path + ": no rules");

  // Left sides not declared become nonterminals, in order of appearance.
  for (const raw_rule& rr : rules) {
    if (term_no.count(rr.lhs)) fail_at(rr.line, "terminal " + rr.lhs + " on the left of a rule");
    if (!nt_no.count(rr.lhs)) {
      nt_no[rr.lhs] = static_cast<int>(g.nonterms.size());
      g.nonterms.push_back({rr.lhs});
    }
  }
  const int T = g.num_terms();

  // Precedence levels.
  std::map<std::string, std::pair<int, assoc>> prec_of;
  for (std::size_t lv = 0; lv < g.prec_lines.size(); lv++) {
    for (const std::string& n : g.prec_lines[lv].second) {
      int level = static_cast<int>(lv) + 1;
      if (prec_of.count(n)) throw Error(path + ": " + n + " has two precedences");
      if (nt_no.count(n)) throw Error(path + ": nonterminal " + n + " in a precedence line");
      prec_of[n] = {level, g.prec_lines[lv].first};
      auto it = term_no.find(n);
      if (it != term_no.end()) {
        g.terms[it->second].prec = level;
        g.terms[it->second].as = g.prec_lines[lv].first;
      } else {
        g.tags.push_back({n, level, g.prec_lines[lv].first});
      }
    }
  }

  // Rules.
  std::vector<bool> on_right(g.nonterms.size(), false), has_rules(g.nonterms.size(), false);
  for (const raw_rule& rr : rules) {
    production p;
    p.lhs = nt_no[rr.lhs];
    p.line = rr.line;
    p.action = rr.action;
    has_rules[p.lhs] = true;
    int last_term = -1;
    for (const std::string& s : rr.rhs) {
      auto t = term_no.find(s);
      if (t != term_no.end()) {
        p.rhs.push_back(t->second);
        last_term = t->second;
        continue;
      }
      auto n = nt_no.find(s);
      if (n == nt_no.end()) fail_at(rr.line, "unknown symbol " + s);
      p.rhs.push_back(T + n->second);
      on_right[n->second] = true;
    }
    if (!rr.prec.empty()) {
      auto pi = prec_of.find(rr.prec);
      if (pi == prec_of.end()) fail_at(rr.line, "%prec " + rr.prec + " has no precedence");
      p.prec = pi->second.first;
      p.prec_name = rr.prec;
    } else if (last_term >= 0) {
      p.prec = g.terms[last_term].prec;
    }
    g.prods.push_back(p);
  }
  const production& p0 = g.prods[0];
  if (p0.rhs.size() != 2 || g.is_term(p0.rhs[0]) || p0.rhs[1] != 0)
    fail_at(p0.line, "the first rule must be START -> SYMBOL " + g.terms[0].name);
  if (on_right[p0.lhs]) throw Error(path + ": the start symbol " + g.nonterms[p0.lhs].name + " is used on the right");
  for (std::size_t i = 1; i < g.prods.size(); i++)
    if (g.prods[i].lhs == p0.lhs) fail_at(g.prods[i].line, "the start symbol has a second rule");
  for (std::size_t n = 0; n < g.nonterms.size(); n++)
    if (on_right[n] && !has_rules[n]) throw Error(path + ": nonterminal " + g.nonterms[n].name + " has no rules");

  // A before B when B -> ... A ... with everything around A nullable: the
  // default ordinals put A first. A cycle of this relation is a grammar in
  // which a nonterminal derives itself, which no LR parser (and not the
  // engine's deterministic steps) can run: refused.
  const int N = static_cast<int>(g.nonterms.size());
  std::vector<bool> nullable = nullable_nonterminals(g);
  std::vector<std::vector<std::pair<int, int>>> under(N);  // (nonterminal, rule)
  for (std::size_t p = 0; p < g.prods.size(); p++) {
    const production& pr = g.prods[p];
    for (std::size_t i = 0; i < pr.rhs.size(); i++) {
      if (g.is_term(pr.rhs[i])) continue;
      bool rest = true;
      for (std::size_t j = 0; j < pr.rhs.size() && rest; j++)
        if (j != i) rest = !g.is_term(pr.rhs[j]) && nullable[pr.rhs[j] - T];
      if (rest) under[pr.lhs].push_back({pr.rhs[i] - T, static_cast<int>(p)});
    }
  }
  std::vector<int> derived_order(N, -1);
  int next = 0;
  std::vector<int> state(N, 0);  // 0 new, 1 open, 2 done
  for (int root = 0; root < N; root++) {
    if (state[root]) continue;
    std::vector<std::pair<int, std::size_t>> stack{{root, 0}};
    state[root] = 1;
    while (!stack.empty()) {
      auto [n, e] = stack.back();
      if (e < under[n].size()) {
        stack.back().second++;
        auto [c, rule] = under[n][e];
        if (state[c] == 1) {
          std::string chain;
          bool on = false;
          for (const auto& [m, k] : stack) {
            on = on || m == c;
            if (on) chain += (chain.empty() ? "" : ", ") + g.prod_text(under[m][k - 1].second);
          }
          throw Error(path + ": the grammar is cyclic: " + g.nonterms[c].name + " derives itself (" + chain + ")");
        }
        if (!state[c]) {
          state[c] = 1;
          stack.push_back({c, 0});
        }
      } else {
        state[n] = 2;
        derived_order[n] = next++;
        stack.pop_back();
      }
    }
  }
  g.order.assign(N, -1);
  if (order_names.empty()) {
    g.order = derived_order;
  } else {
    next = 0;
    for (const auto& [name, line] : order_names) {
      auto n = nt_no.find(name);
      if (n == nt_no.end()) fail_at(line, "order: " + name + " is no nonterminal");
      if (g.order[n->second] >= 0) fail_at(line, "order: " + name + " is listed twice");
      g.order[n->second] = next++;
    }
    for (int n = 0; n < N; n++)
      if (g.order[n] < 0) throw Error(path + ": order does not list " + g.nonterms[n].name);
  }
  return g;
}

}  // namespace Glrgen
