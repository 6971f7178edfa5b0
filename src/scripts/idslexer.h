// The two lexers of IDS files (idslexer.re). Idslexer's symbols stop at
// "(", ")" and ","; Idslexer2's symbols may hold them after their first
// character (the IDS files of some games write such names).
#pragma once

#include "core/lexbuf.h"
#include "core/parsing.h"

namespace Idslexer {
// The next token.
Parsing::token initial(Lexbuf& lb);
// The rest of a block comment, after its "/*".
void comment(Lexbuf& lb);
// The rest of a line after "//", then the next token.
Parsing::token endline(Lexbuf& lb);
}  // namespace Idslexer

namespace Idslexer2 {
Parsing::token initial(Lexbuf& lb);
void comment(Lexbuf& lb);
Parsing::token endline(Lexbuf& lb);
}  // namespace Idslexer2
