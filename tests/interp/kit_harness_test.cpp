// The adding actions installed through the harness from TP2 text, their
// generated actions run by the interpreter: the files they write, the
// lines they print, a second run, and restore() taking it all back.

#include <gtest/gtest.h>

#include "../core/load_fixture.h"
#include "core/util.h"
#include "tp2_harness.h"

namespace {

std::string component(const std::string& actions) {
  return "BACKUP ~backup~ AUTHOR ~me~ BEGIN ~test~\n" + actions + "\n";
}

// Two components of the same actions: installing 0 then 1 is a second run.
std::string twice(const std::string& actions) {
  return component(actions) + "BEGIN ~again~\n" + actions + "\n";
}

struct Adding : ::testing::Test {
  Game_dir game;
  Harness::Snapshot before;
  Adding() { game.basic(); }
  void snap() { before = Harness::snapshot(game.path(), {"backup/"}); }
  std::string file(const std::string& rel) { return ::Test::read_file(game / rel); }
  void expect_undone(int n = 0) {
    Harness::restore(game.path(), "backup", n);
    EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})), "");
  }
};

TEST_F(Adding, AddSpellBesideTwoSpellsOfItsLevel) {
  game.write("override/SPWI301.SPL", "SPL V1  one");
  game.write("override/SPWI302.SPL", "SPL V1  two");
  game.write("override/SPELL.IDS", "IDS V1.0\r\n2301 ONE\r\n2302 TWO\r\n");
  game.write("mymod/myspell.spl", "SPL V1  mine");
  snap();
  const std::string tp2 = component("ADD_SPELL ~mymod/myspell.spl~ 2 3 ~MY_SPELL~\nPRINT ~[%MY_SPELL%]~");
  Harness::Result r = Harness::run(game.path(), tp2, 0);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out,
            "Adding spell MY_SPELL\nAppending to files ...\nAppended text to [SPELL.IDS]\nCopying 1 file ...\n"
            "Added spell MY_SPELL\n\n[2303]\n");
  EXPECT_EQ(file("override/SPWI303.SPL"), "SPL V1  mine");
  EXPECT_EQ(file("override/SPELL.IDS"), "IDS V1.0\r\n2301 ONE\r\n2302 TWO\r\n2303 MY_SPELL\r\n");
  expect_undone();

  // With a debug log open, the append's own line goes to the log only.
  Harness::Options o;
  o.before = [] { Util::init_log("test", "test.debug"); };
  r = Harness::run(game.path(), tp2, 0, o);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out, "Adding spell MY_SPELL\nAppending to files ...\nCopying 1 file ...\nAdded spell MY_SPELL\n\n[2303]\n");
  EXPECT_NE(file("test.debug").find("Appended text to [SPELL.IDS]\n"), std::string::npos) << file("test.debug");
  EXPECT_EQ(file("override/SPELL.IDS"), "IDS V1.0\r\n2301 ONE\r\n2302 TWO\r\n2303 MY_SPELL\r\n");
  Harness::restore(game.path(), "backup", 0);
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/", "test.debug"})), "");

  r = Harness::run(game.path(), component("ADD_SPELL ~mymod/myspell.spl~ 5 3 ~MY_SPELL~"), 0);
  EXPECT_EQ(r.failure, "Failure(\"ADD_SPELL with spell type not in 1-4 range.\")");
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/", "test.debug"})), "");
}

TEST_F(Adding, AddProjectileAfter200Old) {
  game.write("override/PROJECTL.IDS", "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n");
  game.write("mymod/x.pro", "PRO V1.0");
  snap();
  const std::string tp2 = twice("ADD_PROJECTILE ~mymod/x.pro~\nPRINT ~[%x%]~");
  Harness::Result r = Harness::run(game.path(), tp2, 0);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out,
            "Adding projectile file mymod/x.pro ...\nAppending to files ...\nAppended text to [PROJECTL.IDS]\n"
            "Copying 1 file ...\nAdded projectile file mymod/x.pro\n\n[202]\n");
  EXPECT_EQ(file("override/PROJECTL.IDS"), "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n201 x\r\n");
  EXPECT_EQ(file("override/x.pro"), "PRO V1.0");
  // A second run finds the symbol behind its number and adds nothing.
  r = Harness::run(game.path(), tp2, 1);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out, "\n\nERROR: PRO [x] already present! Skipping!\n\n\n[202]\n");
  EXPECT_EQ(file("override/PROJECTL.IDS"), "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n201 x\r\n");
  Harness::restore(game.path(), "backup", 1);
  expect_undone();
}

}  // namespace
