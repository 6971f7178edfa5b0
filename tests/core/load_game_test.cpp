/*
 * Loads games from temporary folders and checks the resulting record: which folder is chosen,
 * which dialog tables are read and padded, and which script style, override and CD folders come
 * out. The loading tests follow one order: Load_state clears the settings shared through Load,
 * Game_dir writes the files, Load::game_paths is pointed at them, and load_game is called. Setting
 * a path before Load_state exists would lose it. Log_capture holds the messages, which several
 * tests compare as well. The last tests cover running without a game and adding strings to loaded
 * tables.
 */
#include <gtest/gtest.h>

#include "core/util_parse.h"
#include "load_fixture.h"
#include "log_capture.h"

using namespace std::string_literals;

TEST(LoadGame, FirstCandidateWithAnIndexWins) {
  Load_state st;
  Game_dir a, b;
  a.basic();
  b.basic();
  Log_capture cap;
  Load::game_paths = {a.path(), b.path()};
  EXPECT_EQ(Load::load_game().game_path, a.path());
  // The folder moves ahead of both entries already in the list, so b now wins although a still has
  // a valid index.
  Load::add_game_path(b.path());  // --game puts a folder first
  EXPECT_EQ(Load::game_paths.front(), b.path());
  EXPECT_EQ(Load::load_game().game_path, b.path());
}

TEST(LoadGame, NoIndexAnywhere) {
  Load_state st;
  ::Test::Temp_dir a, b;
  Load::game_paths = {a.path(), b.path()};
  Log_capture cap;
  try {
    Load::load_game();
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to find CHITIN.KEY: run me in an Infinity Engine game directory");
  }
  EXPECT_EQ(cap.text(), "\nERROR: Unable to find CHITIN.KEY in:\n\t" + a.path() + "\n\t" +
                            b.path() + "\n");
}

TEST(LoadGame, BrokenIndexEndsTheSearch) {
  Load_state st;
  Game_dir a, b;
  // This index exists but cannot be read. Its folder is chosen all the same and the error reaches
  // the caller, even though b holds a complete game.
  a.write("chitin.key", "KEY V2  garbage");
  b.basic();
  Load::game_paths = {a.path(), b.path()};
  Log_capture cap;
  EXPECT_ANY_THROW(Load::load_game());
}

TEST(LoadGame, NoDialogTable) {
  Load_state st;
  Game_dir a;
  a.save_key();
  Load::game_paths = {a.path()};
  Log_capture cap;
  try {
    Load::load_game();
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to find DIALOG.TLK");
  }
  // The path in the message is what find_file_in_path gives when nothing matches: the folder
  // joined with the pattern itself, anchors included.
  EXPECT_NE(cap.text().find("\nERROR: Unable to find DIALOG.TLK in:\n\t" + a.path() +
                            "/^dialog.tlk$\n\nPlease run this program in your Infinity Engine "
                            "game directory.\n"),
            std::string::npos);
}

TEST(LoadGame, FindFileInPath) {
  Game_dir a;
  a.write("CHITIN.KEY", "x");
  a.write("chitin.key.bak", "x");
  a.write("Dialog.TLK", "x");
  // Matching ignores case and the result has the spelling found on disk. The closing `$` keeps
  // chitin.key.bak from matching.
  EXPECT_EQ(Load::find_file_in_path(a.path(), "^chitin.key$"), a.path() + "/CHITIN.KEY");
  EXPECT_EQ(Load::find_file_in_path(a.path(), "^dialog.tlk$"), a.path() + "/Dialog.TLK");
  // No match is not an error: the caller gets a path that does not exist, and must find that out
  // on opening it. A missing folder is treated the same way.
  EXPECT_EQ(Load::find_file_in_path(a.path(), "^nothing$"), a.path() + "/^nothing$");
  EXPECT_EQ(Load::find_file_in_path(a / "no-such-folder", "x.bif"), a / "no-such-folder/x.bif");
  // Unanchored at the end: a longer name matches too.
  EXPECT_EQ(Load::find_file_in_path(a.path(), "chitin.key.b"), a.path() + "/chitin.key.bak");
}

TEST(LoadGame, FindFileInPathWithPatternsThatAreNoExpressions) {
  Game_dir a;
  a.write("x[y.bif", "x");
  // Such a name matches no entry: the fallback spells the file itself.
  EXPECT_EQ(Load::find_file_in_path(a.path(), "x[y.bif"), a.path() + "/x[y.bif");
  // The name is compared as plain text without regard to case, so the unclosed bracket has no
  // special meaning here.
  EXPECT_EQ(Load::find_named_file_in_path(a.path(), "X[Y.BIF"), a.path() + "/x[y.bif");
  EXPECT_EQ(Load::find_named_file_in_path(a / "no-such-folder", "x[y.bif"),
            a / "no-such-folder/x[y.bif");
}

