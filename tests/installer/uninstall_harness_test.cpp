// Uninstalling through the TP2 harness: components installed into a small
// game one after the other and logged, then taken back by the installer.
// Most components write through the backup door from Options::inside (as
// the writing actions do), so that a test says exactly which files change;
// one chain is written with the actions themselves and taken back by the
// UNINSTALL action.

#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "../interp/dsl_write.h"
#include "core/biff.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util_file.h"
#include "installer/tpwork_log.h"
#include "scripts/dc.h"
#include "test_support.h"

using namespace Dsl;

namespace {

// The name is relative, so the current directory must be the game's. Call this from an
// Options::inside hook, where opening the file also backs it up and records it for the component
// being installed. Changes meant to stay unrecorded, such as damage to a backup, go through
// ::Test::write_file or game.write instead.
void write_game_file(const std::string& name, const std::string& bytes) {
  Util::Out_channel oc = Util::open_for_writing(name);
  oc.write(bytes);
  oc.close();
}

// The one name yields everything the tests later search for: mod("a") has the file a.tp2, backups
// under a/backup and a component called A, which is the "// A" at the end of its log line. With no
// actions given, the component changes just what the inside hook writes.
Tp::tp_file mod(const std::string& name, Acts actions = {}) {
  Tp::tp_file f = Harness::one_component(std::move(actions));
  f.tp_filename = name + ".tp2";
  f.backup = name + "/backup";
  // The new list is built in full before it is assigned, so the parts can still be read from the
  // old front element.
  f.module_list = {Tp::tp_mod{Dlg::local_string(Util::uppercase(name)), f.module_list.front().mod_parts, {}}};
  return f;
}

tp_action AT_INTERACTIVE_UNINSTALL(std::string cmd) { return Tp::action::AT_INTERACTIVE_UNINSTALL{std::move(cmd)}; }
tp_pe FILE_EXISTS(std::string f) { return Tp::pe::FILE_EXISTS{S(std::move(f))}; }

// A game with three mods on disk (their TP2 files are trees; the files only
// have to exist) and the files A replaces.
struct Three_mods : ::testing::Test {
  Game_dir game;
  Tp::tp_file a = mod("a"), b = mod("b"), c = mod("c");
  // Taken at the end of SetUp; a test that uninstalls everything compares the game with it.
  Harness::Snapshot before;
  std::string strings_before;

