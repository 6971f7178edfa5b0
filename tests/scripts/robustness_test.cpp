// IDS texts, damaged: truncations, byte damage, and the language's own
// punctuation inserted or text removed at random. Every damaged text must
// parse or fail with the program's errors, and leave no parse open.
#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "robustness.h"
#include "scripts/ids.h"
#include "scripts/idslexer.h"
#include "scripts/idsparser.h"
#include "scripts/dlexer.h"
#include "scripts/dlg.h"
#include "scripts/dparser.h"

using namespace std::string_literals;

namespace {

// Decimal, hexadecimal and negative numbers, a number with no name after it and a block comment
// that spans a line break are all in here, so that damage can hit each of these forms. A cut
// inside the comment, for one, leaves it unclosed.
const std::string sample_ids =
    "IDS V1.0\n"
    "// a comment line\n"
    "0 NONE\n"
    "1 ANY /* a block\n comment */\n"
    "0x10 HEX\n"
    "-1 NEGATIVE\n"
    "2\n"
    "12 Action(O:Object*,I:Count*Stats,S:Name*,P:Point*,A:Action*)\n"
    "13 Trigger(I:Value*,O:Target*EA)\n";

// The text's own tokens and the characters that end or start them.
const std::vector<std::string> pieces = {"(",  ")",  ",",   "*",    ":",          "/*", "*/", "//", "\n",
                                         "\r", "0x", "-",   "\"",   "\0"s,        "99999999999",
                                         " ",  "I:", "O:X*", "\t",   "~",          "%",  "\xff",
                                         "IDS ", "0x7FFFFFFF", "()", "*)"};

// Runs the text twice, once for each lexer start state. A Varnu_error counts as an accepted
// outcome and ends only that pass; an exception of another type leaves this function and reaches
// the test.
void parse_ids(const std::string& text) {
  for (bool second : {false, true}) {
    // Built afresh in each pass, so whatever state a failed parse leaves in one lexer cannot reach
    // the next pass.
    Parsing::lexer lex = second ? Parsing::lexer(Idslexer2::initial) : Parsing::lexer(Idslexer::initial);
    try {
      Util::parse_file(true, Util::String("damaged.ids", text), "parsing .ids files",
                       [&](Lexbuf& lb) { return Idsparser::ids_file(lex, lb); });
    } catch (const Varnu_error&) {
    }
    // A failed parse must not leave its context behind for the next one.
    if (Util::context_depth() != 0 || Parsing::depth() != 0)
      throw std::logic_error(Util::sprintf("parse left open: %d contexts, %d parsers", Util::context_depth(),
                                           Parsing::depth()));
  }
}

TEST(Robustness, Ids) {
  Log_capture log;
  Util::report_input_errors = true;
  // An ASSERT, so the thousands of damaged texts are tried only once the intact sample gets
  // through without a foreign exception or an open parse.
  ASSERT_NO_THROW(parse_ids(sample_ids));
  ::Test::Robust::Options o;
  o.random_cases = 1500;
  o.field_step = 3;
  ::Test::Robust::expect_robust_on(::Test::Robust::damaged_forms(sample_ids, o), parse_ids, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(sample_ids, pieces, 3000), parse_ids, o);
}

// A dialogue with state triggers, every kind of transition and texts.
std::string sample_dlg() {
  // The bytes come from the program's own writer, so the sample keeps to the layout that save_dlg
  // produces and needs no hand-written offsets.
  Dlg::dlg d;
  d.dialogue_name = "ROBUST";
  d.dialogue_flags = 1;
  // Each of the three states gets two transitions: one with every optional part filled in, and one
  // that is a plain exit.
  for (int i = 0; i < 3; ++i) {
    auto t = std::make_shared<Dlg::trans>();
    t->reply_text = Dlg::TlkIndex{i};
    t->transition_trigger = "Global(\"A\",\"LOCALS\",1)";
    t->transition_action = "SetGlobal(\"A\",\"LOCALS\",2)";
    t->journal_entry = std::pair{Dlg::journal_kind::SolvedJournal, Dlg::tlk_string(Dlg::TlkIndex{9})};
    // The targets form a ring, 0 to 1, 1 to 2 and 2 back to 0, so each one names a state that
    // exists in the undamaged dialogue.
    t->next_target = Dlg::Absolute{"ROBUST", (i + 1) % 3};
    auto exit = Dlg::make_trans_of_next(Dlg::Exit{});
    auto s = Dlg::make_state_trans(Dlg::TlkIndex{100 + i}, "x", {t, exit});
    // The middle state has an empty trigger, so the sample holds states both with and without
    // trigger text.
    s->entry_trigger = i == 1 ? "" : "True()";
    d.dialogue_states.push_back(s);
  }
  std::string out;
  Dlg::save_dlg(d, out);
  return out;
}

// Whatever loads from damaged bytes must also save, and the saved form must load again. Nothing is
// caught here: errors pass on to the caller, which judges them.
void read_dlg(const std::string& bytes) {
  Dlg::dlg d = Dlg::load_dlg("robust", bytes);
  std::string again;
  Dlg::save_dlg(d, again);
  Dlg::load_dlg("robust", again);
}

// A D file using most constructs, and a TRA file.
const std::string sample_d =
    "BEGIN ~X~ 1\n"
    "IF WEIGHT #2 ~True()~ THEN BEGIN a SAY ~hi~ [S1] ~hey~ = @1 = #3\n"
    "  IF ~~ THEN REPLY ~r~ DO ~A()~ JOURNAL #4 FLAGS 0x10 GOTO b\n"
    "  + ~T()~ + @2 EXTERN Y c\n"
    "  COPY_TRANS Z 3\n"
    "  APPENDI W IF ~~ w SAY ~w~ IF ~~ EXIT END END\n"
    "END\n"
    "CHAIN2 X a ~one~ == ~two~ END Y d\n"
    "APPEND Y IF ~~ d SAY ~~~~~wide ~ text~~~~~ IF ~~ EXIT END END\n"
    "EXTEND_TOP Y 1 2 #1 IF ~~ EXIT END\n"
    "ALTER_TRANS Y BEGIN 1 END BEGIN 0 END BEGIN ~FLAGS~ ~3~ ~EPILOGUE~ ~EXIT~ END\n"
    "CHAIN IF ~C()~ THEN X l ~a~ == Y ~b~ BRANCH ~D()~ BEGIN == Z ~c~ END EXIT\n"
    "I_C_T4 X 1 v == Y ~x~ END\n"
    "/* a comment */ // and another\n"
    "REPLACE_ACTION_TEXT_PROCESS X ~a~ ~B()~ Y\n";
// Covers the three quote characters, a sound in brackets, a second text for the same entry, a
// plain string number and texts joined with ^.
const std::string sample_tra = "@1 = ~one~ [S] ~une~\n@2 = \"two\" @3 = %three% @4 = #5 @5 = a ^ b\n";

const std::vector<std::string> d_pieces = {"~", "\"", "%", "~~~~~", "[", "]", "#", "@", "!", "=", "==", "+", "^",
                                           "/*", "*/", "//", "\n", " ", "BEGIN", "END", "IF", "THEN", "SAY",
                                           "GOTO", "EXIT", "EXTERN", "APPENDI", "CHAIN", "BRANCH", "-", "99999999999"};

// Works as parse_ids does, but takes the grammar's entry point as a callable, so the D, TRA and
// log grammars can share the error handling and the check for leftovers.
template <class F>
void parse_quietly(const std::string& name, const std::string& text, F&& entry) {
  try {
    Util::parse_file(true, Util::String(name, text), "parsing", [&](Lexbuf& lb) { return entry(lb); });
  } catch (const Varnu_error&) {
  }
  // Reached after a success as well as after a caught error. The throw stands outside the try
  // block, so the handler above cannot swallow it.
  if (Util::context_depth() != 0 || Parsing::depth() != 0)
    throw std::logic_error(Util::sprintf("parse left open: %d contexts, %d parsers", Util::context_depth(),
                                         Parsing::depth()));
}

TEST(Robustness, DAndTraTexts) {
  Log_capture log;
  // Drops a game that an earlier test in the same process may have left, so these parses start
  // with none loaded.
  Load::current_game.reset();
  auto d = [](const std::string& text) {
    parse_quietly("damaged.d", text, [](Lexbuf& lb) { return Dparser::d_file(Dlexer::initial, lb); });
  };
  // Each damaged text goes through both grammars. The first call swallows its Varnu_error, so the
  // log grammar still gets its turn after a failed TRA parse.
  auto tra = [](const std::string& text) {
    parse_quietly("damaged.tra", text, [](Lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb); });
    parse_quietly("damaged.log", text, [](Lexbuf& lb) { return Dparser::log_file(Dlexer::initial, lb); });
  };
  ::Test::Robust::Options o;
  o.random_cases = 1000;
  o.field_step = 7;
  ::Test::Robust::expect_robust_on(::Test::Robust::damaged_forms(sample_d, o), d, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(sample_d, d_pieces, 3000), d, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(sample_tra, d_pieces, 2000), tra, o);
}

TEST(Robustness, Dlg) {
  Log_capture log;
  // A global switch, off for this test and turned on again at the end, because later tests in the
  // same process see its value.
  Dlg::emit_from = false;
  ::Test::Robust::Options o;
  o.random_cases = 1500;
  ::Test::Robust::expect_robust(sample_dlg(), read_dlg, o);
  Dlg::emit_from = true;
}

}  // namespace
