// D files parsed into D actions: every construct, the current unit, queued
// actions, multi-text states, chains and their line numbers, ALTER_TRANS
// checks, the string hooks, and errors with their positions.

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "d_describe.h"
#include "dc_fixture.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"
#include "test_support.h"

namespace {

// The name test.d is what the error reports checked below quote.
std::vector<Dc::d_action> parse_d(const std::string& text) { return ::Test::parse_d(text, "test.d"); }

// The run-wide counters as they stand: the number of the last label drawn
// and of the next chain line.
struct Counters {
  int label, line;
  // Building one draws a label itself, so it has to come directly before the parse it serves; a
  // chain parsed in between would shift the numbers. The 7 characters cut off are the prefix
  // !chain_.
  Counters() {
    const std::string l = Dc::chain_label();
    label = std::stoi(l.substr(7));
    line = Dc::get_c3du_counter() + 1;
  }
};

// "$L1" is the first label the parse draws, "$N0" its first line number.
std::string expand(std::string s, const Counters& c) {
  for (std::size_t at; (at = s.find('$')) != std::string::npos;) {
    // Skips the $ and its letter, then takes in all the digits, so $L10 is not read as $L1 and a
    // 0.
    std::size_t end = at + 2;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    const int k = std::stoi(s.substr(at + 2, end - at - 2));
    // Labels count from 1 because c.label is already used up, lines from 0 because c.line is the
    // next one to be given.
    const std::string v = s[at + 1] == 'L' ? "!chain_" + std::to_string(c.label + k) : std::to_string(c.line + k);
    s.replace(at, end - at, v);
  }
  return s;
}

struct Row {
  std::string d;
  std::string want;
};

void expect_parses(const std::vector<Row>& rows) {
  for (const auto& r : rows) {
    ::Test::Dc_state st;
    Log_capture log;  // trigger checks warn without a game
    // The current unit outlives a parse, so without the reset a row could lean on the BEGIN of the
    // row before.
    Dparser::current_unit.reset();
    // Read again for each row, since the rows before it have used up labels and line numbers.
    Counters c;
    std::vector<Dc::d_action> got;
    const std::string error = ::Test::error_of([&] { got = parse_d(r.d); });
    EXPECT_EQ(error, "") << r.d << "\n" << log.text();
    EXPECT_EQ(::Test::describe(got), expand(r.want, c)) << r.d;
  }
}

}  // namespace

