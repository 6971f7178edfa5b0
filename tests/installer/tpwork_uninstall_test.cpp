// Uninstalling: the undo of one component from the records the file layer
// wrote while it was installed, what happens when a backup cannot be
// restored, the walk back through later components, and the
// uninstall-command walker.

#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "../core/capture.h"
#include "core/biff.h"
#include "core/key.h"
#include "installer/tpwork_records.h"
#include "tpwork_fixture.h"

using Tpwork::log_entry;
using Tpwork::log_status;

namespace {

using Snapshot = std::map<std::string, std::string>;

// The undo is tested on real files below dir: mod registers a TP2 file, old_files lays down the
// game's state, install_a changes it through the file layer and the string calls, and snapshots
// are compared after uninstall. mod has to come before uninstall, because it gives the parser its
// file and puts one on disk for the search by name.
struct Uninstall_test : ::Test::Installer_test {
  Load::game g = ::Test::string_game({::Test::tlk_entry("zero"), ::Test::tlk_entry("one"), ::Test::tlk_entry("two")});
  ::Test::Stand_in_parser mods;

  // A mod on disk (an empty TP2 file) with one component, backing up into
  // NAME/backup.
  Tp::tp_file mod(const std::string& name, std::vector<Tp::tp_action> actions = {}) {
    ::Test::write_file(dir / (name + ".tp2"), "");
    // The file on disk stays empty, since the parser answers with the TP2 structure registered
    // here; it only has to be found by name. Where a test removes it, the walk fails with "TP2 not
    // found!".
    Tp::tp_file f = ::Test::tp2_file(name + ".tp2", name + "/backup", {::Test::component(name, {}, actions)});
    mods.add(f);
    return f;
  }
  // The game's files, without the mods' own folders and files.
  Snapshot game_files() { return ::Test::snapshot(dir.path(), {"a", "b", "c", "a.tp2", "b.tp2", "c.tp2"}); }
  std::string messages() { return ::Test::counted(log.text()); }
  bool uninstall(const std::string& tp2, int n) { return Tpwork::uninstall(g, mods.parser(), tp2, n, false); }

  // Component A: creates override/x.itm, replaces override/y.itm and
  // "override/a b.itm", changes string 1.
  void install_a() {
    ::Test::install("a/backup", 0, [&] {
      ::Test::write_game_file("override/x.itm", "A's x");
      ::Test::write_game_file("override/y.itm", "A's y");
      ::Test::write_game_file("override/a b.itm", "A's a b");
      // The string change is recorded before the install callback ends and into the component's
      // own backup folder, where the undo looks for UNSETSTR.0. Without that record the undo could
      // restore the files but not string 1.
      Dc::set_string(g, 1, ::Test::literal("A's one"), Dc::strref_operand::copy_entry);
      Tpwork::record_strset_uninstall_info(g, "a/backup/0/UNSETSTR.0");
    });
    // Entries stand in the order of installation, oldest first, and the walk back relies on it.
    // The log has the name in upper case while the tests ask for a.tp2, so the search must ignore
    // case.
    Tpwork::installed_log.push_back(log_entry{"A.TP2", 0, 0, "A", log_status::Installed});
  }
  void old_files() {
    ::Test::write_file(dir / "override/y.itm", "old y");
    ::Test::write_file(dir / "override/a b.itm", "old a b");
    ::Test::write_file(dir / "override/keep.itm", "keep");
  }
};

TEST_F(Uninstall_test, UndoPutsBackEveryFileAndString) {
  mod("a");
  old_files();
  const Snapshot before = game_files();
  const Tlk::tlk strings = g.dialog;
  install_a();
  // x.itm did not exist before, so its line has no backup and the undo deletes it. That is also
  // why three files are uninstalled but only two Restoring lines are expected below.
  EXPECT_EQ(::Test::read_file(dir / "a/backup/0/MAPPINGS.0"),
            "override/x.itm\noverride/y.itm a/backup/0/y.itm\noverride/a b.itm a/backup/0/a b.itm\n");
  EXPECT_EQ(g.dialog[1].text, "A's one");
  EXPECT_TRUE(uninstall("a.tp2", 0));
  EXPECT_EQ(game_files(), before);
  EXPECT_EQ(g.dialog, strings);
  // The records and backups are gone; the folder stays.
  EXPECT_EQ(::Test::snapshot(dir / "a"), (Snapshot{{"backup", "/"}, {"backup/0", "/"}}));
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Permanently_Uninstalled);
  EXPECT_EQ(messages(),
            "uninstall: a.tp2 0\n"
            "Will uninstall   3 files for [a.tp2] component 0.\n"
            "  Restoring backed-up [a/backup/0/y.itm]\n"
            "  Restoring backed-up [a/backup/0/a b.itm]\n"
            "Uninstalled      3 files for [a.tp2] component 0.\n");
}

