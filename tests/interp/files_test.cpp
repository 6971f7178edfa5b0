// MAKE_BIFF, MKDIR, REQUIRE_FILE, FORBID_FILE, the AT_* commands and
// UNINSTALL, installed through the harness.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/util.h"
#include "dsl_write.h"

using namespace Dsl;

namespace {

// A game with one archived resource, base.itm, and an override folder. The archive is added before
// basic(); a test that adds one later also has to call save_key(). snap() comes last so that the
// state compared against after an uninstall includes all of this, and tests that write further
// files take it again.
struct GameFiles : Written_game {
  GameFiles() {
    game.add_biff("data/base.bif", {{"base.itm", "base item"}});
    game.basic();
    std::filesystem::create_directories(game / "override");
    snap();
  }
};

TEST_F(GameFiles, MakeBiffPacksTheFilesAndLaterActionsFindThem) {
  game.write("mymod/biff/a.itm", "packed item");
  game.write("mymod/biff/b.spl", "packed spell");
  snap();
  // Each source is a folder, an optional exact-match switch and a pattern. The copies follow in
  // the same component, so they succeed only if the new index is in use at once and base.itm from
  // the old archive is still reachable.
  Harness::Result r = install(game, {MAKE_BIFF("mymod", {{"mymod/biff", std::nullopt, ".*"}}),
                                     COPY_EXISTING("a.itm", "override"), COPY_EXISTING("base.itm", "override")});
  // The 23 bytes are 11 for the item and 12 for the spell, and the third resource is base.itm. An
  // archive adds a 20-byte header and 16 bytes per file: 20 + 2 * 16 + 23 is 75, and 20 + 16 + 9
  // is 45 for the old one.
  EXPECT_EQ(r.out,
            "[data/mymod.bif] will contain 2 resources totalling 23 bytes\n"
            "KEY saved (2 biffs, 3 resources)\n"
            "[chitin.key] 2 BIFFs, 3 resources\n"
            "Copying 1 file ...\n"
            "[./DATA/MYMOD.BIF] 75 bytes, 2 files, 0 tilesets\n"
            "Copying 1 file ...\n"
            "[./DATA/BASE.BIF] 45 bytes, 1 files, 0 tilesets\n");
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(read("override/a.itm"), "packed item");
  EXPECT_EQ(read("override/base.itm"), "base item");
  // The list follows the order of first writing, and both the archive and the index are in it,
  // since an uninstall has to undo the two together.
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "data/mymod.bif\nCHITIN.KEY\noverride/a.itm\noverride/base.itm\n");
  const Key::key k = Key::load_key("k", read("CHITIN.KEY"));
  // ASSERT stops the test here if the second archive is missing, because the next line indexes it.
  ASSERT_EQ(k.biffs.size(), 2u);
  // The index stores the name in upper case with a backslash, although the file on disk is
  // data/mymod.bif.
  EXPECT_EQ(k.biffs[1].filename.str(), "DATA\\MYMOD.BIF");
  expect_restored();
}

TEST_F(GameFiles, MakeBiffAgainReplacesTheArchiveItMade) {
  game.write("mymod/biff/a.itm", "first");
  game.write("mymod/again/a.itm", "second");
  snap();
  // The first copy makes the run read the first archive before it is replaced. If anything of it
  // were kept open or remembered, the second copy would still get the text first.
  Harness::Result r = install(game, {MAKE_BIFF("mymod", {{"mymod/biff", std::nullopt, ".*"}}),
                                     COPY_EXISTING("a.itm", "override/one.itm"),
                                     MAKE_BIFF("mymod", {{"mymod/again", std::nullopt, ".*"}}),
                                     COPY_EXISTING("a.itm", "override/two.itm")});
  EXPECT_EQ(r.code, 0) << r.failure << r.out;
  EXPECT_EQ(read("override/one.itm"), "first");
  EXPECT_EQ(read("override/two.itm"), "second");
  // The index was written without the old archive before it was replaced,
  // and again with the new one; each file is recorded once.
  EXPECT_NE(r.out.find("KEY saved (1 biffs, 1 resources)\nKEY saved (2 biffs, 2 resources)\n"), std::string::npos)
      << r.out;
  // The archive and the index were written more than once but are listed once, so the backup stays
  // the state from before the component.
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "data/mymod.bif\nCHITIN.KEY\noverride/one.itm\noverride/two.itm\n");
  expect_restored();
}

TEST_F(GameFiles, MakeBiffWithNothingFoundChangesNothingOnDisk) {
  game.write("mymod/biff/a.itm", "packed item");
  snap();
  // Three ways to find nothing: a folder that does not exist, an exact text longer than the file
  // name, and a pattern that is not valid. None of them is an error.
  Harness::Result r = install(game, {MAKE_BIFF("mymod", {{"mymod/none", std::nullopt, ".*"},
                                                         {"mymod/biff", true, "a.itmx"},
                                                         {"mymod/biff", std::nullopt, "\\("}})});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 0) << r.failure;
  // The backup folder is left out of the comparison because a run may keep its own records there.
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})), "");
}

