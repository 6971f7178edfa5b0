// The table pipeline and the runtime at the size of the program's largest
// grammar: 357 rules, some thousand states, 280 tokens.

#include <gtest/gtest.h>

#include <map>

#include "biggram_tokens.h"
#include "core/parsing.h"
#include "core/util_parse.h"

namespace {

using Parsing::env;
using Parsing::value;

// Every rule's value is the number of texts (STRING tokens) it covers.
value count_texts(env& e) {
  int n = 0;
  for (int i = 0; i < e.rule_len; i++) {
    value& v = Parsing::peek_val(e, i);
    if (v.holds<int>()) n += v.get<int>();
    else if (v.holds<std::string>()) n += 1;
  }
  return n;
}

const Parsing::tables& tables() {
  static const Parsing::tables t = [] {
    const auto& g = Biggram::grammar;
    // The actions follow the rules byacc numbered (rule 0 is the runtime's).
    static std::vector<Parsing::rule_action> actions;
    for (std::size_t r = 1; r < g.rules.size(); r++) {
      bool entry = std::string_view(g.rules[r]).starts_with("entry :");
      actions.push_back({g.rules[r], entry ? Parsing::accept : count_texts});
    }
    return Parsing::make_tables(g, actions, Util::parse_error_fn);
  }();
  return t;
}

// Keywords by name, from the grammar's own token names.
Parsing::token lex(Lexbuf& lb) {
  static const std::map<std::string, int, std::less<>> keywords = [] {
    std::map<std::string, int, std::less<>> m;
    std::string_view names = Biggram::grammar.names_const;
    int i = 0;
    for (std::size_t at = 0; at < names.size(); i++) {
      std::size_t nul = names.find('\0', at);
      m.emplace(std::string(names.substr(at, nul - at)), i);
      at = nul + 1;
    }
    return m;
  }();
  for (;;) {
    lb.start_token();
    if (lb.at_end()) return Biggram::Tok::EOF_;
    if (*lb.cur == ' ') {
      lb.cur++;
      Util::str_adj(lb);
      continue;
    }
    while (!lb.at_end() && *lb.cur != ' ') lb.cur++;
    Util::str_adj(lb);
    std::string_view w = lb.lexeme();
    if (w.front() == '"') return Biggram::Tok::STRING(std::string(w.substr(1, w.size() - 2)));
    auto k = keywords.find(w);
    if (k == keywords.end()) Util::lex_error("unknown word");
    return Parsing::const_token{k->second};
  }
}

int parse(int entry, const std::string& text) {
  Util::Context_scope scope(Util::lex_init_from_string("big", text));
  return Parsing::parse<int>(tables(), entry, lex, scope.lexbuf());
}

TEST(BigGrammar, TablesOfTheLargestSizeParse) {
  const auto& g = Biggram::grammar;
  EXPECT_EQ(g.rules.size(), 357u);
  EXPECT_GT(g.nstates, 978);
  EXPECT_EQ(g.transl_const.size(), 277u + 1);  // 268 keywords, 8 block tokens, EOF, then 0
  EXPECT_EQ(parse(Biggram::ENTRY_STMTS, "K0 \"a\" K3 \"a\" \"b\" \"c\" \"d\" B2 K1 \"x\" \"y\" E2 K5 K12 \"p\" \"q\" \"r\""),
            10);
  EXPECT_EQ(parse(Biggram::ENTRY_WORDS, "\"a\" \"b\" \"c\""), 3);
  EXPECT_EQ(parse(Biggram::ENTRY_PAIR, "\"a\" \"b\""), 2);
  EXPECT_EQ(parse(Biggram::ENTRY_STMTS, ""), 0);
  Util::report_input_errors = false;
  EXPECT_THROW(parse(Biggram::ENTRY_STMTS, "K0 K0"), Parsing::Parse_error);
  EXPECT_THROW(parse(Biggram::ENTRY_PAIR, "\"a\""), Parsing::Parse_error);
  Util::report_input_errors = true;
  EXPECT_EQ(Parsing::depth(), 0u);
}

}  // namespace
