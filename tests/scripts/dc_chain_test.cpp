// Chains and interjections: the states each line gets in its speaker's
// dialogue, how they are linked, and the guarded transition an interjection
// adds to the state it interjects into.

#include "core/modder.h"
#include "d_game.h"

using Test::D;
using Test::D_game;
using Test::S;
using Test::T;

namespace {

// Speakers with one state each; FOO is interjected into.
Dlg::dlg one(const std::string& name) { return D(name, {S(9, {T().exit()})}); }

// State 0 has two transitions with one action and a third with another, which is what the
// INTERJECT_COPY_TRANS reports need. State 3 has no transitions and serves the failure case.
// Existing states keep their indices, as interjections just add transitions here.
Dlg::dlg foo() {
  return D("FOO", {
                      S(1, {T().reply(1).action("DestroySelf()\r\n").exit(),
                            T().reply(2).action("DestroySelf()\r\n").to("FOO", 1),
                            T().reply(3).action("NoAction()\r\n").exit()}),
                      S(2, {T().reply(4).to("FOO", 0)}),
                      S(3, {T().exit()}),
                      S(4),
                  });
}

// X, Y and Z each hold state 0, so the first state a chain adds to one of them gets index 1. The
// targets expected below count from there.
std::vector<Dlg::dlg> cast() { return {one("X"), one("Y"), one("Z"), foo()}; }

// The dialogue is taken by value and the new states go to the end, in the order in which the
// compiler must create them.
Dlg::dlg with(Dlg::dlg d, std::vector<Dlg::state_ptr> added) {
  for (auto& s : added) d.dialogue_states.push_back(std::move(s));
  return d;
}

// Returns duplicates, so a test can change the actions of the copies while the dialogue they came
// from keeps its own.
std::vector<Dlg::trans_ptr> transitions_of(const Dlg::dlg& d, int s) {
  std::vector<Dlg::trans_ptr> out;
  for (const auto& t : d.dialogue_states[s]->state_transitions) out.push_back(Dlg::duplicate_trans(*t));
  return out;
}

// A condition compiled from D source ends in "\n", not in the "\r\n" of game scripts.
const std::string t2 = "NumTimesTalkedTo(2)\n";

}  // namespace

// CHAIN2 over A (X), B (Y), C (X) from "start" to (Z, 4).
TEST(DcChain, Chain2AlternatesSpeakers) {
  D_game g(cast());
  g.compile("APPEND Y CHAIN2 X start ~text 1~ == ~text 2~ == ~text 3~ END Z 4 END");
  EXPECT_DLG(g, "X", with(one("X"), {S(1, {T().to("Y", 1)}), S(3, {T().to("Z", 4)})}));
  EXPECT_DLG(g, "Y", with(one("Y"), {S(2, {T().to("X", 2)})}));
}

TEST(DcChain, LinesWithConditionsLeadPastEachOther) {
  {
    // L1, L2 (condition t2), L3; EXIT.
    D_game g(cast());
    g.compile("CHAIN X c1 ~text 1~ == Y IF ~NumTimesTalkedTo(2)~ THEN ~text 2~ == X ~text 3~ EXIT");
    EXPECT_DLG(g, "X",
               with(one("X"), {S(1, {T().to("X", 2), T().trigger(t2).to("Y", 1)}), S(3, {T().exit()})}));
    EXPECT_DLG(g, "Y", with(one("Y"), {S(2, {T().to("X", 2)})}));
  }
  {
    // L1, L2 (condition t2); final transitions E1, E2.
    D_game g(cast());
    g.compile(
        "CHAIN X c1 ~text 1~ == Y IF ~NumTimesTalkedTo(2)~ THEN ~text 2~ "
        "END IF ~~ THEN REPLY ~text 5~ EXIT IF ~~ THEN REPLY ~text 6~ GOTO c1");
    EXPECT_DLG(g, "X",
               with(one("X"), {S(1, {T().reply(5).exit(), T().reply(6).to("X", 1), T().trigger(t2).to("Y", 1)})}));
    EXPECT_DLG(g, "Y", with(one("Y"), {S(2, {T().reply(5).exit(), T().reply(6).to("X", 1)})}));
  }
}