TEST(LoadGame, FindNamedFileInPath) {
  Game_dir a;
  // Names the pattern "x.bif" matches as well, in any listing order.
  for (const char* decoy : {"x.bif.old", "XABIF", "x.bif~", "x-bif"}) a.write(decoy, "decoy");
  a.write("X.Bif", "real");
  // In a pattern the dot stands for any character, which is how "x.bif" would also match XABIF and
  // x-bif. Comparing whole names leaves only X.Bif.
  EXPECT_EQ(Load::find_named_file_in_path(a.path(), "x.bif"), a.path() + "/X.Bif");
  // A name with a folder part names no entry of the folder.
  EXPECT_EQ(Load::find_named_file_in_path(a.path(), "data/x.bif"), a.path() + "/data/x.bif");
}

TEST(LoadGame, TablesPathsAndRecord) {
  Load_state st;
  Game_dir a;
  a.basic(3);
  Load::game_paths = {a.path()};
  Load::add_override_path("extra1");
  Load::add_override_path("extra2");
  Log_capture cap;
  Load::game g = Load::load_game();
  EXPECT_EQ(g.dialog.size(), 3u);
  EXPECT_EQ(g.dialog_path, a.path() + "/dialog.tlk");
  // Without a female table the optional is empty and the path is a placeholder text, so the
  // optional is what tells whether there is one.
  EXPECT_FALSE(g.dialogf);
  EXPECT_EQ(g.dialogf_path, "(none)");
  // Added folders keep the order of the calls and come before the game's own override folder,
  // which is listed although it was never created here.
  EXPECT_EQ(g.override_paths, (std::vector<std::string>{"extra1", "extra2", a / "override"}));
  EXPECT_TRUE(g.loaded_biffs.empty());
  EXPECT_TRUE(g.str_sets.empty());
  EXPECT_FALSE(g.dialog_mod || g.dialogf_mod || g.key_mod);
  EXPECT_EQ(g.script_style, Load::script_style::BG);
  // The search index is ready as soon as the game is loaded; "text 1" is entry 1 of the three.
  EXPECT_EQ(g.dialog_search.find_all("text 1", g.dialog), std::vector<int>{1});
}

TEST(LoadGame, ReplacementTables) {
  Load_state st;
  Game_dir a;
  a.basic(3);
  a.save_tlk("other.tlk", {{0, "", 0, 0, "other"}});
  a.save_tlk("fem.tlk", {{0, "", 0, 0, "female"}});
  Load::game_paths = {a.path()};
  Load::set_dialog_tlk_path(a / "other.tlk");
  Load::set_dialogf_tlk_path(a / "fem.tlk");
  Log_capture cap;
  Load::game g = Load::load_game();
  EXPECT_EQ(g.dialog_path, a / "other.tlk");
  // One entry instead of three shows that the game's own dialog.tlk was passed over. The female
  // table also has one entry, so no padding interferes.
  ASSERT_EQ(g.dialog.size(), 1u);
  EXPECT_EQ(g.dialog[0].text, "other");
  EXPECT_EQ(g.dialogf_path, a / "fem.tlk");
  EXPECT_EQ((*g.dialogf)[0].text, "female");
}

TEST(LoadGame, FemaleTableByExactNameBeforeAnyPrefixMatch) {
  Load_state st;
  Log_capture cap;
  {
    Game_dir a;
    a.basic(1);
    // The only female table here has a longer name, which an unanchored pattern still accepts.
    a.save_tlk("dialogf.tlk.old", {{0, "", 0, 0, "old"}});
    Load::game_paths = {a.path()};
    Load::game g = Load::load_game();
    EXPECT_EQ(g.dialogf_path, a / "dialogf.tlk.old");  // nothing better exists
  }
  for (const char* exact : {"dialogf.tlk", "DIALOGF.TLK"}) {
    Game_dir a;
    a.basic(1);
    // Stale copies on both sides of the real table in any listing order.
    a.save_tlk("dialogf.tlk.bak", {{0, "", 0, 0, "stale"}});
    a.save_tlk(exact, {{0, "", 0, 0, "real"}});
    a.save_tlk("dialogf.tlk.zzz", {{0, "", 0, 0, "stale"}});
    Load::game_paths = {a.path()};
    Load::game g = Load::load_game();
    EXPECT_EQ(g.dialogf_path, a / exact);
    EXPECT_EQ((*g.dialogf)[0].text, "real");
  }
}

