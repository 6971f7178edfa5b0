// Dialogues written as D text: the header variants, every part of states
// and transitions, the switches that change the text, the coupled
// translation file and its run-wide numbering, weights, state selection,
// the states of other dialogues, failures, and the REPLACE comparison.

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "../core/log_capture.h"
#include "d_game.h"
#include "emit_state.h"
#include "test_support.h"

using J = Dlg::journal_kind;

namespace {

using ::Test::D;
using ::Test::Emit_state;
using ::Test::S;
using ::Test::T;

// A transition to a target the builder has no word for.
Dlg::trans_ptr with_next(const T& t, Dlg::trans_next next) {
  // Serves the targets that emission has to refuse, such as Symbolic and CopyTrans, which are put
  // in place of the one the builder set.
  Dlg::trans_ptr p = t;
  p->next_target = std::move(next);
  return p;
}

// A state whose say text is not a string-table index.
Dlg::state_ptr S_of(Dlg::tlk_string say, std::vector<Dlg::trans_ptr> ts) {
  // The say text goes in as given and the trigger is empty, so a failure in such a state comes
  // from the say text alone.
  return Dlg::make_state_trans(std::move(say), "", std::move(ts));
}

// The position in the table is the string reference the tests use. Entry 5 contains tildes and so
// has to be written in double quotes, while entry 7 contains all three quote characters and cannot
// be written in any of the short forms.
const Tlk::tlk& male() {
  static const Tlk::tlk t = {
      ::Test::tlk_entry("Hello, traveller.", "GREET01"),
      ::Test::tlk_entry("Who are you?"),
      ::Test::tlk_entry("Farewell."),
      ::Test::tlk_entry("Quest started."),
      ::Test::tlk_entry("Tell me more."),
      ::Test::tlk_entry("Something ~odd~"),
      ::Test::tlk_entry("New."),
      ::Test::tlk_entry("bad\"%~"),
  };
  return t;
}
// Entry 0 differs by its sound, entry 1 by its text; the table ends early.
const Tlk::tlk& female() {
  // With only three entries, references from 3 upwards have no female text, and the output then
  // shows the male one alone. Where either the text or the sound differs, both are written.
  static const Tlk::tlk t = {::Test::tlk_entry("Hello, traveller.", "GREETF"), ::Test::tlk_entry("Who are you, dear?"),
                             ::Test::tlk_entry("Farewell.")};
  return t;
}

// A dialogue with every part of states and transitions.
Dlg::dlg greet() {
  // State 0 leads to a state of its own dialogue and to an exit, state 1 to another dialogue and
  // to an exit, so GOTO, EXTERN and EXIT are all covered. Some triggers and actions end in CR LF,
  // which must come out as a plain line feed.
  return D("GREET", {S(0,
                       {T().reply(1).to("GREET", 1), T().reply(2)
                                                         .journal(3, J::Journal)
                                                         .trigger("Global(\"X\",\"GLOBAL\",1)\r\n")
                                                         .action("SetGlobal(\"X\",\"GLOBAL\",2)\r\n")
                                                         .flags(1024)},
                       "NumTimesTalkedTo(0)\r\n", 0),
                     S(4, {T().journal(3, J::SolvedJournal).action("DisplayString(Myself,5)\r\n").to("OTHER", 7),
                           T().journal(1, J::UnsolvedJournal).trigger("True()")})});
}

// Everything one emission leaves behind: the two texts, the log, standard output and the printed
// form of an exception, empty if there was none.
struct Emitted {
  std::string d, tra, log, out, error;
};

// A re-printer that shows the reference it was given for entry 5.
std::string fake_reprint(const std::string&, const Dlg::strref_text& f) { return "R(" + f(5) + ")"; }

// Exceptions are turned into text instead of passing through, so that a test can also look at what
// had been written before the failure. Leaving out the translation text is what switches
// translation output off; "out.d" serves only as a name for the messages.
Emitted emit(const Dlg::dlg& d, bool with_tra, std::optional<int> single = std::nullopt, bool transitive = false,
             bool top = false, const Tlk::tlk& dialog = male(), const Tlk::tlk* dialogf = &female()) {
  Emitted e;
  Log_capture log;
  ::Test::Capture_stdout cap;
  try {
    Dlg::emit_d(d, "out.d", dialog, dialogf, e.d, with_tra ? &e.tra : nullptr, single, fake_reprint, transitive, top);
  } catch (const std::exception& x) {
    e.error = printed_error(x);
  }
  e.out = cap.text();
  e.log = log.text();
  return e;
}

// The expected text without a translation file. Within a transition the order is trigger, reply,
// action, journal, flags and target. Stored actions are printed as they are here, so the 5 in
// DisplayString stays a number and fake_reprint leaves no trace.
const std::string greet_d =
    "BEGIN ~GREET~\n"
    "\n"
    "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from: 0.0 OTHER:2.1\n"
    "  SAY #0 /* ~Hello, traveller.~ [GREET01] ~Hello, traveller.~ [GREETF] */\n"
    "  IF ~~ THEN REPLY #1 /* ~Who are you?~ ~Who are you, dear?~ */ GOTO 1\n"
    "  IF ~Global(\"X\",\"GLOBAL\",1)\n~ THEN REPLY #2 /* ~Farewell.~ */ DO ~SetGlobal(\"X\",\"GLOBAL\",2)\n~"
    " JOURNAL #3 /* ~Quest started.~ */ FLAGS 1024 EXIT\n"
    "END\n"
    "\n"
    "IF ~~ THEN BEGIN 1 // from:\n"
    "  SAY #4 /* ~Tell me more.~ */\n"
    "  IF ~~ THEN DO ~DisplayString(Myself,5)\n~ SOLVED_JOURNAL #3 /* ~Quest started.~ */ EXTERN ~OTHER~ 7\n"
    "  IF ~True()~ THEN UNSOLVED_JOURNAL #1 /* ~Who are you?~ ~Who are you, dear?~ */ EXIT\n"
    "END\n";

}  // namespace