TEST_F(Uninstall_test, RestoresComeFirstAndTheRecordsGoBeforeTheCommands) {
  // The command sees the backup folder and the files as the undo left them.
  Tp::tp_file a = mod("a", {::Test::at_uninstall("ls -A a/backup/0 > seen.txt; cat override/y.itm >> seen.txt; "
                                                 "test -e override/x.itm && echo x >> seen.txt")});
  old_files();
  install_a();
  // The exact result proves three things at once: the listing adds nothing, so records and backups
  // are gone; y.itm has its old text; and x.itm no longer exists. A record still in the folder
  // would put its name in front.
  EXPECT_TRUE(Tpwork::uninstall_tp2_component(g, a, "a.tp2", 0, false));
  EXPECT_EQ(::Test::read_file(dir / "seen.txt"), "old y");
}

TEST_F(Uninstall_test, AFailedRestoreChangesNothingAndKeepsTheComponentInstalled) {
  mod("a");
  old_files();
  const Snapshot before = game_files();
  const Tlk::tlk strings = g.dialog;
  install_a();
  // The backup of y.itm cannot be read as a file.
  std::filesystem::remove(dir / "a/backup/0/y.itm");
  // A folder in place of the backup makes this one restore fail, while the backup of "a b.itm"
  // stays good.
  std::filesystem::create_directory(dir / "a/backup/0/y.itm");
  const Snapshot installed = ::Test::snapshot(dir.path());
  const Tlk::tlk changed = g.dialog;
  EXPECT_FALSE(uninstall("a.tp2", 0));
  // Even "a b.itm", whose backup is good, keeps A's text, and x.itm is not deleted: a restore that
  // cannot work is found before the first change. The component is still whole, so the same
  // uninstall can be repeated once the backup is mended.
  EXPECT_EQ(::Test::snapshot(dir.path()), installed);
  EXPECT_EQ(g.dialog, changed);
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Installed);
  EXPECT_EQ(messages(),
            "uninstall: a.tp2 0\n"
            "Will uninstall   3 files for [a.tp2] component 0.\n"
            "Error Uninstalling [a.tp2] component 0:\n[a/backup/0/y.itm] is not a file\n"
            "Warning at X\n");
  // Mended, the same uninstall completes.
  std::filesystem::remove(dir / "a/backup/0/y.itm");
  ::Test::write_file(dir / "a/backup/0/y.itm", "old y");
  EXPECT_TRUE(uninstall("a.tp2", 0));
  EXPECT_EQ(game_files(), before);
  EXPECT_EQ(g.dialog, strings);
  EXPECT_EQ(::Test::snapshot(dir / "a"), (Snapshot{{"backup", "/"}, {"backup/0", "/"}}));
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Permanently_Uninstalled);
}

TEST_F(Uninstall_test, TheRollbackOfAFailedInstallGoesOnPastAFailedRestore) {
  Tp::tp_file a = mod("a");
  old_files();
  const Tlk::tlk strings = g.dialog;
  install_a();
  std::filesystem::remove(dir / "a/backup/0/y.itm");
  std::filesystem::create_directory(dir / "a/backup/0/y.itm");
  // In rollback mode the same damage does not stop the undo: x.itm is deleted, "a b.itm" and the
  // strings are restored, and y.itm alone keeps A's text. The result is still false.
  EXPECT_FALSE(Tpwork::uninstall_tp2_component(g, a, "a.tp2", 0, false, Tpwork::undo_mode::rollback));
  EXPECT_EQ(game_files(), (Snapshot{{"override", "/"},
                                    {"override/a b.itm", "old a b"},
                                    {"override/keep.itm", "keep"},
                                    {"override/y.itm", "A's y"}}));
  EXPECT_EQ(g.dialog, strings);
  // What could not be restored is kept with the records; the string record
  // was applied and is gone.
  EXPECT_EQ(::Test::snapshot(dir / "a/backup/0"),
            (Snapshot{{"MAPPINGS.0", "override/x.itm\noverride/y.itm a/backup/0/y.itm\n"
                                     "override/a b.itm a/backup/0/a b.itm\n"},
                      {"UNINSTALL.0", "override/x.itm\noverride/y.itm\noverride/a b.itm\n"},
                      {"y.itm", "/"}}));
  EXPECT_EQ(messages(),
            "Will uninstall   3 files for [a.tp2] component 0.\n"
            "ERROR: [override/y.itm] was not restored from [a/backup/0/y.itm]: [a/backup/0/y.itm] is not a file\n"
            "The backup and the records of [a.tp2] component 0 are kept.\n"
            "Warning at X\n"
            "  Restoring backed-up [a/backup/0/a b.itm]\n"
            "Uninstalled      3 files for [a.tp2] component 0.\n");
}

