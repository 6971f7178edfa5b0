// The lexer rules the script lexers share; see core/lexbuf.h for how
// lexers are written.

#include <cstring>

#include "core/util_parse.h"
#include "scripts/scriptlex.h"

/*!include:re2c "core/lexbuf.re2c" */

namespace Scriptlex {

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

std::string long_string(Lexbuf& lb) {
  const char* start = lb.cur;
  const char* end = static_cast<const char*>(memmem(start, static_cast<std::size_t>(lb.lim - start), "~~~~~", 5));
  if (!end) Util::lex_error("unterminated ~~~~~ string");
  lb.tok = start;
  lb.cur = end + 5;
  Util::str_adj(lb);
  return std::string(start, end);
}

}  // namespace Scriptlex
