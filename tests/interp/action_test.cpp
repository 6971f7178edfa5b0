// The action frame and the actions that steer a run, installed through the
// harness: failures (nested, with --continue), --clear-memory and
// CLEAR_MEMORY, arrays, loops, READLN typed and replayed, the assignments,
// PRINT and SILENT, OUTER_PATCH, kinds not in this build.

#include <gtest/gtest.h>

#include <regex>

#include "core/var.h"
#include "dsl.h"

using namespace Dsl;

namespace {

// Wraps the actions as the one component of a test mod, runs it in the game's folder and hands
// back what it printed, its exit code and the failure's printed form. Runs on the same Game_dir
// share that folder, so a later run can find what an earlier one left in backup; the READLN replay
// depends on this.
Harness::Result install(const Game_dir& game, Acts actions, const Harness::Options& o = {}) {
  return Harness::run(game.path(), Harness::one_component(std::move(actions)), 0, o);
}

// The test framework builds a new fixture for each test, so no test sees another's files. The
// aliases below reuse it to give the suites their own names.
struct Fixture : ::testing::Test {
  Fixture() { game.basic(); }
  Game_dir game;
};

using Frame = Fixture;

// Fail and the ACTION_IF around it each print a stop line as the failure passes through them,
// while the message itself is printed once, where it arose.
TEST_F(Frame, NestedFailureStopsEachEnclosingAction) {
  Harness::Result r = install(game, {ACTION_IF(N(1), {Fail("boom")}), PRINT("not reached")});
  EXPECT_EQ(r.out,
            "FAILURE:\nboom\n"
            "Stopping installation because of error.\n"
            "Stopping installation because of error.\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.failure, "Failure(\"boom\")");
}

TEST_F(Frame, ContinueTurnsAFailureIntoAWarning) {
  Harness::Options o;
  o.continue_on_error = true;
  // Two different failures: a plain Failure, and Not_found from evaluating a variable that has no
  // value. The last PRINT shows that the run goes on after both.
  Harness::Result r = install(game, {Fail("boom"), ACTION_IF(N("unset"), {PRINT("no")}), PRINT("after")}, o);
  // A pattern is used because the warnings carry a source line number, which may change.
  const std::regex expected(
      "FAILURE:\nboom\n"
      "WARNING: Continuing despite \\[Failure\\(\"boom\"\\)\\]\n"
      "Warning at src/interp/tpwork_action\\.cpp\\.[0-9]+\n"
      "ERROR: cannot convert unset or %unset% to an integer\n"
      "WARNING: Continuing despite \\[Not_found\\]\n"
      "Warning at src/interp/tpwork_action\\.cpp\\.[0-9]+\n"
      "\nafter\n");
  EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
  // A failure turned into a warning leaves neither an exit code nor a failure text.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.failure, "");
}

TEST_F(Frame, ClearMemoryFollowsEveryCompletedAction) {
  Harness::Options o;
  o.clear_memory = true;
  // The clearing after OUTER_SET removes x before PRINT runs, so %x% stays as written. The second
  // clearing follows PRINT itself.
  Harness::Result r = install(game, {OUTER_SET("x", N(1)), PRINT("%x%")}, o);
  EXPECT_EQ(r.out, "Clearing the memory.\n\n%x%\nClearing the memory.\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(Frame, ClearMemoryKeepsTheFileVariablesThePlatformAndTheArrays) {
  Harness::Options o;
  o.before = [] { Var::set_string("LANGUAGE", "english"); };
  // Reads the array registry after the run. CLEAR_MEMORY drops the element variable a_0 but leaves
  // the array a registered, hence a count of 1.
  o.after = [] { Util::log_and_print("arrays: %d\n", static_cast<int>(Var::arrays().count("a"))); };
  Harness::Result r = install(game,
                              {DEFINE_ARRAY("a", {"x"}), OUTER_SET("x", N(1)), CLEAR_MEMORY(),
                               PRINT("%TP2_AUTHOR%|%LANGUAGE%|%TP2_FILE_NAME%|%VARNU_OS%|%x%|%a_0%|%AREA_CITY%"),
                               OUTER_SET("y", N("AREA_CITY")), PRINT("%y%")},
                              o);
  // AREA_CITY stays unsubstituted inside a text but evaluates to 252 as a number, so clearing does
  // not disturb the lookup that expressions use.
  EXPECT_EQ(r.out,
            "Clearing the memory.\n\nthe tests|english|setup-test.tp2|unix|%x%|%a_0%|%AREA_CITY%\n\n252\narrays: 1\n");
}

using Actions = Fixture;

// DEFINE_ARRAY stores %y% unexpanded, and PRINT does not expand it again after replacing %v%.
// PATCH_DEFINE_ARRAY expands its texts when it stores them, so b_0 is Y.
TEST_F(Actions, DefineArrayKeepsTextsAsWrittenAndPhpEachVisitsInOrder) {
  Harness::Result r =
      install(game, {OUTER_SPRINT("y", "Y"), DEFINE_ARRAY("a", {"x", "%y%"}), DEFINE_ARRAY("a", {"z"}),
                     PHP_EACH("a", "k", "v", {PRINT("%k_0%=%v%")}),
                     OUTER_PATCH("", {Tp::patch::PATCH_DEFINE_ARRAY{S("b"), {"%y%"}}}),
                     PHP_EACH("b", "k", "v", {PRINT("%k_0%=%v%")})});
  // a_0 was defined twice: one element, at its first place.
  EXPECT_EQ(r.out, "\n0=z\n\n1=%y%\n\n0=Y\n");
}

// Keys and values are both substituted: the pair %k%, %v% becomes one, 1. Clearing the array
// empties its loop, so "again" is not printed, yet the variable m_one keeps its value.
// CLEAR_MEMORY works the other way round.
TEST_F(Actions, AssociativeArraysAndClearedArrays) {
  Tp::list<std::pair<tp_pe_str, tp_pe_str>> pairs{{S("%k%"), S("%v%")}, {S("two"), S("2")}};
  Harness::Result r = install(
      game, {OUTER_SPRINT("k", "one"), OUTER_SPRINT("v", "1"),
             Tp::action::ACTION_DEFINE_ASSOCIATIVE_ARRAY{S("m"), pairs}, PHP_EACH("m", "key", "val", {PRINT("%key_0%:%val%")}),
             OUTER_PATCH("", {Tp::patch::PATCH_CLEAR_ARRAY{S("m")}}), PHP_EACH("m", "key", "val", {PRINT("again")}),
             PRINT("%m_one%")});
  EXPECT_EQ(r.out, "\none:1\n\ntwo:2\n\n1\n");
}

TEST_F(Actions, ForEachSubstitutesItsTextsFirst) {
  // The body changes v to z before it prints, and i still shows a, the text taken from v on entry.
  // The empty list runs no pass.
  Harness::Result r = install(game, {OUTER_SPRINT("v", "a"), FOR_EACH("i", {"%v%", "b"}, {OUTER_SPRINT("v", "z"), PRINT("%i%")}),
                                     FOR_EACH("i", {}, {PRINT("never")})});
  EXPECT_EQ(r.out, "\na\n\nb\n");
}

// The while body adds before it prints, giving w1 to w3. The for loop adds after its body, giving
// f0 and f1, and j is still 2 once the loop has ended.
TEST_F(Actions, WhileAndForLoops) {
  Harness::Result r = install(
      game, {OUTER_SET("i", N(0)), OUTER_WHILE(Lt(N("i"), N(3)), {OUTER_SET("i", Plus(N("i"), N(1))), PRINT("w%i%")}),
             OUTER_FOR({SET("j", N(0))}, Lt(N("j"), N(2)), {SET("j", Plus(N("j"), N(1)))}, {PRINT("f%j%")}),
             PRINT("%j%")});
  EXPECT_EQ(r.out, "\nw1\n\nw2\n\nw3\n\nf0\n\nf1\n\n2\n");
}

TEST_F(Actions, BashForVisitsTheLastFoundFirstAndIgnoresAMissingFolder) {
  game.write("mymod/a.txt", "1");
  game.write("mymod/B.txt", "2");
  game.write("mymod/c.dat", "3");
  game.write("mymod/sub/d.txt", "4");
  // The pattern leaves out c.dat, and sub/d.txt is not visited because folders are not searched in
  // depth. The second entry names a folder that does not exist and adds nothing.
  Tp::list<Tp::str_reg> where{{"mymod", std::nullopt, ".*\\.txt"}, {"missing", std::nullopt, ".*"}};
  Harness::Result r = install(
      game, {Tp::action::ACTION_BASH_FOR{where, {PRINT("%BASH_FOR_DIRECTORY% %BASH_FOR_FILESPEC% %BASH_FOR_FILE% %BASH_FOR_RES%")}}});
  EXPECT_EQ(r.out, "\nMYMOD MYMOD/B.TXT B.TXT B\n\nMYMOD MYMOD/A.TXT A.TXT A\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(Actions, FileAndDirectoryArrays) {
  game.write("mymod/b.txt", "1");
  game.write("mymod/A.txt", "2");
  game.write("mymod/sub/c.txt", "3");
  // The last field picks files (false) or folders (true). The f array puts A.txt before b.txt
  // although b.txt was written first, and the pattern B.* finds b.txt, so case is ignored.
  Harness::Result r = install(
      game, {Tp::action::GET_FILE_ARRAY{S("f"), S("mymod"), S(""), false},
             Tp::action::GET_FILE_ARRAY{S("d"), S("mymod"), S(""), true},
             Tp::action::GET_FILE_ARRAY{S("t"), S("mymod"), S("B.*"), false},
             PRINT("%f_0% %f_1% %f_2% %d_0% %d_1% %t_0%")});
  EXPECT_EQ(r.out, "\nmymod/A.txt mymod/b.txt %f_2% mymod/sub %d_1% mymod/b.txt\n");
  // Unlike ACTION_BASH_FOR, a missing folder is a failure here.
  EXPECT_EQ(install(game, {Tp::action::GET_FILE_ARRAY{S("f"), S("missing"), S(""), false}}).code, 1);
}

TEST_F(Actions, Assignments) {
  // b grows from its own old value: xy, then xyz. The key %a% is substituted to x, so the element
  // is the variable arr_x, which the array lookup in the last assignment reads back.
  Harness::Result r = install(
      game, {OUTER_SPRINT("a", "x"), OUTER_SPRINT("b", "%a%y"), OUTER_TEXT_SPRINT("b", "%b%z"), PRINT("%b%"),
             OUTER_SET(Target("arr", {S("%a%")}), N(5)), PRINT("%arr_x%"),
             OUTER_SPRINT(S("c"), TS(Value("arr", {S("x")}))), PRINT("%c%")});
  EXPECT_EQ(r.out, "\nxyz\n\n5\n\n5\n");
}

TEST_F(Actions, SilentStopsTheConsoleUntilAPrint) {
  // PATCH_PRINT turns the console on again and it stays on for the next PRINT. After the second
  // SILENT even the failure's messages are hidden, so the reason is checked in the result.
  Harness::Result r = install(game, {SILENT(), OUTER_PATCH("", {PATCH_PRINT("shown")}), PRINT("again"), SILENT(),
                                     Fail("quiet"), PRINT("no")});
  EXPECT_EQ(r.out, "\nshown\n\nagain\n");
  EXPECT_EQ(r.failure, "Failure(\"quiet\")");
}

TEST_F(Actions, OuterPatchSaveAndInnerPatches) {
  // The inner patch works on its own buffer zz, so the saved text is aVb. In the second patch the
  // text is substituted before it becomes the buffer: length 1 for V, where %v% would give 3.
  Harness::Result r = install(
      game, {OUTER_SPRINT("v", "V"), OUTER_PATCH_SAVE("s", "a%v%b", {EVALUATE_BUFFER(), INNER_PATCH("zz", {EVALUATE_BUFFER()})}),
             PRINT("%s%"), OUTER_PATCH("%v%", {SET("n", Tp::pe::BUFFER_LENGTH{})}), PRINT("%n%")});
  EXPECT_EQ(r.out, "\naVb\n\n1\n");
}

TEST_F(Actions, RandomSeedGivesTheSameSequence) {
  // Both runs draw two numbers from a million values, so equal output by chance is very unlikely.
  Acts draw{Tp::action::RANDOM_SEED{N(42)}, OUTER_SET("a", Random(N(1), N(1000000))),
            OUTER_SET("b", Random(N(1), N(1000000))), PRINT("%a% %b%")};
  Harness::Result first = install(game, draw);
  Harness::Result second = install(game, draw);
  EXPECT_EQ(first.out, second.out);
  // An unset seed is tried quietly and seeds from the clock.
  Harness::Result clock = install(game, {Tp::action::RANDOM_SEED{N("unset")}, PRINT("ok")});
  EXPECT_EQ(clock.out, "\nok\n");
}

using Readln = Fixture;

TEST_F(Readln, TypedAnswersAreRecordedAndReplayed) {
  const Acts ask{READLN("a"), READLN("b"), PRINT("%a% %b%")};
  Harness::Options typed;
  typed.input = "first\nsecond\n";
  // The first run stores the typed answers in the backup folder. The replay below gets no input
  // and has to take them from there in the same order, so both runs need the same game.
  Harness::Result r = install(game, ask, typed);
  EXPECT_EQ(r.out, "\nfirst second\n");
  EXPECT_TRUE(::Test::exists(game / "backup/0/READLN.0"));

  Harness::Options replay;
  replay.interactive = false;
  r = install(game, ask, replay);
  EXPECT_EQ(r.out, "\nfirst second\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(Readln, ReplayWithoutAnswersFails) {
  Harness::Options replay;
  replay.interactive = false;
  Harness::Result r = install(game, {READLN("a")}, replay);
  // The message has no line end of its own, so the stop line follows it directly. This game has
  // had no earlier run that could have recorded an answer.
  EXPECT_EQ(r.out, "Not enough backed up entries in your repliesStopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"Missing READLN strings\")");
  EXPECT_EQ(r.code, 1);
}

TEST_F(Readln, TheEndOfInputFails) {
  // With the default options READLN reads the input, which is empty here. That gives End_of_file
  // rather than the missing-strings failure of a replay.
  Harness::Result r = install(game, {READLN("a")});
  EXPECT_EQ(r.failure, "End_of_file");
  EXPECT_EQ(r.code, 1);
}

}  // namespace