TEST(DlgEmit, HeaderVariants) {
  // The switches and the numbering in Dlg are global. Each test relies on their defaults and on
  // numbers starting at @1, so an Emit_state comes first, before any switch is changed.
  Emit_state st;
  Emitted e = emit(D("EMPTY", {}), false);
  EXPECT_EQ(e.d, "BEGIN ~EMPTY~\n");
  // The closing message appears even for a dialogue without states; other tests use its absence as
  // a sign that emission did not run to its end.
  EXPECT_EQ(e.log, "[out.d] created from [EMPTY.DLG]\n");
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(emit(D("X", {}, 3), false).d, "BEGIN ~X~ 3 // non-zero flags may indicate non-pausing dialogue\n");
  Dlg::emit_comments = false;
  // The flags themselves are part of the D text and stay; only the remark after them depends on
  // emit_comments.
  EXPECT_EQ(emit(D("X", {}, 3), false).d, "BEGIN ~X~ 3\n");
}

TEST(DlgEmit, EveryPartOfStatesAndTransitions) {
  Emit_state st;
  // The sources of state 0, the most recently read first, each once.
  Dlg::reached_from[{"GREET", 0}] = {{"GREET", 0, 0}, {"OTHER", 2, 1}, {"GREET", 0, 0}};
  // Sources within the dialogue itself are written without its name, as 0.0, and others as
  // OTHER:2.1. State 1 shows an empty list although state 0 has a GOTO to it, because the list is
  // taken from reached_from and not from the dialogue being written.
  Emitted e = emit(greet(), false);
  EXPECT_EQ(e.d, greet_d);
  EXPECT_EQ(e.error, "");
  EXPECT_EQ(e.tra, "");
}

