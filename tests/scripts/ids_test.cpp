#include <gtest/gtest.h>

#include "../core/capture.h"
#include "allocations.h"
#include "core/util_parse.h"
#include "scripts/ids.h"
#include "scripts/idslexer.h"
#include "scripts/idsparser.h"

namespace {

using Ids::arg_kind;
using Ids::formal_arg;
using Ids::ids_entry;
using Entries = std::vector<ids_entry>;

class IdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Test::reset_logger_state();
    Util::report_input_errors = true;
  }
  void TearDown() override {
    EXPECT_EQ(Util::context_depth(), 0u);
    EXPECT_EQ(Parsing::depth(), 0u);
    ::Test::reset_logger_state();
  }
};

Entries read(const std::string& text, bool second_lexer = false) {
  Parsing::lexer lex = second_lexer ? Parsing::lexer(Idslexer2::initial) : Parsing::lexer(Idslexer::initial);
  return Util::parse_file(false, Util::String("test.ids", text), "parsing .ids files",
                          [&](Lexbuf& lb) { return Idsparser::ids_file(lex, lb); });
}

ids_entry entry(std::int32_t n, std::string sym, std::vector<formal_arg> f = {}) {
  return ids_entry{n, std::move(sym), std::move(f)};
}

TEST_F(IdsTest, Entries) {
  struct Case {
    std::string text;
    Entries want;
  };
  const Case cases[] = {
      {"", {}},
      {"/* only */\n// comments\n\n  \r\n", {}},
      {"IDS V1.0\n0 NONE\n", {entry(0, "NONE")}},
      {"12 My Name  \n", {entry(12, "My Name")}},
      // A tab ends a symbol; the two texts are joined.
      {"3 Foo\tBar\n", {entry(3, "FooBar")}},
      {"7 Foo // note\n", {entry(7, "Foo // note")}},
      {"7 // note\n8 X", {entry(7, ""), entry(8, "X")}},
      {"0x10 A\n-1 B\n0x80000000 C\n0xFFFFFFFF D\n0x7fffffff E\n007 F\n",
       {entry(16, "A"), entry(-1, "B"), entry(-2147483647 - 1, "C"), entry(-1, "D"),
        entry(2147483647, "E"), entry(7, "F")}},
      {"-2147483648 Low\n", {entry(-2147483647 - 1, "Low")}},
      // 0x without a digit: the number 0, then a symbol.
      {"0x\n", {entry(0, "x")}},
      {"5\n", {entry(5, "")}},
      {"5", {entry(5, "")}},
      {"1 A's-b.c/d#e!f_9\n", {entry(1, "A's-b.c/d#e!f_9")}},
      {"1 #x\n2 _y\n", {entry(1, "#x"), entry(2, "_y")}},
      // Nested block comments, spanning lines.
      {"/* a /* b */ c\n */ 4 D\n/**/\n", {entry(4, "D")}},
      // Line ends do not end a symbol's text: the next line's text joins it.
      {"2 B\nMore\n", {entry(2, "BMore")}},
      // Blanks and digits continue a symbol.
      {"1 A 2 B", {entry(1, "A 2 B")}},
      // CR LF line ends.
      {"IDS V1.0\r\n0 NONE\r\n1 ONE\r\n", {entry(0, "NONE"), entry(1, "ONE")}},
      // A NUL byte in a comment is text like any other, not the end.
      {std::string("/* \0 */ 1 A\n// \0\n2 B\n", 21), {entry(1, "A"), entry(2, "B")}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.text;
}

TEST_F(IdsTest, FormalArguments) {
  EXPECT_EQ(read("10 MoveToObject(O:Target*)\n"),
            (Entries{entry(10, "MoveToObject", {{arg_kind::Object, "Target", ""}})}));
  EXPECT_EQ(read("20 F(I:Value*Boolean,O:Who*)\n"),
            (Entries{entry(20, "F", {{arg_kind::Integer, "Value", "Boolean"}, {arg_kind::Object, "Who", ""}})}));
  EXPECT_EQ(read("21 G(A:Act*,P:Where*,S:Area*,I:Num*Spell)\n"),
            (Entries{entry(21, "G",
                           {{arg_kind::Action, "Act", ""},
                            {arg_kind::Point, "Where", ""},
                            {arg_kind::String, "Area", ""},
                            {arg_kind::Integer, "Num", "Spell"}})}));
  // Without a star every text after the colon is the name.
  EXPECT_EQ(read("22 H(S:Global Name)\n"), (Entries{entry(22, "H", {{arg_kind::String, "Global Name", ""}})}));
  EXPECT_EQ(read("23 E()\n24 K(I:)\n"),
            (Entries{entry(23, "E"), entry(24, "K", {{arg_kind::Integer, "", ""}})}));
  // A number as the kind is an object.
  EXPECT_EQ(read("40 G(0:Obj*)\n"), (Entries{entry(40, "G", {{arg_kind::Object, "Obj", ""}})}));
  EXPECT_EQ(read("41 G(7:Obj*)\n"), (Entries{entry(41, "G", {{arg_kind::Object, "Obj", ""}})}));
  // Formals spanning lines, with CR LF.
  EXPECT_EQ(read("50 Long(I:A*,\r\n  I:B*)\r\n"),
            (Entries{entry(50, "Long", {{arg_kind::Integer, "A", ""}, {arg_kind::Integer, "B", ""}})}));
}

// A symbol's text of many pieces (the grammar joins every word up to the
// next number) is gathered in linear time and memory: a 389 KB file of
// such lines took 27 s and 11 GB when each piece copied the rest of the
// text.
TEST_F(IdsTest, LongSymbolTextsTakeLinearTimeAndMemory) {
  std::string text = "IDS V1.0\r\n1 ";
  std::string expected;
  for (int i = 0; text.size() < 389000; ++i) {
    std::string word = "Word" + std::to_string(i);
    text += word + "\n";
    expected += word;
  }
  text += "2 Next\n";
  Entries got;
  const std::size_t bytes = ::Test::Allocations::bytes_allocated_by([&] { got = read(text); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].symbol, expected);
  EXPECT_EQ(got[1], entry(2, "Next"));
  if (::Test::Allocations::available()) {
    EXPECT_LT(bytes, 100 * text.size()) << bytes;
  }
}

TEST_F(IdsTest, SecondLexerKeepsParenthesesInSymbols) {
  EXPECT_EQ(read("30 Fn(x,y)\n", true), (Entries{entry(30, "Fn(x,y)")}));
  // The first lexer reads x as an argument kind.
  EXPECT_THROW(read("30 Fn(x,y)\n", false), Parsing::Parse_error);
  EXPECT_EQ(read("1 A\n2 B(x)\n", true), (Entries{entry(1, "A"), entry(2, "B(x)")}));
}

TEST_F(IdsTest, ArgumentKindNames) {
  EXPECT_STREQ(Ids::print_arg_kind(arg_kind::Object), "object");
  EXPECT_STREQ(Ids::print_arg_kind(arg_kind::Action), "action");
  EXPECT_STREQ(Ids::print_arg_kind(arg_kind::Point), "point");
  EXPECT_STREQ(Ids::print_arg_kind(arg_kind::String), "string");
  EXPECT_STREQ(Ids::print_arg_kind(arg_kind::Integer), "integer");
}

// Parses with reports on and returns what was printed; the parse must fail
// with Parsing::Parse_error.
std::string failure_report(const std::string& text) {
  ::Test::Capture_stdout cap;
  EXPECT_THROW(Util::parse_file(true, Util::String("bad.ids", text), "parsing .ids files",
                                [](Lexbuf& lb) { return Idsparser::ids_file(Idslexer::initial, lb); }),
               Parsing::Parse_error)
      << text;
  return cap.text();
}

TEST_F(IdsTest, ErrorsAreReportedAtTheirPosition) {
  struct Case {
    std::string text;
    std::string first_report;  // the report of the lexer or parser, before the driver's
  };
  const Case cases[] = {
      {"41 G(Q:Obj*)\n",
       "\n[bad.ids] PARSE ERROR at line 1 column 0-5\nNear Text: Q\n\tunknown argument type [Q]\n"},
      {"42 G(o:Obj*)\n",
       "\n[bad.ids] PARSE ERROR at line 1 column 0-5\nNear Text: o\n\tunknown argument type [o]\n"},
      // The slash continues the symbol, the star is a STAR.
      {"1 A\n7 Foo /* c */\n", "\n[bad.ids] PARSE ERROR at line 2 column 1-8\nNear Text: *\n\tsyntax error\n"},
      {"1 A\n- 1 B\n", "\n[bad.ids] LEXER ERROR at line 2 column 1-1\nNear Text: -\n\tinvalid character [-]\n"},
      {"1 A\n\t2 B ?\n",
       "\n[bad.ids] LEXER ERROR at line 2 column 8-12\nNear Text: ?\n\tinvalid character [?]\n"},
      {"1 A\n/* open\n\n", "\n[bad.ids] LEXER ERROR at line 4 column 1-0\nNear Text: \n\tunterminated comment\n"},
      // Nothing may follow the last entry.
      {"1 A\n2 B\n: x\n", "\n[bad.ids] PARSE ERROR at line 3 column 1-1\nNear Text: :\n\tsyntax error\n"},
      {"Head1\nHead2\n1 A\n", "\n[bad.ids] PARSE ERROR at line 2 column 1-5\nNear Text: Head2\n\tsyntax error\n"},
      {"1 A)\n", "\n[bad.ids] PARSE ERROR at line 1 column 0-3\nNear Text: )\n\tsyntax error\n"},
      {std::string("1 A\0B\n", 6),
       std::string("\n[bad.ids] LEXER ERROR at line 1 column 0-3\nNear Text: \0\n\tinvalid character [\0]\n", 80)},
  };
  for (const auto& c : cases) {
    std::string out = failure_report(c.text);
    EXPECT_EQ(out.substr(0, c.first_report.size()), c.first_report) << c.text << "\n" << out;
    // The driver's own position report and its ERROR line follow.
    EXPECT_NE(out.find("\nERROR: parsing [bad.ids]: Parsing.Parse_error\n"), std::string::npos) << c.text;
  }
}

TEST_F(IdsTest, NumbersBeyond32BitsAreAFailureNotAParseError) {
  for (const char* text : {"4294967296 A\n", "2147483648 A\n", "-2147483649 A\n", "0x100000000 A\n"}) {
    ::Test::Capture_stdout cap;
    try {
      read(text);
      ADD_FAILURE() << text;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "int_of_string") << text;
    }
  }
}

TEST_F(IdsTest, ParsesFromInsideAnotherParse) {
  // An IDS text read while another one is being parsed leaves the outer
  // parse as it was.
  Util::Context_scope outer(Util::lex_init_from_string("outer.ids", "1 A\n2 B\n"));
  Lexbuf& lb = outer.lexbuf();
  bool inner_done = false;
  Parsing::lexer lex = [&](Lexbuf& b) {
    Parsing::token t = Idslexer::initial(b);
    if (!inner_done && Util::the_context().line == 2) {
      inner_done = true;
      EXPECT_EQ(read("9 Inner(I:X*)\n"), (Entries{entry(9, "Inner", {{arg_kind::Integer, "X", ""}})}));
    }
    return t;
  };
  EXPECT_EQ(Idsparser::ids_file(lex, lb), (Entries{entry(1, "A"), entry(2, "B")}));
  EXPECT_TRUE(inner_done);
}

}  // namespace