TEST_F(Uninstall_test, ABackupOutsideTheBackupFolderIsRefused) {
  Tp::tp_file a = mod("a");
  ::Test::write_file(dir / "secret.itm", "secret");
  // A backup is judged by the parts of its path, not by its leading characters: a/backup/00 begins
  // like a/backup/0 but is another folder, and ".." climbs out again. The folder itself is no
  // backup either. Another case, a leading "./" or a doubled slash still names the same place and
  // is accepted.
  struct Row {
    std::string backup;
    bool inside;
  } rows[] = {
      {dir / "secret.itm", false},
      {"secret.itm", false},
      {"a/backup/0/../../secret.itm", false},
      {"a/backup/00/y.itm", false},
      {"a/backup", false},
      {"a/backup/0", false},
      {"A/BACKUP/0/Y.ITM", true},
      {"./a//backup/0/y.itm", true},
  };
  // The game file, the backup and the records are written anew for each row, since a successful
  // undo deletes the backup and the records and puts the old text into y.itm.
  for (const auto& r : rows) {
    ::Test::write_file(dir / "override/y.itm", "new y");
    ::Test::write_file(dir / "a/backup/0/y.itm", "old y");
    ::Test::write_file(dir / "a/backup/00/y.itm", "other");
    ::Test::write_file(dir / "a/backup/0/UNINSTALL.0", "override/y.itm\n");
    ::Test::write_file(dir / "a/backup/0/MAPPINGS.0", "override/y.itm " + r.backup + "\n");
    const std::size_t before = log.text().size();
    EXPECT_EQ(Tpwork::uninstall_tp2_component(g, a, "a.tp2", 0, false), r.inside) << r.backup;
    EXPECT_EQ(::Test::read_file(dir / "override/y.itm"), r.inside ? "old y" : "new y") << r.backup;
    EXPECT_EQ(::Test::read_file(dir / "secret.itm"), "secret");
    EXPECT_EQ(::Test::read_file(dir / "a/backup/00/y.itm"), "other");
    if (!r.inside) {
      EXPECT_EQ(::Test::counted(log.text().substr(before)),
                "Will uninstall   1 files for [a.tp2] component 0.\n"
                "WARNING: the backup [" + r.backup + "] does not lie inside the backup folder [a/backup/0]: it is "
                "not restored\nWarning at X\n"
                "Error Uninstalling [a.tp2] component 0:\n[" + r.backup + "] is not inside the backup folder "
                "[a/backup/0]\nWarning at X\n")
          << r.backup;
      EXPECT_TRUE(::Test::exists(dir / "a/backup/0/MAPPINGS.0"));
    }
  }
}

TEST_F(Uninstall_test, RecordsWithBackslashesOrWithoutMappings) {
  Tp::tp_file a = mod("a");
  // Written by hand the way older records read.
  ::Test::write_file(dir / "override/y.itm", "new y");
  ::Test::write_file(dir / "a/backup/0/y.itm", "old y");
  ::Test::write_file(dir / "a/backup/0/UNINSTALL.0", "override\\y.itm\n");
  ::Test::write_file(dir / "a/backup/0/MAPPINGS.0", "override\\y.itm a\\backup\\0\\y.itm\n");
  // Backslashes in both records are read as path separators. This undo also removes MAPPINGS.0,
  // which the second half of the test depends on: there the backups have to be found without it.
  EXPECT_TRUE(Tpwork::uninstall_tp2_component(g, a, "a.tp2", 0, false));
  EXPECT_EQ(::Test::read_file(dir / "override/y.itm"), "old y");

  // Without MAPPINGS.0, backups are found by base name, then by the dotted
  // path (the first file of a base name took the plain one).
  ::Test::write_file(dir / "override/y.itm", "new y");
  ::Test::write_file(dir / "data/y.itm", "new data y");
  ::Test::write_file(dir / "override/new.itm", "created");
  ::Test::write_file(dir / "a/backup/0/y.itm", "old y");
  ::Test::write_file(dir / "a/backup/0/data.y.itm", "old data y");
  ::Test::write_file(dir / "a/backup/0/UNINSTALL.0", "override/y.itm\ndata/y.itm\noverride/new.itm\n");
  // The backup y.itm goes to override/y.itm, the first of that base name in the list, and
  // data/y.itm takes data.y.itm, its path with a dot for the slash. override/new.itm has no backup
  // under either name, so it counts as created and is deleted.
  EXPECT_TRUE(Tpwork::uninstall_tp2_component(g, a, "a.tp2", 0, false));
  EXPECT_EQ(::Test::read_file(dir / "override/y.itm"), "old y");
  EXPECT_EQ(::Test::read_file(dir / "data/y.itm"), "old data y");
  EXPECT_FALSE(::Test::exists(dir / "override/new.itm"));
  EXPECT_EQ(::Test::snapshot(dir / "a/backup/0"), Snapshot{});
}

TEST_F(Uninstall_test, WithoutItsRecordsTheUndoIsReportedAndTheEntryUpdated) {
  mod("a");
  Tpwork::installed_log.push_back(log_entry{"A.TP2", 0, 0, std::nullopt, log_status::Installed});
  // Without UNINSTALL.0 the call still returns true and marks the entry as uninstalled; only the
  // messages and the warning tell of the trouble. A restore that fails, by contrast, keeps the
  // entry installed.
  EXPECT_TRUE(uninstall("a.tp2", 0));
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Permanently_Uninstalled);
  EXPECT_EQ(messages(),
            "uninstall: a.tp2 0\nERROR: error loading [a/backup/0/UNINSTALL.0]\n"
            "Error Uninstalling [a.tp2] component 0:\n"
            "Sys_error(\"a/backup/0/UNINSTALL.0: No such file or directory\")\nWarning at X\n");
}

