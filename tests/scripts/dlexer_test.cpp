// The tokens of D, TRA and installed-log texts: keywords and their short
// forms, the string forms, references, comments, positions and lexical
// errors.

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "dparser_tokens.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"
#include "test_support.h"

namespace {

// The names stand one after another, each ended by a NUL, so the index-th begins after the
// index-th NUL. With "A", "B" and "C" stored this way, index 1 skips to offset 2 and reads up to
// the next NUL, giving "B". The index must be within the table.
std::string name_of(std::string_view names, int index) {
  std::size_t at = 0;
  for (int i = 0; i < index; ++i) at = names.find('\0', at) + 1;
  return std::string(names.substr(at, names.find('\0', at) - at));
}

// The tokens of a text as NAME or NAME(value), joined by blanks.
std::string tokens(const std::string& text) {
  // Tokens without a value and tokens with one are numbered separately, so each kind has its own
  // name table.
  const Parsing::tables& t = Dparser::parse_tables();
  Util::Context_scope scope(Util::lex_init_from_string("test.d", text));
  std::string out;
  for (;;) {
    Parsing::token tok = Dlexer::initial(scope.lexbuf());
    if (!out.empty()) out += ' ';
    if (!tok.has_value) {
      out += name_of(t.names_const, tok.index);
      // Compared only in this branch, since a token with a value may have the same index as EOF_.
      // This is also the loop's only normal exit; a lexical error leaves by exception.
      if (tok.index == Dparser::Tok::EOF_.index) return out;
      continue;
    }
    out += name_of(t.names_block, tok.index);
    // References carry an int and strings and sounds carry text, so the value's type decides how
    // it is printed.
    if (tok.val.holds<int>())
      out += "(" + std::to_string(tok.val.get<int>()) + ")";
    else
      out += "(" + tok.val.get<std::string>() + ")";
  }
}

// The lexical error of a text: the report's message line.
std::string lex_failure(const std::string& text) {
  // The message is what follows the last tab of the log, with its line end kept. Without a tab the
  // whole log is returned, so that a mismatch shows what was really reported.
  Log_capture log;
  EXPECT_EQ(::Test::error_of([&] { tokens(text); }), "Parsing.Parse_error") << text;
  std::string t = log.text();
  std::size_t tab = t.rfind('\t');
  return tab == std::string::npos ? t : t.substr(tab + 1);
}

}  // namespace

// The longest match wins, so "===" is EQUALSEQUALS and then EQUALS. Five tildes open the long
// string form; fewer are read in pairs, so "~~~x~" is an empty string followed by x. Keywords are
// case-sensitive, and a bare 3 is a STRING, not a number.
TEST(Dlexer, Tokens) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"", "EOF"},
      {"BEGIN begin Begin", "BEGIN STRING(begin) STRING(Begin) EOF"},
      {"CHAIN EXTEND A_S_T A_T_T I_C_T I_C_T2 I_C_T3 I_C_T4 R_A_T R_A_T_P_R R_S_T R_T_T",
       "CHAIN3 EXTEND_BOTTOM ADD_STATE_TRIGGER ADD_TRANS_TRIGGER INTERJECT_COPY_TRANS INTERJECT_COPY_TRANS2 "
       "INTERJECT_COPY_TRANS3 INTERJECT_COPY_TRANS4 REPLACE_ACTION_TEXT REPLACE_ACTION_TEXT_PROCESS_REGEXP "
       "REPLACE_STATE_TRIGGER REPLACE_TRIGGER_TEXT EOF"},
      {"= == + ^", "EQUALS EQUALSEQUALS PLUS STRING_CONCAT EOF"},
      {"=== ==== ", "EQUALSEQUALS EQUALS EQUALSEQUALS EQUALSEQUALS EOF"},
      {"~~ \"\" %%", "STRING() STRING() STRING() EOF"},
      {"~a\"b%c~ \"x~y\" %p~q%", "STRING(a\"b%c) STRING(x~y) STRING(p~q) EOF"},
      {"~~~~~a~b~~~~~", "STRING(a~b) EOF"},
      {"~~~~~~~~~~", "STRING() EOF"},
      {"~~~x~", "STRING() STRING(x) EOF"},
      {"~~~~ x", "STRING() STRING() STRING(x) EOF"},
      {"[SND01] [ a b ]", "SOUND(SND01) SOUND( a b ) EOF"},
      {"#12 #-5 !3 @-4 @007", "STRING_REF(12) STRING_REF(-5) FORCED_STRING_REF(3) TRANS_REF(-4) TRANS_REF(7) EOF"},
      {"12ab A.B-C#1 _x 3", "STRING(12ab) STRING(A.B-C#1) STRING(_x) STRING(3) EOF"},
      {"a/* x /* y */ z */b", "STRING(a) STRING(b) EOF"},
      {"a // comment\nb // at the end", "STRING(a) STRING(b) EOF"},
      {"a\t\f\r\nb", "STRING(a) STRING(b) EOF"},
      {"~two\nlines~", "STRING(two\nlines) EOF"},
      {"EXTEND_TOP_REGEXP EXTEND_BOTTOM_REGEXP", "EXTEND_TOP_REGEXP EXTEND_BOTTOM_REGEXP EOF"},
  };
  for (const auto& r : rows) EXPECT_EQ(tokens(r.in), r.out) << r.in;
}

// A form that never completes is reported by its opening character, so "~open" complains about the
// tilde. Comments and five-tilde strings have messages of their own: comments nest, so one end
// mark does not close two, and four tildes do not close what five opened.
TEST(Dlexer, Errors) {
  struct Row {
    std::string in, message;
  } rows[] = {
      {"# 1", "invalid character [#]"},
      {"-5", "invalid character [-]"},
      {"~open", "invalid character [~]"},
      {"\"open", "invalid character [\"]"},
      {"%open", "invalid character [%]"},
      {"[open", "invalid character [[]"},
      {"!x", "invalid character [!]"},
      {"@", "invalid character [@]"},
      {"/* a /* b */", "unterminated comment"},
      {"~~~~~ never closed ~~~~", "unterminated ~~~~~ string"},
  };
  // The line end is added here because lex_failure keeps it.
  for (const auto& r : rows) EXPECT_EQ(lex_failure(r.in), r.message + "\n") << r.in;
}

TEST(Dlexer, PositionsCountLinesInsideStrings) {
  Log_capture log;
  EXPECT_EQ(::Test::error_of([] { tokens("BEGIN ~a\nb~\n  x ?"); }), "Parsing.Parse_error");
  EXPECT_NE(log.text().find("[test.d] LEXER ERROR at line 3 column 1-5\nNear Text: ?\n"), std::string::npos)
      << log.text();
}
