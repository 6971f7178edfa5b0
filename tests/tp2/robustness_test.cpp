// TP2 texts, damaged: truncations, byte damage, and the language's own
// delimiters and symbols inserted or text removed at random. Both lexers
// must read every damaged text to its end or stop with the program's own
// errors, and leave no parse context open.

#include "robustness.h"

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "tp2/tlexer.h"

using namespace std::string_literals;

namespace {

// The text should take the lexers through nested comments, long strings, references and an inlined
// file. The word with an apostrophe comes last because the LALR lexer stops there with a parse
// error, so everything before it is read by both lexers.
const std::string sample_tp2 =
    "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
    "/* nested /* comment */ still */ // line comment\n"
    "LANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~\n"
    "BEGIN @1 SUBCOMPONENT @2\n"
    "COPY_EXISTING ~sw1h01.itm~ ~override~\n"
    "  READ_LONG 0x64 off ELSE 0 WRITE_SHORT (off + 2) 0x1c\n"
    "  SAY 0x50 !100 ~Forced~ [SND] ~female~\n"
    "  x += 1 y <<= 2 z ^^= 3 $arr(~a~ %b%) = #-12\n"
    "  PATCH_IF a != b AND NOT c || d THEN BEGIN END\n"
    "OUTER_TEXT_SPRINT t ~~~~~long ~ text~~~~~\n"
    "<<<<<<<< inlined.tpa\r\nPRINT ~hi~\r\n>>>>>>>>\n"
    "PRINT don't\n";

// A bare run of eight "<" lexes as shifts, while the piece with a name and line end opens an
// inlined file. The s suffix keeps the NUL as a one-byte string; without it the piece would be
// empty. The long number overflows once it lands behind # or @.
const std::vector<std::string> pieces = {"~",        "\"",       "%",
                                         "~~~~~",    "[",        "]",
                                         "#",        "@",        "!",
                                         "=",        "+=",       "<<=",
                                         "^",        "^^",       "/*",
                                         "*/",       "//",       "\n",
                                         "\r",       "\t",       " ",
                                         "<<<<<<<<", ">>>>>>>>", "<<<<<<<< f\n",
                                         "'",        "\\",       "\xEF\xBB\xBF",
                                         "\0"s,      "-",        "99999999999",
                                         "#-",       "BEGIN",    "END",
                                         "COPY",     "PLUS",     "EXTEND",
                                         "VERSION"};

// Returns normally both at the end of input and on the program's own errors. The two broken rules
// raise std::logic_error, which the handler does not catch, so they reach the caller.
void lex_quietly(const std::string& text) {
  for (bool glr : {true, false}) {
    try {
      // Declared inside the try block so that unwinding closes the context before the depth is
      // checked below.
      Util::Context_scope scope(Util::lex_init_from_string("damaged.tp2", text));
      Lexbuf& lb = scope.lexbuf();
      std::int64_t last = -1;
      for (;;) {
        Tlexer::token t = glr ? Tlexer::initial(lb) : Toldlexer::initial(lb);
        // The end of input consumes nothing, so it must leave the loop before the progress check.
        if (t.k == Tlexer::kind::EOF_) break;
        // Every token consumes input.
        if (lb.position() <= last) throw std::logic_error("a token that reads nothing");
        last = lb.position();
      }
    } catch (const Varnu_error&) {
    }
    if (Util::context_depth() != 0) throw std::logic_error("a parse context left open");
  }
}

TEST(Robustness, Tp2Lexers) {
  Log_capture log;
  Util::report_input_errors = true;
  // The undamaged text goes first, so a failure here is not due to damage.
  ASSERT_NO_THROW(lex_quietly(sample_tp2));
  ::Test::Robust::Options o;
  o.random_cases = 1000;
  o.field_step = 5;
  ::Test::Robust::expect_robust_on(::Test::Robust::damaged_forms(sample_tp2, o), lex_quietly, o);
  ::Test::Robust::expect_robust_on(::Test::Robust::text_damage(sample_tp2, pieces, 3000),
                                   lex_quietly, o);
}

}  // namespace
