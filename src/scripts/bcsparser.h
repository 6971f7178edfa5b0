// Bcsparser: the grammar of BCS text (bcsparser.y) and its actions.
#pragma once

#include "core/lexbuf.h"
#include "core/parsing.h"
#include "scripts/bcs.h"

namespace Bcsparser {

// The script of a BCS text; `lex` is Bcslexer::initial. Parsing ends at
// the closing SC (what follows is not read); an empty text is the empty
// script. Callers run it through Util::parse_file, which reports errors
// with the file position.
Bcs::script bcs_file(const Parsing::lexer& lex, Lexbuf& lb);

// The grammar's tables (built once).
const Parsing::tables& tables();

}  // namespace Bcsparser