TEST(Dparser, DialogueActions) {
  // Headers such as APPEND turn the name into upper case, REPLACE_SAY and SET_WEIGHT keep it as
  // written, and so does a GOTO, hence Sym(foo,b) under APPEND FOO. Texts joined by = become
  // several states linked by drawn labels: the trigger stays with the first and the transitions go
  // to the last. Numbers may be hexadecimal, so 0x11 gives 17.
  expect_parses({
      {"", ""},
      {"BEGIN foo", "CREATE FOO flags=0 "},
      {"BEGIN foo 0x11", "CREATE FOO flags=17 "},
      {"BEGIN FOO IF ~~ THEN BEGIN a SAY ~hi~ IF ~~ THEN EXIT END",
       "CREATE FOO flags=0 {a say=~hi~ [EXIT]}"},
      {"BEGIN FOO IF WEIGHT #3 ~True()~ a SAY #12 END",
       "CREATE FOO flags=0 {a w=3 if=~True()~ say=#12 }"},
      {"BEGIN FOO IF ~~ a SAY ~m~ [MS] ~f~ [FS] END", "CREATE FOO flags=0 {a say=~m~[MS]/~f~[FS] }"},
      {"BEGIN FOO IF ~~ a SAY ~a~ ^ ~b~ ^ c END", "CREATE FOO flags=0 {a say=~abc~ }"},
      {"BEGIN X IF ~~ THEN BEGIN a SAY ~x~ = ~y~ IF ~~ THEN EXIT END",
       "CREATE X flags=0 {a say=~x~ [Sym(X,$L1)]}{$L1 say=~y~ [EXIT]}"},
      {"BEGIN X IF ~T()~ a SAY ~x~ = ~y~ = ~z~ END",
       "CREATE X flags=0 {a if=~T()~ say=~x~ [Sym(X,$L1)]}{$L1 say=~y~ [Sym(X,$L2)]}{$L2 say=~z~ }"},
      {"APPEND foo IF ~~ a SAY ~x~ IF ~~ GOTO b END END", "APPEND FOO {a say=~x~ [Sym(foo,b)]}"},
      {"APPEND IF_FILE_EXISTS foo END", "APPEND FOO ife "},
      {"APPEND_EARLY foo IF ~~ a SAY ~x~ END END", "APPEND_EARLY FOO {a say=~x~ }"},
      {"APPEND_EARLY IF_FILE_EXISTS foo END", "APPEND_EARLY FOO ife "},
      {"EXTEND_TOP foo 1 2 #3 IF ~~ EXIT END", "EXTEND_TOP FOO (1,2) 3 [EXIT]"},
      {"EXTEND_BOTTOM foo a IF ~~ THEN GOTO b END", "EXTEND_BOTTOM FOO (a) - [Sym(foo,b)]"},
      {"EXTEND foo a END", "EXTEND_BOTTOM FOO (a) - "},
      {"REPLACE foo IF ~~ 0 SAY #1 END END", "REPLACE FOO {0 say=#1 }"},
      {"REPLACE_SAY foo 3 ~x~", "REPLACE_SAY foo 3 ~x~"},
      {"REPLACE_STATE_TRIGGER foo 1 ~T()~ 2 3", "REPLACE_STATE_TRIGGER FOO (1,2,3) ~T()~"},
      {"R_S_T foo 1 ~T()~", "REPLACE_STATE_TRIGGER FOO (1) ~T()~"},
      {"ADD_STATE_TRIGGER foo 4 ~T()~", "ADD_STATE_TRIGGER FOO (4) ~T()~"},
      {"ADD_TRANS_TRIGGER foo 4 ~T()~ 5", "ADD_TRANS_TRIGGER FOO (4,5) ~T()~ ()"},
      {"A_T_T foo 4 ~T()~ DO 0 2", "ADD_TRANS_TRIGGER FOO (4) ~T()~ (0,2)"},
      {"ADD_TRANS_ACTION foo BEGIN 1 2 END BEGIN 0 0x1 END ~X()~",
       "ADD_TRANS_ACTION FOO (1,2) (0,1) ~X()~"},
      {"REPLACE_TRANS_ACTION foo BEGIN a END BEGIN 3 END ~old~ ~new~",
       "REPLACE_TRANS_ACTION FOO (a) (3) ~old~ ~new~"},
      {"SET_WEIGHT foo 3 #-2", "SET_WEIGHT foo 3 -2"},
      {"REPLACE_TRIGGER_TEXT foo ~a~ ~b~", "REPLACE_TRIGGER_TEXT FOO ~a~ ~b~"},
      {"REPLACE_TRIGGER_TEXT_REGEXP foo ~a~ ~b~", "REPLACE_TRIGGER_TEXT FOO ~a~ ~b~ regexp"},
      {"R_T_T foo ~a~ ~b~", "REPLACE_TRIGGER_TEXT FOO ~a~ ~b~"},
      {"REPLACE_ACTION_TEXT foo ~a~ ~b~ bar baz", "REPLACE_ACTION_TEXT (FOO,BAR,BAZ) ~a~ ~b~"},
      {"REPLACE_ACTION_TEXT_REGEXP foo ~a~ ~b~", "REPLACE_ACTION_TEXT (FOO) ~a~ ~b~ regexp"},
      {"REPLACE_ACTION_TEXT_PROCESS foo ~a~ ~b~", "REPLACE_ACTION_TEXT (FOO) ~a~ ~b~"},
      {"R_A_T_P_R foo ~a~ ~b~ x", "REPLACE_ACTION_TEXT (FOO,X) ~a~ ~b~ regexp"},
  });
}