TEST(DcChain, LineActionJoinsTheFinalTransitionsAction) {
  D_game g(cast());
  g.compile("CHAIN X c ~text 1~ DO ~DestroySelf()~ == Y ~text 2~ END IF ~~ THEN DO ~NoAction()~ EXIT");
  // The DO of a line that is not the last goes on the link to the next line, so the final
  // transition of Y has just its own action.
  EXPECT_DLG(g, "X", with(one("X"), {S(1, {T().action("DestroySelf()\n").to("Y", 1)})}));
  EXPECT_DLG(g, "Y", with(one("Y"), {S(2, {T().action("NoAction()\n").exit()})}));
  // The same game is compiled into twice. The expected X holds the second chain alone, so the
  // dialogues loaded by the first compilation must be dropped.
  Dc::clear_state();
  g.compile("CHAIN X c ~text 1~ DO ~DestroySelf()~ END IF ~~ THEN DO ~NoAction()~ EXIT");
  // In a chain of one line both actions meet on one transition. The action of the final transition
  // comes first, then a "\n", then the DO of the line.
  EXPECT_DLG(g, "X", with(one("X"), {S(1, {T().action("NoAction()\n\nDestroySelf()\n").exit()})}));
}

TEST(DcChain, EntryTriggerAndWeightGoToTheFirstState) {
  D_game g(cast());
  g.compile("CHAIN IF WEIGHT #3 ~NumTimesTalkedTo(4)~ THEN X c ~text 1~ == Y ~text 2~ EXIT");
  // The condition and the weight decide when the chain is entered, so they belong to the state
  // itself and not to a link. Y gets neither.
  EXPECT_DLG(g, "X", with(one("X"), {S(1, {T().to("Y", 1)}, "NumTimesTalkedTo(4)\n", 3)}));
  EXPECT_DLG(g, "Y", with(one("Y"), {S(2, {T().exit()})}));
}

TEST(DcChain, InterjectAddsTheGuardedEntry) {
  D_game g(cast());
  g.compile("INTERJECT FOO 1 MyVar == Y IF ~NumTimesTalkedTo(3)~ THEN ~text 1~ END FOO 2");
  Dlg::dlg f = foo();
  // The guard is the variable being 0, followed by a space and the condition of the line. The
  // action sets the variable to 1, so the entry does not open again. It is added after the
  // transitions the state already has.
  f.dialogue_states[1]->state_transitions.push_back(T().trigger("Global(\"MyVar\",\"GLOBAL\",0) NumTimesTalkedTo(3)\n")
                                                       .action("SetGlobal(\"MyVar\",\"GLOBAL\",1)")
                                                       .to("Y", 1));
  EXPECT_DLG(g, "FOO", f);
  EXPECT_DLG(g, "Y", with(one("Y"), {S(1, {T().to("FOO", 2)})}));
}

