// What each D action does to a dialogue of the game: the compiled DLG
// bytes against the bytes of the dialogue expected, with the warnings and
// failures of out-of-range states, transitions and positions.

#include <functional>

#include "d_game.h"

using Test::D;
using Test::D_game;
using Test::S;
using Test::T;

namespace {

// FOO, as the game has it (dialog.tlk: "text 0" .. "text 9"; new strings
// get 10, 11, ...).
Dlg::dlg foo() {
  // Three states that the tests address by index: 0 and 2 carry triggers with weights 0 and 1, and
  // 1 has no trigger but three transitions, of which just the first has a trigger and just the
  // first two have actions. Many expectations below name these indices and texts, so adding or
  // reordering a state or transition here shifts the results of most tests in the file. Script
  // texts of the game end in "\r\n", while those compiled from D source end in "\n"; the expected
  // strings keep that difference.
  return D("FOO", {
                      S(1, {T().reply(2).to("FOO", 1), T().reply(3).exit()}, "True()\r\n", 0),
                      S(4,
                        {T().reply(5)
                             .trigger("Global(\"A\",\"GLOBAL\",1)\r\n")
                             .action("SetGlobal(\"B\",\"GLOBAL\",1)\r\n")
                             .exit(),
                         T().reply(6).action("NoAction()\r\n").to("BAR", 0), T().reply(7).exit()}),
                      S(8, {T().exit()}, "NumTimesTalkedTo(0)\r\n", 1),
                  });
}

// Target of FOO's state 1, transition 1. It has no trigger and no action, so a text replacement
// that runs over BAR has nothing to change.
Dlg::dlg bar() { return D("BAR", {S(9, {T().reply(2).exit()})}); }

// Both helpers return references into the dialogue passed in, so assigning through them edits the
// expected dialogue in place. The indices are not checked; a row must name a state and transition
// that FOO has.
Dlg::trans& tr(Dlg::dlg& d, int s, int t) { return *d.dialogue_states[s]->state_transitions[t]; }
Dlg::state& st(Dlg::dlg& d, int s) { return *d.dialogue_states[s]; }

// A row states its expectation as an edit of a fresh FOO, so whatever the edit leaves alone is
// asserted to stay byte for byte the same.
struct Row {
  const char* name;
  std::string d;
  std::function<void(Dlg::dlg&)> change;  // FOO as the game has it -> FOO compiled
};

}  // namespace