TEST_F(Uninstall_test, UninstallingTheOldestTakesTheLaterOnesBackNewestFirst) {
  mod("a");
  mod("b");
  mod("c");
  old_files();
  const Snapshot before = game_files();
  const Tlk::tlk strings = g.dialog;
  // B will save A's y.itm as its backup, and C will save "A's one" as the old text of string 1.
  // The undo has to go C, B, A: if A went first, B's undo would afterwards put "A's y" over "old
  // y".
  install_a();
  ::Test::install("b/backup", 0, [&] { ::Test::write_game_file("override/y.itm", "B's y"); });
  Tpwork::installed_log.push_back(log_entry{"B.TP2", 0, 0, "B", log_status::Installed});
  ::Test::install("c/backup", 0, [&] {
    Dc::set_string(g, 1, ::Test::literal("C's one"), Dc::strref_operand::copy_entry);
    Dc::set_string(g, 2, ::Test::literal("C's two"), Dc::strref_operand::copy_entry);
    Tpwork::record_strset_uninstall_info(g, "c/backup/0/UNSETSTR.0");
  });
  Tpwork::installed_log.push_back(log_entry{"C.TP2", 0, 0, "C", log_status::Installed});

  EXPECT_TRUE(uninstall("a.tp2", 0));
  EXPECT_EQ(game_files(), before);
  EXPECT_EQ(g.dialog, strings);
  std::vector<log_status> statuses;
  for (const auto& e : Tpwork::installed_log) statuses.push_back(e.status);
  EXPECT_EQ(statuses, (std::vector<log_status>{log_status::Permanently_Uninstalled,
                                               log_status::Temporarily_Uninstalled,
                                               log_status::Temporarily_Uninstalled}));
  for (const char* m : {"c", "b", "a"}) EXPECT_FALSE(::Test::exists(dir / (std::string(m) + "/backup/0/UNSETSTR.0")));
  EXPECT_EQ(messages(),
            "uninstall: a.tp2 0\n"
            "We must temporarily uninstall [C.TP2] component 0\n"
            "Will uninstall   0 files for [C.TP2] component 0.\n"
            "Uninstalled      0 files for [C.TP2] component 0.\n"
            "We must temporarily uninstall [B.TP2] component 0\n"
            "Will uninstall   1 files for [B.TP2] component 0.\n"
            "  Restoring backed-up [b/backup/0/y.itm]\n"
            "[b/backup/0/UNSETSTR.0] SET_STRING uninstall info not found\n"
            "Uninstalled      1 files for [B.TP2] component 0.\n"
            "Will uninstall   3 files for [a.tp2] component 0.\n"
            "  Restoring backed-up [a/backup/0/y.itm]\n"
            "  Restoring backed-up [a/backup/0/a b.itm]\n"
            "Uninstalled      3 files for [a.tp2] component 0.\n");
}

TEST_F(Uninstall_test, AFailureInTheWalkLeavesTheLogSayingWhatWasDone) {
  mod("a");
  mod("b");
  mod("c");
  Tpwork::installed_log = {log_entry{"A.TP2", 0, 0, std::nullopt, log_status::Installed},
                           log_entry{"B.TP2", 0, 0, std::nullopt, log_status::Installed},
                           log_entry{"C.TP2", 0, 0, std::nullopt, log_status::Installed}};
  for (const char* m : {"a", "b", "c"}) ::Test::write_file(dir / (std::string(m) + "/backup/0/UNINSTALL.0"), "");
  // B's TP2 file is gone.
  std::filesystem::remove(dir / "b.tp2");
  EXPECT_FALSE(uninstall("a.tp2", 0));
  std::vector<log_status> statuses;
  for (const auto& e : Tpwork::installed_log) statuses.push_back(e.status);
  // C was taken back before the walk met B, and its entry says so. B and A were not touched and
  // remain Installed, so the log still matches the disk after the early stop.
  EXPECT_EQ(statuses, (std::vector<log_status>{log_status::Installed, log_status::Installed,
                                               log_status::Temporarily_Uninstalled}));
  EXPECT_NE(messages().find("We must temporarily uninstall [B.TP2] component 0\n"
                            "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
                            "Upgrade to the newest versions of this mod and that one and try again.\n"
                            "[Failure(\"TP2 not found!\")]\nWarning at X\n"),
            std::string::npos)
      << messages();
  // A restore that fails while B is taken back stops the walk there.
  ::Test::write_file(dir / "b.tp2", "");
  ::Test::write_file(dir / "b/backup/0/UNINSTALL.0", "override/y.itm\n");
  ::Test::write_file(dir / "b/backup/0/MAPPINGS.0", "override/y.itm b/backup/0/missing.itm\n");
  // C is already temporarily uninstalled, so this walk starts its work at B. The backup named in
  // MAPPINGS.0 lies inside the right folder but does not exist, which fails the restore and leaves
  // B and A as they are.
  EXPECT_FALSE(uninstall("a.tp2", 0));
  EXPECT_EQ(Tpwork::installed_log[1].status, log_status::Installed);
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Installed);
}