TEST(LoadGame, TablesOfDifferentLengthsArePadded) {
  Load_state st;
  Log_capture cap;
  // The flags are 0 in one table and 1 in the other, so a padded entry shows which table it was
  // copied from.
  Tlk::tlk two = {{0, "", 0, 0, "a"}, {0, "", 0, 0, "b"}};
  Tlk::tlk five = {{1, "", 0, 0, "A"}, {1, "", 0, 0, "B"}, {1, "", 0, 0, "C"},
                   {1, "S", 0, 0, "D"}, {1, "", 0, 0, "E"}};
  {
    Game_dir a;
    a.save_key();
    a.save_tlk("dialog.tlk", two);
    a.save_tlk("dialogf.tlk", five);
    Load::game_paths = {a.path()};
    Load::game g = Load::load_game();
    // Entries 0 and 1 stay as they were and 5 - 2 = 3 entries are copied from the same positions
    // of the longer table. Only the table that grew is marked as changed.
    ASSERT_EQ(g.dialog.size(), 5u);
    EXPECT_EQ(g.dialog[1].text, "b");
    EXPECT_EQ(g.dialog[3], five[3]);
    EXPECT_TRUE(g.dialog_mod);
    EXPECT_FALSE(g.dialogf_mod);
    EXPECT_NE(cap.text().find("*** " + a.path() + "/dialog.tlk has 3 too few entries, padding.\n"),
              std::string::npos);
    // The search covers the padded entries too, so it must be built after padding.
    EXPECT_EQ(g.dialog_search.find_all("D", g.dialog), std::vector<int>{3});
  }
  {
    Game_dir a;
    a.save_key();
    a.save_tlk("dialog.tlk", five);
    a.save_tlk("dialogf.tlk", two);
    Load::game_paths = {a.path()};
    Load::game g = Load::load_game();
    EXPECT_EQ(g.dialogf->size(), 5u);
    EXPECT_TRUE(g.dialogf_mod);
    EXPECT_FALSE(g.dialog_mod);
  }
}

TEST(LoadGame, ScriptStyleFromMarkers) {
  struct Case {
    std::vector<std::string> markers;
    Load::script_style style;
  };
  // CLOWNRAN.IDS alone means IWD1, but with BONES.IDS beside it the answer is PST. BONES.IDS with
  // SUBRACE.IDS gives IWD2, so no single marker settles every case.
  const Case cases[] = {
      {{}, Load::script_style::BG},
      {{"CLOWNRAN.IDS"}, Load::script_style::IWD1},
      {{"BONES.IDS", "CLOWNRAN.IDS"}, Load::script_style::PST},
      {{"BONES.IDS", "SUBRACE.IDS"}, Load::script_style::IWD2},
  };
  for (const Case& c : cases) {
    Load_state st;
    Log_capture cap;
    Game_dir a;
    // Keeps the archive from being empty in the first case, and shows that an unrelated IDS file
    // changes nothing.
    Files files{{"OTHER.IDS", "x"}};
    for (const auto& m : c.markers) files.push_back({m, "0 NONE"});
    // Must come before basic(), which writes the index from the key that add_biff extends.
    a.add_biff("data/ids.bif", files);
    a.basic();
    Load::game_paths = {a.path()};
    EXPECT_EQ(Load::load_game().script_style, c.style);
  }
  EXPECT_STREQ(Load::name_of_script_style(Load::script_style::IWD2), "IWD2");
}

TEST(LoadGame, CdFoldersFromIniFiles) {
  Load_state st;
  Game_dir a;
  a.basic();
  a.write("baldur.ini", "[Alias]\r\nHD0:=C:\\Game\\\r\nCD1:=C:\\Game\\CD1\\;\r\nCD2:=D:\\;\r\n");
  // Not an ini file, so its CD5 and CD6 must not show up as bare names in the list.
  a.write("notes.txt", "CD5 CD6");
  Load::game_paths = {a.path()};
  ::Test::Temp_dir logdir;
  Log_capture cap;
  Load::game g = Load::load_game();
  std::vector<std::string> want;
  // Every match, the later first: CD2, then the CD1 in its path, then CD1.
  want = {"CD2", "CD1", "CD1"};
  // The six folders under the game folder follow the names from the ini file, whether or not they
  // exist.
  for (int i = 1; i <= 6; ++i) want.push_back(a.path() + "/CD" + std::to_string(i));
  EXPECT_EQ(g.cd_paths, want);
  // The log names the matches in the order they were found, while cd_paths holds them reversed.
  EXPECT_NE(cap.text().find("Possible HD/CD Path: [CD1]\nPossible HD/CD Path: [CD1]\n"
                            "Possible HD/CD Path: [CD2]\n"),
            std::string::npos);
}

