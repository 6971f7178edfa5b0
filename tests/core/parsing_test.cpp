#include "core/parsing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capture.h"
#include "core/util_parse.h"
#include "testgram_tokens.h"

namespace {

using Parsing::env;
using Parsing::value;
using Strings = std::vector<std::string>;
namespace Tok = Testgram::Tok;

// A hand-written lexer for the test grammar: words, numbers, "quoted
// texts" (words), ( ) , and the keywords nest boom reject clear.
Parsing::token lex(Lexbuf& lb) {
  for (;;) {
    lb.start_token();
    if (lb.at_end()) return Tok::EOF_;
    char c = *lb.cur++;
    if (c == ' ') {
      Util::str_adj(lb);
      continue;
    }
    if (c == '\n') {
      Util::newline();
      continue;
    }
    if (c == '(') return Util::str_adj(lb), Tok::LP;
    if (c == ')') return Util::str_adj(lb), Tok::RP;
    if (c == ',') return Util::str_adj(lb), Tok::COMMA;
    if (c == '"') {
      while (!lb.at_end() && *lb.cur != '"') lb.cur++;
      if (!lb.at_end()) lb.cur++;
      Util::str_adj(lb);
      std::string_view t = lb.lexeme();
      return Tok::WORD(std::string(t.substr(1, t.size() - 2)));
    }
    if (c >= '0' && c <= '9') {
      while (!lb.at_end() && *lb.cur >= '0' && *lb.cur <= '9') lb.cur++;
      Util::str_adj(lb);
      return Tok::NUM(Util::my_int_of_string(lb.lexeme()));
    }
    if (c >= 'a' && c <= 'z') {
      while (!lb.at_end() && *lb.cur >= 'a' && *lb.cur <= 'z') lb.cur++;
      Util::str_adj(lb);
      std::string_view w = lb.lexeme();
      if (w == "nest") return Tok::NEST;
      if (w == "boom") return Tok::BOOM;
      if (w == "reject") return Tok::REJECT;
      if (w == "clear") return Tok::CLEAR;
      return Tok::WORD(std::string(w));
    }
    Util::str_adj(lb);
    Util::lex_error("invalid character");
  }
}

// What the actions saw, for the tests to check.
struct Observed {
  int max_stacksize = 0;
  std::string outer_word_after_nest;
  Parsing::position paren_start = -1, paren_end = -1;
  int nested_depth = 0;
  bool cleared_value_empty = false;
  bool peek_below_fails = false;
  int values_above_the_rule = -1;  // slots past the list rule's symbols that still hold values
};
Observed seen;

const Parsing::tables& tables();
const Parsing::tables& tables_recovering();

std::string joined(const Strings& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

// The items are collected in reverse (right recursion), and put in order
// by the list rule.
const Parsing::rule_action actions[] = {
    {"list : items EOF",
     [](env& e) -> value {
       seen.max_stacksize = std::max(seen.max_stacksize, e.stacksize);
       seen.values_above_the_rule = 0;
       for (int i = e.asp + 1; i < e.stacksize; ++i) seen.values_above_the_rule += e.v_stack[i].has_value();
       auto v = Parsing::take<Strings>(e, 1);
       std::reverse(v.begin(), v.end());
       return v;
     }},
    {"items :", [](env&) -> value { return Strings{}; }},
    {"items : item items",
     [](env& e) -> value {
       auto v = Parsing::take<Strings>(e, 0);
       v.push_back(Parsing::take<std::string>(e, 1));
       seen.max_stacksize = std::max(seen.max_stacksize, e.stacksize);
       return v;
     }},
    {"item : WORD", [](env& e) -> value { return Parsing::take<std::string>(e, 0); }},
    {"item : NUM", [](env& e) -> value { return std::to_string(Parsing::peek<int>(e, 0)); }},
    {"item : LP items RP",
     [](env& e) -> value {
       seen.paren_start = Parsing::symbol_start_pos();
       seen.paren_end = Parsing::symbol_end_pos();
       auto v = Parsing::take<Strings>(e, 1);
       std::reverse(v.begin(), v.end());
       return "(" + joined(v) + ")";
     }},
    {"item : NEST WORD",
     [](env& e) -> value {
       // A parse of the word's text inside this action.
       const std::string& text = Parsing::peek<std::string>(e, 0);
       Util::Context_scope inner(Util::lex_init_from_internal_string("inner", text));
       int sum = Parsing::parse<int>(tables(), Testgram::ENTRY_PAIR, lex, inner.lexbuf());
       seen.outer_word_after_nest = Parsing::peek<std::string>(e, 0);
       return "pair:" + std::to_string(sum);
     }},
    {"item : BOOM", [](env&) -> value { throw Failure("boom"); }},
    {"item : REJECT", [](env&) -> value { Util::parse_error("rejected"); }},
    {"item : LP error RP", [](env&) -> value { return std::string("recovered"); }},
    {"item : CLEAR",
     [](env& e) -> value {
       Parsing::clear_parser();
       seen.cleared_value_empty = !Parsing::peek_val(e, 0).has_value();
       try {
         Parsing::peek_val(e, 100000);
       } catch (const Invalid_argument&) {
         seen.peek_below_fails = true;
       }
       return std::string("cleared");
     }},
    {"pair : NUM COMMA NUM EOF",
     [](env& e) -> value {
       seen.nested_depth = static_cast<int>(Parsing::depth());
       return Parsing::peek<int>(e, 3) + Parsing::peek<int>(e, 1);
     }},
    {"entry : ENTRY_LIST list", Parsing::accept},
    {"entry : ENTRY_PAIR pair", Parsing::accept},
};

const Parsing::tables& tables() {
  static const Parsing::tables t = Parsing::make_tables(Testgram::grammar, actions, Util::parse_error_fn);
  return t;
}

int error_calls = 0;
void counting_error(const std::string& msg) {
  EXPECT_EQ(msg, "syntax error");
  error_calls++;
}
const Parsing::tables& tables_recovering() {
  static const Parsing::tables t = Parsing::make_tables(Testgram::grammar, actions, counting_error);
  return t;
}

class ParsingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Test::reset_logger_state();
    Util::report_input_errors = true;
    seen = Observed();
    error_calls = 0;
  }
  void TearDown() override {
    EXPECT_EQ(Parsing::depth(), 0u);
    EXPECT_EQ(Util::context_depth(), 0u);
    ::Test::reset_logger_state();
  }
};

