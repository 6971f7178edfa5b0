// --change-log as a process, on game folders whose mods were installed by
// the harness (real backups and MAPPINGS records) or whose records were
// written by hand in older forms.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "../core/load_fixture.h"
#include "game_files.h"
#include "test_support.h"
#include "tp2_harness.h"

namespace {

using Gen::after_startup;

// Two components of one mod that both write override/sw1h01.itm, the
// first creating it; a third writes another file.
const char* mymod_tp2 = R"(BACKUP ~mymod/backup~
AUTHOR ~the tests~
LANGUAGE ~English~ ~english~ ~mymod/english.tra~

BEGIN @1
COPY ~mymod/first.itm~ ~override/sw1h01.itm~

BEGIN @2
COPY ~mymod/second.itm~ ~override/sw1h01.itm~

BEGIN @3
COPY ~mymod/other.itm~ ~override/sw1h02.itm~
)";

// A second mod whose language has no translation file: its @1 must not be
// read from the first mod's translations.
const char* other_tp2 = R"(BACKUP ~other/backup~
AUTHOR ~the tests~
LANGUAGE ~English~ ~english~

BEGIN @1
COPY ~other/third.itm~ ~override/sw1h01.itm~
)";

class Change_log : public ::testing::Test {
 protected:
  void SetUp() override {
    game.basic();
    std::filesystem::create_directories(game / "override");
    game.write("mymod.tp2", mymod_tp2);
    game.write("mymod/english.tra", "@1 = ~Sword maker~\n@2 = ~Sword sharpener~\n@3 = ~Other item~\n");
    game.write("mymod/first.itm", "first version");
    game.write("mymod/second.itm", "second version");
    game.write("mymod/other.itm", "other");
    for (int n : {0, 1, 2}) {
      Harness::Result r = Harness::run(game.path(), mymod_tp2, n);
      ASSERT_EQ(r.code, 0) << n << r.out << r.err << r.failure;
    }
  }

  ::Test::Run_result run(const std::vector<std::string>& words) { return ::Test::run_varnu(words, game.path()); }
  std::string read(const std::string& rel) { return ::Test::read_file(game / rel); }
  bool exists(const std::string& rel) { return std::filesystem::exists(game / rel); }

  Game_dir game;
};

