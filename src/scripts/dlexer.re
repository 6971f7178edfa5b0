// The lexer of D, TRA and installed-log texts; see core/lexbuf.h for how
// lexers are written.
//
// Delimited strings (~...~, "...", %...%, and ~~~~~...~~~~~ for texts that
// hold the other delimiters) keep every byte between their delimiters,
// line ends included. Words are letters, digits and underscores, then also
// "#", "-" and "."; a word in the keyword table is that keyword, any other
// word is a STRING (numbers, labels and flags included). #N, !N and @N are
// string-table, forced and translation references.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/util_parse.h"
#include "dparser_tokens.h"
#include "scripts/dlexer.h"

/*!include:re2c "core/lexbuf.re2c" */

namespace {

namespace Tok = Dparser::Tok;

const std::unordered_map<std::string_view, Parsing::const_token>& keywords() {
  static const std::unordered_map<std::string_view, Parsing::const_token> table = [] {
    std::unordered_map<std::string_view, Parsing::const_token> t(211);
    const std::pair<std::string_view, Parsing::const_token> words[] = {
        {"ADD_STATE_TRIGGER", Tok::ADD_STATE_TRIGGER},
        {"ADD_TRANS_ACTION", Tok::ADD_TRANS_ACTION},
        {"ADD_TRANS_TRIGGER", Tok::ADD_TRANS_TRIGGER},
        {"ALTER_TRANS", Tok::ALTER_TRANS},
        {"APPEND", Tok::APPEND},
        {"APPENDI", Tok::APPENDI},
        {"APPEND_EARLY", Tok::APPEND_EARLY},
        {"A_S_T", Tok::ADD_STATE_TRIGGER},
        {"A_T_T", Tok::ADD_TRANS_TRIGGER},
        {"BEGIN", Tok::BEGIN},
        {"BRANCH", Tok::BRANCH},
        {"CHAIN", Tok::CHAIN3},
        {"CHAIN2", Tok::CHAIN2},
        {"CHAIN3", Tok::CHAIN3},
        {"COPY_TRANS", Tok::COPY_TRANS},
        {"COPY_TRANS_LATE", Tok::COPY_TRANS_LATE},
        {"DO", Tok::DO},
        {"END", Tok::END},
        {"EXTEND", Tok::EXTEND_BOTTOM},
        {"EXTEND_BOTTOM", Tok::EXTEND_BOTTOM},
        {"EXTEND_BOTTOM_REGEXP", Tok::EXTEND_BOTTOM_REGEXP},
        {"EXTEND_TOP", Tok::EXTEND_TOP},
        {"EXTEND_TOP_REGEXP", Tok::EXTEND_TOP_REGEXP},
        {"EXTERN", Tok::EXTERN},
        {"EXIT", Tok::EXIT},
        {"FLAGS", Tok::FLAGS},
        {"GOTO", Tok::GOTO},
        {"IF", Tok::IF},
        {"IF_FILE_EXISTS", Tok::IF_FILE_EXISTS},
        {"INTERJECT", Tok::INTERJECT},
        {"INTERJECT_COPY_TRANS", Tok::INTERJECT_COPY_TRANS},
        {"INTERJECT_COPY_TRANS2", Tok::INTERJECT_COPY_TRANS2},
        {"INTERJECT_COPY_TRANS3", Tok::INTERJECT_COPY_TRANS3},
        {"INTERJECT_COPY_TRANS4", Tok::INTERJECT_COPY_TRANS4},
        {"I_C_T", Tok::INTERJECT_COPY_TRANS},
        {"I_C_T2", Tok::INTERJECT_COPY_TRANS2},
        {"I_C_T3", Tok::INTERJECT_COPY_TRANS3},
        {"I_C_T4", Tok::INTERJECT_COPY_TRANS4},
        {"JOURNAL", Tok::JOURNAL},
        {"REPLACE", Tok::REPLACE},
        {"REPLACE_ACTION_TEXT", Tok::REPLACE_ACTION_TEXT},
        {"REPLACE_ACTION_TEXT_PROCESS", Tok::REPLACE_ACTION_TEXT_PROCESS},
        {"REPLACE_ACTION_TEXT_PROCESS_REGEXP", Tok::REPLACE_ACTION_TEXT_PROCESS_REGEXP},
        {"REPLACE_ACTION_TEXT_REGEXP", Tok::REPLACE_ACTION_TEXT_REGEXP},
        {"REPLACE_SAY", Tok::REPLACE_SAY},
        {"REPLACE_STATE_TRIGGER", Tok::REPLACE_STATE_TRIGGER},
        {"REPLACE_TRIGGER_TEXT", Tok::REPLACE_TRIGGER_TEXT},
        {"REPLACE_TRIGGER_TEXT_REGEXP", Tok::REPLACE_TRIGGER_TEXT_REGEXP},
        {"REPLACE_TRANS_ACTION", Tok::REPLACE_TRANS_ACTION},
        {"REPLY", Tok::REPLY},
        {"R_A_T", Tok::REPLACE_ACTION_TEXT},
        {"R_A_T_P_R", Tok::REPLACE_ACTION_TEXT_PROCESS_REGEXP},
        {"R_S_T", Tok::REPLACE_STATE_TRIGGER},
        {"R_T_T", Tok::REPLACE_TRIGGER_TEXT},
        {"SAY", Tok::SAY},
        {"SET_WEIGHT", Tok::SET_WEIGHT},
        {"SOLVED_JOURNAL", Tok::SOLVED_JOURNAL},
        {"THEN", Tok::THEN},
        {"UNSOLVED_JOURNAL", Tok::UNSOLVED_JOURNAL},
        {"WEIGHT", Tok::WEIGHT},
    };
    for (const auto& [w, tok] : words) t.emplace(w, tok);
    return t;
  }();
  return table;
}

Parsing::token word(Lexbuf& lb) {
  Util::str_adj(lb);
  const auto& k = keywords();
  auto it = k.find(lb.lexeme());
  if (it != k.end()) return it->second;
  return Tok::STRING(std::string(lb.lexeme()));
}

// The text between the delimiters of the current lexeme, which are `n`
// bytes long on each side.
std::string between(const Lexbuf& lb, std::size_t n) {
  std::string_view s = lb.lexeme();
  return std::string(s.substr(n, s.size() - 2 * n));
}

// The number after the one-byte sign of #N, !N, @N.
int reference_number(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme().substr(1);
  if (auto v = Util::int_of_string_opt(s)) return *v;
  throw Failure("int_of_string");
}

[[noreturn]] void invalid_character(Lexbuf& lb) {
  Util::str_adj(lb);
  Util::lex_error(Util::sprintf("invalid character [%s]", std::string(lb.lexeme())));
}

void block_comment(Lexbuf& lb) {
  int depth = 1;
  for (;;) {
    lb.start_token();
    /*!re2c
      "*/"       { Util::str_adj(lb); if (--depth == 0) return; continue; }
      "/*"       { Util::str_adj(lb); depth++; continue; }
      "\n"       { Util::newline(); continue; }
      [^*/\n]+   { Util::str_adj(lb); continue; }
      $          { Util::lex_error("unterminated comment"); }
      *          { Util::str_adj(lb); continue; }
    */
  }
}

// Skips the rest of the line with its line feed; false at the end of input.
bool rest_of_line(Lexbuf& lb) {
  for (;;) {
    lb.start_token();
    /*!re2c
      "\n"       { Util::newline(); return true; }
      [^\n]+     { Util::str_adj(lb); continue; }
      $          { return false; }
    */
  }
}

// The text up to the next five tildes (the opening ones already read).
std::string wide_string(Lexbuf& lb) {
  std::string text;
  text.reserve(255);
  for (;;) {
    lb.start_token();
    /*!re2c
      "~~~~~"    { Util::str_adj(lb); return text; }
      "\n"       { Util::newline(); text += '\n'; continue; }
      [^~\n]+    { Util::str_adj(lb); text += lb.lexeme(); continue; }
      $          { Util::lex_error("unterminated ~~~~~ string"); }
      *          { Util::str_adj(lb); text += lb.lexeme(); continue; }
    */
  }
}

}  // namespace