// Table test with one D source per row. The comparison covers the whole dialogue, so a side effect
// on a neighbouring state or transition fails the row as well.
TEST(DcActions, EachKindGivesTheDialogueExpected) {
  // In the APPEND row the new state takes index 3, after FOO's 0 to 2, so label x resolves to 3
  // while the numeric label 1 means the state FOO already has. "text 3" is found in the string
  // table and keeps index 3, and "new" is not there and gets 10. REPLACE gives no weight, and the
  // state keeps its weight of 1. In REPLACE_TRANS_ACTION the group \\(B\\) is written back twice,
  // so "B" becomes "BB".
  const Row rows[] = {
      {"APPEND",
       "APPEND FOO IF ~~ THEN BEGIN x SAY ~text 3~ IF ~~ THEN REPLY ~new~ GOTO x IF ~~ THEN GOTO 1 END END",
       [](Dlg::dlg& e) { e.dialogue_states.push_back(S(3, {T().reply(10).to("FOO", 3), T().to("FOO", 1)})); }},
      {"APPEND_EARLY", "APPEND_EARLY FOO IF ~True()~ THEN BEGIN x SAY ~text 3~ IF ~~ THEN EXIT END END",
       [](Dlg::dlg& e) { e.dialogue_states.push_back(S(3, {T().exit()}, "True()\n")); }},
      {"EXTEND_TOP", "EXTEND_TOP FOO 1 #1 IF ~~ THEN REPLY ~text 0~ EXIT END",
       [](Dlg::dlg& e) {
         // Position #1 means after one existing transition, so the new one lands at index 1,
         // between replies 5 and 6.
         auto& ts = st(e, 1).state_transitions;
         ts.insert(ts.begin() + 1, T().reply(0).exit());
       }},
      {"EXTEND_BOTTOM", "EXTEND_BOTTOM FOO 0 2 IF ~~ THEN REPLY ~text 0~ GOTO 2 END",
       [](Dlg::dlg& e) {
         // The labels 0 and 2 are both extended, and the two states get equal transitions. State 0
         // ends with three, state 2 with two.
         st(e, 0).state_transitions.push_back(T().reply(0).to("FOO", 2));
         st(e, 2).state_transitions.push_back(T().reply(0).to("FOO", 2));
       }},
      {"REPLACE", "REPLACE FOO IF ~NumTimesTalkedTo(1)~ THEN BEGIN 2 SAY ~text 5~ IF ~~ THEN EXIT END END",
       [](Dlg::dlg& e) { e.dialogue_states[2] = S(5, {T().exit()}, "NumTimesTalkedTo(1)\n", 1); }},
      {"REPLACE_SAY, with the name in lower case", "REPLACE_SAY foo 0 ~text 7~",
       [](Dlg::dlg& e) { st(e, 0).say_text = Dlg::TlkIndex{7}; }},
      {"REPLACE_STATE_TRIGGER", "REPLACE_STATE_TRIGGER FOO 0 ~NumTimesTalkedTo(1)~ 2",
       [](Dlg::dlg& e) { st(e, 0).entry_trigger = st(e, 2).entry_trigger = "NumTimesTalkedTo(1)\n"; }},
      {"ADD_STATE_TRIGGER", "ADD_STATE_TRIGGER FOO 0 ~NumTimesTalkedTo(1)~ 1",
       [](Dlg::dlg& e) {
         // The new trigger goes in front of the old one with "\r\n" between them. The blank line
         // in the result comes from the "\n" that already ends the compiled text.
         st(e, 0).entry_trigger = "NumTimesTalkedTo(1)\n\r\nTrue()\r\n";
         // State 1 has no trigger, yet the "\r\n" separator is still added. Transition triggers
         // behave differently, as the next row shows.
         st(e, 1).entry_trigger = "NumTimesTalkedTo(1)\n\r\n";
       }},
      {"ADD_TRANS_TRIGGER", "ADD_TRANS_TRIGGER FOO 1 ~NumTimesTalkedTo(1)~ DO 0 2",
       [](Dlg::dlg& e) {
         // DO 0 2 picks transitions 0 and 2, and transition 1 stays without a trigger. Transition
         // 0 already has a trigger, so the new text is put before it with the separator.
         tr(e, 1, 0).transition_trigger = "NumTimesTalkedTo(1)\n\r\nGlobal(\"A\",\"GLOBAL\",1)\r\n";
         // With no earlier trigger on the transition the new text stands alone, without a trailing
         // "\r\n".
         tr(e, 1, 2).transition_trigger = "NumTimesTalkedTo(1)\n";
       }},
      {"ADD_TRANS_TRIGGER on every transition", "ADD_TRANS_TRIGGER FOO 0 ~NumTimesTalkedTo(1)~",
       [](Dlg::dlg& e) { tr(e, 0, 0).transition_trigger = tr(e, 0, 1).transition_trigger = "NumTimesTalkedTo(1)\n"; }},
      {"ADD_TRANS_ACTION (a number the state lacks is skipped)",
       "ADD_TRANS_ACTION FOO BEGIN 1 END BEGIN 0 9 END ~DestroySelf()~",
       [](Dlg::dlg& e) { tr(e, 1, 0).transition_action = "DestroySelf()\n\r\nSetGlobal(\"B\",\"GLOBAL\",1)\r\n"; }},
      {"ADD_TRANS_ACTION on every transition", "ADD_TRANS_ACTION FOO BEGIN 0 END BEGIN END ~DestroySelf()~",
       [](Dlg::dlg& e) { tr(e, 0, 0).transition_action = tr(e, 0, 1).transition_action = "DestroySelf()\n"; }},
      {"REPLACE_TRANS_ACTION", "REPLACE_TRANS_ACTION FOO BEGIN 1 END BEGIN END ~\"\\(B\\)\"~ ~\"\\1\\1\"~",
       [](Dlg::dlg& e) { tr(e, 1, 0).transition_action = "SetGlobal(\"BB\",\"GLOBAL\",1)\r\n"; }},
      {"REPLACE_TRANS_ACTION on chosen transitions", "REPLACE_TRANS_ACTION FOO BEGIN 1 END BEGIN 1 END ~No~ ~Any~",
       [](Dlg::dlg& e) { tr(e, 1, 1).transition_action = "AnyAction()\r\n"; }},
      {"ALTER_TRANS",
       "ALTER_TRANS FOO BEGIN 1 END BEGIN 1 END BEGIN ~TRIGGER~ ~NumTimesTalkedTo(1)~ ~action~ ~DestroySelf()~ \"REPLY\" ~#3~ "
       "~SOLVED_JOURNAL~ ~text 4~ ~FLAGS~ ~0x200~ ~EPILOGUE~ ~GOTO 2~ END",
       [](Dlg::dlg& e) {
         // All the changes of one ALTER_TRANS apply to the same transition. The keys are given in
         // upper and lower case, quoted and with tildes, and are recognised alike.
         Dlg::trans& t = tr(e, 1, 1);
         t.transition_trigger = "NumTimesTalkedTo(1)\n";
         t.transition_action = "DestroySelf()\n";
         // "#3" is a string index, not a text, so no new string is made.
         t.reply_text = Dlg::TlkIndex{3};
         // "text 4" is already string 4 of the game, so the journal entry points to that index.
         t.journal_entry = std::pair{Dlg::journal_kind::SolvedJournal, Dlg::tlk_string(Dlg::TlkIndex{4})};
         // The flags are read with their hexadecimal prefix: 0x200 is 2 * 256 = 512. The value
         // replaces the flags as a whole number.
         t.transition_flags = 512;
         // GOTO names no dialogue, so the target is in FOO itself. It starts as a symbolic label
         // and must be resolved to a state index before the dialogue is written.
         t.next_target = Dlg::Absolute{"FOO", 2};
       }},
      {"ALTER_TRANS EPILOGUE to another dialogue and to the end",
       "ALTER_TRANS FOO BEGIN 0 END BEGIN 0 END BEGIN ~EPILOGUE~ ~EXTERN bar 0~ END "
       "ALTER_TRANS FOO BEGIN 1 END BEGIN 1 END BEGIN ~EPILOGUE~ ~EXIT~ \"REPLY\" ~#12x~ END",
       [](Dlg::dlg& e) {
         // The dialogue name is written as "bar" in the source and comes out in upper case.
         tr(e, 0, 0).next_target = Dlg::Absolute{"BAR", 0};
         // This transition led to BAR 0 before, so EXIT has to replace a target that was already
         // set.
         tr(e, 1, 1).next_target = Dlg::Exit{};
         // It gets 10 because it is the first new string after "text 0" to "text 9".
         tr(e, 1, 1).reply_text = Dlg::TlkIndex{10};  // the literal "#12x"
       }},
      {"SET_WEIGHT", "SET_WEIGHT foo 0 #5", [](Dlg::dlg& e) { st(e, 0).trigger_weight = 5; }},
      {"REPLACE_ACTION_TEXT", "REPLACE_ACTION_TEXT FOO ~\"B\"~ ~\"Q\"~ BAR",
       [](Dlg::dlg& e) { tr(e, 1, 0).transition_action = "SetGlobal(\"Q\",\"GLOBAL\",1)\r\n"; }},
      {"REPLACE_TRIGGER_TEXT", "REPLACE_TRIGGER_TEXT FOO ~rue\\|\"A\"~ ~X~",
       [](Dlg::dlg& e) {
         // The pattern has two alternatives and both state and transition triggers are searched.
         // In "True()" the part "rue" becomes X, which leaves "TX()".
         st(e, 0).entry_trigger = "TX()\r\n";
         // The second alternative includes the quotes, so "A" with its quotes is replaced by a
         // bare X. "GLOBAL" is not touched, because its A is not enclosed in quotes.
         tr(e, 1, 0).transition_trigger = "Global(X,\"GLOBAL\",1)\r\n";
       }},
      {"COPY_TRANS copies before the actions, COPY_TRANS_LATE after them",
       "APPEND FOO IF ~~ THEN BEGIN early SAY ~text 0~ COPY_TRANS FOO 1 END "
       "IF ~~ THEN BEGIN late SAY ~text 0~ COPY_TRANS_LATE FOO 1 IF ~~ THEN EXIT END END "
       "ADD_TRANS_ACTION FOO BEGIN 1 END BEGIN 2 END ~DestroySelf()~",
       [](Dlg::dlg& e) {
         // Snapshot for COPY_TRANS, taken before the expected action is set. The transitions are
         // duplicated because the assignment below must not show up in these copies.
         std::vector<Dlg::trans_ptr> before;
         for (const auto& t : st(e, 1).state_transitions) before.push_back(Dlg::duplicate_trans(*t));
         // ADD_TRANS_ACTION stands last in the source, yet the late copy must include its effect
         // and the early copy must not. This assignment therefore sits between the two snapshots.
         tr(e, 1, 2).transition_action = "DestroySelf()\n";
         std::vector<Dlg::trans_ptr> after;
         for (const auto& t : st(e, 1).state_transitions) after.push_back(Dlg::duplicate_trans(*t));
         // The state's own transition follows the copied ones, in the order in which they stand in
         // the source. The state ends with four transitions.
         after.push_back(T().exit());
         e.dialogue_states.push_back(S(0, before));
         e.dialogue_states.push_back(S(0, after));
       }},
      {"COPY_TRANS of a state that APPEND_EARLY added",
       "APPEND FOO IF ~~ THEN BEGIN n SAY ~text 1~ COPY_TRANS FOO e END END "
       "APPEND_EARLY FOO IF ~~ THEN BEGIN e SAY ~text 0~ IF ~~ THEN REPLY ~text 2~ GOTO 0 END END",
       [](Dlg::dlg& e) {
         // The APPEND_EARLY state comes second in the source but gets index 3, and n follows at 4.
         // That order is what lets COPY_TRANS in n find label e.
         e.dialogue_states.push_back(S(0, {T().reply(2).to("FOO", 0)}));
         e.dialogue_states.push_back(S(1, {T().reply(2).to("FOO", 0)}));
       }},
  };
  // The ASSERT ends the whole test at the first row that does not compile, so the rows after it
  // are not run. The trace names the failing row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    D_game g({foo(), bar()});
    // compile_error gives the failure as text, and an empty string means that the source compiled.
    // The log is printed to show the reason.
    ASSERT_EQ(g.compile_error(row.d), "") << g.log();
    Dlg::dlg expected = foo();
    row.change(expected);
    EXPECT_DLG(g, "FOO", expected);
  }
}

