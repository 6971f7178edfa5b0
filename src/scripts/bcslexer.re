// The lexer of BCS text; see core/lexbuf.h for how lexers are written.

#include <cstdint>
#include <string>

#include "bcsparser_tokens.h"
#include "core/util_parse.h"
#include "scripts/scriptlex.h"
#include "scripts/bcslexer.h"

/*!include:re2c "core/lexbuf.re2c" */

namespace {

namespace Tok = Bcsparser::Tok;

Parsing::token keyword(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view w = lb.lexeme();
  if (w.size() == 2) {
    static constexpr struct {
      const char* word;
      Parsing::const_token tok;
    } words[] = {{"SC", Tok::SC}, {"CR", Tok::CR}, {"CO", Tok::CO}, {"TR", Tok::TR},
                 {"RS", Tok::RS}, {"RE", Tok::RE}, {"AC", Tok::AC}, {"OB", Tok::OB}};
    for (const auto& k : words)
      if (w[0] == k.word[0] && w[1] == k.word[1]) return k.tok;
  }
  Util::lex_error(Util::sprintf("invalid keyword [%s]", std::string(w)));
}

// [-]digits, within the signed 32-bit range.
Parsing::token integer(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme();
  const bool neg = s.front() == '-';
  if (neg) s.remove_prefix(1);
  const std::uint64_t limit = neg ? 0x80000000ull : 0x7FFFFFFFull;
  std::uint64_t v = 0;
  for (char c : s) {
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > limit) throw Failure("int_of_string");
  }
  std::uint32_t u = static_cast<std::uint32_t>(v);
  if (neg) u = 0u - u;
  return Tok::INTEGER(static_cast<std::int32_t>(u));
}

// A string delimited by one character: the text between the delimiters.
Parsing::token quoted(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme();
  return Tok::STRING(std::string(s.substr(1, s.size() - 2)));
}

[[noreturn]] void invalid_character(Lexbuf& lb) {
  Util::str_adj(lb);
  Util::lex_error(Util::sprintf("invalid character [%s]", std::string(lb.lexeme())));
}

}  // namespace

namespace Bcslexer {

Parsing::token widestring(Lexbuf& lb) { return Tok::STRING(Scriptlex::long_string(lb)); }

Parsing::token initial(Lexbuf& lb) {
  for (;;) {
    lb.start_token();
    /*!re2c
      "/*"                      { Util::str_adj(lb); Scriptlex::block_comment(lb); continue; }
      "//"                      { Util::str_adj(lb); if (!Scriptlex::rest_of_line(lb)) return Tok::EOF_; continue; }
      [ \f\r]                   { Util::str_adj(lb); continue; }
      "\t"                      { Util::tab(); continue; }
      "\n"                      { Util::newline(); continue; }
      "("                       { Util::str_adj(lb); return Tok::LPAREN; }
      ")"                       { Util::str_adj(lb); return Tok::RPAREN; }
      "["                       { Util::str_adj(lb); return Tok::LBRACKET; }
      "]"                       { Util::str_adj(lb); return Tok::RBRACKET; }
      "!"                       { Util::str_adj(lb); return Tok::NOT; }
      "."                       { Util::str_adj(lb); return Tok::PERIOD; }
      ","                       { Util::str_adj(lb); return Tok::COMMA; }
      ["] [^"]* ["]             { return quoted(lb); }
      "%" [^%]* "%"             { return quoted(lb); }
      "~" [^~]* "~"             { return quoted(lb); }
      "~~~~~"                   { Util::str_adj(lb); return widestring(lb); }
      [A-Za-z] [A-Za-z0-9_#.\-]* { return keyword(lb); }
      "-"? [0-9]+               { return integer(lb); }
      $                         { return Tok::EOF_; }
      *                         { invalid_character(lb); }
    */
  }
}

void comment(Lexbuf& lb) { Scriptlex::block_comment(lb); }

Parsing::token endline(Lexbuf& lb) {
  if (!Scriptlex::rest_of_line(lb)) return Tok::EOF_;
  return initial(lb);
}

}  // namespace Bcslexer
