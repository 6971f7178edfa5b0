// The D compiler's phases: new dialogues, dialogues loaded from the game
// (once, by a name of any case), IF_FILE_EXISTS, labels and their errors,
// texts turned into string-table indices in a fixed order, and the report
// of a failing phase.

#include "core/modder.h"
#include "d_game.h"

using Test::D;
using Test::D_game;
using Test::S;
using Test::T;

namespace {

using J = Dlg::journal_kind;

Dlg::dlg bar() { return D("BAR", {S(9, {T().reply(2).exit()}), S(8, {T().exit()})}); }

}  // namespace

// Every part of a state and a transition, texts of every form: @N is
// resolved while the file is read (its new text queued first); then a
// literal equal to an entry of dialog.tlk takes its index, new literals take
// the next indices in the order say, replies, journals of each state, and a
// text queued once is not queued again.
TEST(DcCompile, BeginCreatesTheDialogueWritten) {
  D_game g({bar()});
  ::Test::add_tra({{1, ::Test::literal("from the translation")}});
  g.compile(R"(
BEGIN new1 3
IF ~True()~ THEN BEGIN start SAY ~text 3~
  IF ~~ THEN REPLY ~first reply~ GOTO second
  IF ~Global("A","GLOBAL",1)~ THEN REPLY #4 DO ~SetGlobal("A","GLOBAL",2)~ JOURNAL ~a note~ EXTERN bar 1
  + ~NumTimesTalkedTo(1)~ + @1 SOLVED_JOURNAL ~from the translation~ EXIT
END
IF WEIGHT #0 ~NumTimesTalkedTo(2)~ THEN BEGIN second SAY ~say one~ = ~say two~
  IF ~~ THEN UNSOLVED_JOURNAL #5 FLAGS 0x200 GOTO start
END
)");
  EXPECT_DLG(g, "NEW1",
             D("NEW1",
               {S(3,
                  {T().reply(11).to("NEW1", 1),
                   T().reply(4)
                       .trigger("Global(\"A\",\"GLOBAL\",1)\n")
                       .action("SetGlobal(\"A\",\"GLOBAL\",2)\n")
                       .journal(12)
                       .to("BAR", 1),
                   T().reply(10).trigger("NumTimesTalkedTo(1)\n").journal(10, J::SolvedJournal).exit()},
                  "True()\n"),
                S(13, {T().to("NEW1", 2)}, "NumTimesTalkedTo(2)\n", 0),
                S(14, {T().journal(5, J::UnsolvedJournal).flags(512).to("NEW1", 0)})},
               3));
  ASSERT_EQ(Dc::strings_to_add.size(), 5u);
  EXPECT_EQ(Dc::strings_to_add[0].lse_male, "from the translation");
  EXPECT_EQ(Dc::strings_to_add[1].lse_male, "first reply");
  EXPECT_EQ(Dc::strings_to_add[4].lse_male, "say two");
  // BAR is only named by EXTERN: not loaded, not written.
  EXPECT_FALSE(Dc::loaded_dlgs.contains("BAR"));
  EXPECT_NE(g.log().find("Adding NEW1 to internal list of available DLGs\n"), std::string::npos);
}

// The last phase visits the dialogues in the order they were registered
// (BEGIN in phase 2 before the dialogues loaded in phase 3), so the new
// strings of one D file always get the same indices.
TEST(DcCompile, NewStringsFollowTheOrderOfRegistration) {
  D_game g({bar()});
  g.compile(
      "APPEND BAR IF ~~ THEN BEGIN a SAY ~bar text~ END END "
      "BEGIN ZED IF ~~ THEN BEGIN z SAY ~zed text~ END");
  std::vector<std::string> order;
  for (const Dlg::dlg& d : Dc::loaded_dlgs) order.push_back(d.dialogue_name);
  EXPECT_EQ(order, (std::vector<std::string>{"ZED", "BAR"}));
  EXPECT_DLG(g, "ZED", D("ZED", {S(10)}));
  Dlg::dlg b = bar();
  b.dialogue_states.push_back(S(11));
  EXPECT_DLG(g, "BAR", b);
}