TEST_F(Change_log, ListsEveryComponentThatWroteTheFileOldestFirstWithTheCopiesBeforeEach) {
  game.write("Varnu.log", "~MYMOD.TP2~ #0 #0 // Sword maker\n~MYMOD.TP2~ #0 #2\n~MYMOD.TP2~ #0 #1\n");
  auto r = run({"--change-log", "sw1h01.itm"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(after_startup(r),
            "[mymod/english.tra] has 3 translation strings\n"
            "\n\n\nMods affecting sw1h01.itm:\n"
            "00000: /* from game biffs */ ~MYMOD.TP2~ 0 0 // Sword maker\n"
            "00001: ~MYMOD.TP2~ 0 1 // Sword sharpener\n");
  // No copy for the first: the file did not exist before it.
  EXPECT_FALSE(exists("sw1h01.00000.itm"));
  EXPECT_EQ(read("sw1h01.00001.itm"), "first version");
  EXPECT_EQ(read("override/sw1h01.itm"), "second version");

  // Several resources, newest first; one nobody wrote has only its heading.
  // The copies go into the --out folder.
  std::filesystem::create_directories(game / "out");
  r = run({"--change-log", "sw1h01.itm", "--change-log", "sw1h02.itm", "--change-log", "none.itm", "--out", "out"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(after_startup(r),
            "[mymod/english.tra] has 3 translation strings\n"
            "\n\n\nMods affecting none.itm:\n"
            "\n\n\nMods affecting sw1h02.itm:\n"
            "00000: /* from game biffs */ ~MYMOD.TP2~ 0 2 // Other item\n"
            "\n\n\nMods affecting sw1h01.itm:\n"
            "00000: /* from game biffs */ ~MYMOD.TP2~ 0 0 // Sword maker\n"
            "00001: ~MYMOD.TP2~ 0 1 // Sword sharpener\n");
  EXPECT_EQ(read("out/sw1h01.00001.itm"), "first version");
}

TEST_F(Change_log, EachModsNamesComeFromItsOwnTranslationsAndAnyFormOfThePathCounts) {
  // The other mod's records in the forms older installers wrote.
  game.write("other.tp2", other_tp2);
  game.write("other/backup/0/UNINSTALL.0", "override\\sw1h01.itm\n");
  game.write("other/backup/0/MAPPINGS.0", "./override/SW1H01.ITM other/backup/0/sw1h01.itm\n");
  game.write("other/backup/0/sw1h01.itm", "second version");
  game.write("Varnu.log", "~MYMOD.TP2~ #0 #0\n~MYMOD.TP2~ #0 #1\n~OTHER.TP2~ #0 #0\n~MYMOD.TP2~ #0 #2\n");
  auto r = run({"--change-log", "SW1H01.ITM"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // The other mod's name has no translation: the placeholder, after the
  // error of a missing translation.
  const std::string out = after_startup(r);
  EXPECT_EQ(out.rfind("[mymod/english.tra] has 3 translation strings\nERROR: No translation provided for @1\n", 0), 0)
      << out;
  EXPECT_EQ(out.substr(out.find("\n\n\nMods")),
            "\n\n\nMods affecting SW1H01.ITM:\n"
            "00000: /* from game biffs */ ~MYMOD.TP2~ 0 0 // Sword maker\n"
            "00001: ~MYMOD.TP2~ 0 1 // Sword sharpener\n"
            "00002: ~OTHER.TP2~ 0 0 // UNDEFINED STRING:   @1\n");
  EXPECT_EQ(read("SW1H01.00001.ITM"), "first version");
  EXPECT_EQ(read("SW1H01.00002.ITM"), "second version");
}

TEST_F(Change_log, BrokenRecordsEndTheRun) {
  struct Row {
    const char* name;
    std::string log;
    std::function<void(Game_dir&)> prepare;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"an empty MAPPINGS line", "~MYMOD.TP2~ #0 #1\n",
       [](Game_dir& g) { g.write("mymod/backup/1/MAPPINGS.1", "override/sw1h01.itm mymod/backup/1/sw1h01.itm\n\n"); },
       "\nFATAL ERROR: Failure(\"Empty line in a MAPPINGS file.\")\n"},
      {"a blank MAPPINGS line", "~MYMOD.TP2~ #0 #1\n",
       [](Game_dir& g) { g.write("mymod/backup/1/MAPPINGS.1", " \t\n"); },
       "\nFATAL ERROR: Failure(\"Empty line in a MAPPINGS file.\")\n"},
      {"a component the file lacks", "~MYMOD.TP2~ #0 #7\n", nullptr,
       "MYMOD.TP2's 7th component not found.\nFATAL ERROR: Not_found\n"},
      {"no MAPPINGS file", "~MYMOD.TP2~ #0 #1\n",
       [](Game_dir& g) { std::filesystem::remove(g / "mymod/backup/1/MAPPINGS.1"); },
       "mymod/backup/1/MAPPINGS.1"},
  };
  for (const Row& row : rows) {
    game.write("Varnu.log", row.log);
    if (row.prepare) row.prepare(game);
    auto r = run({"--change-log", "sw1h01.itm"});
    EXPECT_NE(r.out.find(row.error), std::string::npos) << row.name << "\n" << r.out;
    EXPECT_NE(r.out.find("FATAL ERROR"), std::string::npos) << row.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("Mods affecting"), std::string::npos) << row.name << "\n" << r.out;
    EXPECT_NE(r.code, 0) << row.name;
  }
}

TEST_F(Change_log, WithoutALogNothingIsListed) {
  auto r = run({"--change-log", "sw1h01.itm"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(after_startup(r),
            "WARNING: parsing log [Varnu.log]: Sys_error(\"Varnu.log: No such file or directory\")\n"
            "\n\n\nMods affecting sw1h01.itm:\n");
}

}  // namespace