namespace Dlexer {

Parsing::token initial(Lexbuf& lb) {
  for (;;) {
    lb.start_token();
    /*!re2c
      "/*"                          { Util::str_adj(lb); block_comment(lb); continue; }
      "//"                          { Util::str_adj(lb); if (!rest_of_line(lb)) return Tok::EOF_; continue; }
      [ \f\r]                       { Util::str_adj(lb); continue; }
      "\t"                          { Util::tab(); continue; }
      "\n"                          { Util::newline(); continue; }
      "="                           { Util::str_adj(lb); return Tok::EQUALS; }
      "=="                          { Util::str_adj(lb); return Tok::EQUALSEQUALS; }
      "+"                           { Util::str_adj(lb); return Tok::PLUS; }
      "^"                           { Util::str_adj(lb); return Tok::STRING_CONCAT; }
      "[" [^\]]* "]"                { Util::str_adj(lb); return Tok::SOUND(between(lb, 1)); }
      "~" [^~]* "~"                 { Util::str_adj(lb); return Tok::STRING(between(lb, 1)); }
      ["] [^"]* ["]                 { Util::str_adj(lb); return Tok::STRING(between(lb, 1)); }
      "%" [^%]* "%"                 { Util::str_adj(lb); return Tok::STRING(between(lb, 1)); }
      [A-Za-z0-9_] [A-Za-z0-9_#.\-]* { return word(lb); }
      "#" "-"? [0-9]+               { return Tok::STRING_REF(reference_number(lb)); }
      "!" "-"? [0-9]+               { return Tok::FORCED_STRING_REF(reference_number(lb)); }
      "@" "-"? [0-9]+               { return Tok::TRANS_REF(reference_number(lb)); }
      "~~~~~"                       { Util::str_adj(lb); return Tok::STRING(wide_string(lb)); }
      $                             { return Tok::EOF_; }
      *                             { invalid_character(lb); }
    */
  }
}

std::string_view string_of(const Lexbuf& lb) { return lb.lexeme(); }

}  // namespace Dlexer
