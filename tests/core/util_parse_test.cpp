/*
 * Checks position counting, error reports, integer reading and the parse_file wrapper. A lex_init
 * function supplies a context and its buffer, Context_scope keeps it current for a block,
 * next_token moves the counters, and an error function prints the range of columns and throws. The
 * context stack and report_input_errors are shared by the whole process, so a test that left
 * either changed would alter the reports of the next one.
 */
#include "core/util_parse.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capture.h"
#include "core/util_file.h"
#include "test_support.h"

namespace {

class UtilParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Test::reset_logger_state();
    // Reset on both sides because parse_file with false as its first argument can leave the flag
    // off, as a test below shows.
    Util::report_input_errors = true;
  }
  void TearDown() override {
    ::Test::reset_logger_state();
    Util::report_input_errors = true;
  }
};

// Moves over the next token of `lb` the way a lexer rule does: words and
// blanks through str_adj, tabs and line ends through their counters.
// Returns false at the end of the text, leaving the last token current.
bool next_token(Lexbuf& lb) {
  if (lb.at_end()) return false;
  // Marks where the token begins; reports quote the text from here as the near text.
  lb.start_token();
  char c = *lb.cur;
  if (c == '\n') {
    lb.cur++;
    // Line ends and tabs bypass str_adj, which would count a tab as one character instead of
    // moving to a tab stop.
    Util::newline();
  } else if (c == '\t') {
    lb.cur++;
    Util::tab();
  } else if (c == ' ') {
    // Each blank is a token of its own, so "a b c" yields five tokens.
    lb.cur++;
    Util::str_adj(lb);
  } else {
    while (!lb.at_end() && *lb.cur != ' ' && *lb.cur != '\t' && *lb.cur != '\n') lb.cur++;
    Util::str_adj(lb);
  }
  return true;
}

// Reads the whole text of the current context, then reports a parse error.
std::string report_after(const std::string& text, const std::string& file = "f.d") {
  Util::Context_scope scope(Util::lex_init_from_string(file, text));
  // At the end next_token returns before it starts a new token, so the report still quotes the
  // last one.
  while (next_token(scope.lexbuf())) {
  }
  ::Test::Capture_stdout cap;
  EXPECT_THROW(Util::parse_error("syntax error"), Parsing::Parse_error);
  return cap.text();
}

// The ranges run from column minus delta to column minus one. For "ab cd" both reach 5, giving
// 0-4. After a line end the column restarts at 1 and delta at 0, so the same text gives 1-5. In
// "abcdefg" with a tab and "z", the column goes 7, 8, 9 while delta ends at 8, giving 1-8.
TEST_F(UtilParseTest, ColumnRangesOfReports) {
  struct Case {
    std::string text;
    std::string where;  // "line L column A-B"
    std::string near;
  };
  const Case cases[] = {
      // The first line counts from column 0.
      {"ab cd", "line 1 column 0-4", "cd"},
      // A later line starts at column 1.
      {"x\nab cd", "line 2 column 1-5", "cd"},
      // A tab moves the column but is not counted in delta.
      {"x\n\tab", "line 2 column 8-9", "ab"},
      {"x\n\t\tab", "line 2 column 16-17", "ab"},
      // A tab after counted text moves the column without counting in delta,
      // so the start of the range shifts with it.
      {"abcdefg\tz", "line 1 column 1-8", "z"},
      // A line end inside a token starts a new line.
      {"a\n\n\nbb", "line 4 column 1-2", "bb"},
  };
  for (const auto& c : cases) {
    std::string out = report_after(c.text);
    EXPECT_EQ(out, "\n[f.d] PARSE ERROR at " + c.where +
                       "\nNear Text: " + c.near + "\n\tsyntax error\n")
        << c.text;
  }
}

TEST_F(UtilParseTest, StrAdjCountsLineFeedsInsideTokens) {
  Util::Context_scope scope(Util::lex_init_from_string("t", "ab\ncd"));
  Lexbuf& lb = scope.lexbuf();
  lb.start_token();
  // Takes the whole text as one token. Only "cd" after the line feed counts: the column is 1 + 2 =
  // 3 and delta is 2.
  lb.cur = lb.lim;
  Util::str_adj(lb);
  const auto& c = Util::the_context();
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.column, 3);
  EXPECT_EQ(c.delta, 2);
}

TEST_F(UtilParseTest, TabStops) {
  Util::Context_scope scope(Util::lex_init_from_string("t", ""));
  auto& c = Util::the_context();
  c.column = 1;
  // A tab goes to the next multiple of 8. From 8 it moves on to 16, since a column already on a
  // stop must still advance; from 13 it also reaches 16.
  Util::tab();
  EXPECT_EQ(c.column, 8);
  Util::tab();
  EXPECT_EQ(c.column, 16);
  c.column = 13;
  c.delta = 5;
  Util::tab();
  EXPECT_EQ(c.column, 16);
  EXPECT_EQ(c.delta, 5);
}