TEST(Dparser, TransitionsAndFeatures) {
  // In the short form + condition + reply, the condition may be ~~ or left out, and then no
  // trigger is stored. Of two REPLY features the second replaces the first, while two DO features
  // are joined. EXTERN puts the dialogue's name in upper case.
  expect_parses({
      {"BEGIN D IF ~~ s SAY ~x~ IF ~C()~ THEN REPLY ~r~ DO ~A()~ JOURNAL #5 FLAGS 0x200 GOTO t END",
       "CREATE D flags=0 {s say=~x~ [flags=512 reply=~r~ journal=#5 if=~C()~ do=~A()~ Sym(D,t)]}"},
      {"BEGIN D IF ~~ s SAY ~x~ + ~C()~ + ~r~ + t END", "CREATE D flags=0 {s say=~x~ [reply=~r~ if=~C()~ Sym(D,t)]}"},
      {"BEGIN D IF ~~ s SAY ~x~ + + ~r~ EXIT + ~~ + ~q~ SOLVED_JOURNAL ~j~ EXIT END",
       "CREATE D flags=0 {s say=~x~ [reply=~r~ EXIT][reply=~q~ solved=~j~ EXIT]}"},
      {"BEGIN D IF ~~ s SAY ~x~ IF ~~ UNSOLVED_JOURNAL @7 EXTERN other t IF ~~ EXTERN IF_FILE_EXISTS o u END",
       "CREATE D flags=0 {s say=~x~ [unsolved=@7 Sym(OTHER,t)][Sym(O,u,ife)]}"},
      // Two DO features: the second's text comes first, nothing between.
      {"BEGIN D IF ~~ s SAY ~x~ IF ~~ DO ~A()~ DO ~B()~ REPLY ~1~ REPLY ~2~ EXIT END",
       "CREATE D flags=0 {s say=~x~ [reply=~2~ do=~B()A()~ EXIT]}"},
      {"BEGIN D IF ~~ s SAY ~x~ COPY_TRANS other 3 COPY_TRANS_LATE o2 4 END",
       "CREATE D flags=0 {s say=~x~ [CopyTrans(OTHER,3)][CopyTransLate(O2,4)]}"},
  });
}

// APPENDI and CHAIN2 queue actions of their own after the file's actions,
// newest first; the current unit comes back after APPENDI.
TEST(Dparser, QueuedActionsAndTheCurrentUnit) {
  // State e stands after APPENDI Y, yet its GOTO leads to X, so the unit was put back. Z was
  // queued last and comes out first. In CHAIN2, == switches between the speaker and the current
  // unit x, while = stays with whoever spoke, so ~c~ is said by x.
  expect_parses({
      {"BEGIN X IF ~~ a SAY ~1~ IF ~~ GOTO b END "
       "APPENDI Y IF ~~ c SAY ~2~ IF ~~ GOTO d END END "
       "IF ~~ e SAY ~3~ IF ~~ GOTO f END "
       "APPENDI Z END",
       "CREATE X flags=0 {a say=~1~ [Sym(X,b)]}{e say=~3~ [Sym(X,f)]}\n"
       "APPEND Z \n"
       "APPEND Y {c say=~2~ [Sym(Y,d)]}"},
      {"BEGIN x CHAIN2 Speaker l1 ~a~ == ~b~ = ~c~ == ~d~ END Exit l2",
       "CREATE X flags=0 \nCHAIN SPEAKER l1 <Speaker ~a~> <x ~b~> <x ~c~> <Speaker ~d~> -> EXIT l2"},
  });
}