  // Four strings give the indices 0 to 3, so the string 3 that C changes is the last one. "a
  // b.itm" has a space in its name to exercise the parsing of the records. The snapshots come
  // last, or these files would count as differences.
  void SetUp() override {
    game.basic(4);
    for (const char* m : {"a.tp2", "b.tp2", "c.tp2"}) game.write(m, "");
    game.write("override/y.itm", "old y");
    game.write("override/a b.itm", "old a b");
    game.write("override/keep.itm", "keep");
    before = files();
    strings_before = ::Test::read_file(game / "dialog.tlk");
  }
  // The game's files, without the mods' folders, files and log.
  Harness::Snapshot files() {
    // Installing and uninstalling change the backup folders and the log even when the game is
    // fully restored, so they are left out here and checked separately.
    return Harness::snapshot(game.path(), {"a/", "b/", "c/", "a.tp2", "b.tp2", "c.tp2", "Varnu.log"});
  }
  // The trees are copied at the time of the call. A test that wants other trees found at uninstall
  // has to replace mods in the returned options. With log on, each run works with the Varnu.log
  // left by the one before, which is how a chain of mods builds up.
  Harness::Options options(const std::string& tp2) {
    Harness::Options o;
    o.tp2_name = tp2;
    o.log = true;
    o.interactive = false;
    o.mods = {a, b, c};
    return o;
  }
  // A creates override/x.itm and replaces y.itm and "a b.itm"; B patches
  // y.itm; C changes two strings with STRING_SET.
  void install_all() {
    // An ASSERT that fails in this helper leaves the helper alone, not the test that called it.
    Harness::Options oa = options("a.tp2");
    // x.itm is new, so undoing A has to delete it; the other two existed, so they have to come
    // back from the backup. Together they are the "3 files" of the uninstall message.
    oa.inside = [](Tpwork::context&) {
      write_game_file("override/x.itm", "A's x");
      write_game_file("override/y.itm", "A's y");
      write_game_file("override/a b.itm", "A's a b");
    };
    ASSERT_EQ(Harness::run(game.path(), a, 0, oa).code, 0);
    Harness::Options ob = options("b.tp2");
    // B's backup of y.itm holds "A's y", not "old y". Taking B back and then A gives "A's y" and
    // then "old y"; the opposite order would end with "A's y" in the game.
    ob.inside = [](Tpwork::context&) { write_game_file("override/y.itm", "B's y"); };
    ASSERT_EQ(Harness::run(game.path(), b, 0, ob).code, 0);
    Harness::Options oc = options("c.tp2");
    oc.inside = [](Tpwork::context& ctx) {
      Dc::set_string(ctx.game, 1, Dlg::local_string("C's one"), Dc::strref_operand::copy_entry);
      Dc::set_string(ctx.game, 3, Dlg::local_string("C's three"), Dc::strref_operand::copy_entry);
    };
    ASSERT_EQ(Harness::run(game.path(), c, 0, oc).code, 0);
    // These two checks make sure that C really changed the strings and left an undo record, since
    // a later comparison with strings_before would otherwise prove nothing.
    ASSERT_TRUE(::Test::exists(game / "c/backup/0/UNSETSTR.0"));
    ASSERT_NE(::Test::read_file(game / "dialog.tlk"), strings_before);
  }
  Harness::Result uninstall(const std::string& tp2) {
    Harness::Options o = options(tp2);
    // Printing the log at the end puts each component's status into the output, where the tests
    // look for it.
    o.after = [] { Tpwork::print_log(); };
    return Harness::uninstall(game.path(), tp2, 0, o);
  }
};

TEST_F(Three_mods, UninstallingTheFirstTakesBackTheOthersNewestFirst) {
  install_all();
  EXPECT_EQ(::Test::read_file(game / "Varnu.log"),
            "// Log of Currently Installed Varnu Mods\n// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : "
            "Version]\n~A.TP2~ #0 #0 // A\n~B.TP2~ #0 #0 // B\n~C.TP2~ #0 #0 // C\n");
  // The name is given in lower case and the log has A.TP2, so this also relies on the lookup
  // ignoring case.
  Harness::Result r = uninstall("a.tp2");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Harness::differences(before, files()), "");
  EXPECT_EQ(::Test::read_file(game / "dialog.tlk"), strings_before);
  const std::size_t c_at = r.out.find("We must temporarily uninstall [C.TP2] component 0\n");
  const std::size_t b_at = r.out.find("We must temporarily uninstall [B.TP2] component 0\n");
  const std::size_t a_at = r.out.find("Will uninstall   3 files for [a.tp2] component 0.\n");
  // A message that is missing gives npos, the largest value. If C's or B's is missing, one of the
  // two comparisons fails by itself, but a missing A message would satisfy b_at < a_at, hence the
  // separate check.
  EXPECT_TRUE(c_at < b_at && b_at < a_at && a_at != std::string::npos) << r.out;
  // (Entries read from Varnu.log have no labels.)
  EXPECT_NE(r.out.find("A.TP2  0  0  Permanently_Uninstalled\nB.TP2  0  0  Temporarily_Uninstalled\n"
                       "C.TP2  0  0  Temporarily_Uninstalled\n"),
            std::string::npos)
      << r.out;
  // Backups are used up by an uninstall, also for B and C, which are marked as taken back
  // temporarily.
  for (const char* m : {"a", "b", "c"})
    EXPECT_EQ(Harness::snapshot(game / (std::string(m) + "/backup/0")), Harness::Snapshot{}) << m;
}