TEST_F(GameFiles, MakeBiffExactMatchTakesTheNamesStartingWithTheText) {
  game.write("mymod/biff/a.itm", "a");
  game.write("mymod/biff/a.itm.itm", "b");
  game.write("mymod/biff/aXitm.itm", "c");
  // Case is ignored but the dot is literal, so aXitm.itm stays out, while a.itm.itm gets in
  // because it starts with the text. Two files of one byte each, together with base.itm, make the
  // three resources.
  Harness::Result r = install(game, {MAKE_BIFF("mymod", {{"mymod/biff", true, "A.ITM"}})});
  EXPECT_EQ(r.out,
            "[data/mymod.bif] will contain 2 resources totalling 2 bytes\nKEY saved (2 biffs, 3 resources)\n"
            "[chitin.key] 2 BIFFs, 3 resources\n");
}

TEST_F(GameFiles, MakeBiffOfAPstGameWritesIntoTheGameFolder) {
  game.write("mymod/biff/a.itm", "a");
  // The script style is a flag of the whole tp_file, so the test builds one itself instead of
  // passing a list of actions to install().
  Tp::tp_file f = Harness::one_component({MAKE_BIFF("mymod", {{"mymod/biff", std::nullopt, ".*"}})},
                                         {Tp::flag::SCRIPT_STYLE{Load::script_style::PST}});
  Harness::Result r = Harness::run(game.path(), f, 0);
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_TRUE(exists("mymod.bif"));
  EXPECT_FALSE(exists("data/mymod.bif"));
}