TEST(LoadGame, NullGame) {
  Load_state st;
  Log_capture cap;
  Load::add_override_path("somewhere");
  Load::game g = Load::load_null_game();
  EXPECT_TRUE(g.dialog.empty());
  EXPECT_EQ(g.dialog_path, " -- NO DIALOG.TLK -- ");
  EXPECT_EQ(g.game_path, " -- NO GAME -- ");
  EXPECT_EQ(g.dialogf_path, " -- NO DIALOGF.TLK -- ");
  // Only the added folder is listed, as there is no game folder to supply an override folder.
  EXPECT_EQ(g.override_paths, std::vector<std::string>{"somewhere"});
  EXPECT_EQ(g.script_style, Load::script_style::BG);
  // Looking up a string in the empty table gives a text, not an exception.
  EXPECT_EQ(Tlk::pretty_print(g.dialog, 0), "<Invalid Strref 0>");

  Game_dir a;
  a.save_tlk("in.tlk", {{0, "", 0, 0, "x"}});
  // A dialog table set by path is read even without a game.
  Load::set_dialog_tlk_path(a / "in.tlk");
  Load::game h = Load::load_null_game();
  EXPECT_EQ(h.dialog_path, a / "in.tlk");
  EXPECT_EQ(h.dialog.size(), 1u);
}

TEST(LoadGame, TheGameNeedsAGame) {
  Load_state st;
  Log_capture cap;
  {
    // Without a current game, the call made while this text is being parsed ends as a parse error.
    // The inner block closes the parsing context before the rest of the test.
    Util::Context_scope parsing(Util::lex_init_from_string("x.d", "BEGIN x"));
    EXPECT_THROW(Load::the_game(), Parsing::Parse_error);
  }
  EXPECT_NE(cap.text().find("no game loaded"), std::string::npos);
  // A null game is enough for the_game; it only needs some record to be set.
  Load::current_game = Load::load_null_game();
  EXPECT_EQ(Load::the_game().game_path, " -- NO GAME -- ");
}

TEST(LoadGame, RegistryPathsStartWithTheWorkingFolder) {
  std::vector<std::string> r = Load::registry_game_paths();
  ASSERT_FALSE(r.empty());
  // Only the first entry is checked; the test makes no assumption about the others.
  EXPECT_EQ(r.front(), ".");
}

TEST(LoadGame, AppendStringsGrowsBothTables) {
  Load_state st;
  Game_dir a;
  a.basic(1000);
  // Both tables have 1000 entries, so nothing is padded on loading and the change marks checked
  // below come from append_strings.
  a.save_tlk("dialogf.tlk", Tlk::tlk(1000, Tlk::tlk_entry{0, "", 0, 0, "f"}));
  Load::game_paths = {a.path()};
  Log_capture cap;
  Load::game g = Load::load_game();
  std::vector<Tlk::lse> queue = {{"new one", "SND", "neue", "FSND"}, {"two", "", "zwei", ""}};
  // Each queued entry holds text and sound for the first table, then text and sound for the female
  // one. The call empties the queue.
  Load::append_strings(g, queue);
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(g.dialog.size(), 1002u);
  ASSERT_EQ(g.dialogf->size(), 1002u);
  EXPECT_EQ(g.dialog[1000], (Tlk::tlk_entry{7, "SND", 0, 0, "new one"}));
  EXPECT_EQ((*g.dialogf)[1001], (Tlk::tlk_entry{7, "", 0, 0, "zwei"}));
  EXPECT_TRUE(g.dialog_mod);
  EXPECT_TRUE(g.dialogf_mod);
  // "new one" and "two" have 7 + 3 = 10 characters; the female texts are not counted in this line.
  EXPECT_NE(cap.text().find("10 characters, 2 entries added to DIALOG.TLK\n"), std::string::npos);
  // New strings must be findable at once: the second one sits at 1000 + 1, and the search index
  // has grown with the table.
  EXPECT_EQ(Load::find_string_fast(g, {"two", "", "zwei", ""}), 1001);
  EXPECT_EQ(g.dialog_search.size(), 1002u);

  // An empty queue still marks the tables changed.
  Load::game h = Load::load_null_game();
  std::deque<Tlk::lse> none;
  Load::append_strings(h, none);
  EXPECT_TRUE(h.dialog_mod);
}