// The first action of the interjected state goes with the entry; the
// chain's last state copies the state's transitions without actions (but
// with its own DO); the one different action is reported.
TEST(DcChain, InterjectCopyTrans2KeepsTheFirstAction) {
  D_game g(cast());
  // The setting is global, so the test switches it off again after compiling and before the
  // checks.
  Modder::set_modder({});
  g.compile("INTERJECT_COPY_TRANS2 FOO 0 V == Y ~text 1~ DO ~SetGlobal(\"Q\",\"GLOBAL\",1)~ END");
  Util::modder_mode = false;
  Dlg::dlg f = foo();
  std::vector<Dlg::trans_ptr> copies = transitions_of(f, 0);
  // The actions of the state are dropped from the copies. What remains is the DO of the last line,
  // which goes on all three.
  for (auto& t : copies) t->transition_action = "SetGlobal(\"Q\",\"GLOBAL\",1)\n";
  // The kept action follows the SetGlobal after a "\n" and retains its own "\r\n" from the game.
  f.dialogue_states[0]->state_transitions.push_back(T().trigger("Global(\"V\",\"GLOBAL\",0)")
                                                       .action("SetGlobal(\"V\",\"GLOBAL\",1)\nDestroySelf()\r\n")
                                                       .to("Y", 1));
  EXPECT_DLG(g, "FOO", f);
  EXPECT_DLG(g, "Y", with(one("Y"), {S(1, copies)}));
  // The second transition has the same action as the first and is not mentioned; NoAction() of the
  // third is the one that differs.
  const std::string report =
      "WARNING: I_C_T2: the interjection point (FOO 0) has multiple exit transitions that have different "
      "actions!\nFirst Action: ~DestroySelf()\r\n~\nOther Action: ~NoAction()\r\n~\n";
  EXPECT_NE(g.log().find(report), std::string::npos) << g.log();
  // Equal first and last positions mean a single occurrence. The check above is needed too,
  // because both searches would also agree if the text were absent.
  EXPECT_EQ(g.log().find(report), g.log().rfind(report));
  // The hint about another interjection must not appear, since NoAction() is not the first action
  // with a SetGlobal in front.
  EXPECT_EQ(g.log().find("It is possible"), std::string::npos);
  EXPECT_TRUE(Util::component_warnings);
}