TEST_F(Three_mods, AFailedRestoreKeepsTheRecordsAndTheComponentUntilMended) {
  install_all();
  std::filesystem::remove(game / "a/backup/0/y.itm");
  // A directory under the backup's name makes the restore of y.itm fail, while the records still
  // list the file.
  std::filesystem::create_directory(game / "a/backup/0/y.itm");
  // Taken after the damage, so the later comparison shows that the failed uninstall itself removed
  // nothing from the backup folder.
  const Harness::Snapshot records = Harness::snapshot(game / "a/backup/0");
  Harness::Result r = uninstall("a.tp2");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("Error Uninstalling [a.tp2] component 0:\n[a/backup/0/y.itm] is not a file\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Uninstalled      3 files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A.TP2  0  0  Installed\n"), std::string::npos) << r.out;
  EXPECT_EQ(Harness::snapshot(game / "a/backup/0"), records);
  // A's files as A left them (B and C were taken back).
  EXPECT_EQ(::Test::read_file(game / "override/y.itm"), "A's y");
  // x.itm has no backup and could have been deleted in spite of the failure. That it is still
  // there shows that A was not left half undone.
  EXPECT_EQ(::Test::read_file(game / "override/x.itm"), "A's x");

  std::filesystem::remove(game / "a/backup/0/y.itm");
  ::Test::write_file(game / "a/backup/0/y.itm", "old y");
  // The same request is repeated once the backup is readable again, which works because the failed
  // attempt kept both the records and A's entry in the log.
  r = uninstall("a.tp2");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Harness::differences(before, files()), "");
  EXPECT_EQ(::Test::read_file(game / "dialog.tlk"), strings_before);
  EXPECT_EQ(Harness::snapshot(game / "a/backup/0"), Harness::Snapshot{});
  EXPECT_NE(::Test::read_file(game / "Varnu.log").find("// Recently Uninstalled: ~A.TP2~ #0 #0 // A\n"),
            std::string::npos);
}

TEST_F(Three_mods, OlderRecords) {
  // In MAPPINGS.0 a name alone, as for x.itm, means a new file to delete; a name followed by a
  // backup path means a file to restore. The line for "a b.itm" has three spaces, and the second
  // one separates the two paths, so cutting at the first space would give "override\a".
  Harness::Options oa = options("a.tp2");
  oa.inside = [](Tpwork::context&) {
    write_game_file("override/x.itm", "A's x");
    write_game_file("override/y.itm", "A's y");
    write_game_file("override/a b.itm", "A's a b");
  };
  // MAPPINGS.0 written with backslashes.
  ASSERT_EQ(Harness::run(game.path(), a, 0, oa).code, 0);
  ::Test::write_file(game / "a/backup/0/UNINSTALL.0", "override\\x.itm\noverride\\y.itm\noverride\\a b.itm\n");
  ::Test::write_file(game / "a/backup/0/MAPPINGS.0",
                     "override\\x.itm\noverride\\y.itm a\\backup\\0\\y.itm\noverride\\a b.itm a\\backup\\0\\a b.itm\n");
  Harness::Result r = Harness::undo(game.path(), a, 0, oa);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Harness::differences(before, files()), "");
  // Without MAPPINGS.0: by base name.
  ASSERT_EQ(Harness::run(game.path(), a, 0, oa).code, 0);
  // Now UNINSTALL.0 is what names the files. override/y.itm is matched with a/backup/0/y.itm by
  // its last part, and x.itm, which has no such backup, is deleted.
  std::filesystem::remove(game / "a/backup/0/MAPPINGS.0");
  r = Harness::undo(game.path(), a, 0, oa);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Harness::differences(before, files()), "");
}

TEST_F(Three_mods, AnIndexPutBackIsTheIndexLaterRunsRead) {
  const std::string old_key = ::Test::read_file(game / "CHITIN.KEY");
  // The item lies in the mod's folder, not in override, so a listing can show NEW.ITM once the new
  // index names it.
  game.write("mymod/NEW.ITM", "new item");
  std::filesystem::create_directories(game / "data");
  Harness::Options oa = options("a.tp2");
  // What MAKE_BIFF writes: the archive and the new index, both recorded.
  oa.inside = [](Tpwork::context& ctx) {
    // The new index is made from the one in memory before CHITIN.KEY is opened for writing.
    Key::key k = Biff::save_biff(ctx.game.key, "data/mymod.bif", {"mymod/NEW.ITM"});
    Util::Out_channel oc = Util::open_for_writing("CHITIN.KEY");
    Key::save_key(k, oc);
  };
  ASSERT_EQ(Harness::run(game.path(), a, 0, oa).code, 0);
  auto listed = ::Test::run_varnu({"--list-files"}, game.path());
  EXPECT_NE(listed.out.find("NEW.ITM"), std::string::npos) << listed.out;
  Harness::Result r = uninstall("a.tp2");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(::Test::read_file(game / "CHITIN.KEY"), old_key);
  EXPECT_FALSE(::Test::exists(game / "data/mymod.bif"));
  listed = ::Test::run_varnu({"--list-files"}, game.path());
  // A run that failed and printed nothing would also lack NEW.ITM, so the exit code is checked
  // first.
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out.find("NEW.ITM"), std::string::npos) << listed.out;
}

