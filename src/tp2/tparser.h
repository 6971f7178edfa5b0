// Tparser: the one way TP2, TPA/TPH and TPP files are parsed.
//
// Every file is first parsed by the LALR grammar (Toldparser) with error
// reports off. When that attempt fails for any reason (a syntax error, a
// keyword only the newer language knows, a failing rule), the file is
// parsed again from the start by the GLR grammar (Trealparser on the Glr
// engine), with reports on: its errors are the ones the user sees, and its
// result or error is the result.
//
// Rules that touch the program's state while they are reduced (!N sets a
// string-table entry, @N may queue a new string) act in both attempts. An
// attempt that fails leaves the string tables, their change records and the
// queue of new strings as they were before it, so a file that does not
// parse changes nothing there, and the effects of the attempt that succeeds
// happen once, in source order.
#pragma once

#include <string>

#include "core/lexbuf.h"
#include "core/util_parse.h"
#include "tp2/glr/lexerint.h"
#include "tp2/tp.h"

namespace Tparser {

// What the GLR parse reads: 1 a TP2 file, 2 a TPA/TPH file, 3 a TPP file
// (the start pseudo-token the driver puts before the input).
enum parse_kind { tp2_kind = 1, tpa_kind = 2, tpp_kind = 3 };

// The GLR engine's lexer object over a lexing buffer: tokens of the GLR
// lexer, numbered as the grammar's terminals, with their payloads as values
// (texts for STRING and SOUND, numbers for #N @N !N, the (name, contents)
// pair of an inlined file).
class tLexer : public Lexerint::lexer_interface {
 public:
  void getToken() override;
  std::string tokenDesc() override;
  std::string tokenKindDesc(int kind) override;
  void set_lex(Lexbuf& lb) { lexbuf_ = &lb; }
  void set_tok(int kind) { tokType = kind; }

 private:
  Lexbuf empty_{std::string()};
  Lexbuf* lexbuf_ = &empty_;
};

// The GLR parse of the buffer: its own lexer object and parser state, the
// start pseudo-token of the kind first. A syntax error prints the engine's
// report and then raises the parse error "GLR parse error" at the current
// position (Util::parse_error).
Tp::tp_parse_result parse(parse_kind kind, Lexbuf& lb);
// The same, each failing with "GLR internal" on a result of another kind.
Tp::tp_file tp_file(Lexbuf& lb);
Tp::list<Tp::tp_action> tpa_file(Lexbuf& lb);
Tp::list<Tp::tp_patch> tpp_file(Lexbuf& lb);

// The two attempts over a file (the built-in file table first) or a text,
// timed under "Parsing TP2 files", "Parsing TPA files" and "Parsing TPP
// files". The caller of parse_tp2_file stores the file's name in the tree.
Tp::tp_file parse_tp2_file(const Util::parse_source& src);
Tp::list<Tp::tp_action> parse_tpa_file(const Util::parse_source& src);
Tp::list<Tp::tp_patch> parse_tpp_file(const Util::parse_source& src);

}  // namespace Tparser
