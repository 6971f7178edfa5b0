// The installed-components log: reading Varnu.log, the queries, the text a
// save writes, and what is kept when the file on disk cannot be read.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../support/file_size_limit.h"
#include "installer/main.h"
#include "installer/main_tp2.h"
#include "installer/tpwork_components.h"
#include "tpwork_fixture.h"

using Tpwork::log_entry;
using Tpwork::log_status;

namespace {

struct Log_test : ::Test::Installer_test {
  Load::game g = ::Test::string_game({::Test::tlk_entry("<NO TEXT>")});
  ::Test::Stand_in_parser mods;

  // The caches are new on every call, yet EntryLinesCarryTheComponentText expects a single parse
  // over two calls. The reuse of a parse therefore cannot depend on this object.
  std::string render(const std::vector<log_entry>& entries, bool header = true) {
    Tpwork::log_caches caches;
    return Tpwork::sprintf_log(g, mods.parser(), ::Test::no_tra(), entries, caches, false, header);
  }
  // Writes the program-wide installed_log, so a test fills that list first. The translation loader
  // throws on every call, which is enough here because the component names are plain text.
  void save() { Tpwork::save_log(g, mods.parser(), ::Test::no_tra()); }
  // A mod on disk whose component 0 is "Main" in group G and whose file
  // has VERSION 1.5.
  void add_mymod() {
    ::Test::write_file(dir / "MyMod/setup-mymod.tp2", "");
    mods.add(::Test::tp2_file(
        "MyMod/setup-mymod.tp2", "MyMod/backup",
        {::Test::component("Main", {Tp::mod_flag::SUBCOMPONENT{Tp::get_lse("G"), Tp::get_pe_int("1"), false}}),
         ::Test::component("Two\r\nlines\nhere")},
        {Tp::flag::VERSION{Tp::get_lse("1.5")}}));
  }
};

// The full header. With quick_log set, the third line ends after #component_number, so those tests
// spell out their own.
const std::string header =
    "// Log of Currently Installed Varnu Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n";

// The entry has no label, the optional text that may follow the numbers in a log line.
log_entry entry(const std::string& file, int lang, int comp, log_status s = log_status::Installed) {
  return log_entry{file, lang, comp, std::nullopt, s};
}

TEST_F(Log_test, EntryLinesCarryTheComponentText) {
  add_mymod();
  // Each line break character becomes one space, so the "\r\n" after "Two" gives two spaces and
  // the single "\n" gives one. Without this, a name could spill over into a line of its own and be
  // read as part of the log.
  EXPECT_EQ(render({entry("MYMOD/SETUP-MYMOD.TP2", 0, 0), entry("MYMOD/SETUP-MYMOD.TP2", 0, 1)}),
            header +
                "~MYMOD/SETUP-MYMOD.TP2~ #0 #0 // G -> Main: 1.5\n"
                "~MYMOD/SETUP-MYMOD.TP2~ #0 #1 // Two  lines here: 1.5\n");
  // A component the file does not have, and a mod that is gone.
  EXPECT_EQ(render({entry("MYMOD/SETUP-MYMOD.TP2", 0, 7), entry("GONE.TP2", 0, 0)}, false),
            "~MYMOD/SETUP-MYMOD.TP2~ #0 #7 // ??? -> ???: ???\n~GONE.TP2~ #0 #0 // ??? -> ???: ???\n");
  // Each mod is parsed once, and not again while its file is unchanged.
  EXPECT_EQ(mods.parses["SETUP-MYMOD.TP2"], 1);
}

TEST_F(Log_test, AnEmptyLogIsTheHeaderAlone) { EXPECT_EQ(render({}), header); }

TEST_F(Log_test, QuickLogWritesNoComponentText) {
  add_mymod();
  Tp::quick_log = true;
  EXPECT_EQ(render({entry("SETUP-MYMOD.TP2", 1, 0), entry("X.TP2", 0, 2, log_status::Permanently_Uninstalled)}),
            "// Log of Currently Installed Varnu Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "~SETUP-MYMOD.TP2~ #1 #0\n"
            "// Recently Uninstalled: ~X.TP2~ #0 #2\n");
  EXPECT_TRUE(mods.parses.empty());
}

TEST_F(Log_test, UninstalledEntriesAreCommentsAndTemporaryOnesAreNotWritten) {
  add_mymod();
  EXPECT_EQ(render({entry("MYMOD/SETUP-MYMOD.TP2", 0, 0, log_status::Permanently_Uninstalled),
                    entry("MYMOD/SETUP-MYMOD.TP2", 0, 1, log_status::Temporarily_Uninstalled)},
                   false),
            "// Recently Uninstalled: ~MYMOD/SETUP-MYMOD.TP2~ #0 #0 // G -> Main: 1.5\n");
  // A temporary state should be settled before a save. The entry is left out of the text and
  // reported in the messages, with the same line it would have had.
  EXPECT_EQ(log.text(), "Internal Error: saving a log with temporarily uninstalled module ~MYMOD/SETUP-MYMOD.TP2~ "
                        "#0 #1 // Two  lines here: 1.5\n");
}

TEST_F(Log_test, ReadingTheFile) {
  ::Test::write_file(dir / "Varnu.log",
                     header + "~A.TP2~ #0 #1 ~b.tp2~ #0 #2 // two on one line\n"
                              "~setup-mymod.tp2~ #0 #3 ~Big portraits~\n"
                              "// Recently Uninstalled: ~C.TP2~ #0 #4 // gone\n");
  Tpwork::load_log();
  // Entries are not tied to lines: A.TP2 and b.tp2 share one. Names are turned to upper case, and
  // the text between tildes after the numbers is kept as the label. C.TP2 stands in a comment and
  // is skipped, so an uninstalled entry does not come back.
  EXPECT_EQ(Tpwork::installed_log,
            (std::vector<log_entry>{entry("A.TP2", 0, 1), entry("B.TP2", 0, 2),
                                    log_entry{"SETUP-MYMOD.TP2", 0, 3, "Big portraits", log_status::Installed}}));
  EXPECT_EQ(Tpwork::unreadable_log(), std::nullopt);
  // Two mods that cannot be read; the label is not written back.
  save();
  EXPECT_EQ(::Test::read_file(dir / "Varnu.log"), header +
                                                      "~A.TP2~ #0 #1 // ??? -> ???: ???\n"
                                                      "~B.TP2~ #0 #2 // ??? -> ???: ???\n"
                                                      "~SETUP-MYMOD.TP2~ #0 #3 // ??? -> ???: ???\n");
  // A save also lists the entries in the messages, and there the label still appears although the
  // file no longer has it.
  EXPECT_NE(log.text().find("Saving This Log:\nA.TP2  0  1  Installed\nB.TP2  0  2  Installed\n"
                            "SETUP-MYMOD.TP2  0  3 ~Big portraits~ Installed\n"),
            std::string::npos)
      << log.text();
}

TEST_F(Log_test, AMissingLogIsEmpty) {
  // An entry from before the load, to show that loading replaces the list even when there is
  // nothing to read.
  Tpwork::installed_log = {entry("OLD.TP2", 0, 0)};
  Tpwork::load_log();
  EXPECT_TRUE(Tpwork::installed_log.empty());
  EXPECT_NE(log.text().find("WARNING: parsing log [Varnu.log]: "), std::string::npos) << log.text();
  // A missing file gives a warning but does not count as unreadable. That difference is what lets
  // the save below create a new log, while ALogThatCannotBeReadIsNeverReplaced expects a refusal.
  EXPECT_EQ(Tpwork::unreadable_log(), std::nullopt);
  save();
  EXPECT_EQ(::Test::read_file(dir / "Varnu.log"), header);
}

TEST_F(Log_test, ALogThatCannotBeReadIsNeverReplaced) {
  struct Row {
    std::string what;
    std::function<void()> make;
  } rows[] = {
      {"garbage", [&] { ::Test::write_file(dir / "Varnu.log", "~A.TP2~ #0 #1\nthis is BEGIN no log @3 ~\n"); }},
      {"a folder", [&] { std::filesystem::create_directory(dir / "Varnu.log"); }},
  };
  for (const auto& r : rows) {
    // Clears what the row before left, whether that was a file or a folder, since the second row
    // needs the name to be free.
    std::filesystem::remove_all(dir / "Varnu.log");
    r.make();
    auto before = ::Test::snapshot(dir.path());
    Tpwork::load_log();
    EXPECT_TRUE(Tpwork::installed_log.empty()) << r.what;
    ASSERT_TRUE(Tpwork::unreadable_log()) << r.what;
    // After the failed load the list is empty but may still be added to. Saving it would replace
    // the old contents with this one entry, so the save has to fail instead.
    Tpwork::installed_log = {entry("NEW.TP2", 0, 0)};
    const std::string err = ::Test::error_of([&] { save(); });
    EXPECT_NE(err.find("[Varnu.log] could not be read when it was loaded"), std::string::npos) << r.what << err;
    // The whole folder is compared, not just the log, so a leftover temporary file would fail the
    // test too.
    EXPECT_EQ(::Test::snapshot(dir.path()), before) << r.what;
  }
}

TEST_F(Log_test, NamesAreQuotedSoThatEveryLineReadsBack) {
  Tp::quick_log = true;
  // Each name rules out one more delimiter. A tilde in the name leads to double quotes, a tilde
  // and a quote lead to percent signs, and all three lead to five tildes on each side. The plain
  // name keeps single tildes.
  const std::vector<std::string> names = {"MOD~1/SETUP.TP2", "A~\"B.TP2", "A~\"%B.TP2", "PLAIN.TP2"};
  for (const auto& n : names) Tpwork::installed_log.push_back(entry(n, 0, 0));
  save();
  EXPECT_EQ(::Test::read_file(dir / "Varnu.log"),
            "// Log of Currently Installed Varnu Mods\n// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "\"MOD~1/SETUP.TP2\" #0 #0\n%A~\"B.TP2% #0 #0\n~~~~~A~\"%B.TP2~~~~~ #0 #0\n~PLAIN.TP2~ #0 #0\n");
  // The load replaces the list filled above, so the names compared below come from the file.
  Tpwork::load_log();
  ASSERT_EQ(Tpwork::installed_log.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Tpwork::installed_log[i].tp2_file, names[i]);
}

TEST_F(Log_test, AFailedWriteLeavesTheOldLog) {
  Tp::quick_log = true;
  Tpwork::installed_log = {entry("A.TP2", 0, 0)};
  save();
  const std::string old = ::Test::read_file(dir / "Varnu.log");
  // Each of these lines takes at least 29 bytes, so 400 of them make over 11000 and go well past
  // the limit of 1024 set below. The write must fail partway, not at the start.
  for (int i = 0; i < 400; ++i) Tpwork::installed_log.push_back(entry("SOME-LONGER-NAME.TP2", 0, i));
  {
    // The messages go where no size limit applies.
    auto captured = std::move(Util::log_channel);
    Util::log_channel = std::make_unique<Util::Out_channel>(std::fopen("/dev/null", "w"), "/dev/null", true);
    ::Test::File_size_limit limit(1024);
    EXPECT_NE(::Test::error_of([&] { save(); }), "");
    // The test's own channel has to be put back before the fixture ends, or later messages would
    // go on to /dev/null.
    Util::log_channel = std::move(captured);
  }
  EXPECT_EQ(::Test::read_file(dir / "Varnu.log"), old);
  // The old log is the only thing in the folder, so the failed save left no partial file beside
  // it.
  EXPECT_EQ(::Test::snapshot(dir.path()).size(), 1u);
}

TEST_F(Log_test, LaterSavesReuseAParseOnlyWhileTheFileIsUnchanged) {
  add_mymod();
  Tpwork::installed_log = {entry("MYMOD/SETUP-MYMOD.TP2", 0, 0)};
  save();
  save();
  EXPECT_EQ(mods.parses["SETUP-MYMOD.TP2"], 1);
  // Changed on disk (the modification time, to the nanosecond, differs).
  ::Test::write_file(dir / "MyMod/setup-mymod.tp2", "changed");
  mods.files["SETUP-MYMOD.TP2"].module_list = Tp::list<Tp::tp_mod>{::Test::component("Renamed")};
  save();
  EXPECT_EQ(mods.parses["SETUP-MYMOD.TP2"], 2);
  EXPECT_NE(::Test::read_file(dir / "Varnu.log").find("// Renamed: 1.5\n"), std::string::npos);
  // Gone.
  std::filesystem::remove(dir / "MyMod/setup-mymod.tp2");
  save();
  // A remembered parse is not used once its file is gone: the text falls back to question marks,
  // but the entry stays in the log.
  EXPECT_NE(::Test::read_file(dir / "Varnu.log").find("#0 #0 // ??? -> ???: ???\n"), std::string::npos);
}

// The same through the driver's own readers: a mod written as mods are.
TEST_F(Log_test, ThroughTheDriversReaders) {
  ::Test::write_file(dir / "mymod.tp2", R"(BACKUP ~mymod/backup~ AUTHOR ~me~
VERSION ~1.5~
LANGUAGE ~English~ ~english~ ~mymod/english.tra~
LANGUAGE ~Francais~ ~french~ ~mymod/english.tra~ ~mymod/french.tra~

BEGIN @1 SUBCOMPONENT @2
COPY ~mymod/a.itm~ ~override~

BEGIN @3
ACTION_IF FILE_EXISTS ~mymod/b.itm~ THEN BEGIN
  COPY ~mymod/b.itm~ ~override~
END
)");
  ::Test::write_file(dir / "mymod/english.tra", "@1 = ~Main~ @2 = ~G~ @3 = ~Large\nportraits~");
  ::Test::write_file(dir / "mymod/french.tra", "@3 = ~Grands portraits~");
  ::Test::write_file(dir / "Varnu.log", "~MYMOD.TP2~ #0 #0\n~mymod.tp2~ #1 #1 ~GONE.TP2~ #0 #4 ~OTHER.TP2~ #0 #2\n");
  Tpwork::load_log();
  Tpwork::save_log(g, Main::handle_tp2_filename, Main::get_tra_list_filename);
  // The second entry has language 1, which loads english.tra and then french.tra, so @3 from the
  // later file wins. The first has language 0 and takes @1 and @2 from the English file.
  EXPECT_EQ(::Test::read_file(dir / "Varnu.log"), header +
                                                      "~MYMOD.TP2~ #0 #0 // G -> Main: 1.5\n"
                                                      "~MYMOD.TP2~ #1 #1 // Grands portraits: 1.5\n"
                                                      "~GONE.TP2~ #0 #4 // ??? -> ???: ???\n"
                                                      "~OTHER.TP2~ #0 #2 // ??? -> ???: ???\n");
  Tp::quick_log = true;
  // Marks the second entry as uninstalled for good. It is then written as a comment, and so the
  // load at the end finds 3 entries instead of 4.
  Tpwork::installed_log[1].status = log_status::Permanently_Uninstalled;
  Tpwork::save_log(g, Main::handle_tp2_filename, Main::get_tra_list_filename);
  EXPECT_EQ(::Test::read_file(dir / "Varnu.log"),
            "// Log of Currently Installed Varnu Mods\n// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "~MYMOD.TP2~ #0 #0\n// Recently Uninstalled: ~MYMOD.TP2~ #1 #1\n~GONE.TP2~ #0 #4\n~OTHER.TP2~ #0 #2\n");
  Tpwork::load_log();
  EXPECT_EQ(Tpwork::installed_log.size(), 3u);
}

// Two names match when their last path parts are equal without regard to case, after one leading
// "SETUP-" is dropped from each. SETUP-SETUP-X.TP2 becomes SETUP-X.TP2 while SETUP-X.TP2 becomes
// X.TP2, so these differ. The extension counts, and "setup" without the hyphen is part of the
// name.
TEST(Log_queries, LogMatch) {
  struct Row {
    std::string a, b;
    bool same;
  } rows[] = {
      {"setup-mymod.tp2", "MYMOD.TP2", true},
      {"MyMod/SETUP-MYMOD.TP2", "mymod.tp2", true},
      {"mymod\\setup-mymod.tp2", "SETUP-MYMOD.TP2", true},
      {"a/b/mymod.tp2", "c/MYMOD.TP2", true},
      {"MYMOD.TPA", "MYMOD.TP2", false},
      {"SETUP-MYMOD", "MYMOD.TP2", false},
      {"SETUP-SETUP-X.TP2", "SETUP-X.TP2", false},
      {"setupmymod.tp2", "mymod.tp2", false},
  };
  for (const auto& r : rows) EXPECT_EQ(Tpwork::log_match(r.a, r.b), r.same) << r.a << " " << r.b;
}

TEST(Log_queries, InstalledState) {
  // The first two entries are one mod under two spellings, and OTHER.TP2 has one component in each
  // state.
  Tpwork::installed_log = {
      entry("MYMOD.TP2", 2, 0),
      entry("SETUP-MYMOD.TP2", 1, 1),
      entry("OTHER.TP2", 3, 0, log_status::Permanently_Uninstalled),
      entry("OTHER.TP2", 4, 1, log_status::Temporarily_Uninstalled),
      entry("OTHER.TP2", 5, 2),
      entry("GONE.TP2", 6, 0, log_status::Permanently_Uninstalled),
  };
  // A temporarily uninstalled component still counts as installed, so component 1 of other.tp2
  // answers yes to both questions. A permanently uninstalled one answers no to both.
  struct Row {
    std::string file;
    int component;
    bool installed, temporarily;
  } rows[] = {
      {"mymod/setup-mymod.tp2", 0, true, false}, {"MYMOD.TP2", 1, true, false}, {"mymod.tp2", 2, false, false},
      {"other.tp2", 0, false, false},            {"other.tp2", 1, true, true},   {"SETUP-OTHER.TP2", 2, true, false},
      {"gone.tp2", 0, false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Tpwork::already_installed(r.file, r.component), r.installed) << r.file << " " << r.component;
    EXPECT_EQ(Tpwork::temporarily_uninstalled(r.file, r.component), r.temporarily) << r.file << " " << r.component;
  }
  struct Lang {
    std::string file;
    // The language of the first matching entry that is not permanently uninstalled. For mymod that
    // is 2, though a later entry has 1. For other.tp2 the entry with 3 is passed over and the
    // temporary one gives 4.
    std::optional<int> lang;
  } langs[] = {{"mymod/setup-mymod.tp2", 2}, {"other.tp2", 4}, {"gone.tp2", std::nullopt}, {"none.tp2", std::nullopt}};
  for (const auto& l : langs) EXPECT_EQ(Tpwork::installed_lang_index(l.file), l.lang) << l.file;
  // The list is program-wide and this test has no fixture to reset it, so the entries would
  // otherwise reach later tests.
  Tpwork::installed_log.clear();
}

TEST(Components, NumbersFollowDesignatedFlags) {
  auto f = ::Test::tp2_file("m.tp2", "bak",
                            {::Test::component("A"), ::Test::component("B", {Tp::mod_flag::DESIGNATED{5}}),
                             ::Test::component("C"), ::Test::component("D", {Tp::mod_flag::DESIGNATED{5}})});
  // A component without a number of its own gets the one before it plus one: A is 0, B is set to
  // 5, C follows as 6, and D is set to 5 again.
  EXPECT_EQ(Tpwork::component_numbers(f), (std::vector<int>{0, 5, 6, 5}));
  // This is the highest number, not that of the last component, which is 5.
  EXPECT_EQ(Tpwork::get_last_module_index(f), 6);
  Log_capture log;
  // The lookup goes by number and not by position. Number 5 belongs to both B and D, and the
  // earlier one is returned.
  for (auto [n, name] : {std::pair{0, "A"}, {5, "B"}, {6, "C"}})
    EXPECT_EQ(std::get<Dlg::LocalString>(Tpwork::get_nth_module(f, n, true).mod_name).text.lse_male, name);
  EXPECT_EQ(::Test::error_of([&] { Tpwork::get_nth_module(f, 2, false); }), "Not_found");
  EXPECT_EQ(log.text(), "");
  // Both failed lookups throw Not_found. The last argument only decides whether a message is
  // written first, which is why the log was still empty after the call with false.
  EXPECT_EQ(::Test::error_of([&] { Tpwork::get_nth_module(f, 3, true); }), "Not_found");
  EXPECT_EQ(log.text(), "m.tp2's 3th component not found.");
  // A file without components also gives 0, so this result alone does not tell it from a file
  // whose only component is number 0.
  EXPECT_EQ(Tpwork::get_last_module_index(::Test::tp2_file("e.tp2", "bak", {})), 0);
}

}  // namespace
