// A BAF compile started from a semantic action of another parse, as the
// dialogue compiler checks the trigger texts of a D file: the inner parse
// reports with the outer file's position and leaves the outer parse, its
// lexer and its context as they were.
#include <gtest/gtest.h>

#include "nestgram_tokens.h"
#include "script_fixture.h"

namespace {

namespace Tok = Nestgram::Tok;
using Parsing::env;
using Parsing::value;
using Strings = std::vector<std::string>;

// Words, and ~texts~ (which may span lines); "check" is a keyword.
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
    if (c == '~') {
      while (!lb.at_end() && *lb.cur != '~') lb.cur++;
      if (!lb.at_end()) lb.cur++;
      Util::str_adj(lb);
      std::string_view t = lb.lexeme();
      return Tok::TEXT(std::string(t.substr(1, t.size() - 2)));
    }
    while (!lb.at_end() && *lb.cur != ' ' && *lb.cur != '\n') lb.cur++;
    Util::str_adj(lb);
    if (lb.lexeme() == "check") return Tok::CHECK;
    return Tok::WORD(std::string(lb.lexeme()));
  }
}

// Compiles the trigger text and prints it back; a text the compiler
// rejects is kept as written, after a warning.
std::string check_triggers(const std::string& text) {
  const Util::parse_context& outer = Util::the_context();
  std::string where = Util::sprintf("trigger list near line %d, column %d of %s", outer.line, outer.column, outer.file);
  Util::Context_scope scope(Util::lex_init_from_internal_string(where, text));
  try {
    std::vector<Bcs::trigger> ts = Bafparser::trigger_list(Baflexer::initial, scope.lexbuf());
    std::string out;
    Bcs::print_script_text(Load::the_game(), Bcs::output_target::ToBuffer(out), Bcs::Triggers{ts}, false);
    return out;
  } catch (const std::exception& e) {
    Util::log_and_print("WARNING: cannot verify trigger ~%s~: %s\n", text, printed_error(e));
    return text;
  }
}

const Parsing::rule_action actions[] = {
    {"list : items EOF", [](env& e) -> value { return Parsing::take<Strings>(e, 1); }},
    {"items :", [](env&) -> value { return Strings{}; }},
    {"items : items item",
     [](env& e) -> value {
       Strings s = Parsing::take<Strings>(e, 1);
       s.push_back(Parsing::take<std::string>(e, 0));
       return s;
     }},
    {"item : WORD", [](env& e) -> value { return Parsing::take<std::string>(e, 0); }},
    {"item : CHECK TEXT", [](env& e) -> value { return check_triggers(Parsing::peek<std::string>(e, 0)); }},
    {"entry : ENTRY_LIST list", Parsing::accept},
};

const Parsing::tables& tables() {
  static const Parsing::tables t = Parsing::make_tables(Nestgram::grammar, actions, Util::parse_error_fn);
  return t;
}

Strings parse(const std::string& text) {
  return Util::parse_file(true, Util::String("outer.d", text), "parsing .d files", [](Lexbuf& lb) {
    return Parsing::parse<Strings>(tables(), Nestgram::ENTRY_LIST, lex, lb);
  });
}

TEST(Nested, CompileInsideAnotherParse) {
  ::Test::Script_game g;
  Log_capture log;
  Strings got = parse("before check ~True() !See([ENEMY])~ middle\ncheck ~NoSuch()~ after");
  EXPECT_EQ(got, (Strings{"before", "True()\n!See([ENEMY])\n", "middle", "NoSuch()", "after"}));
  // The inner report names the outer file and line, and is a warning.
  EXPECT_NE(log.text().find("[trigger list near line 2, column 17 of outer.d] PARSE WARNING at line 2"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("[NoSuch] not found in TRIGGER.IDS"), std::string::npos);
  EXPECT_NE(log.text().find("WARNING: cannot verify trigger ~NoSuch()~: Parsing.Parse_error\n"), std::string::npos);
  EXPECT_EQ(Util::context_depth(), 0u);
  EXPECT_EQ(Parsing::depth(), 0u);
}

TEST(Nested, OuterErrorsKeepTheOuterPosition) {
  ::Test::Script_game g;
  Log_capture log;
  // The outer grammar wants no second "check"; its syntax error comes after
  // a nested compile and reports the outer file.
  EXPECT_EQ(::Test::error_of([&] { parse("check ~True()~\ncheck check"); }), "Parsing.Parse_error");
  EXPECT_NE(log.text().find("[outer.d] PARSE ERROR at line 2"), std::string::npos) << log.text();
  EXPECT_EQ(Util::context_depth(), 0u);
}

}  // namespace