TEST_F(UtilParseTest, KindsAndWarningLevel) {
  Util::Context_scope outer(Util::lex_init_from_string("outer.d", "aa bb"));
  next_token(outer.lexbuf());
  next_token(outer.lexbuf());
  next_token(outer.lexbuf());
  {
    ::Test::Capture_stdout cap;
    EXPECT_THROW(Util::lex_error("invalid character [?]"), Parsing::Parse_error);
    EXPECT_EQ(cap.text(),
              "\n[outer.d] LEXER ERROR at line 1 column 0-4\nNear Text: bb\n\tinvalid character [?]\n");
  }
  {
    // A text inside the current input: same line, warnings.
    Util::Context_scope inner(Util::lex_init_from_internal_string("inner", "zz"));
    // The inner context lies on top of the outer one, which keeps its own position meanwhile.
    EXPECT_EQ(Util::context_depth(), 2u);
    EXPECT_EQ(Util::the_context().column, 0);
    next_token(inner.lexbuf());
    ::Test::Capture_stdout cap;
    // The empty kind leaves two blanks before the level word in the report.
    EXPECT_THROW(Util::input_error("", "m"), Parsing::Parse_error);
    EXPECT_EQ(cap.text(), "\n[inner]  WARNING at line 1 column 0-1\nNear Text: zz\n\tm\n");
  }
  // Leaving the block makes the outer text current again.
  EXPECT_EQ(Util::context_depth(), 1u);
  EXPECT_EQ(Util::the_context().file, "outer.d");
}

TEST_F(UtilParseTest, ReportingOffStillRaises) {
  Util::Context_scope scope(Util::lex_init_from_string("t", "x"));
  Util::report_input_errors = false;
  ::Test::Capture_stdout cap;
  // The flag silences only the report; the exception still comes, so parsing can't carry on past
  // an error.
  EXPECT_THROW(Util::parse_error("syntax error"), Parsing::Parse_error);
  EXPECT_EQ(cap.text(), "");
}

TEST_F(UtilParseTest, EmptyContextStack) {
  ASSERT_EQ(Util::context_depth(), 0u);
  ::Test::Capture_stdout cap;
  // Popping an empty stack only prints an error, while asking for the current context throws.
  Util::pop_context();
  EXPECT_THROW(Util::the_context(), Failure);
  // No report without a context: the failure is the missing context itself.
  EXPECT_THROW(Util::parse_error("x"), Failure);
  EXPECT_EQ(cap.text(),
            "ERROR: no current parsing context to pop!\n"
            "ERROR: no current parsing context\n"
            "ERROR: no current parsing context\n");
}

// Underscores are skipped after the first digit, and a leading zero doesn't mean octal.
// Hexadecimal may fill all 32 bits and wraps to a negative value: 0xFFFFFFFF is -1. The smallest
// int is written as a subtraction because 2147483648 doesn't fit an int.
TEST_F(UtilParseTest, IntegersAccepted) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"0", 0},           {"-12", -12},        {"0x1F", 31},        {"0X1f", 31},
      {"0b101", 5},       {"0B11", 3},         {"0o17", 15},        {"0O7", 7},
      {"1_000", 1000},    {"1__0_", 10},       {"007", 7},          {"-0x10", -16},
      {"2147483647", 2147483647},              {"-2147483648", -2147483647 - 1},
      {"0xFFFFFFFF", -1}, {"0x80000000", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::my_int_of_string(c.text), c.value) << c.text;
}

TEST_F(UtilParseTest, IntegersRejected) {
  // A rejected number is reported as a parse error, which needs a current context; without one a
  // Failure would come instead.
  Util::Context_scope scope(Util::lex_init_from_string("n.tp2", "x"));
  // Among these are digits outside their base, prefixes without digits, a leading underscore, and
  // surrounding blanks. Decimal 2147483648 is out of range although 0x80000000, the same number,
  // is accepted.
  for (const char* text : {"12a", "", "_1", "-", "+1", "0x", "0x_1", "0b2", "0o8", "1 ", " 1",
                           "2147483648", "-2147483649", "0x100000000", "12.5", "--1"}) {
    ::Test::Capture_stdout cap;
    EXPECT_THROW(Util::my_int_of_string(text), Parsing::Parse_error) << text;
    EXPECT_NE(cap.text().find("\tNot An Integer\n"), std::string::npos) << text;
  }
}

