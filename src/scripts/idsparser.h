// Idsparser: the grammar of IDS files (idsparser.y) and its actions.
#pragma once

#include <vector>

#include "core/lexbuf.h"
#include "core/parsing.h"
#include "scripts/ids.h"

namespace Idsparser {

// The entries of a whole IDS text, in file order; `lex` is Idslexer::initial
// or Idslexer2::initial. The whole input is read: a text after the last
// entry is a syntax error.
std::vector<Ids::ids_entry> ids_file(const Parsing::lexer& lex, Lexbuf& lb);

// The grammar's tables (built once).
const Parsing::tables& tables();

}  // namespace Idsparser