TEST_F(Three_mods, StringChangesPastTheEndOfTheTableAreSkipped) {
  install_all();
  // dialog.tlk lost its last entry since C was installed.
  Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
  // The table now has the entries 0 to 2, while C's record still names 1 and 3.
  t.pop_back();
  game.save_tlk("dialog.tlk", t);
  Harness::Options o = options("c.tp2");
  // The log file has to be open before the undo starts, since the warning is looked for there.
  o.before = [] { Util::init_log("1", "harness.log"); };
  Harness::Result r = Harness::undo(game.path(), c, 0, o);
  EXPECT_EQ(r.code, 0) << r.out;
  // The second number in the message is the size of the table, so index 3 is already outside.
  EXPECT_NE(::Test::read_file(game / "harness.log").find("WARNING: Cannot uninstall STRING_SET #3, out of range 0 -- 3\n"),
            std::string::npos);
  Tlk::tlk now = Tlk::load_tlk(game / "dialog.tlk");
  ASSERT_EQ(now.size(), 3u);
  // The entry that could not be restored did not stop the other one from being put back.
  EXPECT_EQ(now[1].text, "text 1");
}

TEST_F(Three_mods, DamagedRecordsAreWarnedAboutAndTheRestIsUndone) {
  install_all();
  const std::string record = ::Test::read_file(game / "c/backup/0/UNSETSTR.0");
  ::Test::write_file(game / "c/backup/0/UNSETSTR.0", record.substr(0, record.size() / 2));
  // C is newer than B, so its cut record is read first. The warning must not stop the chain: B is
  // still undone, and y.itm goes back to what A wrote.
  Harness::Result r = uninstall("b.tp2");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("WARNING: Unable to uninstall STRING_SET references from [c/backup/0/UNSETSTR.0]: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(::Test::read_file(game / "override/y.itm"), "A's y");
  // Answers recorded by an interactive install, damaged, then replayed.
  Harness::Options o = options("a.tp2");
  // An interactive run stores the typed line in READLN.0, and a later run that is not interactive
  // takes its answer from there. That run gets no input, so the damaged file is its one source.
  o.interactive = true;
  o.input = "first\n";
  ASSERT_EQ(Harness::run(game.path(), mod("a", {READLN("x"), PRINT("%x%")}), 0, o).code, 0);
  const std::string answers = ::Test::read_file(game / "a/backup/0/READLN.0");
  ::Test::write_file(game / "a/backup/0/READLN.0", answers.substr(0, answers.size() - 2));
  o.interactive = false;
  o.input = "";
  r = Harness::run(game.path(), mod("a", {READLN("x"), PRINT("%x%")}), 0, o);
  EXPECT_NE(r.out.find("WARNING: Unable to read readln references from [a/backup/0/READLN.0]: "), std::string::npos)
      << r.out;
}

// The component's commands, at uninstall: the interpreter evaluates the
// walker's conditions (the commands sit in a branch taken only then).
TEST_F(Three_mods, CommandsRunAtUninstallByTheirSettings) {
  // The flag file "uninstalling" is absent during the install and created before the uninstall.
  // lib/gone.tpa is never written, so the "included" line also shows that a missing include does
  // not keep the next one from running.
  const Acts commands = {ACTION_IF(FILE_EXISTS("uninstalling"),
                                   {AT_UNINSTALL("echo plain >> calls.txt"),
                                    AT_INTERACTIVE_UNINSTALL("echo interactive >> calls.txt"),
                                    AT_UNINSTALL("VIEW readme.txt"), INCLUDE({"lib/gone.tpa", "lib/here.tpa"})})};
  const Tp::tp_file m = mod("a", commands);
  game.write("lib/here.tpa", "AT_UNINSTALL ~echo included >> calls.txt~\n");
  // A stand-in viewer first on the search path.
  game.write("bin/xdg-open", "#!/bin/sh\necho viewed \"$@\" >> calls.txt\n");
  ::chmod((game / "bin/xdg-open").c_str(), 0755);
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (game / "bin:" + path).c_str(), 1);
  // The expected text follows the order of the commands. The interactive setting decides the
  // second command alone, and skip_at_view decides the VIEW command alone.
  struct Row {
    bool interactive, skip_at_view;
    std::string calls;
  } rows[] = {
      {false, true, "plain\nincluded\n"},
      {true, true, "plain\ninteractive\nincluded\n"},
      {false, false, "plain\nviewed readme.txt\nincluded\n"},
  };
  for (const auto& row : rows) {
    // Each row starts without the flag, so that its install skips the branch, and without
    // calls.txt, because the commands append to it.
    std::filesystem::remove(game / "uninstalling");
    std::filesystem::remove(game / "calls.txt");
    Harness::Options o = options("a.tp2");
    o.mods = {m};
    ASSERT_EQ(Harness::run(game.path(), m, 0, o).code, 0);
    EXPECT_FALSE(::Test::exists(game / "calls.txt"));
    game.write("uninstalling", "");
    o.interactive = row.interactive;
    // The row's value is copied into the hook, which sets the global before the uninstall begins.
    o.before = [skip = row.skip_at_view] { Tp::skip_at_view = skip; };
    Harness::Result r = Harness::uninstall(game.path(), "a.tp2", 0, o);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(::Test::read_file(game / "calls.txt"), row.calls) << row.interactive << row.skip_at_view;
  }
  ::setenv("PATH", path.c_str(), 1);
}