// The dialogues an action only reads (BAR here, named by REPLACE_ACTION_TEXT
// and by an EPILOGUE) are registered too and written unchanged.
TEST(DcActions, DialoguesOnlyReadAreRegisteredUnchanged) {
  D_game g({foo(), bar()});
  // BAR appears just as an extra dialogue to search. Its one transition has no action, so "B" is
  // found in FOO alone.
  g.compile("REPLACE_ACTION_TEXT FOO ~\"B\"~ ~\"Q\"~ BAR");
  EXPECT_DLG(g, "BAR", bar());
  EXPECT_EQ(Dc::loaded_dlgs.size(), 2u);
}

// EXTEND_TOP counts the position from the first transition and EXTEND_BOTTOM from the last. With
// #1 the new reply 9 therefore comes after 1 for TOP and before 3 for BOTTOM. Leaving the position
// out gives the same result as #0.
TEST(DcActions, ExtendPositions) {
  // A state with transitions A B C (replies 1 2 3) and T (reply 9).
  struct Case {
    const char* d;
    // Expected order of the replies after the insertion; 9 marks the new transition.
    std::vector<int> replies;
    // Compared for equality with the warnings in the log, so an empty string asserts that there
    // were none.
    std::string warning;
  };
  // The two rows with #5 still insert after warning. With three transitions they land where a
  // position of 2 would: after 1 and 2 for TOP, and before 2 and 3 for BOTTOM.
  const Case cases[] = {
      {"EXTEND_TOP ABC 0 #1", {1, 9, 2, 3}, ""},
      {"EXTEND_BOTTOM ABC 0 #1", {1, 2, 9, 3}, ""},
      {"EXTEND_TOP ABC 0 #0", {9, 1, 2, 3}, ""},
      {"EXTEND_BOTTOM ABC 0 #0", {1, 2, 3, 9}, ""},
      {"EXTEND_TOP ABC 0", {9, 1, 2, 3}, ""},
      {"EXTEND_BOTTOM ABC 0", {1, 2, 3, 9}, ""},
      {"EXTEND_TOP ABC 0 #5", {1, 2, 9, 3}, "WARNING: EXTEND_TOP #position 5 out of range 0-3\n"},
      {"EXTEND_BOTTOM ABC 0 #5", {1, 9, 2, 3}, "WARNING: EXTEND_BOTTOM #position 5 out of range 0-3\n"},
  };
  const Dlg::dlg abc = D("ABC", {S(0, {T().reply(1).exit(), T().reply(2).exit(), T().reply(3).exit()})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    D_game g({abc});
    // The table holds the head of the action, and the same new transition is appended to all of
    // them.
    ASSERT_EQ(g.compile_error(std::string(c.d) + " IF ~~ THEN REPLY ~text 9~ EXIT END"), "") << g.log();
    std::vector<Dlg::trans_ptr> ts;
    for (int r : c.replies) ts.push_back(T().reply(r).exit());
    EXPECT_DLG(g, "ABC", D("ABC", {S(0, ts)}));
    EXPECT_EQ(::Test::warnings(g.log()), c.warning);
  }
}

TEST(DcActions, ExtendFailuresAndSkippedStates) {
  // State 0 has no transitions at all, which makes an explicit position a case of its own.
  const Dlg::dlg two = D("TWO", {S(0, {}), S(1, {T().exit()})});
  {
    D_game g({two});
    // Even #0 fails on a state without transitions. The same extension without a position
    // succeeds, as the last block of this test shows.
    EXPECT_EQ(g.compile_error("EXTEND_BOTTOM TWO 0 #0 IF ~~ THEN EXIT END"),
              "Invalid_argument(\"index out of bounds\")");
  }
  {
    D_game g({two});
    // A negative position stops the compilation, unlike one that is too large, which gives a
    // warning.
    EXPECT_EQ(g.compile_error("EXTEND_TOP TWO 1 #-1 IF ~~ THEN EXIT END"),
              "Failure(\"EXTEND_TOP #position must be non-negative\")");
    // The log names the source being processed along with the failure.
    EXPECT_NE(g.log().find("ERROR: processing .D actions [test.d]: Failure(\"EXTEND_TOP #position must be "
                           "non-negative\")\n"),
              std::string::npos);
  }
  {
    // Label 40 names no state: warned twice and skipped; label 0 is still
    // extended.
    D_game g({two});
    ASSERT_EQ(g.compile_error("EXTEND_BOTTOM TWO 40 0 IF ~~ THEN EXIT END"), "");
    EXPECT_NE(g.log().find("WARNING: internal label [40] not found in processed DLG [TWO]\n"), std::string::npos);
    // The range printed ends with the number of states, here 2, although the labels are 0 and 1.
    EXPECT_NE(g.log().find("WARNING: EXTEND_BOTTOM state #40 out of range 0-2, SKIPPED\n"), std::string::npos);
    EXPECT_DLG(g, "TWO", D("TWO", {S(0, {T().exit()}), S(1, {T().exit()})}));
  }
}

// A number that names nothing is a hard failure for these actions. ADD_TRANS_ACTION differs: it
// skips transition 9, as its row in the table above shows.
TEST(DcActions, TransitionNumbers) {
  {
    D_game g({foo()});
    EXPECT_EQ(g.compile_error("ADD_TRANS_TRIGGER FOO 1 ~NumTimesTalkedTo(1)~ DO 9"), "Invalid_argument(\"index out of bounds\")");
  }
  {
    D_game g({foo()});
    // A word in place of a transition number is refused as a parse error, not as an index.
    EXPECT_EQ(g.compile_error("ADD_TRANS_TRIGGER FOO 1 ~NumTimesTalkedTo(1)~ DO x"), "Parsing.Parse_error");
  }
  {
    D_game g({foo()});
    // FOO has states 0 to 2. REPLACE_SAY does not warn and skip a missing state as EXTEND_BOTTOM
    // does.
    EXPECT_EQ(g.compile_error("REPLACE_SAY FOO 7 ~text 1~"), "Invalid_argument(\"index out of bounds\")");
  }
}

TEST(DcActions, ReplaceKeepsWeights) {
  {
    // Trivial weights (the triggered states are weighted 0, 1 in order): a
    // written weight is ignored.
    D_game g({foo()});
    ASSERT_EQ(g.compile_error("REPLACE FOO IF WEIGHT #5 ~True()~ THEN BEGIN 0 SAY ~text 1~ IF ~~ THEN EXIT END END"), "");
    EXPECT_NE(g.log().find("WARNING: REPLACE ignoring specified WEIGHT for state 0 (5).  DLG has trivial weights, "
                           "using weight from DLG (0).  Use SET_WEIGHT if you want to change state weights.\n"),
              std::string::npos)
        << g.log();
    Dlg::dlg e = foo();
    // The weight stays 0 and not the written 5, while text, trigger and transitions are those of
    // the new state.
    e.dialogue_states[0] = S(1, {T().exit()}, "True()\n", 0);
    EXPECT_DLG(g, "FOO", e);
  }
  {
    // State 1 evaluated before state 0: two deviations.
    const Dlg::dlg w = D("W", {S(0, {}, "True()\r\n", 1), S(1, {}, "NumTimesTalkedTo(1)\r\n", 0)});
    D_game g({w});
    // One block without a weight and one with a weight cover both warnings in a single
    // compilation.
    ASSERT_EQ(g.compile_error("REPLACE W IF ~True()~ THEN BEGIN 0 SAY ~text 2~ END "
                              "IF WEIGHT #7 ~NumTimesTalkedTo(1)~ THEN BEGIN 1 SAY ~text 3~ END END"),
              "");
    EXPECT_NE(g.log().find("WARNING: REPLACE specifies no WEIGHT for state 0 and DLG uses non-trivial weights.  "
                           "Using weight from DLG (1). [2]\n"),
              std::string::npos)
        << g.log();
    EXPECT_NE(g.log().find("WARNING: REPLACE ignoring specified WEIGHT for state 1 (7).  Using weight from DLG (0).  "
                           "Use SET_WEIGHT if you want to change state weights. [2]\n"),
              std::string::npos)
        << g.log();
    // The texts and triggers are new, but the weights 1 and 0 are carried over, so the evaluation
    // order of the game survives.
    EXPECT_DLG(g, "W", D("W", {S(2, {}, "True()\n", 1), S(3, {}, "NumTimesTalkedTo(1)\n", 0)}));
  }
  {
    D_game g({foo()});
    ASSERT_EQ(g.compile_error("REPLACE FOO IF ~~ THEN BEGIN 99 SAY ~text 1~ END END"), "");
    // The second line of the pattern checks that the label warning is followed by a location.
    EXPECT_NE(g.log().find("WARNING: internal label [99] not found in processed DLG [FOO]\n"
                           "Warning at "),
              std::string::npos);
    EXPECT_NE(g.log().find("WARNING: REPLACE 99 out of range 0-3\n"), std::string::npos);
    // The state for the unknown label is dropped, not appended.
    EXPECT_DLG(g, "FOO", foo());
  }
}

TEST(DcActions, AlterTransFailures) {
  struct Case {
    const char* d;
    const char* error;
  };
  const Case cases[] = {
      {"ALTER_TRANS FOO BEGIN 0 END BEGIN 0 END BEGIN ~EPILOGUE~ ~GOTO a b c~ END",
       "Failure(\"unknown transition in ALTER_STRING\")"},
      {"ALTER_TRANS FOO BEGIN 0 END BEGIN 0 END BEGIN ~FLAGS~ ~many~ END", "Failure(\"int_of_string\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    D_game g({foo()});
    // The first source has four words after EPILOGUE, which fits no known form of target. The
    // second gives flags that are not a number.
    EXPECT_EQ(g.compile_error(c.d), c.error);
  }
}

// The parser refuses an unknown change; the compiler names it as written.
TEST(DcActions, AlterTransUnknownChange) {
  D_game g({foo()});
  std::vector<Dc::sourced_action> job;
  // The action is built by hand because source text with this key would not get past the parser.
  job.push_back({"test.d", Dc::AlterTrans{"FOO", {"0"}, {0}, {{"Color", "red"}}}});
  // This overload takes a ready list of actions and throws, whereas compile_error turns the
  // failure into text.
  EXPECT_THROW(g.compile(std::move(job)), Failure);
  EXPECT_NE(g.log().find("ERROR: processing .D actions [test.d]: Failure(\"DCUnknown ALTER_TRANS command: Color\")\n"),
            std::string::npos)
      << g.log();
}

TEST(DcActions, AlterTransTextsAndTargets) {
  // The mark counts when the rest is a whole number: # gives a string index and @ a translation
  // reference. Otherwise the text is taken literally, mark included, as for "#12x" and the empty
  // text.
  EXPECT_EQ(Dc::get_lse("#123"), Dlg::tlk_string(Dlg::TlkIndex{123}));
  EXPECT_EQ(Dc::get_lse("@7"), Dlg::tlk_string(Dlg::TransRef{7}));
  EXPECT_EQ(Dc::get_lse("#12x"), Dlg::local_string("#12x"));
  EXPECT_EQ(Dc::get_lse(""), Dlg::local_string(""));
  // The number of words decides the target. Two words mean a label in the current dialogue
  // whatever the first word is, as "X 7" shows, and three words name another dialogue. Dialogue
  // names are put in upper case.
  EXPECT_EQ(Dc::get_next("EXIT", "foo"), Dlg::trans_next(Dlg::Exit{}));
  EXPECT_EQ(Dc::get_next("GOTO 7", "foo"), Dlg::trans_next(Dlg::Symbolic{"FOO", "7", false}));
  EXPECT_EQ(Dc::get_next("X 7", "foo"), Dlg::trans_next(Dlg::Symbolic{"FOO", "7", false}));
  EXPECT_EQ(Dc::get_next("EXTERN bar 3", "foo"), Dlg::trans_next(Dlg::Symbolic{"BAR", "3", false}));
  // Blanks around the text are not counted as words, although split_at_blanks keeps an empty
  // string for them.
  EXPECT_EQ(Dc::get_next(" GOTO 7 ", "foo"), Dlg::trans_next(Dlg::Symbolic{"FOO", "7", false}));
  EXPECT_THROW(Dc::get_next("", "foo"), Failure);
  EXPECT_THROW(Dc::get_next("EXTERN a b c", "foo"), Failure);
  // A run of blanks at either end yields one empty string, however long it is, and a text of
  // blanks alone yields an empty list.
  EXPECT_EQ(Dc::split_at_blanks("  a"), (std::vector<std::string>{"", "a"}));
  EXPECT_EQ(Dc::split_at_blanks("a  "), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(Dc::split_at_blanks(" "), std::vector<std::string>{});
}

// The dialogues named by patterns: found in the index by a prefix without
// regard to case, processed in the reverse order of the index, and loaded;
// a dialogue only in override/ is not found.
TEST(DcActions, PatternNamesSearchTheIndex) {
  const Dlg::dlg fo_a = D("FOA", {S(0, {T().action("Say(1)\r\n").exit()}, "Said(1)\r\n")});
  const Dlg::dlg fo_b = D("FOB", {S(0, {T().action("Say(1)\r\n").exit()}, "Said(1)\r\n")});
  const Dlg::dlg fo_x = D("FOX", {S(0, {T().action("Say(1)\r\n").exit()}, "Said(1)\r\n")});
  D_game g({fo_a, bar(), fo_b}, 10, {fo_x});
  // "fo" takes in FOA and FOB, and "nothing" matches no dialogue without causing a failure. In the
  // second action F.A matches FOA alone, so the trigger of FOB keeps its 1.
  g.compile("REPLACE_ACTION_TEXT_REGEXP fo ~1~ ~2~ nothing "
            "REPLACE_TRIGGER_TEXT_REGEXP ~F.A~ ~1~ ~3~");
  EXPECT_DLG(g, "FOA", D("FOA", {S(0, {T().action("Say(2)\r\n").exit()}, "Said(3)\r\n")}));
  EXPECT_DLG(g, "FOB", D("FOB", {S(0, {T().action("Say(2)\r\n").exit()}, "Said(1)\r\n")}));
  EXPECT_FALSE(Dc::loaded_dlgs.contains("FOX"));
  EXPECT_FALSE(Dc::loaded_dlgs.contains("BAR"));
}

TEST(DcActions, CopyTransOutOfRange) {
  D_game g({foo()});
  // The log says SKIPPED, but the whole compilation fails; the new state is not left without its
  // transitions.
  EXPECT_EQ(g.compile_error("APPEND FOO IF ~~ THEN BEGIN n SAY ~text 1~ COPY_TRANS FOO 7 END END"),
            "Failure(\"COPY_TRANS out of range\")");
  EXPECT_NE(g.log().find("ERROR: COPY_TRANS FOO state #7 out of range 0-3, SKIPPED\n"
                         "ERROR: Cannot process COPY_TRANS\n"
                         "ERROR: processing COPY_TRANS [test.d]: Failure(\"COPY_TRANS out of range\")\n"),
            std::string::npos)
      << g.log();
}

// A COPY_TRANS_LATE in transitions an EXTEND adds, and a COPY_TRANS in the
// states of an APPEND_EARLY to a dialogue of the game, are expanded where
// they stand, so the dialogue can be written.
TEST(DcActions, CopyTransWhereverItStands) {
  D_game g({foo()});
  g.compile("EXTEND_BOTTOM FOO 2 COPY_TRANS_LATE FOO 0 END "
            "APPEND_EARLY FOO IF ~~ THEN BEGIN e SAY ~text 0~ COPY_TRANS FOO 1 END END "
            "ADD_TRANS_ACTION FOO BEGIN 0 END BEGIN 0 END ~DestroySelf()~");
  Dlg::dlg e = foo();
  // This has to come before the duplicates below, because the late copy carries the action that
  // ADD_TRANS_ACTION gave to the first transition.
  tr(e, 0, 0).transition_action = "DestroySelf()\n";
  st(e, 2).state_transitions.push_back(Dlg::duplicate_trans(tr(e, 0, 0)));
  st(e, 2).state_transitions.push_back(Dlg::duplicate_trans(tr(e, 0, 1)));
  const Dlg::dlg game_foo = foo();
  // State 1 is not touched by the other actions, so the transitions of a fresh FOO are what the
  // copy must hold. The new state follows at index 3.
  e.dialogue_states.push_back(S(0, game_foo.dialogue_states[1]->state_transitions));
  EXPECT_DLG(g, "FOO", e);
}