Strings parse_list(const std::string& text, const Parsing::tables& t = tables()) {
  Util::Context_scope scope(Util::lex_init_from_string("t", text));
  return Parsing::parse<Strings>(t, Testgram::ENTRY_LIST, lex, scope.lexbuf());
}

int parse_pair(const std::string& text, const Parsing::tables& t = tables()) {
  Util::Context_scope scope(Util::lex_init_from_string("t", text));
  return Parsing::parse<int>(t, Testgram::ENTRY_PAIR, lex, scope.lexbuf());
}

TEST_F(ParsingTest, LookaheadTestFalseBeforeAnyFailure) {
  EXPECT_FALSE(Parsing::is_current_lookahead(Tok::COMMA));
  EXPECT_FALSE(Parsing::is_current_lookahead(Tok::EOF_));
}

TEST_F(ParsingTest, BothEntryPoints) {
  EXPECT_EQ(parse_list("a 12 (b c) d"), (Strings{"a", "12", "(b c)", "d"}));
  EXPECT_EQ(parse_list(""), Strings{});
  EXPECT_EQ(parse_pair("3, 4"), 7);
  EXPECT_EQ(seen.nested_depth, 1);
}

TEST_F(ParsingTest, PositionsOfTheRuleBeingReduced) {
  parse_list("ab (c d) e");
  EXPECT_EQ(seen.paren_start, 3);
  EXPECT_EQ(seen.paren_end, 8);
}

TEST_F(ParsingTest, NestedParseLeavesTheOuterParseIntact) {
  // The outer values below and around the nested parse survive it.
  EXPECT_EQ(parse_list("x (y nest \"1,2\" z) w"), (Strings{"x", "(y pair:3 z)", "w"}));
  EXPECT_EQ(seen.outer_word_after_nest, "1,2");
  EXPECT_EQ(seen.paren_start, 2);
  EXPECT_EQ(seen.paren_end, 18);
}

TEST_F(ParsingTest, NestedParseRunsInItsOwnEnvironment) {
  parse_list("nest \"5,6\"");
  // The inner pair rule ran with two environments on the stack.
  EXPECT_EQ(seen.nested_depth, 2);
  EXPECT_EQ(seen.outer_word_after_nest, "5,6");
}