TEST(DlgEmit, SwitchesThatChangeTheText) {
  Emit_state st;
  const Dlg::dlg d = D("T", {S(4)});
  // emit_text swaps the two forms: the text becomes the code and the reference moves into the
  // comment. With comments off the list of sources is gone as well, even when emit_from is on, as
  // the third and fourth rows show.
  struct Case {
    bool comments, text, from;
    std::string say;
  } cases[] = {
      {true, false, true, "IF ~~ THEN BEGIN 0 // from:\n  SAY #4 /* ~Tell me more.~ */\n"},
      {true, true, true, "IF ~~ THEN BEGIN 0 // from:\n  SAY ~Tell me more.~ /* #4 */\n"},
      {false, false, true, "IF ~~ THEN BEGIN 0\n  SAY #4\n"},
      {false, true, true, "IF ~~ THEN BEGIN 0\n  SAY ~Tell me more.~\n"},
      {true, false, false, "IF ~~ THEN BEGIN 0\n  SAY #4 /* ~Tell me more.~ */\n"},
  };
  for (const Case& c : cases) {
    Dlg::emit_comments = c.comments;
    Dlg::emit_text = c.text;
    Dlg::emit_from = c.from;
    // The three switches are printed on failure, so that the row can be told from the output.
    EXPECT_EQ(emit(d, false).d, "BEGIN ~T~\n\n" + c.say + "END\n") << c.comments << c.text << c.from;
  }
}

TEST(DlgEmit, CoupledTranslationFile) {
  Emit_state st;
  // State 0 takes @1 for its say text and @2 for the first reply. Its second transition takes @3
  // for the journal, @4 for entry 5 inside the action and @5 for the reply. State 1 adds only @6,
  // since its entries 3, 5 and 1 already have numbers.
  Emitted e = emit(greet(), true);
  // Numbered in the order the parts are computed: the say text, then per
  // transition journal, action, reply.
  EXPECT_EQ(e.tra,
            "// GREET translation file\n"
            "@1   = ~Hello, traveller.~ [GREET01] ~Hello, traveller.~ [GREETF]\n"
            "@2   = ~Who are you?~ ~Who are you, dear?~\n"
            "@3   = ~Quest started.~\n"
            "@4   = \"Something ~odd~\"\n"
            "@5   = ~Farewell.~\n"
            "@6   = ~Tell me more.~\n");
  // The comments give the male text and the original reference only, as the female text is in the
  // translation file. The action now comes from fake_reprint, which was handed @4 for entry 5.
  EXPECT_EQ(e.d,
            "BEGIN ~GREET~\n"
            "\n"
            "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from:\n"
            "  SAY @1 /* ~Hello, traveller.~ [GREET01] #0 */\n"
            "  IF ~~ THEN REPLY @2 /* ~Who are you?~ #1 */ GOTO 1\n"
            "  IF ~Global(\"X\",\"GLOBAL\",1)\n~ THEN REPLY @5 /* ~Farewell.~ #2 */ DO ~R(@4)~"
            " JOURNAL @3 /* ~Quest started.~ #3 */ FLAGS 1024 EXIT\n"
            "END\n"
            "\n"
            "IF ~~ THEN BEGIN 1 // from:\n"
            "  SAY @6 /* ~Tell me more.~ #4 */\n"
            "  IF ~~ THEN DO ~R(@4)~ SOLVED_JOURNAL @3 /* ~Quest started.~ #3 */ EXTERN ~OTHER~ 7\n"
            "  IF ~True()~ THEN UNSOLVED_JOURNAL @2 /* ~Who are you?~ #1 */ EXIT\n"
            "END\n");
  // The numbering is run-wide: a later dialogue's file holds only new texts.
  Emitted later = emit(D("LATER", {S(6, {T().reply(2)})}), true);
  // Entry 2 got @5 in the first dialogue, so it is missing from this file although the D text
  // refers to it. The later output therefore needs the earlier translation file as well.
  EXPECT_EQ(later.tra, "// LATER translation file\n@7   = ~New.~\n");
  EXPECT_NE(later.d.find("SAY @7 /* ~New.~ #6 */\n  IF ~~ THEN REPLY @5 /* ~Farewell.~ #2 */ EXIT\n"),
            std::string::npos)
      << later.d;
}