// The mod as it is now on disk has a command naming a TP2 file (the one it
// was installed from had none): refused outside the install driver, after
// the files are back; inside an ACTION_IF branch the refusal is ignored.
TEST_F(Three_mods, ATP2CommandIsRefusedOutsideTheInstallDriver) {
  struct Row {
    Acts commands;
    bool reported;
  } rows[] = {
      {{AT_UNINSTALL("setup-other.tp2")}, true},
      {{ACTION_IF(FILE_EXISTS("a.tp2"), {AT_UNINSTALL("setup-other.tp2")})}, false},
  };
  for (const auto& row : rows) {
    Harness::Options o = options("a.tp2");
    o.inside = [](Tpwork::context&) { write_game_file("override/y.itm", "A's y"); };
    ASSERT_EQ(Harness::run(game.path(), a, 0, o).code, 0);
    // Swapped after the install, so the uninstall is the first to see the command.
    o.mods = {mod("a", row.commands)};
    Harness::Result r = Harness::uninstall(game.path(), "a.tp2", 0, o);
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string refused = "Error Uninstalling [a.tp2] component 0:\n"
                                "Failure(\"cannot handle recursive\r\nTP2 invocation at this time\")\n";
    // One comparison serves both rows: the message has to appear in the first and be absent in the
    // second. The exit code is 0 and y.itm is restored either way.
    EXPECT_EQ(r.out.find(refused) != std::string::npos, row.reported) << r.out;
    EXPECT_EQ(::Test::read_file(game / "override/y.itm"), "old y");
  }
}