TEST(Dparser, Chains) {
  // In the BRANCH row the numbers run g 0, f 1, h 2, e 3, d 4. The branch's condition C goes
  // before a line's own with a space, while conditions inside one group are joined by a line
  // break. The interjecting copy forms lead back to the state they interject into, here D 4, and
  // I_C_T4 sets both marks that 2 and 3 set singly.
  expect_parses({
      // Lines of a group carry the conditions of the lines before them.
      {"CHAIN3 IF WEIGHT #2 ~T()~ THEN d l IF ~A~ THEN ~x~ = IF ~B~ THEN ~y~ = ~z~ DO ~X()~ EXIT",
       "CHAIN3 w=2 if=~T()~ D l <D $N0 if=~A~ ~x~> <D $N1 if=~A\nB~ ~y~> <D $N2 if=~A\nB~ ~z~ do=~X()~> [EXIT]"},
      // Continuations are numbered from the last to the first, the first
      // group last.
      {"CHAIN IF_FILE_EXISTS d l ~a~ == e ~b~ == IF_FILE_EXISTS f ~c~ = ~c2~ END g m",
       "CHAIN3 D(ife) l <D $N3 ~a~> <E $N2 ~b~> <F(ife) $N0 ~c~> <F(ife) $N1 ~c2~> [Sym(G,m)]"},
      // A BRANCH's continuations come before those after it.
      {"CHAIN d l ~a~ == e ~b~ BRANCH ~C~ BEGIN == f ~x~ == g IF ~B~ ~y~ END == h ~z~ EXTERN q r",
       "CHAIN3 D l <D $N4 ~a~> <E $N3 ~b~> <F $N1 if=~C~ ~x~> <G $N0 if=~C B~ ~y~> <H $N2 ~z~> [Sym(Q,r)]"},
      {"CHAIN d l ~a~ COPY_TRANS e 3", "CHAIN3 D l <D $N0 ~a~> [CopyTrans(E,3)]"},
      {"CHAIN d l ~a~ COPY_TRANS_LATE e 3", "CHAIN3 D l <D $N0 ~a~> [CopyTransLate(E,3)]"},
      {"CHAIN d l ~a~ END IF ~~ THEN REPLY ~r~ GOTO x + + ~s~ EXIT",
       "CHAIN3 D l <D $N0 ~a~> [reply=~r~ Sym(d,x)][reply=~s~ EXIT]"},
      {"INTERJECT d 4 Var == e ~a~ END f 5", "CHAIN3 D 4 var=Var <E $N0 ~a~> [Sym(F,5)]"},
      {"INTERJECT_COPY_TRANS d 4 Var == e ~a~ END", "CHAIN3 D 4 var=Var <E $N0 ~a~> [CopyTrans(D,4)]"},
      {"I_C_T2 d 4 V END", "CHAIN3 D 4 var=V ict2 [CopyTrans(D,4)]"},
      {"INTERJECT_COPY_TRANS3 d 4 V END", "CHAIN3 D 4 var=V ict3 [CopyTrans(D,4)]"},
      {"I_C_T4 d 4 V END", "CHAIN3 D 4 var=V ict2 ict3 [CopyTrans(D,4)]"},
  });
}

TEST(Dparser, AlterTrans) {
  ::Test::Dc_state st;
  Log_capture log;
  std::vector<Dc::d_action> got;
  // Numbers are converted, so 0x10 gives 16 and ~#0012~ gives #12, but #x is no number and stays a
  // text. Names keep the case they were written in, as solved_journal shows.
  EXPECT_EQ(::Test::error_of([&] { got = parse_d(
      "ALTER_TRANS foo BEGIN 1 END BEGIN 0 END BEGIN ~FLAGS~ 0x10 \"REPLY\" ~#0012~ %JOURNAL% ~@007~ "
      "solved_journal ~text~ EPILOGUE ~EXTERN a b~ EPILOGUE ~GOTO~ unsolved_journal ~#x~ END"); }), "") << log.text();
  EXPECT_EQ(::Test::describe(got),
            "ALTER_TRANS FOO (1) (0) (FLAGS=16,REPLY=#12,JOURNAL=@7,solved_journal=text,EPILOGUE=EXTERN a "
            "b,EPILOGUE=GOTO,unsolved_journal=#x)");
  // An epilogue that cannot be checked costs just a warning: the parse succeeds and both epilogues
  // are in the result.
  EXPECT_NE(log.text().find("WARNING: can not verify EPILOGUE parameter for ALTER_TRANS stuff list near line 1, column "),
            std::string::npos)
      << log.text();

  // A second capture keeps this error apart from the warnings above.
  Log_capture log2;
  // An unknown name fails with a message of its own, not as a Parse_error.
  EXPECT_EQ(::Test::error_of([] { parse_d("ALTER_TRANS foo BEGIN END BEGIN END BEGIN Color red END"); }),
            "Failure(\"DPUnknown ALTER_TRANS command: Color\")");
  EXPECT_NE(log2.text().find("ERROR: parsing [test.d]: Failure(\"DPUnknown ALTER_TRANS command: Color\")"),
            std::string::npos);
}

