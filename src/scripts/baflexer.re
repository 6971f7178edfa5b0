// The lexer of BAF source; see core/lexbuf.h for how lexers are written.

#include <string>

#include "bafparser_tokens.h"
#include "core/util_parse.h"
#include "scripts/scriptlex.h"
#include "scripts/baflexer.h"

/*!include:re2c "core/lexbuf.re2c" */

namespace {

namespace Tok = Bafparser::Tok;

// Keywords are matched without regard to case.
bool is_word(std::string_view w, std::string_view upper) {
  if (w.size() != upper.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (Util::upper_byte(static_cast<unsigned char>(w[i])) != static_cast<unsigned char>(upper[i])) return false;
  return true;
}

Parsing::token word(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view w = lb.lexeme();
  static constexpr struct {
    std::string_view word;
    Parsing::const_token tok;
  } keywords[] = {{"IF", Tok::IF},           {"THEN", Tok::THEN},     {"END", Tok::END},
                  {"RESPONSE", Tok::RESPONSE}, {"ANYONE", Tok::ANYONE}, {"ACTIONOVERRIDE", Tok::ACTIONOVERRIDE}};
  for (const auto& k : keywords)
    if (is_word(w, k.word)) return k.tok;
  return Tok::SYMBOL(std::string(w));
}

std::int32_t number(std::string_view digits) {
  auto v = Util::int_of_string_opt(digits);
  if (!v) throw Failure("int_of_string");
  return *v;
}

// "#", blanks and tabs, digits.
Parsing::token hash_number(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme();
  std::size_t i = 1;
  while (s[i] == ' ' || s[i] == '\t') ++i;
  return Tok::INTEGER(number(s.substr(i)));
}

Parsing::token integer(Lexbuf& lb) {
  Util::str_adj(lb);
  return Tok::INTEGER(number(lb.lexeme()));
}

Parsing::token trans_ref(Lexbuf& lb) {
  Util::str_adj(lb);
  return Tok::TRANS_REF(number(lb.lexeme().substr(1)));
}

std::string between_delimiters(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme();
  return std::string(s.substr(1, s.size() - 2));
}

// A "!" with the one character before it that the token swallows.
Parsing::token negation(Lexbuf& lb) {
  if (lb.lexeme().size() == 2 && lb.lexeme()[0] == '\t') {
    Util::tab();
    lb.tok++;
  }
  Util::str_adj(lb);
  return Tok::NOT;
}

}  // namespace

namespace Baflexer {

Parsing::token widestring(Lexbuf& lb) { return Tok::STRING(Scriptlex::long_string(lb)); }

Parsing::token initial(Lexbuf& lb) {
  for (;;) {
    lb.start_token();
    /*!re2c
      "/*"                      { Util::str_adj(lb); Scriptlex::block_comment(lb); continue; }
      "//"                      { Util::str_adj(lb); if (!Scriptlex::rest_of_line(lb)) return Tok::EOF_; continue; }
      "!" | [^A-Za-z0-9_#\-()!] "!"  { return negation(lb); }
      [ \f\r]                   { Util::str_adj(lb); continue; }
      "\t"                      { Util::tab(); continue; }
      "\n"                      { Util::newline(); continue; }
      "("                       { Util::str_adj(lb); return Tok::LPAREN; }
      ")"                       { Util::str_adj(lb); return Tok::RPAREN; }
      "["                       { Util::str_adj(lb); return Tok::LBRACKET; }
      "]"                       { Util::str_adj(lb); return Tok::RBRACKET; }
      "."                       { Util::str_adj(lb); return Tok::PERIOD; }
      ","                       { Util::str_adj(lb); return Tok::COMMA; }
      "#" [ \t]* [0-9]+         { return hash_number(lb); }
      $                         { return Tok::EOF_; }
      "%" [^%]* "%"             { return Tok::TILDE_STRING(between_delimiters(lb)); }
      "~" [^~]* "~"             { return Tok::TILDE_STRING(between_delimiters(lb)); }
      ["] [^"]* ["]             { return Tok::STRING(between_delimiters(lb)); }
      "~~~~~"                   { Util::str_adj(lb); return widestring(lb); }
      "@" [0-9]+                { return trans_ref(lb); }
      ([A-Za-z_] | "#" [A-Za-z_!\-]) [A-Za-z0-9_#!\-]*  { return word(lb); }
      "-"? ("0x" [0-9]+ | [0-9]+)  { return integer(lb); }
      *                         { throw Failure("lexing: empty token"); }
    */
  }
}

void comment(Lexbuf& lb) { Scriptlex::block_comment(lb); }

Parsing::token endline(Lexbuf& lb) {
  if (!Scriptlex::rest_of_line(lb)) return Tok::EOF_;
  return initial(lb);
}

}  // namespace Baflexer
