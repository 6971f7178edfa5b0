// Toldparser: the LALR grammar of TP2 files, the fast first attempt at
// every TP2, TPA/TPH and TPP file.
//
// Its tables come from byacc at build time; the grammar itself is derived
// from the one TP2 grammar source (tp2.grammar) and accepts the older core
// of the language. It is fed by the LALR lexer (Toldlexer), which refuses
// the newer keywords, so a file that uses any newer construct fails here
// and is parsed again by the GLR grammar (Tparser). The trees are those of
// the GLR grammar wherever both accept a text, except at the ambiguous
// places where the GLR grammar keeps another reading.
#pragma once

#include "core/lexbuf.h"
#include "core/parsing.h"
#include "tp2/tp.h"

namespace Toldparser {

// The grammar's tables and actions, built once.
const Parsing::tables& tables();

// A whole TP2 file, a TPA/TPH file (actions), a TPP file (patches). A syntax
// error calls the tables' error function (Util::parse_error_fn); every
// error, the lexer's included, passes on to the caller.
Tp::tp_file tp_file(Lexbuf& lb);
Tp::list<Tp::tp_action> tph_file(Lexbuf& lb);
Tp::list<Tp::tp_patch> tpp_file(Lexbuf& lb);

}  // namespace Toldparser