// Literal texts are collected once each; @N and !N do their work while the
// file is read.
TEST(Dparser, StringHooks) {
  // The game holds strings 0 to 2. The translation @5 has the same text as string 1 and @6 has one
  // the game lacks, so one is found and the other must be added.
  Load::game g = ::Test::string_game({::Test::tlk_entry("zero"), ::Test::tlk_entry("one"), ::Test::tlk_entry("two")});
  ::Test::Dc_state st(3);
  Log_capture log;
  ::Test::add_tra({{5, ::Test::literal("one")}, {6, ::Test::literal("brand new")}});

  // Without a game, references stay as written; a forced string fails.
  Dlg::start_collecting();
  Counters c;
  auto got = parse_d("BEGIN x IF ~~ a SAY @5 = ~lit~ = ~lit~ = ~other~ END");
  EXPECT_EQ(::Test::describe(got), expand("CREATE X flags=0 {a say=@5 [Sym(x,$L1)]}{$L1 say=~lit~ [Sym(x,$L2)]}"
                                          "{$L2 say=~lit~ [Sym(x,$L3)]}{$L3 say=~other~ }",
                                          c));
  // The newest text comes first, and ~lit~ is there once although two states use it. @5 is missing
  // because it was left unresolved.
  EXPECT_EQ(Dlg::stop_collecting(), (std::vector<Dlg::tlk_string>{::Test::literal("other"), ::Test::literal("lit")}));
  // A forced string is set at the moment it is read, which needs a game to set it in.
  EXPECT_EQ(::Test::error_of([] { parse_d("BEGIN x IF ~~ a SAY !1 ~forced~ END"); }),
            "Failure(\"cannot set strings at this point: no game loaded\")");

  Dc::game_while_loading = &g;
  got = parse_d("BEGIN x IF ~~ a SAY @5 IF ~~ REPLY @6 JOURNAL !2 #0 EXIT END");
  // @5 becomes #1 by its text, @6 gets the number after the game's last one, and !2 #0 yields #2
  // after giving string 2 the text of string 0.
  EXPECT_EQ(::Test::describe(got), "CREATE X flags=0 {a say=#1 [reply=#3 journal=#2 EXIT]}");
  EXPECT_EQ(g.dialog[2].text, "zero");  // copied from #0
  // Just @6 waits to be added, as @5 was found. A wrong count stops the test here, since the next
  // line reads the first entry.
  ASSERT_EQ(Dc::strings_to_add.size(), 1u);
  EXPECT_EQ(Dc::strings_to_add[0].lse_male, "brand new");
  // The exception does not say which reference is missing; the log does.
  EXPECT_EQ(::Test::error_of([] { parse_d("BEGIN x IF ~~ a SAY @9 END"); }), "Not_found");
  EXPECT_NE(log.text().find("ERROR: No translation provided for @9\n"), std::string::npos);
}

TEST(Dparser, ErrorsNameThePosition) {
  // BEGIN takes no closing END of its own, so the first row has one END too many. CHAIN2 is
  // refused here because no BEGIN comes before it. A value that is not a number ends in the same
  // exception as a syntax error, and the log tells them apart.
  struct Err {
    std::string d, error, report;
  } rows[] = {
      {"BEGIN x\nIF ~~ a SAY ~x~\n  END END", "Parsing.Parse_error", "[test.d] PARSE ERROR at line 3 column 1-9\nNear Text: END\n\tsyntax error"},
      {"IF", "Parsing.Parse_error", "[test.d] PARSE ERROR at line 1 column 0-1\nNear Text: IF\n\tsyntax error"},
      {"EXTEND_TOP_REGEXP foo 1 END", "Parsing.Parse_error", "Near Text: EXTEND_TOP_REGEXP\n\tsyntax error"},
      {"CHAIN2 x l ~a~ END y m", "Parsing.Parse_error", "syntax error"},
      {"BEGIN x ~bad flags~", "Parsing.Parse_error", "Not An Integer"},
      {"BEGIN x IF ~~ a SAY ~x~ IF ~~ FLAGS many EXIT END", "Parsing.Parse_error", "Not An Integer"},
      {"ADD_TRANS_ACTION foo BEGIN 1 END BEGIN one END ~X()~", "Parsing.Parse_error", "Not An Integer"},
  };
  for (const auto& r : rows) {
    ::Test::Dc_state st;
    Log_capture log;
    Dparser::current_unit.reset();
    EXPECT_EQ(::Test::error_of([&] { parse_d(r.d); }), r.error) << r.d;
    EXPECT_NE(log.text().find(r.report), std::string::npos) << r.d << "\n" << log.text();
  }
}

