// Baflexer: the lexer of BAF source (baflexer.re).
#pragma once

#include "core/lexbuf.h"
#include "core/parsing.h"

namespace Baflexer {
// The next token. A character no rule takes fails with "lexing: empty
// token".
Parsing::token initial(Lexbuf& lb);
// The rest of a block comment, after its "/*" (comments nest).
void comment(Lexbuf& lb);
// The rest of a line after "//", then the next token.
Parsing::token endline(Lexbuf& lb);
// The rest of a "~~~~~" string, after its opening delimiter.
Parsing::token widestring(Lexbuf& lb);
}  // namespace Baflexer