TEST(DlgEmit, TranslationFileSwitches) {
  Emit_state st;
  const Dlg::dlg d = D("T", {S(0, {T().reply(4)})});
  // With this switch the translation file holds string references, and the texts become comments
  // beside them.
  Dlg::emit_tra_refs = true;
  Emitted e = emit(d, true);
  EXPECT_EQ(e.tra,
            "// T translation file\n"
            "@1   = #0 /* ~Hello, traveller.~ [GREET01] ~Hello, traveller.~ [GREETF] */\n"
            "@2   = #4 /* ~Tell me more.~ */\n");
  // Without this the second emission would find both texts numbered already and would write no
  // entries for them.
  Dlg::reset_tra_numbering();
  Dlg::emit_tra_refs = false;
  Dlg::emit_comments = false;
  // Without comments: no first line, plain references; emit_text does not
  // apply to translated texts.
  Dlg::emit_text = true;
  e = emit(d, true);
  EXPECT_EQ(e.tra, "@1   = ~Hello, traveller.~ [GREET01] ~Hello, traveller.~ [GREETF]\n@2   = ~Tell me more.~\n");
  EXPECT_EQ(e.d, "BEGIN ~T~\n\nIF ~~ THEN BEGIN 0\n  SAY @1\n  IF ~~ THEN REPLY @2 EXIT\nEND\n");
}

TEST(DlgEmit, ReferencesOutsideTheTablesStayNumbers) {
  Emit_state st;
  // Entry 99 has no text to translate, and entry 4 has no female entry.
  const Dlg::dlg d = D("T", {S(99, {T().reply(4)})});
  // An invalid reference takes no number, so the reply gets @1. The number is kept as it stands,
  // and the D text stays complete without an entry to look up.
  Emitted e = emit(d, true);
  EXPECT_EQ(e.tra, "// T translation file\n@1   = ~Tell me more.~\n");
  EXPECT_NE(e.d.find("  SAY #99 /* <Invalid Strref 99> */\n  IF ~~ THEN REPLY @1 /* ~Tell me more.~ #4 */ EXIT\n"),
            std::string::npos)
      << e.d;
  Dlg::emit_comments = false;
  EXPECT_NE(emit(d, true).d.find("  SAY #99\n"), std::string::npos);
  // Without translation output the reference is written as always.
  Dlg::emit_comments = true;
  EXPECT_NE(emit(d, false).d.find("  SAY #99 /* <Invalid Strref 99> */\n"), std::string::npos);
}

// Weights are written once a state with a trigger comes before another one of lower weight. Here
// state 0 has weight 2 while states 1 and 3, further down, have 0 and 1, so those two are listed.
// State 4 also has weight 0 but an empty trigger, so it is neither listed nor given a WEIGHT.
TEST(DlgEmit, WeightsOutOfOrder) {
  Emit_state st;
  Dlg::emit_from = false;
  const Dlg::dlg d =
      D("W", {S(0, {}, "True()\r\n", 2), S(1, {}, "False()", 0), S(2), S(3, {}, "X()", 1), S(4, {}, "", 0)});
  const std::string states =
      "IF WEIGHT #2 /* Triggers after states #: 1 3 even though they appear after this state */\n"
      "~True()\n~ THEN BEGIN 0\n  SAY #0 /* ~Hello, traveller.~ [GREET01] ~Hello, traveller.~ [GREETF] */\nEND\n\n"
      "IF WEIGHT #0 ~False()~ THEN BEGIN 1\n  SAY #1 /* ~Who are you?~ ~Who are you, dear?~ */\nEND\n\n"
      "IF ~~ THEN BEGIN 2\n  SAY #2 /* ~Farewell.~ */\nEND\n\n"
      "IF WEIGHT #1 ~X()~ THEN BEGIN 3\n  SAY #3 /* ~Quest started.~ */\nEND\n\n"
      "IF ~~ THEN BEGIN 4\n  SAY #4 /* ~Tell me more.~ */\nEND\n";
  EXPECT_EQ(emit(d, false).d,
            "BEGIN ~W~\n"
            "//////////////////////////////////////////////////\n"
            "// WARNING: this file contains non-trivial WEIGHTs\n"
            "//////////////////////////////////////////////////\n\n" +
                states);
  // The warning and the list of states are only remarks and disappear, but the weights must stay,
  // since they carry the order in which the triggers are tried.
  Dlg::emit_comments = false;
  EXPECT_EQ(emit(d, false).d,
            "BEGIN ~W~\n\nIF WEIGHT #2 ~True()\n~ THEN BEGIN 0\n  SAY #0\nEND\n\nIF WEIGHT #0 ~False()~ THEN BEGIN 1\n"
            "  SAY #1\nEND\n\nIF ~~ THEN BEGIN 2\n  SAY #2\nEND\n\nIF WEIGHT #1 ~X()~ THEN BEGIN 3\n  SAY #3\nEND\n\n"
            "IF ~~ THEN BEGIN 4\n  SAY #4\nEND\n");
}

