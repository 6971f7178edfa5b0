// The patches that steer a patch list and set variables, run on buffers of
// OUTER_PATCH and OUTER_PATCH_SAVE through the harness: SPRINTF, SNPRINT,
// SPACES, QUOTE, TO_UPPER and TO_LOWER, TEXT_SPRINT, the loops, PATCH_IF,
// INNER_PATCH, INNER_PATCH_FILE, SET and its compound forms.

#include <gtest/gtest.h>

#include "core/var.h"
#include "interp/tpwork_kinds.h"
#include "dsl.h"

using namespace Dsl;

namespace {

struct Patching : ::testing::Test {
  Patching() { game.basic(); }
  // OUTER_PATCH ~~ BEGIN <patches> END, then the actions.
  Harness::Result patches(Patches p, Acts then = {}) {
    std::vector<tp_action> all{OUTER_PATCH("", std::move(p))};
    for (const tp_action& a : then) all.push_back(a);
    return Harness::run(game.path(), Harness::one_component(Acts::from(all)), 0);
  }
  Game_dir game;
};

TEST_F(Patching, Sprintf) {
  Harness::Result r = patches({SPRINT("name", "abc"), SPRINTF("x", "%d-%s-%x", {N(5), N("name"), N(255)}),
                               SPRINTF("y", "%s|%x|100%", {N("unset"), N("-1")}),
                               SPRINTF("z", "%s %s", {N("%name%"), N("12")})},
                              {PRINT("%x% %y% %z%")});
  EXPECT_EQ(r.out, "\n5-abc-0xff unset|0xffffffff|100% abc 12\n");

  // Too many arguments: the variable is set, then the patch fails.
  r = patches({SPRINTF("x", "%d", {N(1), N(2)})}, {});
  EXPECT_EQ(r.failure, "Failure(\"SPRINTF: too many arguments\")");
  r = patches({SPRINTF("x", "%d %d", {N(1)})});
  EXPECT_EQ(r.failure, "Failure(\"hd\")");

  // A %s argument that is neither a value nor an atom fails with its line,
  // and later conversion errors are reported as usual.
  r = patches({SPRINTF("x", "%s", {Plus(N("unset"), N(1))})});
  EXPECT_EQ(r.out, "ERROR: cannot convert unset or %unset% to an integer\nStopping installation because of error.\n");
  r = patches({SPRINTF("x", "%s", {N("unset")}), SET("y", N("unset"))});
  EXPECT_EQ(r.out, "ERROR: cannot convert unset or %unset% to an integer\nStopping installation because of error.\n");
}

TEST_F(Patching, TextPatches) {
  Harness::Result r = patches({SNPRINT(N(3), "a", "abcdef"), SNPRINT(N(10), "b", "abc"), SPACES("c", "abc"),
                               QUOTE("d", "a.b"), QUOTE("e", "$^.*+?[]\\x"), SPRINT("f", "caf\xe9 \xc9t\xe9"),
                               TO_UPPER("f"), SPRINT("g", "\xc9T\xc9"), TO_LOWER("g")},
                              {PRINT("[%a%][%b%][%c%][%d%][%e%][%f%][%g%]")});
  EXPECT_EQ(r.out, "\n[abc][abc][   ][a\\.b][\\$\\^\\.\\*\\+\\?\\[\\]\\\\x][CAF\xc9 \xc9T\xc9][\xe9t\xe9]\n");
  EXPECT_EQ(patches({SNPRINT(N("-1"), "a", "x")}).code, 1);
  EXPECT_EQ(patches({TO_UPPER("unset")}).failure, "Not_found");
}

TEST_F(Patching, TextSprintShadowsAndSetReplacesTheNewest) {
  Harness::Result r = patches({SET("x", N(1)), TEXT_SPRINT("x", "2"), SET("x", N(3))},
                              {PRINT("%x%"), OUTER_PATCH("", {Tp::patch::TEXT_SPRINT{S("x"), S("%x%4")}}), PRINT("%x%")});
  EXPECT_EQ(r.out, "\n3\n\n34\n");
}

TEST_F(Patching, CompoundAssignmentToAnUnsetVariableFails) {
  Harness::Result r = patches({SET("x", Plus(N("x"), N(1)))});
  EXPECT_EQ(r.out, "ERROR: cannot convert x or %x% to an integer\nStopping installation because of error.\n");
}

TEST_F(Patching, LoopsAndConditions) {
  Harness::Result r = patches(
      {FOR({SET("i", N(0))}, Lt(N("i"), N(3)), {SET("i", Plus(N("i"), N(1)))}, {SPRINT("s", "%s%.")}),
       PATCH_IF(N(0), {SPRINT("t", "then")}), PATCH_IF(N(0), {SPRINT("t", "then")}, {SPRINT("t", "else")}),
       SET("n", N(0)), WHILE(Lt(N("n"), N(10)), {SET("n", Plus(N("n"), N(1)))})},
      {PRINT("%i% %s% %t% %n%")});
  EXPECT_EQ(r.out, "\n3 %s%... else 10\n");
}

TEST_F(Patching, TheBufferPassesFromPatchToPatch) {
  // v holds the text %w% (w is unset when v is set); the buffer [%v%] is
  // substituted once when the patches start and again by EVALUATE_BUFFER.
  Harness::Result r = Harness::run(
      game.path(),
      Harness::one_component({OUTER_SPRINT("v", "%w%"), OUTER_SPRINT("w", "W"),
                              OUTER_PATCH_SAVE("out", "[%v%]", {SET("before", Tp::pe::BUFFER_LENGTH{}), EVALUATE_BUFFER(),
                                                                SET("after", Tp::pe::BUFFER_LENGTH{}),
                                                                INNER_PATCH("long inner text", {SET("inner", Tp::pe::BUFFER_LENGTH{})})}),
                              PRINT("%out% %before% %after% %inner%")}),
      0);
  EXPECT_EQ(r.out, "\n[W] 5 3 15\n");
}

TEST_F(Patching, InnerPatchFileOfAMissingResourceDoesNothing) {
  game.write("override/here.txt", "four");
  Harness::Result r = patches({Tp::patch::INNER_PATCH_FILE{"missing.txt", {SET("n", N(1))}},
                               Tp::patch::INNER_PATCH_FILE{"here.txt", {SET("m", Tp::pe::BUFFER_LENGTH{})}}},
                              {PRINT("%n% %m%")});
  EXPECT_EQ(r.out, "\n%n% 4\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(Patching, QuotedBufferNames) {
  EXPECT_EQ(Tpwork::quoted_name("a\"b\\c\nd\te\rf\xe9"), "\"a\\\"b\\\\c\\nd\\te\\013f\\233\"");
}

TEST_F(Patching, TheReadPassRunsBeforeEachPatchAndOnlyForReads) {
  // process_patch1 of a kind that only steers does nothing.
  Load::game g = Load::load_null_game();
  Tpwork::process_patch1("f", g, "", SET("x", N(1)));
  EXPECT_FALSE(Var::is_set("%x%"));
}

}  // namespace