TEST_F(Uninstall_test, WalkEdgeCases) {
  Tp::tp_file a = mod("a", {::Test::at_uninstall("echo plain >> calls.txt"),
                            ::Test::at_interactive_uninstall("echo interactive >> calls.txt")});
  mod("b");
  for (const char* m : {"a", "b"}) ::Test::write_file(dir / (std::string(m) + "/backup/0/UNINSTALL.0"), "");
  // The newest component takes nothing else back.
  Tpwork::installed_log = {log_entry{"A.TP2", 0, 0, std::nullopt, log_status::Installed},
                           log_entry{"B.TP2", 0, 0, std::nullopt, log_status::Installed}};
  EXPECT_TRUE(uninstall("B.TP2", 0));
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Installed);
  EXPECT_EQ(Tpwork::installed_log[1].status, log_status::Permanently_Uninstalled);
  // Not installed.
  const std::size_t at = log.text().size();
  // The entry is still in the log, but Permanently_Uninstalled counts as not installed: the second
  // call is refused with a message and false.
  EXPECT_FALSE(uninstall("B.TP2", 0));
  EXPECT_EQ(::Test::counted(log.text().substr(at)),
            "uninstall: B.TP2 0\nInternal Error: trying to uninstall non-installed mod component [B.TP2] 0\n"
            "Warning at X\n");
  // Temporarily uninstalled: only its interactive commands run.
  Tpwork::installed_log[0].status = log_status::Temporarily_Uninstalled;
  // setup-a.tp2 finds the entry A.TP2, so the search ignores the "setup-" prefix as well as the
  // case. The plain command does not run here, which the exact contents of calls.txt show.
  EXPECT_TRUE(uninstall("setup-a.tp2", 0));
  EXPECT_EQ(::Test::read_file(dir / "calls.txt"), "interactive\n");
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Permanently_Uninstalled);
  EXPECT_EQ(Var::get_string("%TP2_AUTHOR% %TP2_FILE_NAME% [%LANGUAGE%]"), "someone A.TP2 []");
  // An older duplicate of a component already uninstalled.
  Tpwork::installed_log = {log_entry{"A.TP2", 0, 0, std::nullopt, log_status::Installed},
                           log_entry{"A.TP2", 0, 0, std::nullopt, log_status::Permanently_Uninstalled}};
  const std::size_t at2 = log.text().size();
  // The newest entry for the component decides. It says permanently uninstalled, so the call
  // reports that and returns true, and the older Installed entry is left as it stands.
  EXPECT_TRUE(uninstall("a.tp2", 0));
  EXPECT_EQ(::Test::counted(log.text().substr(at2)),
            "uninstall: a.tp2 0\nInternal Error: mod component [a.tp2] 0 already uninstalled\nWarning at X\n");
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Installed);
}

TEST_F(Uninstall_test, RestoringTheIndexReloadsItAndClosesTheOldArchives) {
  Tp::tp_file a = mod("a");
  std::filesystem::create_directory(dir / "data");
  ::Test::write_file(dir / "base/BASE.ITM", "base item");
  ::Test::write_file(dir / "mymod/NEW.ITM", "new item");
  Key::key old = Biff::save_biff(Key::null_key(), "data/base.bif", {"base/BASE.ITM"});
  Key::save_key(old, "CHITIN.KEY");
  const std::string old_key = ::Test::read_file(dir / "CHITIN.KEY");
  g.game_path = ".";
  g.key = Key::load_key("CHITIN.KEY", old_key);
  ::Test::install("a/backup", 0, [&] {
    Key::key k = Biff::save_biff(g.key, "data/mymod.bif", {"mymod/NEW.ITM"});
    // The new index is written through open_for_writing so that the old one is backed up like any
    // other file. The channel must be closed before the file is loaded again, or bytes still in
    // its buffer could be missing.
    Util::Out_channel oc = Util::open_for_writing("CHITIN.KEY");
    Key::save_key(k, oc);
    oc.close();
    g.key = Key::load_key("CHITIN.KEY", Util::load_file("CHITIN.KEY"));
  });
  // Opens the mod's archive, so that the game holds one that the undo is about to delete; the
  // empty loaded_biffs at the end shows that it was let go.
  Load::load_bif_in_game(g, "data/mymod.bif");
  ASSERT_EQ(Key::list_of_key_resources(g.key).size(), 2u);
  EXPECT_TRUE(Tpwork::uninstall_tp2_component(g, a, "a.tp2", 0, false));
  EXPECT_EQ(::Test::read_file(dir / "CHITIN.KEY"), old_key);
  EXPECT_EQ(Key::list_of_key_resources(g.key), Key::list_of_key_resources(old));
  EXPECT_TRUE(g.loaded_biffs.empty());
  EXPECT_FALSE(::Test::exists(dir / "data/mymod.bif"));
  EXPECT_TRUE(::Test::exists(dir / "data/base.bif"));
}