TEST(DlgEmit, LoadedDialogueInStateOrderHasNoWeights) {
  Emit_state st;
  Dlg::emit_from = false;
  Dlg::dlg d = D("L", {S(0, {}, "True()"), S(1), S(2, {}, "False()")});
  std::string bytes;
  {
    Log_capture q;
    // Saved and loaded again so that the weights are those the file format gives, not ones set by
    // the builder.
    Dlg::save_dlg(d, bytes);
  }
  Log_capture q;
  const Dlg::dlg loaded = Dlg::load_dlg("L", bytes);
  // The weight counts states with a trigger only: state 1 has none, so state 2 gets weight 1. This
  // is asserted first because the check below would prove nothing if no weights had been loaded.
  ASSERT_EQ(loaded.dialogue_states[2]->trigger_weight, 1);
  const std::string text = emit(loaded, false).d;
  EXPECT_EQ(text.find("WEIGHT"), std::string::npos) << text;
}

TEST(DlgEmit, StateSelection) {
  Emit_state st;
  Dlg::emit_comments = false;
  // Each state says the string with its own number, so the digits collected from the output name
  // the states that were written. Only states 0 and 2 have triggers.
  const Dlg::dlg d = D("S", {S(0, {}, "True()", 0), S(1), S(2, {}, "True()", 1), S(3)});
  // Takes the single character after each "SAY #", which is enough as long as the references here
  // stay below 10.
  auto said = [](const std::string& text) {
    std::string s;
    for (std::size_t at = text.find("SAY #"); at != std::string::npos; at = text.find("SAY #", at + 1))
      s += text[at + 5];
    return s;
  };
  EXPECT_EQ(said(emit(d, false).d), "0123");
  // With top set, only states that have a trigger are written.
  EXPECT_EQ(said(emit(d, false, std::nullopt, false, true).d), "02");
  // One state: no header, no closing message.
  Emitted one = emit(d, false, 2);
  // A single state is meant to be added to other text, so it keeps the blank line in front but has
  // neither header nor closing message.
  EXPECT_EQ(one.d, "\nIF ~True()~ THEN BEGIN 2\n  SAY #2\nEND\n");
  EXPECT_EQ(one.log, "");
  Dlg::emit_selected_states = true;
  Dlg::states_to_emit = {1, 3};
  // The selection comes on top of the other conditions instead of replacing them. States 1 and 3
  // have no trigger, so together with top nothing is left, and asking for state 2 alone gives an
  // empty text.
  EXPECT_EQ(said(emit(d, false).d), "13");
  EXPECT_EQ(said(emit(d, false, std::nullopt, false, true).d), "");
  EXPECT_EQ(emit(d, false, 2).d, "");
}

