// Macros, included files, inlined files, LOAD_TRA and the standard macros,
// installed through the harness; the nesting limit and the interpreter's
// stack.

#include <gtest/gtest.h>

#include "core/var.h"
#include "dsl.h"

using namespace Dsl;

namespace {

// These tests build a component out of action constructors, run it through the harness in a
// temporary game folder and compare the printed text, the failure and the exit code. Each test
// gets its own fixture and so its own folder, but several installs within one test work on the
// same folder. Where a value has to be read once the actions are over, an after hook prints it
// into the same output. The include tests derive from the same fixture and add files to its folder
// first.
struct Macros : ::testing::Test {
  Macros() { game.basic(); }
  // The flags travel beside the actions, which is how a test loads standard macros. Both are moved
  // into the one component that runs.
  Harness::Result install(Acts actions, const Harness::Options& o = {}, Tp::list<Tp::tp_flag> flags = {}) {
    return Harness::run(game.path(), Harness::one_component(std::move(actions), std::move(flags)), 0, o);
  }
  Game_dir game;
};

TEST_F(Macros, LocalsShadowAndComeBack) {
  // The macro's OUTER_SET of x changes its local from 5 to 6, so the caller's 1 is back after the
  // return. z has no local of that name, so its 7 survives the call. y existed only as a local,
  // and a name without a value prints as written.
  Harness::Result r = install({DEFINE_ACTION_MACRO("m", {LOCAL_SET("x", N(5)), LOCAL_SPRINT("y", "why")},
                                                   {PRINT("in %x% %y%"), OUTER_SET("x", N(6)), PRINT("in %x%"),
                                                    OUTER_SET("z", N(7))}),
                               OUTER_SET("x", N(1)), LAUNCH_ACTION_MACRO("m"), PRINT("out %x% %y% %z%")});
  EXPECT_EQ(r.out, "\nin 5 why\n\nin 6\n\nout 1 %y% 7\n");
}

TEST_F(Macros, ABindingPushedInTheBodyLeavesTheDeclaredValueVisible) {
  // Here x has no outer value. The later PRINT must show the declared 5, neither the pushed text
  // nor a literal %x%, so this case differs from a plain local, which is gone after the call.
  Harness::Result r = install({DEFINE_ACTION_MACRO("m", {LOCAL_SET("x", N(5))}, {OUTER_TEXT_SPRINT("x", "pushed")}),
                               LAUNCH_ACTION_MACRO("m"), PRINT("%x%")});
  EXPECT_EQ(r.out, "\n5\n");
}

TEST_F(Macros, EachLevelOfARecursionHasItsOwnLocals) {
  // Each declaration reads the caller's depth before it binds its own: 0 + 1, 1 + 1, 2 + 1. At 3
  // the test 3 < 3 is false and the calls unwind, each printing its own value again. The outer
  // depth is still 0 at the end.
  Harness::Result r = install(
      {DEFINE_ACTION_MACRO("count", {LOCAL_SET("depth", Plus(N("depth"), N(1)))},
                           {PRINT("down %depth%"), ACTION_IF(Lt(N("depth"), N(3)), {LAUNCH_ACTION_MACRO("count")}),
                            PRINT("up %depth%")}),
       OUTER_SET("depth", N(0)), LAUNCH_ACTION_MACRO("count"), PRINT("%depth%")});
  EXPECT_EQ(r.out, "\ndown 1\n\ndown 2\n\ndown 3\n\nup 3\n\nup 2\n\nup 1\n\n0\n");
}

TEST_F(Macros, NamesAreSubstitutedAndUnknownOnesFailAsWritten) {
  // %m% becomes hello before the macro is looked up.
  Harness::Result r = install({DEFINE_ACTION_MACRO("hello", {}, {PRINT("hello")}), OUTER_SPRINT("m", "hello"),
                               LAUNCH_ACTION_MACRO("%m%")});
  EXPECT_EQ(r.out, "\nhello\n");
  // nope has no value, so the percent signs stay and show up in the message.
  r = install({LAUNCH_ACTION_MACRO("%nope%")});
  EXPECT_EQ(r.failure, "Failure(\"Unknown Macro: -%nope%-\")");
  // The patch form spells its message with a small m, unlike the action form, and the comparison
  // is exact.
  r = install({OUTER_PATCH("", {LAUNCH_PATCH_MACRO("nope")})});
  EXPECT_EQ(r.failure, "Failure(\"Unknown macro: -nope-\")");
  // The component has no actions: the LOAD flag alone brings on the failure.
  r = install({}, {}, {LOAD({"qv#nothing"})});
  EXPECT_EQ(r.failure, "Failure(\"Unknown standard macro: -qv#nothing-\")");
}

TEST_F(Macros, ALaterDefinitionReplacesAnEarlierOne) {
  Harness::Result r = install({DEFINE_ACTION_MACRO("m", {}, {PRINT("first")}), DEFINE_ACTION_MACRO("m", {}, {PRINT("second")}),
                               LAUNCH_ACTION_MACRO("m")});
  EXPECT_EQ(r.out, "\nsecond\n");
}

TEST_F(Macros, PatchMacrosWorkOnTheBuffer) {
  // len is a local, so the body copies it into seen to get it out; afterwards %len% is unset and
  // prints as written. The unsubstituted text would have measured 5 bytes, so the 7 also shows
  // that substitution comes before the macro runs.
  Harness::Result r = install(
      {DEFINE_PATCH_MACRO("measure", {LOCAL_SET("len", Tp::pe::BUFFER_LENGTH{})},
                          {SET("seen", N("len")), EVALUATE_BUFFER()}),
       OUTER_SPRINT("v", "VALUE"), OUTER_PATCH_SAVE("s", "<%v%>", {LAUNCH_PATCH_MACRO("measure")}),
       PRINT("%s% %seen% %len%")});
  // The buffer is the substituted text: 7 bytes.
  EXPECT_EQ(r.out, "\n<VALUE> 7 %len%\n");
}

// As written the locals of a failed macro stayed on top for the rest of the
// run; they are removed on every exit.
TEST_F(Macros, TheLocalsOfAFailedMacroAreRemoved) {
  Harness::Options o;
  // Without this the failure would end the component before the closing PRINT could show x.
  o.continue_on_error = true;
  // A patch macro's body fails through to the action around it.
  Harness::Result r = install({DEFINE_PATCH_MACRO("pboom", {LOCAL_SET("x", N(6))}, {SET("y", N("unset"))}),
                               OUTER_SET("x", N(1)), OUTER_PATCH("", {LAUNCH_PATCH_MACRO("pboom")}), PRINT("%x%")},
                              o);
  // Error text comes before the last PRINT, so only the tail of the output is compared.
  EXPECT_EQ(r.out.substr(r.out.rfind("\n\n")), "\n\n1\n") << r.out;
  // A declaration fails after another one was made.
  r = install({DEFINE_ACTION_MACRO("half", {LOCAL_SET("x", N(5)), LOCAL_SET("z", N("unset"))}, {}),
               OUTER_SET("x", N(1)), LAUNCH_ACTION_MACRO("half"), PRINT("%x%")},
              o);
  // x was already bound to 5 when the declaration of z failed, so the 1 shows that a half-finished
  // set of locals is taken down too.
  EXPECT_EQ(r.out.substr(r.out.rfind("\n\n")), "\n\n1\n") << r.out;
  // An action macro's failure ends the component; its locals are gone.
  Harness::Options plain;
  // No later action can run here, so the hook reads x once the component has failed.
  plain.after = [] { Util::log_and_print("x=%s\n", Var::get_string("%x%")); };
  r = install({DEFINE_ACTION_MACRO("boom", {LOCAL_SET("x", N(5))}, {Fail("boom")}), OUTER_SET("x", N(1)),
               LAUNCH_ACTION_MACRO("boom")},
              plain);
  EXPECT_EQ(r.failure, "Failure(\"boom\")");
  EXPECT_EQ(r.out.substr(r.out.rfind("x=")), "x=1\n") << r.out;
}

TEST_F(Macros, StandardFactorial) {
  // The caller seeds the result with 1, and the macro multiplies it up: 5 * 4 * 3 * 2 * 1 = 120.
  // The index reads 5 again afterwards.
  Harness::Result r = install({OUTER_SET("qv#factorial_index", N(5)), OUTER_SET("qv#factorial_result", N(1)),
                               OUTER_PATCH("", {LAUNCH_PATCH_MACRO("qv#factorial")}),
                               PRINT("%qv#factorial_result% %qv#factorial_index%")},
                              {}, {LOAD({"qv#factorial"})});
  EXPECT_EQ(r.out, "\n120 5\n");
  EXPECT_EQ(r.code, 0);
}

// As written the factorial of 0 recursed until the stack overflowed; the
// nesting limit stops it with a failure naming the macro.
TEST_F(Macros, FactorialOfZeroFailsAtTheNestingLimit) {
  Harness::Result r = install({OUTER_SET("qv#factorial_index", N(0)), OUTER_SET("qv#factorial_result", N(1)),
                               OUTER_PATCH("", {LAUNCH_PATCH_MACRO("qv#factorial")}), PRINT("not reached")},
                              {}, {LOAD({"qv#factorial"})});
  EXPECT_EQ(r.failure, "Failure(\"macro [qv#factorial] nested deeper than 10000 levels\")");
  // One stop line for the whole recursion: the patch macro levels add none of their own while the
  // failure passes through them.
  EXPECT_EQ(r.out, "Stopping installation because of error.\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(Macros, AFiveThousandLevelRecursionSucceeds) {
  // reached has no local, so the deepest level's 5000 is what remains, while level falls back to
  // the outer 0. The recursion ends where 5000 < 5000 is false, at half the nesting limit.
  Harness::Result r = install(
      {DEFINE_ACTION_MACRO("deep", {LOCAL_SET("level", Plus(N("level"), N(1)))},
                           {OUTER_SET("reached", N("level")), ACTION_IF(Lt(N("level"), N(5000)), {LAUNCH_ACTION_MACRO("deep")})}),
       OUTER_SET("level", N(0)), LAUNCH_ACTION_MACRO("deep"), PRINT("%reached% %level%")});
  EXPECT_EQ(r.out, "\n5000 0\n");
  EXPECT_EQ(r.code, 0) << r.err;
}

// Adds nothing to the fixture; it gives the file tests a suite name of their own.
struct Includes : Macros {};

TEST_F(Includes, AFileIsParsedOnceAndAgainOnlyByReinclude) {
  const std::string one = "PRINT ~one~\n", two = "PRINT ~two~\n";
  game.write("mymod/a.tpa", one);
  Harness::Options o;
  // Modder mode prints the parsed lines, by which this test counts the parses.
  o.modder = true;
  // The inlined text takes over the name, yet the second INCLUDE still runs the parse it already
  // has and prints one. REINCLUDE parses again and finds two, and the last INCLUDE reuses that
  // newer parse.
  Harness::Result r = install({INCLUDE({"mymod/a.tpa"}), INLINED("mymod/a.tpa", two), INCLUDE({"mymod/a.tpa"}),
                               REINCLUDE({"mymod/a.tpa"}), INCLUDE({"mymod/a.tpa"})},
                              o);
  EXPECT_EQ(r.out,
            "[mymod/a.tpa] parsed\n\none\n"
            "\none\n"
            "[mymod/a.tpa] parsed\n\ntwo\n"
            "\ntwo\n");
}

TEST_F(Includes, AnInlinedFileIsIncludedWithoutADiskFile) {
  const std::string text = "OUTER_SET x = 3\nPRINT ~inlined %x%~\n";
  Harness::Options o;
  Harness::Result r = install({INLINED("x.tpa", text), INCLUDE({"x.tpa"})}, o);
  EXPECT_EQ(r.out, "\ninlined 3\n");
  // The inlined text is served under its name without being written to the game folder.
  EXPECT_FALSE(::Test::exists(game / "x.tpa"));
}

TEST_F(Includes, PatchFilesRunOnTheCurrentBuffer) {
  const std::string text = "SET n = BUFFER_LENGTH\n";
  game.write("mymod/p.tpp", text);
  Harness::Options o;
  // The patch file sees the four bytes of abcd, and the n it sets is still there for the action
  // that follows.
  Harness::Result r = install({OUTER_PATCH("abcd", {PATCH_INCLUDE({"mymod/p.tpp"})}), PRINT("%n%")}, o);
  EXPECT_EQ(r.out, "\n4\n");
}

TEST_F(Includes, AMissingFileFails) {
  Harness::Result r = install({INCLUDE({"missing.tpa"})});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.failure, "");
}

// As written a TPA including itself overflowed the stack; the nesting limit
// stops it naming the file.
TEST_F(Includes, ASelfIncludingFileFailsAtTheNestingLimit) {
  const std::string text = "INCLUDE ~self.tpa~\n";
  game.write("self.tpa", text);
  Harness::Options o;
  Harness::Result r = install({INCLUDE({"self.tpa"})}, o);
  EXPECT_EQ(r.failure, "Failure(\"file [self.tpa] nested deeper than 10000 levels\")");
  EXPECT_EQ(r.code, 1);
  // Every INCLUDE on the way out says so: 10,001 of them.
  std::size_t lines = 0;
  // Stepping p one past the start of each hit lets the next search move on. The count is the
  // outermost INCLUDE plus the one inside each of the 10,000 permitted levels.
  for (std::size_t p = 0; (p = r.out.find("Stopping installation because of error.\n", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 10001u);
}

TEST_F(Includes, LoadTraCountsItsFilesAndFillsTheTopFrame) {
  game.write("mymod/a.tra", "@1 = ~first~\n");
  game.write("mymod/b.tra", "@2 = ~second~\n");
  // The backslash path is reported with a forward slash. Loading a.tra a second time reads and
  // counts it again.
  Harness::Result r = install({LOAD_TRA({"mymod\\a.tra", "mymod/b.tra"}), PRINT(Ref(1)), PRINT(Ref(2)),
                               LOAD_TRA({"mymod/a.tra"})});
  EXPECT_EQ(r.out,
            "loading 2 tra files\n[mymod/a.tra] has 1 translation strings\n[mymod/b.tra] has 1 translation strings\n"
            "\nfirst\n\nsecond\n"
            "loading 1 tra file\n[mymod/a.tra] has 1 translation strings\n");
}

// The stack reserved for the interpreter holds the nesting limit's depth of
// the hungriest recursions: one level of each, measured here as the
// difference between 2,000 and 1,000 levels, must fit what a level is
// reckoned at.
TEST_F(Macros, TheStackHoldsTheNestingLimit) {
  // An included file has no locals, so level is counted up in the one outer variable until it
  // reaches limit.
  const std::string tpa = "ACTION_IF level < limit BEGIN OUTER_SET level = level + 1 INCLUDE ~r.tpa~ END\n";
  game.write("r.tpa", tpa);
  // Runs one recursion to the given depth and returns the deepest stack use in bytes. Shape 0 is
  // an action macro, 1 a patch macro, and the remaining one a file including itself.
  auto use = [&](int levels, int shape) {
    Harness::Options o;
    // The actions print nothing themselves, so the output is this number alone and can be parsed
    // as it stands.
    o.after = [] { Util::log_and_print("%d", static_cast<int>(Tpwork::deepest_stack_use())); };
    Acts run;
    if (shape == 0)
      run = {DEFINE_ACTION_MACRO("a", {LOCAL_SET("level", Plus(N("level"), N(1)))},
                                 {ACTION_IF(Lt(N("level"), N("limit")), {LAUNCH_ACTION_MACRO("a")})}),
             LAUNCH_ACTION_MACRO("a")};
    else if (shape == 1)
      run = {DEFINE_PATCH_MACRO("p", {LOCAL_SET("level", Plus(N("level"), N(1)))},
                                {PATCH_IF(Lt(N("level"), N("limit")), {LAUNCH_PATCH_MACRO("p")})}),
             OUTER_PATCH("", {LAUNCH_PATCH_MACRO("p")})};
    else
      run = {INCLUDE({"r.tpa"})};
    // level and limit are set ahead of the recursion because every shape reads both.
    std::vector<tp_action> all{OUTER_SET("level", N(0)), OUTER_SET("limit", N(levels))};
    for (const tp_action& a : run) all.push_back(a);
    Harness::Result r = install(Acts::from(all), o);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return std::stoull(r.out);
  };
  for (int shape = 0; shape < 3; ++shape) {
    // Subtracting the shorter run cancels the stack used outside the recursion. With made-up
    // figures, 3,000,000 less 1,600,000 bytes over 1,000 extra levels gives 1,400 a level.
    const std::size_t per_level = (use(2000, shape) - use(1000, shape)) / 1000;
    EXPECT_LE(per_level, Tpwork::stack_per_level()) << "shape " << shape;
    // The reserve is checked against the measured cost as well, not just against the reckoned one.
    EXPECT_GE(Tpwork::interpreter_stack_size(), Tpwork::max_nesting * per_level) << "shape " << shape;
    std::cout << "shape " << shape << ": " << per_level << " bytes per level, " << Tpwork::stack_per_level()
              << " reckoned\n";
  }
}

}  // namespace

namespace {

// The standard macros are TP2 text of the built-in file table, parsed once.
TEST_F(Macros, TheStandardMacrosAreParsedOnceFromTheirText) {
  Harness::Options o;
  o.modder = true;
  // The hook looks into the macro table itself, where the parsed body can be examined without
  // launching the macro.
  o.after = [] {
    const Tpwork::action_macro& m = Tpwork::action_macros.at("qv#fix_file_size");
    // The body has to open with an ACTION_IF, whose THEN branch has to open with the inlined file
    // read below.
    const auto& body = m.body.front().get<Tp::action::ACTION_IF>();
    std::string kinds;
    for (const tp_action& a : body.then_actions) kinds += Tpwork::action_keyword(a) + " ";
    Util::log_and_print("%d locals; %s\n", static_cast<int>(m.locals.size()), kinds);
    const auto& inlined = body.then_actions.front().get<Tp::action::InlinedFile>();
    Util::log_and_print("[%s] [%s]\n", inlined.name, inlined.contents);
  };
  // Three names are asked for, one of them twice, but a single parsed line is expected.
  Harness::Result r = install({}, o, {LOAD({"qv#factorial", "qv#fix_file_size", "qv#factorial"})});
  EXPECT_EQ(r.out,
            "[varnu_standard_macros.tpa] parsed\n"
            "3 locals; <<<<<<<< COPY COPY_EXISTING_REGEXP COPY_EXISTING \n"
            "[qv#fix_file_size_base.txt] [ ]\n");
}

}  // namespace
