// Dlexer: the tokens of D files, TRA files and the installed-components
// log (dlexer.re). One lexer serves the three entry points of the D
// grammar (dparser.y).
#pragma once

#include <string_view>

#include "core/lexbuf.h"
#include "core/parsing.h"

namespace Dlexer {

// The next token.
Parsing::token initial(Lexbuf& lb);
// The current lexeme.
std::string_view string_of(const Lexbuf& lb);

}  // namespace Dlexer