TEST_F(Uninstall_test, ACommandThatFailsIsReportedAfterTheFilesAreBack) {
  mod("a", {::Test::at_uninstall("setup-other.tp2")});
  old_files();
  const Snapshot before = game_files();
  install_a();
  // No queue for TP2 commands is set, so the command fails. By then the files and strings are
  // back, which is why the result is true and the entry permanently uninstalled; the failure shows
  // only in the message and in the closing line that never comes.
  EXPECT_TRUE(uninstall("a.tp2", 0));
  EXPECT_EQ(game_files(), before);
  EXPECT_EQ(Tpwork::installed_log[0].status, log_status::Permanently_Uninstalled);
  EXPECT_NE(messages().find("Error Uninstalling [a.tp2] component 0:\n"
                            "Failure(\"cannot handle recursive\r\nTP2 invocation at this time\")\nWarning at X\n"),
            std::string::npos)
      << messages();
  EXPECT_EQ(messages().find("Uninstalled "), std::string::npos);
}

// What the interpreter's MOD_IS_INSTALLED and UNINSTALL reach.
TEST_F(Uninstall_test, TheInterpretersLogInterfaceIsThisLog) {
  mod("a");
  mod("b");
  for (const char* m : {"a", "b"}) ::Test::write_file(dir / (std::string(m) + "/backup/0/UNINSTALL.0"), "");
  Tpwork::installed_log = {log_entry{"A.TP2", 0, 0, std::nullopt, log_status::Installed},
                           log_entry{"B.TP2", 0, 0, std::nullopt, log_status::Installed}};
  const Tpwork::installed_log_queries& q = Tpwork::log_queries;
  Tpwork::uninstaller& u = Tpwork::log_queries;
  // The TP2 files are read through the driver's callback.
  struct Readers : Tpwork::handlers {
    Tpwork::tp2_parser parse;
    Tp::tp_file parse_tp2(const std::string& f) override { return parse(f); }
  } readers;
  readers.parse = mods.parser();
  EXPECT_TRUE(q.already_installed("setup-a.tp2", 0));
  EXPECT_FALSE(q.temporarily_uninstalled("a.tp2", 0));
  // Not interactive: an interactive command of A does not run.
  EXPECT_TRUE(u.uninstall(g, readers, "a.tp2", 0));
  EXPECT_TRUE(q.temporarily_uninstalled("b.tp2", 0));
  // A temporarily uninstalled component still counts as already installed, so a caller that needs
  // it present right now has to ask both questions.
  EXPECT_TRUE(q.already_installed("b.tp2", 0));
  EXPECT_FALSE(q.already_installed("a.tp2", 0));
  EXPECT_FALSE(u.uninstall(g, readers, "a.tp2", 0));
}

TEST(Find_best_file, CandidatesThenBaseNames) {
  ::Test::Temp_dir dir;
  Cwd here(dir.path());
  ::Test::write_file(dir / "setup-b.tp2", "");
  ::Test::write_file(dir / "c/setup-c.tp2", "");
  ::Test::write_file(dir / "empty.tp2", "");
  EXPECT_EQ(Tpwork::find_best_file({"c/setup-c.tp2"}), "c/setup-c.tp2");
  EXPECT_EQ(Tpwork::find_best_file({"EMPTY.TP2"}), "EMPTY.TP2");
  // The folder of this candidate does not exist, so its base name is looked for in the current
  // folder, and the result loses the folder part.
  EXPECT_EQ(Tpwork::find_best_file({"old/folder/SETUP-B.TP2"}), "SETUP-B.TP2");
  EXPECT_EQ(Tpwork::find_best_file({"gone.tp2", "c/SETUP-C.TP2"}), "c/SETUP-C.TP2");
  EXPECT_EQ(::Test::error_of([] { Tpwork::find_best_file({"gone.tp2", "x/gone2.tp2"}); }),
            "Failure(\"TP2 not found!\")");
}

// ---------------------------------------------------------------------------
// The uninstall-command walker

struct Walker_test : ::Test::Installer_test {
  Load::game g;
  std::vector<std::string> queued;
  // One entry per real load; a file walked again from its kept image adds none.
  std::vector<std::string> loaded;
  // Plays the flag for reporting conversion errors. The hooks get its address, so the tests can
  // see it switched off and put back.
  bool report = true;
  std::string calls() { return ::Test::exists(dir / "calls.txt") ? ::Test::read_file(dir / "calls.txt") : ""; }
  // The hooks capture this fixture and the address of its flag, so they may be called only while
  // it exists. Tests that do not call this see what the walker does without a queue and with the
  // real parser.
  void hooks() {
    Tpwork::command_hooks.enqueue_tp2 = [this](const std::string& f) { queued.push_back(f); };
    Tpwork::command_hooks.load_tpa = [this](const std::string& f) {
      loaded.push_back(f);
      return Tp::list<Tp::tp_action>{::Test::at_uninstall("echo included " + f + " >> calls.txt")};
    };
    Tpwork::command_hooks.report_int_conversion_errors = &report;
    // A condition is its text read as a number; "fail" cannot be read.
    Tpwork::command_hooks.eval = [this](const Load::game&, const Tp::tp_pe& e) {
      EXPECT_FALSE(report);
      const std::string text = e.get<Tp::pe::Atom>().string.get<Tp::str::Plain>().text;
      if (text == "fail") throw Failure("cannot convert fail");
      return text == "1" ? 1 : 0;
    };
  }
  void walk(std::vector<Tp::tp_action> actions, bool at_uninstall = true, bool at_interactive = false) {
    Tpwork::handle_al(Tp::list<Tp::tp_action>::from(actions), at_uninstall, at_interactive, g);
  }
};