TEST(DlgEmit, StatesOfOtherDialogues) {
  Emit_state st;
  Dlg::emit_from = false;
  ::Test::Script_game g;
  std::string b;
  {
    Log_capture q;
    // The first state is B 0 and says string 2, the second is B 1 and says string 3. The
    // transitions of B 0 cover a state of A, a further state of B, a dialogue that does not exist
    // and a state number that B does not have.
    Dlg::dlg other = D("B", {S(2, {T().to("A", 1), T().to("B", 1), T().to("C", 0), T().to("B", 5)}), S(3, {T()})});
    Dlg::save_dlg(other, b);
  }
  g.write("override/B.DLG", b);
  // State 0 names B 0 twice and state 1 names B 1, which B 0 has brought in by then; neither may
  // be written a second time.
  const Dlg::dlg a = D("A", {S(0, {T().to("B", 0), T().to("B", 0)}), S(1, {T().to("B", 1)})});
  // Each pair once, the most recently queued first; a missing dialogue and
  // a missing state are dropped.
  Emitted e = emit(a, false, std::nullopt, true, false, g.game().dialog, nullptr);
  // Targets are written from the point of view of A even inside a state of B, so the way to A 1 is
  // a GOTO and the way to B 1 an EXTERN. The states of B follow the state of A that led to them
  // and are enclosed in a comment, which can contain the smaller ones because D comments nest.
  EXPECT_EQ(
      e.d,
      "BEGIN ~A~\n\n"
      "IF ~~ THEN BEGIN 0\n  SAY #0 /* ~string 0~ */\n  IF ~~ THEN EXTERN ~B~ 0\n  IF ~~ THEN EXTERN ~B~ 0\nEND\n\n"
      "/* IF ~~ THEN BEGIN B 0\n  SAY #2 /* ~string 2~ */\n  IF ~~ THEN GOTO 1\n  IF ~~ THEN EXTERN ~B~ 1\n"
      "  IF ~~ THEN EXTERN ~C~ 0\n  IF ~~ THEN EXTERN ~B~ 5\nEND */\n\n"
      "/* IF ~~ THEN BEGIN B 1\n  SAY #3 /* ~string 3~ */\n  IF ~~ THEN EXIT\nEND */\n\n"
      "IF ~~ THEN BEGIN 1\n  SAY #1 /* ~string 1~ */\n  IF ~~ THEN EXTERN ~B~ 1\nEND\n");
  EXPECT_EQ(e.error, "");
  // Without comments the other states are written plainly.
  Dlg::emit_comments = false;
  // The states of B appear again here, so the record of what has been written lasts for one
  // emission only.
  e = emit(a, false, std::nullopt, true, false, g.game().dialog, nullptr);
  EXPECT_NE(e.d.find("\nIF ~~ THEN BEGIN B 1\n  SAY #3\n  IF ~~ THEN EXIT\nEND\n"), std::string::npos) << e.d;
  // Without the switch nothing of B is written.
  EXPECT_EQ(emit(a, false, std::nullopt, false, false, g.game().dialog, nullptr).d.find("B 0"), std::string::npos);
}

TEST(DlgEmit, AnOtherStateThatFailsIsTakenBackWhole) {
  Emit_state st;
  Dlg::emit_from = false;
  ::Test::Script_game g;
  // The say text is needed for the comment beside the reference, so the failure comes when the
  // state of B has been started.
  g.game().dialog.push_back(::Test::tlk_entry("bad\"%~"));  // entry 5: no quotes can hold it
  std::string b;
  {
    Log_capture q;
    Dlg::dlg other = D("B", {S(5)});
    Dlg::save_dlg(other, b);
  }
  g.write("override/B.DLG", b);
  const Dlg::dlg a = D("A", {S(0, {T().to("B", 0)})});
  Emitted e = emit(a, false, std::nullopt, true, false, g.game().dialog, nullptr);
  // Nothing of the failed state may remain, not even its opening comment mark, which would
  // otherwise swallow whatever follows it in the file.
  EXPECT_EQ(e.d, "BEGIN ~A~\n\nIF ~~ THEN BEGIN 0\n  SAY #0 /* ~string 0~ */\n  IF ~~ THEN EXTERN ~B~ 0\nEND\n");
  EXPECT_EQ(e.error, "");
  // The failure is reported on standard output but not passed on, unlike one in a state of the
  // dialogue itself.
  EXPECT_NE(e.out.find("ERROR: problem emitting state 0: "), std::string::npos) << e.out;
}