TEST(DcChain, ActionComparison) {
  using C = Dc::action_comparison;
  EXPECT_EQ(Dc::action_compare(std::nullopt, std::nullopt), C::same);
  EXPECT_EQ(Dc::action_compare(std::string("A()"), std::nullopt), C::different);
  // Blanks and line ends do not count as a difference.
  EXPECT_EQ(Dc::action_compare(std::string("A( 1 )\r\n"), std::string("A(1)")), C::same);
  // The second action is explained when it is the first with a line before it that sets a GLOBAL
  // variable to 1. A LOCALS variable, or a SetGlobal on the same line as the rest, does not
  // qualify.
  EXPECT_EQ(Dc::action_compare(std::string("A()"), std::string("SetGlobal(\"W\",\"GLOBAL\",1)\r\nA()\r\n")),
            C::explained);
  EXPECT_EQ(Dc::action_compare(std::string("A()"), std::string("SetGlobal(\"W\",\"LOCALS\",1)\r\nA()\r\n")),
            C::different);
  EXPECT_EQ(Dc::action_compare(std::string("A()"), std::string("SetGlobal(\"W\",\"GLOBAL\",1) A()")), C::different);
  // An absent side leaves the other unchanged, and two present ones are joined by a "\n". This is
  // where the blank lines in joined actions come from, as compiled texts already end in one.
  EXPECT_EQ(Dc::combine_some(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(Dc::combine_some(std::string("a"), std::nullopt), "a");
  EXPECT_EQ(Dc::combine_some(std::nullopt, std::string("b")), "b");
  EXPECT_EQ(Dc::combine_some(std::string("a"), std::string("b")), "a\nb");
}

// Another mod's interjection at the same place explains the difference.
TEST(DcChain, InterjectCopyTrans2ExplainsAnotherInterjection) {
  // The second action is the first with a SetGlobal line before it, so the comparison finds it
  // explained. The variable name in the hint, Other, is taken from that line.
  const Dlg::dlg w = D("W", {S(1, {T().action("DestroySelf()\r\n").exit(),
                                   T().action("SetGlobal(\"Other\",\"GLOBAL\",1)\r\nDestroySelf()\r\n").exit()})});
  D_game g({w, one("Y")});
  Modder::set_modder({});
  g.compile("INTERJECT_COPY_TRANS2 W 0 V == Y ~text 1~ END");
  Util::modder_mode = false;
  EXPECT_NE(g.log().find("It is possible (but not guaranteed) that the difference is caused by another mod "
                         "interjecting here with the following ICT variable: ~Other~.\n"),
            std::string::npos)
      << g.log();
}

TEST(DcChain, InterjectCopyTrans3InterjectsEveryTail) {
  D_game g(cast());
  g.compile("INTERJECT_COPY_TRANS3 FOO 2 V == X ~text 1~ == Y ~text 2~ == X ~text 3~ END");
  const std::string guard = "Global(\"V\",\"GLOBAL\",0)", set = "SetGlobal(\"V\",\"GLOBAL\",1)";
  Dlg::dlg f = foo();
  // The shortest tail comes first. X 1 starts [3], Y 1 starts [2 3] and leads to X 2, and X 3
  // starts [1 2 3] and leads through Y 2 to X 4. The three entries share one variable, so taking
  // one of them closes the others.
  for (auto [d, s] : {std::pair{"X", 1}, {"Y", 1}, {"X", 3}})
    f.dialogue_states[2]->state_transitions.push_back(T().trigger(guard).action(set).to(d, s));
  EXPECT_DLG(g, "FOO", f);
  // Tails: [3], [2 3], [1 2 3]: six states.
  EXPECT_DLG(g, "X", with(one("X"), {S(3, {T().exit()}), S(3, {T().exit()}), S(1, {T().to("Y", 2)}),
                                     S(3, {T().exit()})}));
  EXPECT_DLG(g, "Y", with(one("Y"), {S(2, {T().to("X", 2)}), S(2, {T().to("X", 4)})}));
}

// Every pass of INTERJECT_COPY_TRANS4 carries the first action into its
// entry; the difference is reported once.
TEST(DcChain, InterjectCopyTrans4CarriesTheFirstActionInEveryPass) {
  D_game g(cast());
  Modder::set_modder({});
  g.compile("INTERJECT_COPY_TRANS4 FOO 0 V == X ~text 1~ == Y ~text 2~ END");
  Util::modder_mode = false;
  Dlg::dlg f = foo();
  std::vector<Dlg::trans_ptr> copies = transitions_of(f, 0);
  // The lines have no DO, so the copies are left without an action.
  for (auto& t : copies) t->transition_action.reset();
  const std::string guard = "Global(\"V\",\"GLOBAL\",0)", set = "SetGlobal(\"V\",\"GLOBAL\",1)\nDestroySelf()\r\n";
  // The tail [2] is entered at Y 1, and the tail [1 2] at X 1, which leads to Y 2. Both entries
  // carry DestroySelf() after their SetGlobal.
  for (auto [d, s] : {std::pair{"Y", 1}, {"X", 1}})
    f.dialogue_states[0]->state_transitions.push_back(T().trigger(guard).action(set).to(d, s));
  EXPECT_DLG(g, "FOO", f);
  EXPECT_DLG(g, "X", with(one("X"), {S(1, {T().to("Y", 2)})}));
  EXPECT_DLG(g, "Y", with(one("Y"), {S(2, copies), S(2, copies)}));
  const std::string report = "Other Action: ~NoAction()\r\n~\n";
  // There are two passes over the same state, so a report made in each pass would be found twice
  // here.
  EXPECT_EQ(g.log().find(report), g.log().rfind(report));
  EXPECT_NE(g.log().find(report), std::string::npos);
}

TEST(DcChain, MissingOptionalSpeakers) {
  {
    // The line of a missing IF_FILE_EXISTS speaker disappears; the lines
    // around it are linked directly.
    D_game g(cast());
    g.compile("CHAIN X c ~text 1~ == IF_FILE_EXISTS NOPE ~text 2~ == IF_FILE_EXISTS Y ~text 3~ EXIT");
    EXPECT_DLG(g, "X", with(one("X"), {S(1, {T().to("Y", 1)})}));
    EXPECT_DLG(g, "Y", with(one("Y"), {S(3, {T().exit()})}));
    EXPECT_FALSE(Dc::loaded_dlgs.contains("NOPE"));
  }
  {
    // A chain whose entry dialogue is missing goes whole.
    D_game g(cast());
    g.compile("CHAIN IF_FILE_EXISTS NOPE c ~text 1~ == X ~text 2~ EXIT");
    // X exists and has a line, but it is not loaded either, because the chain is dropped before
    // its other speakers are looked at.
    EXPECT_EQ(Dc::loaded_dlgs.size(), 0u);
  }
}

// An interjection whose every line belongs to a missing optional speaker
// says nothing: it is skipped with one log line, and the rest of the file
// applies (a tail of INTERJECT_COPY_TRANS3 likewise).
TEST(DcChain, InterjectionWithNoSpeakerLeftIsSkipped) {
  D_game g(cast());
  // The flag is global and another test may have set it already, so the check below compares it
  // with its earlier value.
  const bool warned = Util::component_warnings;
  g.compile(
      "INTERJECT FOO 1 V == IF_FILE_EXISTS NOPE ~text 1~ == IF_FILE_EXISTS GONE ~text 2~ END FOO 2 "
      "INTERJECT_COPY_TRANS3 FOO 2 W == X ~text 3~ == IF_FILE_EXISTS NOPE ~text 4~ END "
      "APPEND Y IF ~~ THEN BEGIN y SAY ~text 5~ END END");
  EXPECT_NE(g.log().find("Skipping the chain at FOO 1: the speaker of every line is a missing IF_FILE_EXISTS "
                         "dialogue\n"),
            std::string::npos)
      << g.log();
  // This comes from the tail [4] of the second action, whose one speaker is missing. The tail [3
  // 4] still has X and is used.
  EXPECT_NE(g.log().find("Skipping the chain at FOO 2:"), std::string::npos);
  EXPECT_EQ(g.log().find("WARNING"), std::string::npos) << g.log();
  EXPECT_EQ(Util::component_warnings, warned);
  Dlg::dlg f = foo();
  // One entry is expected, for the tail that starts with X. State 1 gets none, since the first
  // interjection was skipped as a whole.
  f.dialogue_states[2]->state_transitions.push_back(
      T().trigger("Global(\"W\",\"GLOBAL\",0)").action("SetGlobal(\"W\",\"GLOBAL\",1)").to("X", 1));
  EXPECT_DLG(g, "FOO", f);
  // With the NOPE line gone, text 3 is the last line left and takes the copied exit of FOO 2.
  EXPECT_DLG(g, "X", with(one("X"), {S(3, {T().exit()})}));
  EXPECT_DLG(g, "Y", with(one("Y"), {S(5)}));
}

TEST(DcChain, Failures) {
  struct Case {
    const char* d;
    const char* error;
  };
  // FOO 3 has no transitions, so there is no first action to keep. The second source interjects
  // without a line, and the third ends at a label that no state of FOO bears.
  const Case cases[] = {
      {"INTERJECT_COPY_TRANS2 FOO 3 V == X ~text 1~ END",
       "Failure(\"ERROR: CHAIN3: 'keep first do with first speaker' requires that you have at least one exit "
       "transition\")"},
      {"INTERJECT FOO 1 V END FOO 2", "Failure(\"CHAIN3 FOO 1 has no lines\")"},
      {"CHAIN X c ~text 1~ == Y ~text 2~ EXTERN FOO there", "Failure(\"cannot resolve label\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    D_game g(cast());
    EXPECT_EQ(g.compile_error(c.d), c.error);
  }
}

// A chain ending in COPY_TRANS_LATE: its last state copies the transitions
// as the other actions left them, each with the line's DO joined.
TEST(DcChain, ChainEndingInCopyTransLate) {
  D_game g(cast());
  g.compile(
      "CHAIN X c ~text 1~ DO ~DestroySelf()~ COPY_TRANS_LATE FOO 1 "
      "ADD_TRANS_ACTION FOO BEGIN 1 END BEGIN 0 END ~NoAction()~");
  // The one transition of FOO 1 has no action until ADD_TRANS_ACTION gives it NoAction(), though
  // that stands later in the source. The copied action comes first and the DO of the line second.
  EXPECT_DLG(g, "X",
             with(one("X"), {S(1, {T().reply(4).action("NoAction()\n\nDestroySelf()\n").to("FOO", 0)})}));
}
