// The harness itself: a component's files are undone from its backup
// records and the folder is as it was.

#include <gtest/gtest.h>

#include "core/tlk.h"
#include "core/util_file.h"
#include "core/var.h"
#include "scripts/dc.h"
#include "dsl.h"

using namespace Dsl;

namespace {

// Installs components whose `inside` callback writes files or adds strings, then compares
// snapshots of the game folder, with the backup folder left out, to see what an install changed
// and what Harness::restore takes back. write_game_file hands its `backup` flag to the writer, and
// a file written with false stays behind after the restore. The last test checks that variables
// and the exit code of this process are untouched by a failing run.
void write_game_file(const std::string& name, const std::string& bytes, bool backup = true) {
  Util::Out_channel oc = Util::open_for_writing_internal(backup, name, true);
  oc.write(bytes);
  oc.close();
}

TEST(Harness, RestoreGivesBackTheSnapshot) {
  Game_dir game;
  game.basic();
  game.write("override/old.itm", "old bytes");
  game.write("override/keep.itm", "untouched");
  const Harness::Snapshot before = Harness::snapshot(game.path(), {"backup/"});
  Harness::Options o;
  o.inside = [](Tpwork::context&) {
    write_game_file("override/old.itm", "new bytes");
    write_game_file("override/new.itm", "a new file");
    // A second write must not replace the saved "old bytes" by "new bytes", or the restore below
    // would leave old.itm changed.
    write_game_file("override/old.itm", "written twice");
  };
  Harness::Result r = Harness::run(game.path(), Harness::one_component({PRINT("done")}), 0, o);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(::Test::read_file(game / "override/old.itm"), "written twice");
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})),
            "changed: override/old.itm\nnew: override/new.itm\n");
  Harness::restore(game.path(), "backup", 0);
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})), "");
}

TEST(Harness, AFileWrittenWithoutARecordIsNotUndone) {
  Game_dir game;
  game.basic();
  game.write("override/keep.itm", "untouched");
  const Harness::Snapshot before = Harness::snapshot(game.path(), {"backup/"});
  Harness::Options o;
  o.inside = [](Tpwork::context&) { write_game_file("override/stray.itm", "x", false); };
  // The component has no actions of its own, so stray.itm is the one difference that can remain.
  ASSERT_EQ(Harness::run(game.path(), Harness::one_component({}), 0, o).code, 0);
  Harness::restore(game.path(), "backup", 0);
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})), "new: override/stray.itm\n");
}

TEST(Harness, NewStringsAreAppendedAtTheEnd) {
  Game_dir game;
  game.basic(3);
  Harness::Options o;
  o.inside = [](Tpwork::context& c) {
    Dc::resolve_tlk_string(c.game, Dlg::local_string("a new string"));
  };
  ASSERT_EQ(Harness::run(game.path(), Harness::one_component({}), 0, o).code, 0);
  Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
  // basic(3) gives strings 0 to 2, so the added one must be number 3.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "a new string");
}

TEST(Harness, TheStateOfTheTestProcessIsLeftAlone) {
  Game_dir game;
  game.basic();
  // x is set before the failure, so a run that worked on this process's variables would leave %x%
  // set.
  ASSERT_EQ(Harness::run(game.path(), Harness::one_component({OUTER_SET("x", N(1)), Fail("boom")}), 0).code, 1);
  EXPECT_FALSE(Var::is_set("%x%"));
  EXPECT_EQ(Util::exit_code, 0);
}

}  // namespace