TEST(DlgEmit, FailuresEndTheEmission) {
  Emit_state st;
  Dlg::emit_comments = false;
  // lines holds the report about a transition, which is empty when the say text is at fault.
  struct Case {
    Dlg::state_ptr bad;
    std::string error, lines;
  } cases[] = {
      {S(1, {T(), with_next(T(), Dlg::Symbolic{"X", "a", false})}), "Failure(\"emit_d : symbolic next\")",
       "ERROR: problem emitting trans 1: Failure(\"emit_d : symbolic next\")\n"},
      {S(1, {with_next(T(), Dlg::CopyTrans{"X", "a"})}), "Failure(\"emit_d : unresolved COPY_TRANS\")",
       "ERROR: problem emitting trans 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n"},
      {S(1, {with_next(T(), Dlg::CopyTransLate{"X", "a"})}), "Failure(\"emit_d : unresolved COPY_TRANS\")",
       "ERROR: problem emitting trans 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n"},
      {S_of(::Test::literal("text"), {}), "Failure(\"emit_d:ts: lse\")", ""},
      {S_of(Dlg::TransRef{3}, {}), "Failure(\"emit_d:ts: ts\")", ""},
      {S(7), "Failure(\"cannot put Varnu quotes around bad\"%~\")", ""},
  };
  for (Case& c : cases) {
    // A sound state comes first, so that there is finished text to compare when the second one
    // fails.
    const Dlg::dlg d = D("F", {S(0), c.bad});
    Emitted e = emit(d, true);
    EXPECT_EQ(e.error, c.error);
    // A bad transition is reported twice, first by its own index and then by its state, as the
    // exception passes through both levels. The first row has a good transition in front, which
    // makes the reported index 1.
    EXPECT_EQ(e.out, c.lines + "ERROR: problem emitting state 1: " + c.error + "\n");
    // What was written before stays; there is no closing message.
    EXPECT_EQ(e.d.rfind("BEGIN ~F~\n\nIF ~~ THEN BEGIN 0\n  SAY @1\nEND\n\nIF ~~ THEN BEGIN 1", 0), 0u) << e.d;
    EXPECT_EQ(e.log, "");
    // Gives the next case a fresh numbering, so that no case depends on the ones before it.
    Dlg::reset_tra_numbering();
  }
}

TEST(DlgEmit, ComparisonWritesTheStatesThatDiffer) {
  Emit_state st;
  Dlg::emit_from = false;
  std::string out;
  // Built by two calls because states are held through pointers; a copy could share them, and a
  // change to b would then show in a as well.
  Dlg::dlg a = greet(), b = greet();
  Dlg::dlg_compare(out, a, b, male(), &female(), Dlg::action_as_stored);
  // Equal dialogues still give the frame, with no states in between.
  EXPECT_EQ(out, "REPLACE ~GREET~\n\n\nEND\n");
  // The name is not compared, and the heading keeps the name of the first dialogue.
  b.dialogue_name = "OTHERNAME";
  b.dialogue_states[1] = S(6, {T().reply(2)}, "True()", 3);
  b.dialogue_states[1]->state_label = "1";
  out.clear();
  {
    Log_capture q;
    Dlg::dlg_compare(out, a, b, male(), &female(), Dlg::action_as_stored);
  }
  // State 0 is equal and left out. For state 1 the version of the second dialogue is written, the
  // one that says entry 6.
  EXPECT_EQ(out,
            "REPLACE ~GREET~\n\n"
            "\nIF ~True()~ THEN BEGIN 1\n  SAY #6 /* ~New.~ */\n  IF ~~ THEN REPLY #2 /* ~Farewell.~ */ EXIT\nEND\n"
            "\nEND\n");
  // Only the label differs: that is a difference too.
  b = greet();
  b.dialogue_states[0]->state_label = "start";
  out.clear();
  Dlg::dlg_compare(out, a, b, male(), &female(), Dlg::action_as_stored);
  // The state is headed by its number, although its label in b is now "start".
  EXPECT_NE(out.find("BEGIN 0"), std::string::npos);
  b.dialogue_states.pop_back();
  out = "kept";
  // The number of states is checked before anything is written, so the output still holds its
  // former content after the failure.
  EXPECT_EQ(::Test::error_of([&] { Dlg::dlg_compare(out, a, b, male(), &female(), Dlg::action_as_stored); }),
            "Failure(\"different number of states\")");
  EXPECT_EQ(out, "kept");
}