// The same chain with the writing actions: A copies three files in (one
// new) and has a command for its uninstall, B patches one of them, C
// changes two strings; D's UNINSTALL of A goes through the installed log,
// so C and B are taken back first, and A's command runs then only.
TEST_F(Three_mods, TheUninstallActionTakesBackWhatTheActionsWrote) {
  game.write("mymod/x.itm", "A's x");
  game.write("mymod/y.itm", "A's y");
  game.write("mymod/a b.itm", "A's a b");
  game.write("d.tp2", "");
  // D stays installed at the end, and calls.txt is written by A's command, so both are left out
  // along with the sources in mymod.
  const std::vector<std::string> mods_files = {"a/", "b/", "c/", "d/", "mymod/", "a.tp2", "b.tp2",
                                               "c.tp2", "d.tp2", "Varnu.log", "calls.txt"};
  const Harness::Snapshot start = Harness::snapshot(game.path(), mods_files);
  a = mod("a", {COPY("mymod/x.itm", "override"), COPY("mymod/y.itm", "override"),
                COPY("mymod/a b.itm", "override"), AT_UNINSTALL("echo A taken back >> calls.txt")});
  // Writing "B" at offset 0 turns "A's y" into "B's y", which shows that B patched A's file and
  // not the original.
  b = mod("b", {COPY_EXISTING("y.itm", "override").patch({Tp::patch::WRITE_ASCII{N(0), "B", false, std::nullopt}})});
  c = mod("c", {STRING_SET({{"1", Dlg::local_string("C's one")}, {"3", Dlg::local_string("C's three")}})});
  const Tp::tp_file d = mod("d", {UNINSTALL("setup-a.tp2", N(0))});
  // The vector holds copies, so it is built after a, b and c have their new actions.
  std::vector<Tp::tp_file> all = {a, b, c, d};
  for (const Tp::tp_file* m : {&a, &b, &c}) {
    Harness::Options o = options(m->tp_filename);
    o.mods = all;
    const Harness::Result r = Harness::run(game.path(), *m, 0, o);
    ASSERT_EQ(r.code, 0) << m->tp_filename << r.out << r.failure;
  }
  EXPECT_FALSE(::Test::exists(game / "calls.txt"));
  EXPECT_EQ(::Test::read_file(game / "override/y.itm"), "B's y");
  EXPECT_EQ(::Test::read_file(game / "b/backup/0/y.itm"), "A's y");
  ASSERT_NE(::Test::read_file(game / "dialog.tlk"), strings_before);
  Harness::Options o = options("d.tp2");
  o.mods = all;
  o.after = [] { Tpwork::print_log(); };
  const Harness::Result r = Harness::run(game.path(), d, 0, o);
  EXPECT_EQ(r.code, 0) << r.out << r.failure;
  const std::size_t c_at = r.out.find("We must temporarily uninstall [C.TP2] component 0\n");
  const std::size_t b_at = r.out.find("We must temporarily uninstall [B.TP2] component 0\n");
  // The action names setup-a.tp2 while the log has A.TP2: the prefix does not hinder the match,
  // and the message repeats the name as the action gave it.
  const std::size_t a_at = r.out.find("Will uninstall   3 files for [setup-a.tp2] component 0.\n");
  EXPECT_TRUE(c_at < b_at && b_at < a_at && a_at != std::string::npos) << r.out;
  EXPECT_EQ(Harness::differences(start, Harness::snapshot(game.path(), mods_files)), "");
  EXPECT_EQ(::Test::read_file(game / "dialog.tlk"), strings_before);
  // The exact text shows that the command ran once.
  EXPECT_EQ(::Test::read_file(game / "calls.txt"), "A taken back\n");
  // (The install driver would put B and C back before saving the log.)
  EXPECT_NE(r.out.find("B.TP2  0  0  Temporarily_Uninstalled\nC.TP2  0  0  Temporarily_Uninstalled\n"),
            std::string::npos)
      << r.out;
  // D is not in this list, since it has just been installed and its backup folder is its own.
  for (const char* m : {"a", "b", "c"})
    EXPECT_EQ(Harness::snapshot(game / (std::string(m) + "/backup/0")), Harness::Snapshot{}) << m;
}

TEST_F(Three_mods, ModIsInstalledAsksTheLog) {
  install_all();
  // The two texts differ before "installed", so finding one can't be mistaken for the other.
  const Acts asks = {ACTION_IF(Tp::pe::MOD_IS_INSTALLED{"setup-b.tp2", 0}, {PRINT("B is installed")},
                               {PRINT("B is not installed")})};
  game.write("d.tp2", "");
  Harness::Options o = options("d.tp2");
  o.mods.push_back(mod("d", asks));
  Harness::Result r = Harness::run(game.path(), mod("d", asks), 0, o);
  EXPECT_NE(r.out.find("B is installed"), std::string::npos) << r.out;
  Harness::Options ob = options("b.tp2");
  // D was logged after B by the run above, so taking B back reaches D as well, and its tree has to
  // be among the mods.
  ob.mods = o.mods;
  ASSERT_EQ(Harness::uninstall(game.path(), "b.tp2", 0, ob).code, 0);
  r = Harness::run(game.path(), mod("d", asks), 0, o);
  EXPECT_NE(r.out.find("B is not installed"), std::string::npos) << r.out;
}

}  // namespace