TEST_F(ParsingTest, LongListGrowsTheStacks) {
  std::string text;
  for (int i = 0; i < 10000; i++) text += "w" + std::string(1, static_cast<char>('a' + i % 26)) + " ";
  Strings v = parse_list(text);
  ASSERT_EQ(v.size(), 10000u);
  EXPECT_EQ(v[0], "wa");
  EXPECT_EQ(v[27], "wb");
  EXPECT_EQ(v[9999], "w" + std::string(1, static_cast<char>('a' + 9999 % 26)));
  EXPECT_GE(seen.max_stacksize, 12800);  // 100 doubled seven times
}

// Every value a reduction consumed is released when its action returns,
// also those the action only looked at (item : NUM peeks its number): a
// long right-recursive list used to keep them all until the stack slots
// happened to be reused.
TEST_F(ParsingTest, ReductionsReleaseTheValuesTheyConsumed) {
  std::string text;
  for (int i = 0; i < 5000; i++) text += std::to_string(i) + (i % 100 == 0 ? " (a b) " : " ");
  Strings v = parse_list(text);
  ASSERT_EQ(v.size(), 5000u + 50u);
  EXPECT_EQ(v[1], "(a b)");
  EXPECT_EQ(seen.values_above_the_rule, 0);
  // Recovery discards what it pops as well.
  parse_list("a (b , c) d", tables_recovering());
  EXPECT_EQ(seen.values_above_the_rule, 0);
}

TEST_F(ParsingTest, SyntaxErrorGivesOneReport) {
  ::Test::Capture_stdout cap;
  EXPECT_THROW(parse_list("a , b"), Parsing::Parse_error);
  EXPECT_EQ(cap.text(), "\n[t] PARSE ERROR at line 1 column 0-2\nNear Text: ,\n\tsyntax error\n");
  EXPECT_TRUE(Parsing::is_current_lookahead(Tok::COMMA));
  EXPECT_FALSE(Parsing::is_current_lookahead(Tok::LP));
  EXPECT_FALSE(Parsing::is_current_lookahead(Tok::WORD("a")));
}

TEST_F(ParsingTest, EmptyInputOfANonEmptyEntryCallsTheErrorFunctionOnce) {
  EXPECT_THROW(parse_pair("", tables_recovering()), Parsing::Parse_error);
  EXPECT_EQ(error_calls, 1);
  EXPECT_TRUE(Parsing::is_current_lookahead(Tok::EOF_));
}

TEST_F(ParsingTest, RecoveryThroughAnErrorRule) {
  // With an error function that returns, ( , , ) is an item through the
  // error rule, and the parse goes on.
  EXPECT_EQ(parse_list("a ( , 3 , ) b", tables_recovering()), (Strings{"a", "recovered", "b"}));
  EXPECT_EQ(error_calls, 1);
  // No state can shift the error token here: the parse fails.
  EXPECT_THROW(parse_pair("1 2", tables_recovering()), Parsing::Parse_error);
  EXPECT_EQ(error_calls, 2);
}

TEST_F(ParsingTest, RecoveryWindowOfThreeTokens) {
  // After a recovery the error function is called again only once three
  // tokens have been shifted; an error sooner recovers silently, and the
  // end of input while tokens are being discarded ends the parse.
  struct Case {
    const char* text;
    Strings want;  // empty: the parse fails, stopping at `stop`
    int calls;
    Parsing::token stop = Tok::EOF_;
  };
  const Case cases[] = {
      {"a ( , ) ( , ) b", {"a", "recovered", "recovered", "b"}, 1},
      {"a ( , ) b ( , )", {"a", "recovered", "b", "recovered"}, 2},
      {"a ( , ) b c ( , )", {"a", "recovered", "b", "c", "recovered"}, 2},
      {"a ( , 3", {}, 1},
      {"a ( , ) ( , 3", {}, 1},
      // No state on the stack can shift the error token any more.
      {"a ( , ) b ,", {}, 1, Tok::COMMA},
  };
  for (const auto& c : cases) {
    error_calls = 0;
    if (c.want.empty()) {
      EXPECT_THROW(parse_list(c.text, tables_recovering()), Parsing::Parse_error) << c.text;
      EXPECT_TRUE(Parsing::is_current_lookahead(c.stop)) << c.text;
    } else {
      EXPECT_EQ(parse_list(c.text, tables_recovering()), c.want) << c.text;
    }
    EXPECT_EQ(error_calls, c.calls) << c.text;
    EXPECT_EQ(Parsing::depth(), 0u);
  }
}

