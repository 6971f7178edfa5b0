// The TP2 lexers: a table of inputs with the tokens and the position after
// each, the error reports, and the keyword tables' census.

#include "tp2/tlexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "test_support.h"

namespace {

using Tlexer::kind;

// Only line ends are escaped, which keeps a multi-line token on one line of the expected text.
// Quotes and backslashes pass through unchanged, so two different texts can print alike.
std::string quoted(const std::string& s) {
  std::string r = "\"";
  for (char ch : s) {
    if (ch == '\n')
      r += "\\n";
    else if (ch == '\r')
      r += "\\r";
    else
      r += ch;
  }
  return r + "\"";
}

// Kinds that carry a value print it after their name: "#12" becomes STRING_REF 12. A kind that
// falls to the default prints its name alone, so a new valued kind needs a case here or its value
// goes unchecked.
std::string show(const Tlexer::token& t) {
  std::string r(Tlexer::kind_name(t.k));
  switch (t.k) {
    case kind::SOUND:
    case kind::STRING: r += " " + quoted(t.text); break;
    case kind::INLINED_FILE: r += " " + quoted(t.text) + " " + quoted(t.contents); break;
    case kind::STRING_REF:
    case kind::TRANS_REF:
    case kind::FORCED_STRING_REF: r += " " + std::to_string(t.number); break;
    default: break;
  }
  return r;
}

// Every token up to the end of input, each followed by the position after
// it ("@line:column"), or the error that stopped the lexer.
std::string lex_all(const std::string& text, bool glr) {
  // The scope stands outside the try block because the handler still reads the current context.
  // Were it inside, the context would be closed before the error position could be read.
  Util::Context_scope scope(Util::lex_init_from_string("t.tp2", text));
  std::string out;
  try {
    for (;;) {
      Tlexer::token t = glr ? Tlexer::initial(scope.lexbuf()) : Toldlexer::initial(scope.lexbuf());
      // Read after the token has been taken, so the position is that of its end: in "COPY copy"
      // the two tokens give 1:4 and 1:9.
      const Util::parse_context& c = Util::the_context();
      if (!out.empty()) out += " ";
      out += show(t) + "@" + std::to_string(c.line) + ":" + std::to_string(c.column);
      if (t.k == kind::EOF_) break;
    }
  } catch (const Varnu_error& e) {
    // The tokens read before the error stay in the result. A rejected character is not counted in
    // the column, so "x @" ends at 1:2, but a number that is too large has already been consumed:
    // "#2147483648" fails at 1:11.
    const Util::parse_context& c = Util::the_context();
    if (!out.empty()) out += " ";
    out += e.printed() + "@" + std::to_string(c.line) + ":" + std::to_string(c.column);
  }
  return out;
}

// The inputs are C strings, so a row cannot hold a NUL byte: the text would end there when it is
// turned into a std::string.
struct Case {
  const char* input;
  const char* glr;
  const char* lalr;  // nullptr: as the GLR lexer
};

const Case cases[] = {
    // Keywords are case-sensitive; other words are strings.
    {"COPY copy Copy", R"(COPY@1:4 STRING "copy"@1:9 STRING "Copy"@1:14 EOF@1:14)", nullptr},
    // No numbers of their own, no unary minus; a minus inside a word belongs
    // to the word.
    {"-5", R"(MINUS@1:1 STRING "5"@1:2 EOF@1:2)", nullptr},
    {"x-=1", R"(STRING "x-"@1:2 EQUALS@1:3 STRING "1"@1:4 EOF@1:4)", nullptr},
    {"x -= 1", R"(STRING "x"@1:1 MINUS_EQUALS@1:4 STRING "1"@1:6 EOF@1:6)", nullptr},
    {"5-2 5 -2 x.tp2",
     R"(STRING "5-2"@1:3 STRING "5"@1:5 MINUS@1:7 STRING "2"@1:8 STRING "x.tp2"@1:14 EOF@1:14)",
     nullptr},
    {"5+2", R"(STRING "5"@1:1 PLUS@1:2 STRING "2"@1:3 EOF@1:3)", nullptr},
    // References.
    {"!5 ! != !-3",
     R"(FORCED_STRING_REF 5@1:2 NOT@1:4 NOTEQUALS@1:7 FORCED_STRING_REF -3@1:11 EOF@1:11)",
     nullptr},
    {"#12abc a#12 #-3 @7",
     R"(STRING_REF 12@1:3 STRING "abc"@1:6 STRING "a#12"@1:11 STRING_REF -3@1:15 TRANS_REF 7@1:18 EOF@1:18)",
     nullptr},
    {"#2147483647 #-2147483648",
     R"(STRING_REF 2147483647@1:11 STRING_REF -2147483648@1:24 EOF@1:24)", nullptr},
    {"#2147483648", R"(Failure("int_of_string")@1:11)", nullptr},
    {"@99999999999", R"(Failure("int_of_string")@1:12)", nullptr},
    // Quoted texts lose their delimiters, have no escapes and may span lines.
    {"%text% ~a b~ \"q\" ~~",
     R"(STRING "text"@1:6 STRING "a b"@1:12 STRING "q"@1:16 STRING ""@1:19 EOF@1:19)", nullptr},
    {"~a\nbc~ x", R"(STRING "a\nbc"@2:4 STRING "x"@2:6 EOF@2:6)", nullptr},
    {"[snd] [a\nb]", R"(SOUND "snd"@1:5 SOUND "a\nb"@2:3 EOF@2:3)", nullptr},
    // Symbols: the longest match.
    {"<<= << < <=", R"(BLSL_EQUALS@1:3 BLSL@1:6 LT@1:8 LTE@1:11 EOF@1:11)", nullptr},
    {">>= >> > >= =>", R"(BLSR_EQUALS@1:3 BLSR@1:6 GT@1:8 GTE@1:11 EQUALSGREATER@1:14 EOF@1:14)",
     nullptr},
    {"^= ^^= ^^ ^",
     R"(STRING_CONCAT@1:1 EQUALS@1:2 BXOR_EQUALS@1:6 BXOR@1:9 STRING_CONCAT@1:11 EOF@1:11)",
     nullptr},
    {"**=*/ ** *",
     R"(TIMESTIMES@1:2 EQUALS@1:3 TIMES@1:4 DIVIDE@1:5 TIMESTIMES@1:8 TIMES@1:10 EOF@1:10)",
     nullptr},
    {";():`?&&&&=|||=||+=-===$/=",
     R"(SEMICOLON@1:1 LPAREN@1:2 RPAREN@1:3 COLON@1:4 BNOT@1:5 QUESTION@1:6 AND@1:8 AND@1:10 EQUALS@1:11 OR@1:13 OR_EQUALS@1:15 OR@1:17 PLUS_EQUALS@1:19 MINUS_EQUALS@1:21 EQUALSEQUALS@1:23 DOLLARS@1:24 DIVIDE_EQUALS@1:26 EOF@1:26)",
     nullptr},
    // "&&" is the longest match at the start of "&&=".
    {"& &= &&=", R"(BAND@1:1 AND_EQUALS@1:4 AND@1:7 EQUALS@1:8 EOF@1:8)", nullptr},
    // A symbol token may also be written as its name (the LALR lexer does
    // not know the names).
    {"PLUS", R"(PLUS@1:4 EOF@1:4)", "Not_found@1:4"},
    // Synonyms.
    {"STR_CMP STRING_COMPARE", R"(STRING_COMPARE@1:7 STRING_COMPARE@1:22 EOF@1:22)", nullptr},
    {"MAKE_BIFF", R"(BIFF@1:9 EOF@1:9)", nullptr},
    {"BIFF", R"(BIFF@1:4 EOF@1:4)", "Not_found@1:4"},
    {"EXTEND", R"(STRING "EXTEND"@1:6 EOF@1:6)", "Not_found@1:6"},
    {"IF_FILE_EXISTS", R"(STRING "IF_FILE_EXISTS"@1:14 EOF@1:14)", "Not_found@1:14"},
    {"VERSION", R"(VERSION@1:7 EOF@1:7)", "Not_found@1:7"},
    // Eight "<" without a line end are four BLSL tokens.
    {"<<<<<<<< a.tpa", R"(BLSL@1:2 BLSL@1:4 BLSL@1:6 BLSL@1:8 STRING "a.tpa"@1:14 EOF@1:14)",
     nullptr},
    // Inlined files: blanks before the name dropped, trailing ones kept,
    // carriage returns kept in the contents, the terminator anywhere.
    {"<<<<<<<<   .../a.tpa\r\nline1\r\nx>>>>>>>>y",
     R"(INLINED_FILE ".../a.tpa" "line1\r\nx"@3:9 STRING "y"@3:10 EOF@3:10)", nullptr},
    {"<<<<<<<< name  \nabc>>>>>>>>", R"(INLINED_FILE "name  " "abc"@2:9 EOF@2:9)", nullptr},
    {"<<<<<<<<\n>>>>>>>>", R"(INLINED_FILE "" ""@2:9 EOF@2:9)", nullptr},
    {"<<<<<<<< a\rb\n",
     R"(BLSL@1:2 BLSL@1:4 BLSL@1:6 BLSL@1:8 STRING "a"@1:10 STRING "b"@1:12 EOF@2:1)", nullptr},
    // Four, five and six tildes.
    {"~~~~", R"(STRING ""@1:2 STRING ""@1:4 EOF@1:4)", nullptr},
    {"~~~~~a\nb~~~~~ x", R"(STRING "a\nb"@2:1 STRING "x"@2:3 EOF@2:3)", nullptr},
    {"~~~~~~x~~~~~", R"(STRING "~x"@1:5 EOF@1:5)", nullptr},
    // An apostrophe inside a word.
    {"don't", R"(STRING "don't"@1:5 EOF@1:5)", "STRING \"don\"@1:3 Parsing.Parse_error@1:3"},
    {"'a", "Parsing.Parse_error@1:0", nullptr},
    // Comments nest; a stray end of comment is two tokens; comment text is
    // not counted in the column.
    {"/* a /* b */ c */ x", R"(STRING "x"@1:4 EOF@1:4)", nullptr},
    {"/* a */ */", R"(TIMES@1:4 DIVIDE@1:5 EOF@1:5)", nullptr},
    {"/* a\n\n */x", R"(STRING "x"@3:2 EOF@3:2)", nullptr},
    {"// note\nx // end", R"(STRING "x"@2:2 EOF@2:5)", nullptr},
    // Blanks.
    {"\tx", R"(STRING "x"@1:9 EOF@1:9)", nullptr},
    {"a\r\n\fb", R"(STRING "a"@1:1 STRING "b"@2:3 EOF@2:3)", nullptr},
    // Invalid characters and unterminated constructs.
    {"\\", "Parsing.Parse_error@1:0", nullptr},
    {"\xEF\xBB\xBF"
     "BACKUP",
     "Parsing.Parse_error@1:0", nullptr},
    {"#", "Parsing.Parse_error@1:0", nullptr},
    {"x @", R"(STRING "x"@1:1 Parsing.Parse_error@1:2)", nullptr},
    {"~abc", "Parsing.Parse_error@1:0", nullptr},
    {"/* a\n /* b */", "Parsing.Parse_error@2:1", nullptr},
    {"~~~~~ a\nb", "Parsing.Parse_error@2:1", nullptr},
    {"<<<<<<<< f\nabc\n", "Parsing.Parse_error@3:1", nullptr},
};

// Rows that end in an error may also write a report, which the capture takes; the wording of
// reports is checked in the next test. Each expectation names its lexer and input, because the
// loop alone would not show which row failed.
TEST(Tlexer, Cases) {
  Log_capture log;
  for (const Case& c : cases) {
    EXPECT_EQ(lex_all(c.input, true), c.glr) << "GLR lexer on " << quoted(c.input);
    EXPECT_EQ(lex_all(c.input, false), c.lalr ? c.lalr : c.glr)
        << "LALR lexer on " << quoted(c.input);
  }
}

// The error reports, with the hint of an invalid character.
TEST(Tlexer, ErrorReports) {
  // The reports are given without the hint. It is added below to the ones that need it, so its
  // wording stands in one place.
  struct Err {
    const char* input;
    const char* report;
  };
  const std::string hint =
      " HINT: edit .tp2, .tpa, .tph and .tpp files with a plain-text editor, not a word processor, "
      "which may save curly quotes, byte-order marks or other characters that TP2 does not read.";
  const Err errs[] = {
      {"x \\",
       "\n[t.tp2] LEXER ERROR at line 1 column 0-1\nNear Text: \\\n\tinvalid character [\\]\n"},
      {"\xEF\xBB\xBF",
       "\n[t.tp2] LEXER ERROR at line 1 column 0--1\nNear Text: \xEF\n\tinvalid character "
       "[\xEF]\n"},
      {"x /* a",
       "\n[t.tp2] LEXER ERROR at line 1 column 0-3\nNear Text: \n\tunterminated comment\n"},
      {"~~~~~ a",
       "\n[t.tp2] LEXER ERROR at line 1 column 0-4\nNear Text: \n\tunterminated ~~~~~ string\n"},
      {"<<<<<<<<f\nabc",
       "\n[t.tp2] LEXER ERROR at line 2 column 1-0\nNear Text: \n\tunterminated inlined file\n"},
  };
  for (const Err& e : errs) {
    // A fresh capture for each input keeps the report of one from being compared together with
    // those of the others.
    Log_capture log;
    Util::Context_scope scope(Util::lex_init_from_string("t.tp2", e.input));
    // Tokens before the bad spot are read and dropped. If the lexer reached the end of input
    // instead, the loop would break without an exception and the expectation would fail.
    EXPECT_THROW(
        {
          for (;;)
            if (Tlexer::initial(scope.lexbuf()).k == kind::EOF_) break;
        },
        Parsing::Parse_error);
    std::string expected = e.report;
    std::size_t at = expected.find("invalid character [");
    // The position size() - 1 is that of the report's last newline, so the line break and the hint
    // go in before it and the report still ends with one newline. Reports on unterminated
    // constructs do not match the search and stay as they are.
    if (at != std::string::npos) expected.insert(expected.size() - 1, "\n" + hint);
    EXPECT_EQ(log.text(), expected) << quoted(e.input);
  }
}

// Two numberings of the same terminals are compared at their edges. The descriptions show valued
// tokens by their delimiters, so number 2 is "~~" there but STRING as a terminal name.
TEST(Tlexer, TokenDescriptions) {
  EXPECT_EQ(Tlexer::tokenKindDesc(0), "EOF");
  EXPECT_EQ(Tlexer::tokenKindDesc(1), "[]");
  EXPECT_EQ(Tlexer::tokenKindDesc(2), "~~");
  EXPECT_EQ(Tlexer::tokenKindDesc(3), "<<<<<<<<");
  EXPECT_EQ(Tlexer::tokenKindDesc(4), "#");
  EXPECT_EQ(Tlexer::tokenKindDesc(5), "@");
  EXPECT_EQ(Tlexer::tokenKindDesc(6), "!");
  EXPECT_EQ(Tlexer::tokenKindDesc(7), "START_FROM_TP");
  // Keywords begin at number 10, the offset that the keyword census relies on.
  EXPECT_EQ(Tlexer::tokenKindDesc(10), "EXTEND_TOP_REGEXP");
  EXPECT_EQ(Tlexer::tokenKindDesc(296), "THEN");
  // The two functions end differently: 297 is already an error for the description, while the
  // terminal name gives an empty string there and fails from 298 on.
  EXPECT_EQ(::Test::error_of([] { Tlexer::tokenKindDesc(297); }), "Failure(\"bad token kind\")");
  EXPECT_EQ(::Test::error_of([] { Tlexer::tokenKindDesc(-1); }), "Failure(\"bad token kind\")");
  EXPECT_EQ(Tlexer::terminal_name(0), "EOF");
  EXPECT_EQ(Tlexer::terminal_name(2), "STRING");
  EXPECT_EQ(Tlexer::terminal_name(296), "THEN");
  EXPECT_EQ(Tlexer::terminal_name(297), "");
  EXPECT_EQ(::Test::error_of([] { Tlexer::terminal_name(298); }),
            "Invalid_argument(\"index out of bounds\")");
  Tlexer::token t;
  t.k = kind::PATCH_INCLUDE;
  EXPECT_EQ(Tlexer::tokenKind(t), 295);
}

// The counts and relations of the two lexers' keyword tables.
TEST(Tlexer, KeywordCensus) {
  auto glr = Tlexer::glr_keywords();
  auto lalr = Tlexer::lalr_keywords();
  ASSERT_EQ(glr.size(), 314u);
  ASSERT_EQ(lalr.size(), 261u);

  // The first 287 entries: each keyword token by its own name, in terminal
  // order; the 27 others are synonyms of keyword tokens.
  std::set<std::string_view> words;
  // The insertion result catches a word listed twice, which a lookup by word would hide.
  for (std::size_t i = 0; i < glr.size(); i++) {
    EXPECT_TRUE(words.insert(glr[i].word).second) << glr[i].word << " twice";
    if (i < 287) {
      // Position and number differ by 10, so entry 0 is terminal 10 and entry 286 is terminal 296.
      // A keyword inserted in the middle shifts all those after it.
      EXPECT_EQ(static_cast<int>(glr[i].k), static_cast<int>(i) + 10);
      EXPECT_EQ(glr[i].word, Tlexer::kind_name(glr[i].k));
    } else {
      EXPECT_NE(glr[i].word, Tlexer::kind_name(glr[i].k));
      // A synonym has to lead to a keyword token, not to the end of input or to a token that
      // carries a value.
      EXPECT_GE(static_cast<int>(glr[i].k), 10);
    }
  }
  EXPECT_EQ(words.size(), 314u);
  std::map<kind, int> synonyms_per_token;
  for (std::size_t i = 287; i < glr.size(); i++) synonyms_per_token[glr[i].k]++;
  // 27 synonyms fall on 25 tokens: two tokens have two each and the other 23 have one, and 23 + 4
  // = 27.
  EXPECT_EQ(synonyms_per_token.size(), 25u);
  EXPECT_EQ(synonyms_per_token[kind::PATCH_GAM], 2);
  EXPECT_EQ(synonyms_per_token[kind::WRITE_ASCII_TERMINATED], 2);
  // The lookup function is checked against the whole table, synonyms included, so the two cannot
  // drift apart.
  for (std::size_t i = 0; i < glr.size(); i++)
    EXPECT_EQ(Tlexer::glr_word_kind(glr[i].word), glr[i].k);

  // The LALR table: 259 GLR words with the same tokens, then EXTEND and
  // IF_FILE_EXISTS; 55 GLR words are missing from it.
  std::map<std::string_view, kind> glr_map;
  for (const auto& w : glr) glr_map[w.word] = w.k;
  int shared = 0;
  std::set<std::string_view> lalr_words;
  // Words found in both tables must give the same token. Since 259 of the 261 words are shared,
  // the two left over are the last two rows, which are checked by position below.
  for (const auto& w : lalr) {
    lalr_words.insert(w.word);
    auto it = glr_map.find(w.word);
    if (it != glr_map.end()) {
      shared++;
      EXPECT_EQ(it->second, w.k) << w.word;
    }
  }
  EXPECT_EQ(lalr_words.size(), 261u);
  EXPECT_EQ(shared, 259);
  EXPECT_EQ(lalr[259].word, "EXTEND");
  // This row maps EXTEND to a token, yet looking the word up in the LALR lexer raises Not_found,
  // as checked further down, because the GLR table lacks it.
  EXPECT_EQ(lalr[259].k, kind::EXTEND_BOTTOM);
  EXPECT_EQ(lalr[260].word, "IF_FILE_EXISTS");
  EXPECT_EQ(lalr[260].k, kind::IF_FILE_EXISTS);
  // These are missing words, not missing tokens. Of the 55, 29 are names of symbol tokens, 20 are
  // names of the tokens that the LALR lexer lacks altogether, and six are other words, such as
  // BIFF, whose token is still reached through MAKE_BIFF.
  const std::set<std::string_view> missing = {"ABS",
                                              "ACTION_DEFINE_ASSOCIATIVE_ARRAY",
                                              "ADD_GAM_NPC",
                                              "AND_EQUALS",
                                              "BIFF",
                                              "BLSL_EQUALS",
                                              "BLSR_EQUALS",
                                              "BUFFER_LENGTH",
                                              "BXOR_EQUALS",
                                              "COLON",
                                              "COMPRESS_INTO_FILE",
                                              "COMPRESS_INTO_VAR",
                                              "COMPRESS_REPLACE_FILE",
                                              "DECOMPRESS_INTO_FILE",
                                              "DECOMPRESS_INTO_VAR",
                                              "DECOMPRESS_REPLACE_FILE",
                                              "DIVIDE",
                                              "DIVIDE_EQUALS",
                                              "DOLLARS",
                                              "ENGINE_IS",
                                              "EQUALS",
                                              "EQUALSEQUALS",
                                              "EQUALSGREATER",
                                              "GT",
                                              "GTE",
                                              "LPAREN",
                                              "LT",
                                              "LTE",
                                              "MINUS",
                                              "MINUS_EQUALS",
                                              "NOTEQUALS",
                                              "OR_EQUALS",
                                              "PATCH_CLEAR_ARRAY",
                                              "PATCH_DEFINE_ASSOCIATIVE_ARRAY",
                                              "PLUS",
                                              "PLUS_EQUALS",
                                              "QUESTION",
                                              "READ_SLONG",
                                              "REMOVE_2DA_ROW",
                                              "REMOVE_CRE_EFFECTS",
                                              "REMOVE_CRE_ITEMS",
                                              "REMOVE_KNOWN_SPELLS",
                                              "REMOVE_MEMORIZED_SPELLS",
                                              "RPAREN",
                                              "SEMICOLON",
                                              "SET_BG2_PROFICIENCY",
                                              "SET_IDS_SYMBOL_OF_INT",
                                              "SPRINTF",
                                              "STRING_CONCAT",
                                              "STRING_LENGTH",
                                              "TIMES",
                                              "TIMESTIMES",
                                              "TIMES_EQUALS",
                                              "VERSION",
                                              "WRITE_ASCII_TERMINATED"};
  // A word written twice in the list above would vanish in the set, so the size is checked before
  // the list is used. The number also follows from the table sizes: 314 - 259 = 55.
  ASSERT_EQ(missing.size(), 55u);
  std::set<std::string_view> actually_missing;
  for (const auto& w : glr)
    if (!lalr_words.count(w.word)) actually_missing.insert(w.word);
  // Comparing whole sets shows a word that went missing as well as one that was added to the LALR
  // table.
  EXPECT_EQ(actually_missing, missing);

  // The LALR lexer's keyword tokens: 267 shared with the GLR grammar (every
  // keyword token but the 20 that only the GLR grammar has) and
  // IF_FILE_EXISTS. Some are known only by a synonym (BIFF as MAKE_BIFF),
  // the symbols only as symbols.
  const std::set<kind> glr_only = {kind::ABS,
                                   kind::ACTION_DEFINE_ASSOCIATIVE_ARRAY,
                                   kind::BUFFER_LENGTH,
                                   kind::COMPRESS_INTO_FILE,
                                   kind::COMPRESS_INTO_VAR,
                                   kind::COMPRESS_REPLACE_FILE,
                                   kind::DECOMPRESS_INTO_FILE,
                                   kind::DECOMPRESS_INTO_VAR,
                                   kind::DECOMPRESS_REPLACE_FILE,
                                   kind::ENGINE_IS,
                                   kind::READ_SLONG,
                                   kind::REMOVE_2DA_ROW,
                                   kind::REMOVE_CRE_EFFECTS,
                                   kind::REMOVE_CRE_ITEMS,
                                   kind::REMOVE_KNOWN_SPELLS,
                                   kind::REMOVE_MEMORIZED_SPELLS,
                                   kind::SET_BG2_PROFICIENCY,
                                   kind::SPRINTF,
                                   kind::STRING_LENGTH,
                                   kind::VERSION};
  // The LALR lexer reads these from their characters, so their tokens must be counted even where
  // the keyword table lacks the name. Nine of them, such as AND, OR and NOT, are also words in
  // that table; the set counts them once.
  const std::set<kind> symbols = {kind::SEMICOLON,
                                  kind::NOTEQUALS,
                                  kind::BLSR,
                                  kind::BLSL,
                                  kind::LPAREN,
                                  kind::MINUS_EQUALS,
                                  kind::COLON,
                                  kind::BNOT,
                                  kind::QUESTION,
                                  kind::AND,
                                  kind::BXOR_EQUALS,
                                  kind::DIVIDE,
                                  kind::TIMES,
                                  kind::TIMESTIMES,
                                  kind::TIMES_EQUALS,
                                  kind::BLSL_EQUALS,
                                  kind::GT,
                                  kind::RPAREN,
                                  kind::STRING_CONCAT,
                                  kind::BAND,
                                  kind::OR,
                                  kind::DIVIDE_EQUALS,
                                  kind::AND_EQUALS,
                                  kind::GTE,
                                  kind::BXOR,
                                  kind::OR_EQUALS,
                                  kind::PLUS_EQUALS,
                                  kind::EQUALSEQUALS,
                                  kind::LTE,
                                  kind::EQUALS,
                                  kind::PLUS,
                                  kind::EQUALSGREATER,
                                  kind::DOLLARS,
                                  kind::LT,
                                  kind::MINUS,
                                  kind::BOR,
                                  kind::NOT,
                                  kind::BLSR_EQUALS};
  ASSERT_EQ(symbols.size(), 38u);
  // Starting from the symbols and adding the table's tokens gives what the lexer can deliver among
  // the keyword tokens. Synonyms and symbols that are also words collapse, leaving 287 - 20 + 1 =
  // 268.
  std::set<kind> lalr_tokens(symbols);
  for (const auto& w : lalr) lalr_tokens.insert(w.k);
  EXPECT_EQ(lalr_tokens.size(), 268u);
  EXPECT_TRUE(lalr_tokens.count(kind::IF_FILE_EXISTS));
  for (int k = 10; k < Tlexer::terminal_count; k++) {
    kind kk = static_cast<kind>(k);
    // The test works both ways: a token in the GLR-only list must be absent, and a token outside
    // it must be present. A new keyword therefore fails here until it is added to the LALR table
    // or to that list.
    EXPECT_EQ(lalr_tokens.count(kk) == 1, glr_only.count(kk) == 0) << Tlexer::kind_name(kk);
  }

  // A word known to exactly one LALR table raises Not_found; one known to
  // both gives its token; one known to neither is a string.
  for (const auto& w : glr) {
    if (missing.count(w.word))
      EXPECT_THROW(Toldlexer::lalr_word_kind(w.word), Not_found) << w.word;
    else
      EXPECT_EQ(Toldlexer::lalr_word_kind(w.word), w.k) << w.word;
  }
  // These two are the opposite case to the loop above: the LALR table has them and the GLR table
  // does not, and the result is the same exception.
  EXPECT_THROW(Toldlexer::lalr_word_kind("EXTEND"), Not_found);
  EXPECT_THROW(Toldlexer::lalr_word_kind("IF_FILE_EXISTS"), Not_found);
  EXPECT_EQ(Toldlexer::lalr_word_kind("EXTEND_BOTTOM"), kind::EXTEND_BOTTOM);
  EXPECT_EQ(Toldlexer::lalr_word_kind("copy"), kind::STRING);
  EXPECT_EQ(Tlexer::glr_word_kind("EXTEND"), kind::STRING);
  EXPECT_EQ(Tlexer::glr_word_kind("_"), kind::STRING);
  // One letter more than a keyword makes an ordinary string, so the lookup has to match the whole
  // word and not a prefix.
  EXPECT_EQ(Tlexer::glr_word_kind("ACTION_DEFINE_ASSOCIATIVE_ARRAYS"), kind::STRING);
}

}  // namespace

namespace {

// The LALR lexer's tokens in a grammar's own numbering, found by name.
TEST(Tlexer, LalrGrammarTokens) {
  // A grammar that declares the tokens in an order of its own: the keyword
  // tokens backwards, then EOF; the valued ones in their usual order.
  std::string consts;
  std::vector<std::string> const_names;
  // The reversed order makes a token's place in the grammar differ from its kind number, so a
  // lexer that used the kind as an index would give wrong tokens here.
  for (int k = static_cast<int>(kind::IF_FILE_EXISTS); k >= 10; k--) {
    kind kk = static_cast<kind>(k);
    // The GLR grammar's own keywords are not needed; COPY is.
    if (kk == kind::VERSION || kk == kind::ABS || kk == kind::SPRINTF || kk == kind::COPY) continue;
    const_names.emplace_back(Tlexer::kind_name(kk));
  }
  const_names.emplace_back("EOF");
  // The grammar's name tables are single strings with a NUL after each name.
  for (const std::string& n : const_names) consts += n + '\0';
  // The explicit length keeps the embedded NULs, at the first of which a plain C string would end.
  // It counts the five names with their terminators: 7 + 6 + 13 + 11 + 10 = 47. Adding or renaming
  // one of them means changing the number.
  const std::string blocks =
      std::string("STRING\0SOUND\0INLINED_FILE\0STRING_REF\0TRANS_REF\0", 47) +
      "FORCED_STRING_REF" + '\0';
  Parsing::grammar_data g{};
  g.name = "test";
  // The view leaves out the last NUL, so that the NULs separate names and no empty name follows.
  // It points into the local string, which must stay alive and unchanged while the grammar is in
  // use.
  g.names_const = std::string_view(consts.data(), consts.size() - 1);
  g.names_block = std::string_view(blocks.data(), blocks.size() - 1);
  // A missing token that the LALR lexer can deliver makes it refuse the
  // grammar.
  EXPECT_EQ(::Test::error_of([&] { Toldlexer::lalr_lexer lx(g); }),
            "Failure(\"the LALR grammar test has no token COPY\")");

  // Both lists are built again from nothing. Changing the string can invalidate the view held by
  // the grammar, so the view is set again before the second lexer is made; the valued names did
  // not change and keep theirs.
  const_names.clear();
  consts.clear();
  // Nothing is skipped this time. The names of tokens that the LALR lexer does not deliver are
  // declared too, and the grammar is still accepted.
  for (int k = static_cast<int>(kind::IF_FILE_EXISTS); k >= 10; k--)
    const_names.emplace_back(Tlexer::kind_name(static_cast<kind>(k)));
  const_names.emplace_back("EOF");
  for (const std::string& n : const_names) consts += n + '\0';
  g.names_const = std::string_view(consts.data(), consts.size() - 1);
  Toldlexer::lalr_lexer lx(g);

  // One token of each valued kind, a keyword at the start, and at the end a word that merely
  // begins with a keyword's name.
  Util::Context_scope scope(Util::lex_init_from_string(
      "t.tp2", "COPY_EXISTING ~a~ [s] #3 @4 !5 <<<<<<<< f\nx>>>>>>>> IF_FILE_EXISTS_X"));
  std::vector<Parsing::token> toks;
  for (;;) {
    toks.push_back(lx(scope.lexbuf()));
    // Constant and valued tokens are numbered separately, each from 0, so an index means nothing
    // without has_value. EOF was added last, which makes its index the size of the list minus one.
    if (!toks.back().has_value && toks.back().index == static_cast<int>(const_names.size()) - 1)
      break;
  }
  // Eight tokens and the end of input. The test stops here on a wrong count, since the lines below
  // index the vector directly.
  ASSERT_EQ(toks.size(), 9u);
  EXPECT_FALSE(toks[0].has_value);
  // The index is turned back into a name through the test's own list, which shows that the lexer
  // followed this grammar's order.
  EXPECT_EQ(const_names[static_cast<std::size_t>(toks[0].index)], "COPY_EXISTING");
  EXPECT_TRUE(toks[1].has_value);
  EXPECT_EQ(toks[1].index, 0);
  EXPECT_EQ(toks[1].val.get<std::string>(), "a");
  EXPECT_EQ(toks[2].index, 1);
  EXPECT_EQ(toks[2].val.get<std::string>(), "s");
  // The index comes from the order of the valued names (STRING 0, SOUND 1, INLINED_FILE 2,
  // STRING_REF 3) and the value from the text; that both are 3 for "#3" is chance, as it is for
  // the next two tokens.
  EXPECT_EQ(toks[3].index, 3);
  EXPECT_EQ(toks[3].val.get<int>(), 3);
  EXPECT_EQ(toks[4].index, 4);
  EXPECT_EQ(toks[4].val.get<int>(), 4);
  EXPECT_EQ(toks[5].index, 5);
  EXPECT_EQ(toks[5].val.get<int>(), 5);
  // The inlined file is the seventh token but has index 2, its place among the valued names. Its
  // value pairs the name with the contents, which begin after the line end: "f" and "x".
  EXPECT_EQ(toks[6].index, 2);
  EXPECT_EQ((toks[6].val.get<std::pair<std::string, std::string>>()),
            (std::pair<std::string, std::string>("f", "x")));
  // The exact word IF_FILE_EXISTS would raise Not_found in this lexer. With the suffix it is in
  // neither keyword table and comes out as a string.
  EXPECT_EQ(toks[7].index, 0);
  EXPECT_EQ(toks[7].val.get<std::string>(), "IF_FILE_EXISTS_X");
}

}  // namespace