// The condition is built with get_pe_int, and the eval hook reads its plain text back: "1" chooses
// the first list, other text the second, and "fail" throws.
Tp::tp_action action_if(const std::string& cond, std::vector<Tp::tp_action> then_, std::vector<Tp::tp_action> else_) {
  return Tp::action::ACTION_IF{Tp::get_pe_int(cond), Tp::list<Tp::tp_action>::from(then_),
                               Tp::list<Tp::tp_action>::from(else_)};
}

TEST_F(Walker_test, CommandsRunByTheirSettings) {
  Var::set_string("WHO", "player");
  const std::vector<Tp::tp_action> actions = {
      ::Test::at_uninstall("echo u %WHO% >> calls.txt"),
      ::Test::at_interactive_uninstall("echo i >> calls.txt"),
      Tp::action::AT_NOW{"echo now >> calls.txt"},
      Tp::action::AT_EXIT{"echo exit >> calls.txt"},
  };
  struct Row {
    bool u, i;
    std::string want;
  } rows[] = {{true, false, "u player\n"}, {false, true, "i\n"}, {true, true, "u player\ni\n"}, {false, false, ""}};
  // AT_NOW and AT_EXIT appear in no expected text, so neither setting runs them, and %WHO% is
  // replaced before its command runs. The commands only append to calls.txt, so it is removed
  // before each row.
  for (const auto& r : rows) {
    std::filesystem::remove(dir / "calls.txt");
    walk(actions, r.u, r.i);
    EXPECT_EQ(calls(), r.want) << r.u << r.i;
  }
}

TEST_F(Walker_test, TP2CommandsAreQueuedOrRefused) {
  // Without a queue the walk stops at the first command, so the third does not run either. With
  // one, both names are queued as written, whatever the case of the ending and the kind of slash.
  // "x.tp2x" does not end in .tp2 and goes to the shell as an ordinary command.
  const std::vector<Tp::tp_action> actions = {::Test::at_uninstall("setup-other.tp2"),
                                              ::Test::at_uninstall("other\\SETUP-MORE.Tp2"),
                                              ::Test::at_uninstall("echo x.tp2x >> calls.txt")};
  EXPECT_EQ(::Test::error_of([&] { walk(actions); }),
            "Failure(\"cannot handle recursive\r\nTP2 invocation at this time\")");
  EXPECT_EQ(calls(), "");
  hooks();
  walk(actions);
  EXPECT_EQ(queued, (std::vector<std::string>{"setup-other.tp2", "other\\SETUP-MORE.Tp2"}));
  EXPECT_EQ(calls(), "x.tp2x\n");
}

TEST_F(Walker_test, ViewCommandsUseTheViewerUnlessSkipped) {
  // A stand-in viewer first on the search path.
  ::Test::write_file(dir / "bin/xdg-open", "#!/bin/sh\necho viewed \"$@\" >> calls.txt\n");
  ::chmod((dir / "bin/xdg-open").c_str(), 0755);
  // The search path of the whole process is changed, so the old value is kept here and set again
  // before the last check. An unset PATH is taken as /usr/bin:/bin.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (dir / "bin:" + path).c_str(), 1);
  Tp::skip_at_view = true;
  walk({::Test::at_uninstall("VIEW readme.txt"), ::Test::at_uninstall("notepad notes.txt")});
  EXPECT_EQ(calls(), "");
  Tp::skip_at_view = false;
  walk({::Test::at_uninstall("VIEW readme.txt"), ::Test::at_uninstall("notepad notes.txt")});
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(calls(), "viewed readme.txt\nviewed notes.txt\n");
}

TEST_F(Walker_test, ActionIfChoosesItsBranchAndRestoresConversionReports) {
  hooks();
  // Both starting values are tried, because a walker that simply set the flag to true afterwards
  // would pass with only the first.
  for (bool was : {true, false}) {
    report = was;
    std::filesystem::remove(dir / "calls.txt");
    walk({action_if("1", {::Test::at_uninstall("echo then >> calls.txt")}, {::Test::at_uninstall("echo else >> calls.txt")}),
          action_if("0", {::Test::at_uninstall("echo then >> calls.txt")}, {::Test::at_uninstall("echo else >> calls.txt")}),
          // A condition that cannot be evaluated, and a branch that fails.
          action_if("fail", {::Test::at_uninstall("echo never >> calls.txt")}, {}),
          action_if("1", {::Test::at_uninstall("echo before >> calls.txt"), Tp::action::INCLUDE{{"fail.tpa"}}}, {}),
          ::Test::at_uninstall("echo after >> calls.txt")});
    // The flag is back even though one evaluation threw. That condition ran neither of its lists
    // and did not end the walk, as "after" shows.
    EXPECT_EQ(report, was);
    EXPECT_EQ(calls(), "then\nelse\nbefore\nafter\n");
  }
}

