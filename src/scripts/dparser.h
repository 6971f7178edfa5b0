// Dparser: the grammar of D files, TRA files and the installed-components
// log (dparser.y: one table set, three entry points) and what its rules
// build.
//
// A D file is parsed into D actions (Dc::d_action). The parse does work as
// it goes: texts written @N are resolved against the game set for loading,
// forced strings !N set their entry at once, literal texts are collected
// while collection is on, trigger and action texts are checked (and
// re-printed) by the script compiler, and nested constructs (APPENDI,
// CHAIN2) queue actions of their own, which follow the file's actions.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/lexbuf.h"
#include "core/parsing.h"
#include "scripts/dc.h"
#include "scripts/dlg.h"

namespace Dparser {

// One TRA definition: @number = text.
struct tra_entry {
  int number = 0;
  Dlg::tlk_string text;
  bool operator==(const tra_entry&) const = default;
};

// One line of the installed-components log: TP2 file as written, language
// number, component number, label.
struct log_record {
  std::string tp2_file;
  int language = 0;
  int component = 0;
  std::optional<std::string> label;
  bool operator==(const log_record&) const = default;
};

// The grammar's tables (built once), shared by the three entry points.
const Parsing::tables& parse_tables();
// The entry points' first tokens, for running Parsing::yyparse directly.
int d_entry();
int tra_entry_point();
int log_entry();

// The three entry points; `lex` is Dlexer::initial. Each reads the whole
// input.
// The file's actions in source order, then the queued ones (newest first).
std::vector<Dc::d_action> d_file(const Parsing::lexer& lex, Lexbuf& lb);
std::vector<tra_entry> tra_file(const Parsing::lexer& lex, Lexbuf& lb);
std::vector<log_record> log_file(const Parsing::lexer& lex, Lexbuf& lb);

// Parser state kept between parses.
// The DLG that GOTO and "+" targets and generated states refer to.
inline std::optional<std::string> current_unit;
// Actions made by APPENDI and CHAIN2, newest first; emptied when a D file's
// parse starts and when it ends.
inline std::deque<Dc::d_action> queued_actions;

// The current unit, or the parse error "No current unit (use BEGIN)".
const std::string& get_current_unit();

// A trigger (action) text checked by the script compiler and printed back
// in its canonical form; when it cannot be checked, the text unchanged
// after a warning that marks the component.
std::string verify_trigger_list(const std::string& text);
std::string verify_action_list(const std::string& text);

}  // namespace Dparser