TEST_F(GameFiles, MkdirMakesEveryFolderOnTheWay) {
  // The second command accepts a backslash and a folder that already exists. The name x is not
  // set, so a folder literally called %x% is made. The empty path is reported as a problem without
  // stopping the installation.
  Harness::Result r = install(game, {MKDIR({"mymod/a/b"}), MKDIR({"mymod\\a", "%x%/c"}), MKDIR({""})});
  // The number counts the paths given, not the folders made: mymod/a/b counts as one with its
  // parents.
  EXPECT_EQ(r.out,
            "Creating 1 directory\nCreating 2 directories\nCreating 1 directory\n"
            "Problem Invalid_argument(\"recursive_mkdir: empty path\") on  : tp\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(std::filesystem::is_directory(game / "mymod/a/b"));
  EXPECT_TRUE(std::filesystem::is_directory(game / "%x%/c"));
}

TEST_F(GameFiles, RequireAndForbidFile) {
  game.write("mymod/here.txt", "1234");
  // An archive the index lists counts as present without a file.
  game.add_biff("data/25x.bif", {{"x.itm", "x"}});
  game.save_key();
  // The order matters: save_key() has to list the archive before its file is deleted, leaving an
  // archive known only to the index. It is then reported as found with -1 bytes.
  std::filesystem::remove(game / "data/25x.bif");
  // The failing command has to come last, because it ends the installation and later ones would
  // not run.
  Harness::Result r = install(game, {REQUIRE_FILE("mymod/here.txt", L("need it")), REQUIRE_FILE("data\\25x.bif", L("no")),
                                     FORBID_FILE("mymod/gone.txt", L("no")),
                                     REQUIRE_FILE("mymod/gone.txt", L("Please install the other mod first."))});
  EXPECT_EQ(r.out,
            "Checking for required files ...\n[mymod/here.txt] found: 4 bytes\n"
            "Checking for required files ...\n[data/25x.bif] found: -1 bytes\n"
            "Checking for forbidden files ...\n[mymod/gone.txt] not found (as desired)\n"
            "Checking for required files ...\n[mymod/gone.txt] not found\n"
            "\nPlease install the other mod first.\n"
            "Stopping installation because of error.\n");
  // The failure carries the path, while the text for the player is only printed.
  EXPECT_EQ(r.failure, "Failure(\"mymod/gone.txt\")");
  r = install(game, {FORBID_FILE("mymod/here.txt", L("It must go."))});
  EXPECT_EQ(r.out,
            "Checking for forbidden files ...\n[mymod/here.txt] found: 4 bytes\n\nIt must go.\n"
            "Stopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"mymod/here.txt\")");
}

// The deferred commands, newest first.
Harness::Options show_exit_commands(bool interactive = true) {
  Harness::Options o;
  o.interactive = interactive;
  // The hook prints the queue as part of the run, so its lines end up in r.out after the output of
  // the installation.
  o.after = [] {
    for (const std::string& c : Util::exit_commands) Util::log_and_print("at exit: [%s]\n", c);
  };
  return o;
}

TEST_F(GameFiles, AtExitQueuesEachCommandOnce) {
  // The readme is asked for three times, once in lower case, and queued once. The variable f is
  // replaced when the command is queued, a TP2 file goes to a queue of its own, and AT_UNINSTALL
  // queues nothing during an installation.
  Harness::Result r = install(game,
                              {AT_EXIT("VIEW mymod/readme.txt"), AT_EXIT("view mymod/readme.txt"),
                               OUTER_SPRINT("f", "x"), AT_EXIT("echo %f%"), AT_EXIT("VIEW mymod/readme.txt"),
                               AT_EXIT("mymod/other.TP2"), AT_UNINSTALL("echo never")},
                              show_exit_commands());
  // The last repeat of VIEW does not move the entry forward: echo x is still the newest command.
  EXPECT_EQ(r.out,
            "Enqueuing [mymod/other.TP2] for TP2 processing.\n"
            "at exit: [echo x]\n"
            "at exit: [xdg-open mymod/readme.txt]\n");
  Harness::Options skip = show_exit_commands();
  // With this switch on the entry is still queued, but as an empty command.
  skip.before = [] { Tp::skip_at_view = true; };
  r = install(game, {AT_EXIT("VIEW mymod/readme.txt")}, skip);
  EXPECT_EQ(r.out, "at exit: []\n");
}

TEST_F(GameFiles, AtNowRunsTheCommandAndTheInteractiveFormsOnlyInteractively) {
  // The copy depends on now.txt, so it works only if the command has finished before the next
  // action starts. The exit status 3 is ignored, and the AT_INTERACTIVE_EXIT command is merely
  // queued.
  Harness::Result r = install(game, {AT_NOW("echo now > now.txt; exit 3"), AT_INTERACTIVE_NOW("echo i > i.txt"),
                                     AT_INTERACTIVE_EXIT("echo later"), COPY("now.txt", "copied.txt")},
                              show_exit_commands());
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(read("copied.txt"), "now\n");
  EXPECT_TRUE(exists("i.txt"));
  EXPECT_EQ(r.out, "Copying 1 file ...\nat exit: [echo later]\n");
  // The file from the first run has to go, or its absence after the second run could not be
  // tested.
  std::filesystem::remove(game / "i.txt");
  r = install(game, {AT_INTERACTIVE_NOW("echo i > i.txt"), AT_INTERACTIVE_EXIT("echo later")},
              show_exit_commands(false));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(exists("i.txt"));
}

TEST_F(GameFiles, UninstallOfAnAbsentComponentIsGood) {
  // The component number is an expression too: n gives the 3 in the message. Nothing to uninstall
  // is a success.
  Harness::Result r = install(game, {OUTER_SET("n", N(3)), UNINSTALL("setup-other.tp2", N("n"))});
  EXPECT_EQ(r.out, "setup-other.tp2 component #3 not present, good.\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(GameFiles, UninstallLeavesTheCurrentComponentsRecordsAsTheyWere) {
  // An existing file is needed under the name that the last copy overwrites, so that there is
  // something to back up.
  game.write("override/base.itm", "old");
  before = Harness::snapshot(game.path(), {"other-backup/"});
  Harness::Options o;
  o.installed = {{"setup-other.tp2", 3}};
  // The copies on either side of the uninstall show that the current component goes on with its
  // own record. The first UNINSTALL finds the installed entry despite the different case, and the
  // second finds it gone.
  Harness::Result r = install(game,
              {COPY_EXISTING("base.itm", "override/first.itm"), UNINSTALL("SETUP-OTHER.TP2", N(3)),
               UNINSTALL("setup-other.tp2", N(3)), COPY_EXISTING("base.itm", "override")},
              o);
  EXPECT_EQ(r.out,
            "Copying 1 file ...\n"
            "[harness] uninstalling SETUP-OTHER.TP2 component #3\n"
            "setup-other.tp2 component #3 not present, good.\n"
            "Copying 1 file ...\n");
  EXPECT_EQ(r.code, 0) << r.failure;
  // Both copies are in one list. A record restarted or redirected by the uninstall would have lost
  // one of them.
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "override/first.itm\noverride/base.itm\n");
  EXPECT_EQ(read("backup/0/base.itm"), "old");
  EXPECT_EQ(read("other-backup/3/UNINSTALL.3"), "");
  Harness::restore(game.path(), "backup", 0);
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/", "other-backup/"})), "");

  // The options still list the component as installed, so the uninstall is attempted again and now
  // fails. That failure ends the outer installation as well.
  o.uninstall_fails = true;
  r = install(game, {UNINSTALL("setup-other.tp2", N(3))}, o);
  EXPECT_EQ(r.failure, "Failure(\"unable to uninstall setup-other.tp2 component #3\")");
}

}  // namespace