// One file is one dialogue: names in any case find the same dialogue,
// which is read from the game once.
TEST(DcCompile, DialogueNamesAreCaseBlind) {
  D_game g({bar()});
  g.compile(
      "APPEND bar IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN GOTO 0 END END "
      "REPLACE_SAY Bar a ~text 2~ "
      "SET_WEIGHT bAR 0 #4 "
      "EXTEND_BOTTOM BAR a IF ~~ THEN EXTERN bAr 1 END");
  ASSERT_EQ(Dc::loaded_dlgs.size(), 1u);
  EXPECT_EQ(Dc::loaded_dlgs.find("bar"), Dc::loaded_dlgs.find("BAR"));
  Dlg::dlg b = bar();
  b.dialogue_states[0]->trigger_weight = 4;
  b.dialogue_states.push_back(S(2, {T().to("BAR", 0), T().to("BAR", 1)}));
  EXPECT_DLG(g, "BAR", b);
  const std::size_t loaded = g.log().find("[BAR.DLG] loaded");
  EXPECT_NE(loaded, std::string::npos) << g.log();
  EXPECT_EQ(g.log().find("DLG] loaded"), g.log().rfind("DLG] loaded")) << g.log();
}

TEST(DcCompile, DialogueTableIsCaseBlind) {
  Dc::dlg_table t;
  t.add(D("Foo", {}));
  EXPECT_NE(t.find("FOO"), nullptr);
  EXPECT_EQ(t.find("foo"), t.find("FOO"));
  EXPECT_THROW(t.add(D("FOO", {})), Invalid_argument);
  EXPECT_EQ(t.size(), 1u);
}

TEST(DcCompile, BeginWithAppendNeedsNoGameFile) {
  D_game g;
  g.compile("BEGIN FOO IF ~~ THEN BEGIN a SAY ~text 0~ END APPEND FOO IF ~~ THEN BEGIN b SAY ~text 1~ END END");
  EXPECT_DLG(g, "FOO", D("FOO", {S(0), S(1)}));
  EXPECT_EQ(g.log().find("loaded"), std::string::npos) << g.log();
}

TEST(DcCompile, BeginTwice) {
  D_game g;
  std::vector<Dc::sourced_action> job = g.parse("BEGIN foo", "a.d");
  for (auto& a : g.parse("BEGIN FOO", "b.d")) job.push_back(std::move(a));
  EXPECT_THROW(g.compile(std::move(job)), Failure);
  EXPECT_NE(g.log().find("BEGIN FOO when FOO is already loaded/created\n"
                         "(you should say BEGIN FOO exactly once and before APPEND FOO, etc.)\n"
                         "ERROR: preprocessing CREATE [b.d]: Failure(\"invalid D file\")\n"),
            std::string::npos)
      << g.log();
  // Without clear_state, a later compile of the same run still holds FOO.
  EXPECT_EQ(g.compile_error("BEGIN FOO"), "Failure(\"invalid D file\")");
  Dc::clear_state();
  EXPECT_EQ(g.compile_error("BEGIN FOO"), "");
}

TEST(DcCompile, IfFileExists) {
  D_game g({bar()});
  g.write("override/EMPTY.DLG", "");
  // The whole action goes when its dialogue is missing (an empty file is
  // missing too); the transition goes when its EXTERN dialogue is.
  g.compile(
      "APPEND IF_FILE_EXISTS NOPE IF ~~ THEN BEGIN a SAY ~text 1~ END END "
      "APPEND_EARLY IF_FILE_EXISTS EMPTY IF ~~ THEN BEGIN a SAY ~text 1~ END END "
      "APPEND BAR IF ~~ THEN BEGIN a SAY ~text 1~ "
      "  IF ~~ THEN EXTERN IF_FILE_EXISTS NOPE 3 "
      "  IF ~~ THEN EXTERN IF_FILE_EXISTS EMPTY 3 "
      "  IF ~~ THEN EXTERN IF_FILE_EXISTS BAR 1 END END");
  EXPECT_EQ(Dc::loaded_dlgs.size(), 1u);
  Dlg::dlg b = bar();
  b.dialogue_states.push_back(S(1, {T().to("BAR", 1)}));
  EXPECT_DLG(g, "BAR", b);

  Dc::clear_state();
  EXPECT_EQ(g.compile_error("APPEND NOPE IF ~~ THEN BEGIN a SAY ~text 1~ END END"),
            "Failure(\"resource [NOPE.DLG] not found for 'APPEND'\")");
  EXPECT_NE(g.log().find("ERROR: preprocessing APPEND_EARLY [test.d]: Failure(\"resource [NOPE.DLG] not found for "
                         "'APPEND'\")\n"),
            std::string::npos)
      << g.log();
}