TEST_F(Walker_test, IncludedFilesAreWalkedOnceParsed) {
  hooks();
  ::Test::write_file(dir / "inc.tpa", "");
  ::Test::write_file(dir / "fail.tpa", "");
  Var::set_string("DIR", ".");
  Util::debug_mode = true;
  // missing.tpa is passed over without an error, and %DIR%/inc.tpa becomes ./inc.tpa, the name
  // under which it is kept. The second INCLUDE walks the kept actions again, while REINCLUDE loads
  // anew: two loads, three runs.
  walk({Tp::action::INCLUDE{{"missing.tpa", "%DIR%/inc.tpa"}}, Tp::action::INCLUDE{{"./inc.tpa"}},
        Tp::action::REINCLUDE{{"./inc.tpa"}}});
  Util::debug_mode = false;
  EXPECT_EQ(loaded, (std::vector<std::string>{"./inc.tpa", "./inc.tpa"}));
  EXPECT_EQ(calls(), "included ./inc.tpa\nincluded ./inc.tpa\nincluded ./inc.tpa\n");
  EXPECT_EQ(::Test::counted(log.text()),
            "Loading ./inc.tpa...\n./inc.tpa is already loaded, restoring the image...\nLoading ./inc.tpa...\n");
  // Without a parser a present file cannot be walked.
  Tpwork::command_hooks.load_tpa = nullptr;
  // This name has not been loaded before; ./inc.tpa is already kept and would not need the parser.
  // The file is on disk, so unlike a missing one it cannot be passed over.
  EXPECT_EQ(::Test::error_of([&] { walk({Tp::action::INCLUDE{{"fail.tpa"}}}); }),
            "Failure(\"[fail.tpa] cannot be read at this point\")");
}

TEST_F(Walker_test, IncludedFilesAreReadByTheParseDriver) {
  ::Test::write_file(dir / "lib/uninstall.tpa", "ACTION_IF FILE_EXISTS ~x~ THEN BEGIN\n"
                                                 "  AT_UNINSTALL ~echo never >> calls.txt~\n"
                                                 "END\n"
                                                 "AT_UNINSTALL ~echo from the library >> calls.txt~\n"
                                                 "COPY ~a~ ~b~\n");
  // hooks() is not called here, so the text goes through the real parser. Of the commands it holds
  // only the last AT_UNINSTALL runs: the block of the ACTION_IF does not, COPY does not disturb
  // the walk, and the missing second file is passed over.
  walk({Tp::action::INCLUDE{{"lib/uninstall.tpa", "lib/missing.tpa"}}});
  EXPECT_EQ(calls(), "from the library\n");
  ::Test::write_file(dir / "lib/broken.tpa", "AT_UNINSTALL\n");
  ::Test::Capture_stdout engine;  // the GLR engine's report
  EXPECT_EQ(::Test::error_of([&] { walk({Tp::action::INCLUDE{{"lib/broken.tpa"}}}); }), "Parsing.Parse_error");
  EXPECT_NE(engine.text().find("Parse error"), std::string::npos);
}

TEST_F(Walker_test, AlwaysBlocksRunFirstAndMakeBiffReloadsTheIndex) {
  std::filesystem::create_directory(dir / "data");
  g.game_path = ".";
  ::Test::write_file(dir / "base/BASE.ITM", "base item");
  Key::save_key(Biff::save_biff(Key::null_key(), "data/base.bif", {"base/BASE.ITM"}), "CHITIN.KEY");
  // Leaves an archive open while g.key has not been set, so the list with BASE.ITM and the empty
  // loaded_biffs below can come only from a reload during the walk.
  g.loaded_biffs.emplace("data/base.bif", Biff::load_biff("data/base.bif"));
  Tp::tp_file f = ::Test::tp2_file(
      "m.tp2", "m/backup", {::Test::component("M", {}, {::Test::at_uninstall("echo mine >> calls.txt"),
                                                         Tp::action::BIFF{"x", {}}})},
      {Tp::flag::ALWAYS{Tp::list<Tp::tp_action>{::Test::at_uninstall("echo always >> calls.txt")}},
       Tp::flag::README{"r.txt"}});
  // The ALWAYS block belongs to the whole file and runs before the component's own commands; the
  // README flag beside it is passed over. The BIFF action adds no resource here but makes the
  // walker read CHITIN.KEY again.
  Tpwork::handle_at_uninstall(f, f.module_list.front(), true, false, g);
  EXPECT_EQ(calls(), "always\nmine\n");
  EXPECT_EQ(Key::list_of_key_resources(g.key), (std::vector<std::string>{"BASE.ITM"}));
  EXPECT_TRUE(g.loaded_biffs.empty());
}

}  // namespace
