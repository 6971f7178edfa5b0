// The lexers of IDS files. Both share every rule but the symbol's
// characters; see core/lexbuf.h for how lexers are written.

#include <cstdint>
#include <string>

#include "core/util_parse.h"
#include "scripts/scriptlex.h"
#include "idsparser_tokens.h"
#include "scripts/idslexer.h"

/*!include:re2c "core/lexbuf.re2c" */

namespace {

namespace Tok = Idsparser::Tok;

// A symbol's text is the match without its trailing blanks.
Parsing::token symbol(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme();
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return Tok::STRING(std::string(s));
}

// A decimal number with an optional minus; it must fit 32 bits signed.
Parsing::token decimal(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme();
  bool neg = s.front() == '-';
  if (neg) s.remove_prefix(1);
  std::uint64_t v = 0;
  const std::uint64_t limit = neg ? 0x80000000ull : 0x7FFFFFFFull;
  for (char c : s) {
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > limit) throw Failure("int_of_string");
  }
  std::uint32_t u = static_cast<std::uint32_t>(v);
  if (neg) u = 0u - u;
  return Tok::INTEGER(static_cast<std::int32_t>(u));
}

// "0x" and hexadecimal digits: 32 bits, 0x80000000 and above negative.
Parsing::token hexadecimal(Lexbuf& lb) {
  Util::str_adj(lb);
  std::string_view s = lb.lexeme().substr(2);
  std::uint64_t v = 0;
  for (char c : s) {
    unsigned d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * 16 + d;
    if (v > 0xFFFFFFFFull) throw Failure("int_of_string");
  }
  return Tok::INTEGER(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

[[noreturn]] void invalid_character(Lexbuf& lb) {
  Util::str_adj(lb);
  Util::lex_error(Util::sprintf("invalid character [%s]", std::string(lb.lexeme())));
}

/*!rules:re2c:ids
  "/*"                      { Util::str_adj(lb); Scriptlex::block_comment(lb); continue; }
  "//"                      { Util::str_adj(lb); if (!Scriptlex::rest_of_line(lb)) return Tok::EOF_; continue; }
  [ \f\r]                   { Util::str_adj(lb); continue; }
  "\t"                      { Util::tab(); continue; }
  "\n"                      { Util::newline(); continue; }
  "("                       { Util::str_adj(lb); return Tok::LPAREN; }
  ")"                       { Util::str_adj(lb); return Tok::RPAREN; }
  "*"                       { Util::str_adj(lb); return Tok::STAR; }
  ","                       { Util::str_adj(lb); return Tok::COMMA; }
  ":"                       { Util::str_adj(lb); return Tok::COLON; }
  "-"? [0-9]+               { return decimal(lb); }
  "0x" [0-9a-fA-F]+         { return hexadecimal(lb); }
  $                         { return Tok::EOF_; }
  *                         { invalid_character(lb); }
*/

}  // namespace

namespace Idslexer {

Parsing::token initial(Lexbuf& lb) {
  for (;;) {
    lb.start_token();
    /*!use:re2c:ids
      [A-Za-z_#] [ !#'\-./0-9A-Z_a-z]*      { return symbol(lb); }
    */
  }
}

void comment(Lexbuf& lb) { Scriptlex::block_comment(lb); }

Parsing::token endline(Lexbuf& lb) {
  if (!Scriptlex::rest_of_line(lb)) return Tok::EOF_;
  return initial(lb);
}

}  // namespace Idslexer

namespace Idslexer2 {

Parsing::token initial(Lexbuf& lb) {
  for (;;) {
    lb.start_token();
    /*!use:re2c:ids
      [A-Za-z_#] [ !#'\-./0-9A-Z_a-z(),]*   { return symbol(lb); }
    */
  }
}

void comment(Lexbuf& lb) { Scriptlex::block_comment(lb); }

Parsing::token endline(Lexbuf& lb) {
  if (!Scriptlex::rest_of_line(lb)) return Tok::EOF_;
  return initial(lb);
}

}  // namespace Idslexer2