TEST(DcCompile, LabelErrors) {
  struct Case {
    const char* d;
    const char* error;
    const char* message;
  };
  const Case cases[] = {
      {"BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN GOTO b END "
       "IF ~~ THEN BEGIN b SAY ~text 1~ END IF ~~ THEN BEGIN b SAY ~text 2~ END",
       "Failure(\"cannot resolve label\")",
       "ERROR: internal label [b] appears 2 times in processed DLG [X]\n"
       "ERROR: postprocessing [X]: Failure(\"cannot resolve label\")\n"},
      {"BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN GOTO 12 END", "",
       "WARNING: internal label [12] not found in processed DLG [X]\n"},
      {"BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN GOTO xyz END IF ~~ THEN BEGIN 7 SAY ~text 1~ END",
       "Failure(\"cannot resolve label\")",
       "ERROR: Cannot resolve internal symbolic label [xyz] for DLG [X]\nKnown labels: a 7\n"},
      {"BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN EXTERN NOPE 4 END", "", ""},
      {"BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN EXTERN NOPE there END",
       "Failure(\"cannot resolve label\")",
       "ERROR: Cannot resolve external symbolic label [there] for DLG [NOPE]\n"},
      {"BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN EXTERN BAR there END",
       "Failure(\"cannot resolve label\")",
       "ERROR: Cannot resolve external symbolic label [there] for DLG [BAR]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    D_game g({bar()});
    EXPECT_EQ(g.compile_error(c.d), c.error);
    EXPECT_NE(g.log().find(c.message), std::string::npos) << g.log();
  }
  {
    // GOTO 12 resolves to 12 after its warning.
    D_game g;
    g.compile("BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN GOTO 12 END");
    EXPECT_DLG(g, "X", D("X", {S(1, {T().to("X", 12)})}));
  }
}

TEST(DcCompile, MissingExternInModderMode) {
  D_game g;
  Modder::set_modder({{"MISSING_EXTERN", "FAIL"}});
  EXPECT_EQ(g.compile_error("BEGIN X IF ~~ THEN BEGIN a SAY ~text 1~ IF ~~ THEN EXTERN NOPE 4 END"),
            "Modder.Modder_error(\"WARNING: couldn't find the file NOPE.DLG for EXTERN\n\")");
  Util::modder_mode = false;
}

// A string that cannot be resolved names its dialogue.
TEST(DcCompile, UnresolvedStringNamesTheDialogue) {
  D_game g;
  EXPECT_THROW(g.compile(g.parse("BEGIN X IF ~~ THEN BEGIN a SAY @5 END", "test.d", false)), Not_found);
  EXPECT_NE(g.log().find("ERROR: No translation provided for @5\n"
                         "ERROR: cannot resolve strings in X\n"
                         "ERROR: postprocessing [X]: Not_found\n"),
            std::string::npos)
      << g.log();
}

// Numbers from a mod's source ($ in the templates) reach every index the
// compiler uses: each is checked, and a bad one fails the compile with an error (never a
// crash, which the sanitizers would report).
TEST(DcCompile, OutlandishNumbersFailCleanly) {
  const char* numbers[] = {"-1", "0", "1", "2", "99", "2147483647", "-2147483648", "0x7fffffff"};
  const char* templates[] = {
      "EXTEND_TOP BAR $ #$ IF ~~ THEN EXIT END",
      "EXTEND_BOTTOM BAR $ #$ IF ~~ THEN GOTO $ END",
      "REPLACE BAR IF ~~ THEN BEGIN $ SAY #$ END END",
      "REPLACE_SAY BAR $ #$",
      "SET_WEIGHT BAR $ #$",
      "REPLACE_STATE_TRIGGER BAR $ ~True()~",
      "ADD_STATE_TRIGGER BAR $ ~True()~",
      "ADD_TRANS_TRIGGER BAR $ ~True()~ DO $",
      "ADD_TRANS_ACTION BAR BEGIN $ END BEGIN $ END ~DestroySelf()~",
      "REPLACE_TRANS_ACTION BAR BEGIN $ END BEGIN $ END ~a~ ~b~",
      "ALTER_TRANS BAR BEGIN $ END BEGIN $ END BEGIN ~FLAGS~ ~$~ ~EPILOGUE~ ~GOTO $~ END",
      "APPEND BAR IF ~~ THEN BEGIN x SAY #1 COPY_TRANS BAR $ END END",
      "APPEND BAR IF ~~ THEN BEGIN x SAY #1 COPY_TRANS_LATE BAR $ END END",
      "INTERJECT_COPY_TRANS4 BAR $ V == BAR ~text 1~ == BAR ~text 2~ END",
      "INTERJECT BAR $ V == BAR ~text 1~ EXTERN BAR $",
  };
  D_game g({bar()});
  for (const char* t : templates) {
    for (const char* n : numbers) {
      std::string d = t;
      for (std::size_t at; (at = d.find('$')) != std::string::npos;) d.replace(at, 1, n);
      SCOPED_TRACE(d);
      Dc::clear_state();
      try {
        g.compile(d);
        for (Dlg::dlg& dlg : Dc::loaded_dlgs) ::Test::dlg_bytes(dlg);
      } catch (const Varnu_error&) {
      }
    }
  }
}