// Every construct that reads the current unit comes after a header that
// set it; read with none, it is a parse error.
TEST(Dparser, NoCurrentUnit) {
  ::Test::Dc_state st;
  Log_capture log;
  Dparser::current_unit.reset();
  {
    // get_current_unit is called outside a parse here, so an empty text is opened as test.d to
    // give the lexer context that a parse would have set up.
    Util::Context_scope scope(Util::lex_init_from_string("test.d", ""));
    EXPECT_EQ(::Test::error_of([] { Dparser::get_current_unit(); }), "Parsing.Parse_error");
  }
  EXPECT_NE(log.text().find("No current unit (use BEGIN)"), std::string::npos) << log.text();
  // The unit stays set after BEGIN, CHAIN3 and INTERJECT, and not after
  // APPEND ... END.
  parse_d("BEGIN x");
  // The unit is kept as written, not in the upper case of the action, and is still set once the
  // parse is over.
  EXPECT_EQ(Dparser::current_unit, "x");
  parse_d("APPEND y END");
  // The x of the parse before does not come back: APPEND leaves no unit at all.
  EXPECT_EQ(Dparser::current_unit, std::nullopt);
  parse_d("CHAIN c l ~a~ EXIT");
  EXPECT_EQ(Dparser::current_unit, "c");
  parse_d("INTERJECT i l v EXIT");
  EXPECT_EQ(Dparser::current_unit, "i");
}

// After a failed parse the queue does not reach the next file.
TEST(Dparser, QueueStartsEmptyAfterAFailure) {
  ::Test::Dc_state st;
  Log_capture log;
  // The APPENDI is complete and queued when the stray IF stops the parse.
  EXPECT_EQ(::Test::error_of([] { parse_d("BEGIN x APPENDI y END IF"); }), "Parsing.Parse_error");
  // A leftover would show as an APPEND Y beside the new dialogue.
  EXPECT_EQ(::Test::describe(parse_d("BEGIN z")), "CREATE Z flags=0 ");
}

// A second REPLY, DO or journal is reported in modder mode only; the parse
// goes on and the feature takes effect.
TEST(Dparser, SecondFeatureInModderMode) {
  const std::string d = "BEGIN x IF ~~ a SAY ~s~ + ~~ + ~one~ REPLY ~two~ DO ~A()~ DO ~B()~ "
                        "JOURNAL #1 SOLVED_JOURNAL #2 EXIT END";
  for (bool modder : {false, true}) {
    ::Test::Dc_state st;
    Log_capture log;
    Util::modder_mode = modder;
    auto got = parse_d(d);
    // Switched back before the checks, as the setting is shared by the whole program.
    Util::modder_mode = false;
    // The result is the same in both modes: the last reply and journal win, and the second action
    // goes before the first.
    EXPECT_EQ(::Test::describe(got), "CREATE X flags=0 {a say=~s~ [reply=~two~ solved=#2 do=~B()A()~ EXIT]}");
    const std::string text = log.text();
    for (const char* what : {"REPLY", "DO", "JOURNAL"}) {
      const std::string line = Util::sprintf("You may only have one %s per transition.  Recovering.", what);
      // The message must be there exactly when modder mode is on, so the silent case is tested
      // too.
      EXPECT_EQ(text.find(line) != std::string::npos, modder) << text;
    }
  }
}