TEST_F(UtilParseTest, ParseFileSuccessFromText) {
  // The "parsed" line checked below is expected with this flag on.
  Util::modder_mode = true;
  ::Test::Capture_stdout cap;
  int n = Util::parse_file(true, Util::String("t.baf", "a b c"), "parsing baf", [](Lexbuf& lb) {
    EXPECT_EQ(Util::the_context().file, "t.baf");
    int count = 0;
    while (next_token(lb)) count++;
    return count;
  });
  // Three words and the two blanks between them.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(Util::context_depth(), 0u);
  EXPECT_EQ(cap.text(), "[t.baf] parsed\n");
}

TEST_F(UtilParseTest, ParseFileFailureReportsThreeTimes) {
  ::Test::Capture_stdout cap;
  // The return type is spelled out because the body returns no value from which it could be
  // deduced.
  auto parser = [](Lexbuf& lb) -> int {
    next_token(lb);
    next_token(lb);
    next_token(lb);
    Util::parse_error("syntax error");
  };
  EXPECT_THROW(Util::parse_file(true, Util::String("x.d", "ab cd ef"), "parsing d", parser),
               Parsing::Parse_error);
  EXPECT_EQ(Util::context_depth(), 0u);
  // The parser's own report comes first. parse_file then reports the exception at the same place,
  // so the context must still be there, and adds a line with the stage and file. Only after that
  // is the context popped.
  EXPECT_EQ(cap.text(),
            "\n[x.d] PARSE ERROR at line 1 column 0-4\nNear Text: cd\n\tsyntax error\n"
            "\n[x.d]  ERROR at line 1 column 0-4\nNear Text: cd\n\tParsing.Parse_error\n"
            "ERROR: parsing [x.d]: Parsing.Parse_error\n");
}

TEST_F(UtilParseTest, ParseFileSilentAndOtherErrorsPassThrough) {
  ::Test::Capture_stdout cap;
  auto parser = [](Lexbuf&) -> int { throw Failure("int_of_string"); };
  // An exception of another type keeps its type and isn't turned into a parse error.
  EXPECT_THROW(Util::parse_file(false, Util::String("x.d", "ab"), "p", parser), Failure);
  // The flag stays as the call set it, so later parsing is silent too until someone turns it on.
  EXPECT_FALSE(Util::report_input_errors);
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(Util::context_depth(), 0u);
}

TEST_F(UtilParseTest, ParseFileFromDiskAndMissingFile) {
  ::Test::Temp_dir dir;
  ::Test::write_file(dir / "a.ids", std::string("12 X\0Y", 6));
  std::string text = Util::parse_file(true, Util::File(dir / "a.ids"), "p",
                                      [](Lexbuf& lb) { return lb.text(); });
  // All six bytes arrive, including the zero byte in the middle.
  EXPECT_EQ(text, std::string("12 X\0Y", 6));
  ::Test::Capture_stdout cap;
  EXPECT_THROW(Util::parse_file(true, Util::File(dir / "missing.ids"), "p",
                                [](Lexbuf& lb) { return lb.text(); }),
               Sys_error);
  // The load failure prints nothing to stdout here, even with reporting on; the caller has only
  // the exception.
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(Util::context_depth(), 0u);
}

TEST_F(UtilParseTest, ExplicitResultType) {
  // The parser returns an int, which is converted to the type named in the call.
  long v = Util::parse_file<long>(true, Util::String("s", "7"), "p",
                                  [](Lexbuf& lb) { return Util::my_int_of_string(lb.text()); });
  EXPECT_EQ(v, 7);
}

}  // namespace

namespace {

TEST_F(UtilParseTest, ParseFilePrefersInMemoryFiles) {
  ::Test::Temp_dir dir;
  ::Test::write_file(dir / "mem.tpa", "on disk");
  // The disk file exists with other contents, so the result shows that the table is asked first.
  Util::add_builtin_file(dir / "mem.tpa", "in memory");
  // Backslashes in the name are slashes for the table.
  std::string name = dir / "mem.tpa";
  std::replace(name.begin(), name.end(), '/', '\\');
  for (const std::string& n : {dir / "mem.tpa", name}) {
    std::string text = Util::parse_file(true, Util::File(n), "p", [](Lexbuf& lb) { return lb.text(); });
    EXPECT_EQ(text, "in memory") << n;
  }
}

}  // namespace

namespace {

TEST_F(UtilParseTest, LexInitOverAFile) {
  ::Test::Temp_dir dir;
  ::Test::write_file(dir / "x.baf", "IF");
  {
    Util::Context_scope scope(Util::lex_init(dir / "x.baf"));
    // Nothing has been read yet, and the buffer already holds the complete file.
    EXPECT_EQ(scope.lexbuf().text(), "IF");
    EXPECT_EQ(Util::the_context().file, dir / "x.baf");
  }
  EXPECT_THROW(Util::lex_init(dir / "none.baf"), Sys_error);
  // A failed load leaves no context behind, so the caller has nothing to pop.
  EXPECT_EQ(Util::context_depth(), 0u);
}

}  // namespace