TEST_F(ParsingTest, ExceptionFromAnActionPassesThroughAndPopsEverything) {
  ::Test::Capture_stdout cap;
  {
    Util::Context_scope scope(Util::lex_init_from_string("t", "a (b boom) c"));
    EXPECT_THROW(Parsing::parse<Strings>(tables(), Testgram::ENTRY_LIST, lex, scope.lexbuf()), Failure);
    EXPECT_EQ(Parsing::depth(), 0u);
    EXPECT_EQ(Util::context_depth(), 1u);
  }
  // The same from parse_file, and with a nested parse failing inside an
  // action of the outer one.
  auto list = [](Lexbuf& lb) { return Parsing::parse<Strings>(tables(), Testgram::ENTRY_LIST, lex, lb); };
  EXPECT_THROW(Util::parse_file(false, Util::String("f", "x (y boom)"), "p", list), Failure);
  EXPECT_THROW(Util::parse_file(false, Util::String("f", "x nest \"1,boom\""), "p", list), Parsing::Parse_error);
  EXPECT_EQ(cap.text(), "");
}

TEST_F(ParsingTest, ParseErrorFromAnActionEndsWithoutTheErrorFunction) {
  ::Test::Capture_stdout cap;
  EXPECT_THROW(parse_list("a reject b", tables_recovering()), Parsing::Parse_error);
  EXPECT_EQ(error_calls, 0);
  EXPECT_EQ(cap.text(), "\n[t] PARSE ERROR at line 1 column 0-7\nNear Text: reject\n\trejected\n");
}

TEST_F(ParsingTest, LexerErrorEndsTheParse) {
  ::Test::Capture_stdout cap;
  EXPECT_THROW(parse_list("a\n  ?"), Parsing::Parse_error);
  EXPECT_EQ(cap.text(), "\n[t] LEXER ERROR at line 2 column 1-3\nNear Text: ?\n\tinvalid character\n");
}

TEST_F(ParsingTest, ClearParserAndPeekOutOfRange) {
  EXPECT_EQ(parse_list("clear"), (Strings{"cleared"}));
  EXPECT_TRUE(seen.cleared_value_empty);
  EXPECT_TRUE(seen.peek_below_fails);
}

TEST_F(ParsingTest, RuleNumberingIsChecked) {
  Parsing::check_rule_numbering(Testgram::grammar, actions);
  std::vector<Parsing::rule_action> swapped(std::begin(actions), std::end(actions));
  std::swap(swapped[3], swapped[4]);
  try {
    Parsing::check_rule_numbering(Testgram::grammar, swapped);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.message()),
              "grammar testgram: rule 4 is \"item : WORD\" but its action is written for \"item : NUM\"");
  }
  swapped.pop_back();
  EXPECT_THROW(Parsing::check_rule_numbering(Testgram::grammar, swapped), Failure);
  // Blanks inside a rule text do not matter.
  std::vector<Parsing::rule_action> spaced(std::begin(actions), std::end(actions));
  spaced[0].rule = "list :  items\tEOF ";
  Parsing::check_rule_numbering(Testgram::grammar, spaced);
}

TEST_F(ParsingTest, TablesAsGenerated) {
  const auto& g = Testgram::grammar;
  EXPECT_EQ(g.rules.size(), 15u);
  EXPECT_EQ(g.transl_const.size(), 9u);  // seven tokens, then 0
  EXPECT_EQ(g.transl_const[7], 0);       // EOF is the end of input
  EXPECT_EQ(g.transl_const.back(), 0);
  EXPECT_EQ(g.transl_block.size(), 3u);
  EXPECT_EQ(g.transl_block[0], 257);  // WORD, the first declared token
  EXPECT_EQ(g.names_block, std::string_view("WORD\0NUM\0", 9));
  EXPECT_EQ(g.table.size(), static_cast<size_t>(g.tablesize) + 1);
}

TEST(ParsingValue, HoldsOneTypeAndChecksIt) {
  value v = std::string(100, 'x');
  EXPECT_TRUE(v.holds<std::string>());
  EXPECT_THROW(v.get<int>(), Failure);
  value w = std::move(v);
  EXPECT_FALSE(v.has_value());
  EXPECT_EQ(w.take<std::string>(), std::string(100, 'x'));
  value s = 5;
  EXPECT_EQ(s.get<int>(), 5);
  struct Big {  // held outside the inline buffer
    char b[200];
  };
  value b = Big{};
  value c = std::move(b);
  EXPECT_TRUE(c.holds<Big>());
  std::vector<value> many;
  for (int i = 0; i < 300; i++) many.emplace_back(Strings{std::to_string(i)});
  EXPECT_EQ(many[299].get<Strings>()[0], "299");
}

}  // namespace
