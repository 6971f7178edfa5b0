// --extract-kits as a process: the ADD_KIT statements of a game's kits, the
// ability tables and spells written beside them, and the ways a kit fails.

#include <algorithm>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "game_files.h"
#include "installer/kit.h"

namespace {

using Gen::after_startup;
using Gen::entry;
using Gen::table;

const std::string rule = "\n\n/" + std::string(74, '*') + "/\n\n";

// A game with two kits: BERSERKER (row 3) and WIZSLAYER (row 4). The tables
// are loose files in override unless a test moves them; the spells and the
// default ability table are in the archive.
struct Kit_game : Gen::Game {
  std::map<std::string, std::string> tables = {
      {"KITLIST", table({"2DA V1.0", "*",
                         "       ROWNAME   LOWER MIXED HELP FILE     PROFICIENCY UNUSABLE   CLASS",
                         "3      BERSERKER 5     6     7    CLABFI02 0           0x00004000 2",
                         "4      WIZSLAYER 8     9     10   CLABFI03 1           0x00008000 2"})},
      // The line that only holds the name later on does not count.
      {"CLASWEAP", table({"2DA V1.0", "0", "           LARGE_SWORD SMALL_SWORD", "BERSERKER  1           1",
                          "F_WIZSLAYER 0          0", "WIZSLAYER  1           0"})},
      {"ABCLASRQ", table({"2DA V1.0", "0", "  MIN_STR", "BERSERKER 15", "WIZSLAYER 9 0 0 0 0 0"})},
      {"ABCLSMOD", table({"2DA V1.0", "0", "  STR", "WIZSLAYER 0 1 0 0 0 0"})},
      {"ABDCDSRQ", table({"2DA V1.0", "0", "  STR", "WIZSLAYER 17 0 0 0 0 0"})},
      {"ABDCSCRQ", table({"2DA V1.0", "0", "  STR", "WIZSLAYER 0 0 0 0 0 15"})},
      {"ALIGNMNT", table({"2DA V1.0", "0", "  LG", "WIZSLAYER\t1 1 1 1 1 1 1 1 1"})},
      {"DUALCLAS", table({"2DA V1.0", "0", "  FIGHTER", "WIZSLAYER 0 1 0 0 0 0"})},
      // Rows of 8 words or more name tables: K_F_H mentions kits 3 and 4,
      // K_F_E kit 3 only, K_F_D kit 4 (as 0x4); the 7-word row's table
      // is not read.
      {"KITTABLE", table({"2DA V1.0", "0", "        1     2     3     4     5     6     7",
                          "FIGHTER K_F_H K_F_E K_F_D NOPE  0     0     0", "SHORT   K_F_S 0 0 0 0 0"})},
      {"K_F_H", table({"2DA V1.0", "0", "   KIT", "0  3", "1  4"})},
      {"K_F_E", table({"2DA V1.0", "0", "   KIT", "X  notanumber", "0  3"})},
      {"K_F_D", table({"2DA V1.0", "0", "   KIT", "0  0x4"})},
      {"K_F_S", table({"2DA V1.0", "0", "   KIT", "0  4"})},
      {"WEAPPROF", table({"2DA V1.0", "0", "             ID  BERSERKER WIZSLAYER", "LARGE_SWORD  89  2         1",
                          "SMALL_SWORD  90  0         3"})},
      {"25STWEAP", table({"2DA V1.0", "*", "         BERSERKER WIZSLAYER", "TWOHAND  2         1",
                          "SWORD    0         2"})},
      {"LUABBR", table({"2DA V1.0", "*", "          ABBREV", "BERSERKER Fb", "WIZSLAYER Fw"})},
      {"CLABFI02", table({"2DA V1.0", "****", "          1", "ABILITY1  GA_SPCL121"})},
      {"CLABFI03", table({"2DA V1.0", "****", "          1          2          3",
                          "ABILITY1  GA_SPCL131 ****       AP_SPCL132", "ABILITY2  ****       GA_SPCL131 ****"})},
  };
  const std::string clabfi01 = table({"2DA V1.0", "****", "          1", "ABILITY1  GA_SPCL111"});
  const std::string spcl131 = Gen::spl({2, 0, 0, 0});
  const std::string spcl111 = Gen::spl({1, 0, 0, 0});

  explicit Kit_game(bool female = true) {
    dialog = {entry("<NO TEXT>"),      entry("Fighter"),       entry("Slayer spell"),
              entry("Fighter spell"),  entry("Unused"),        entry("berserker"),
              entry("Berserker"),      entry("Berserker help"), entry("wizard slayer"),
              entry("Wizard Slayer"),  entry("Hunts mages", "WSHELP")};
    if (female) {
      dialogf = dialog;
      (*dialogf)[9].text = "Wizard Slayeress";
    }
    archived = {{"CLABFI01.2DA", clabfi01}, {"SPCL131.SPL", spcl131}, {"SPCL111.SPL", spcl111}};
  }
  // Writes the tables as they now stand, the string tables and the index.
  void build() {
    for (const auto& [name, text] : tables) write("override/" + name + ".2DA", text);
    finish();
    std::filesystem::create_directories(path("out"));
  }
  ::Test::Run_result extract(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--extract-kits", "3", "--out", "out"};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }
  std::string opened() const {
    return Util::sprintf("[./DATA/BASE.BIF] %d bytes, 3 files, 0 tilesets\n",
                         ::Test::read_file(path("data/base.bif")).size());
  }
};

std::string not_found(const std::string& res) {
  return "\nERROR locating resource for 'extract kit'\nResource [" + res + "] not found in KEY file:\n\t[./chitin.key]\n";
}

// The statement of kit 4 as the fixture's tables give it, up to its SAY lines.
std::string wizslayer_operands(const std::string& ability_path = "out/CLABFI03.2DA") {
  return "ADD_KIT ~WIZSLAYER~\n"
         "~WIZSLAYER  1           0~\n"
         "~WIZSLAYER 1  3 ~\n"
         "~WIZSLAYER 9 0 0 0 0 0~\n"
         "~WIZSLAYER 0 1 0 0 0 0~\n"
         "~WIZSLAYER 17 0 0 0 0 0~\n"
         "~WIZSLAYER 0 0 0 0 0 15~\n"
         "~WIZSLAYER\t1 1 1 1 1 1 1 1 1~\n"
         "~WIZSLAYER 0 1 0 0 0 0~\n"
         "~" + ability_path + "~\n"
         "~ K_F_D  K_F_H ~\n"
         "~0x00008000 2~\n"
         "~Fw~\n"
         "~ 1  2 ~\n";
}

TEST(Kit, RowsAboveTheNumberWithTheirFilesAndTheSpellsText) {
  Kit_game g;
  g.build();
  auto r = g.extract();
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  // Female texts: the same for 8 and 10, another for 9.
  EXPECT_EQ(after_startup(r),
            "Kit.extract: Processing WIZSLAYER\n" + wizslayer_operands() +
                "SAY ~wizard slayer~\nSAY ~Wizard Slayer~ ~Wizard Slayeress~\nSAY ~Hunts mages~ [WSHELP]\n" + rule +
                g.opened() + not_found("SPCL132.SPL") + "Not automating [out/CLABFI03.2DA]\n" +
                "\nCOPY ~out/SPCL131.SPL~              ~override/SPCL131.SPL~        \n"
                "  SAY NAME1 ~Slayer spell~ ~Slayer spell~\n");
  EXPECT_EQ(::Test::read_file(g.path("out/CLABFI03.2DA")), g.tables["CLABFI03"]);
  EXPECT_EQ(::Test::read_file(g.path("out/SPCL131.SPL")), g.spcl131);
  EXPECT_FALSE(::Test::exists(g.path("out/CLABFI02.2DA")));
  EXPECT_FALSE(::Test::exists(g.path("out/SPCL121.SPL")));
}

TEST(Kit, WithoutDialogfEachSayHasOneText) {
  Kit_game g(false);
  g.build();
  auto r = g.extract();
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r),
            "Kit.extract: Processing WIZSLAYER\n" + wizslayer_operands() +
                "SAY ~wizard slayer~\nSAY ~Wizard Slayer~\nSAY ~Hunts mages~ [WSHELP]\n" + rule + g.opened() +
                not_found("SPCL132.SPL") + "Not automating [out/CLABFI03.2DA]\n" +
                "\nCOPY ~out/SPCL131.SPL~              ~override/SPCL131.SPL~        \n"
                "  SAY NAME1 ~Slayer spell~ \n");
}

TEST(Kit, MissingLinesColumnsAndAbilityTable) {
  Kit_game g;
  // No CLASWEAP line and no 25STWEAP column for the kit; a one-word LUABBR
  // line; an ability table that is nowhere.
  g.tables["CLASWEAP"] = table({"2DA V1.0", "0", "  LARGE_SWORD", "BERSERKER 1"});
  g.tables["25STWEAP"] = table({"2DA V1.0", "*", "   BERSERKER", "TWOHAND 2"});
  g.tables["LUABBR"] = table({"2DA V1.0", "*", "  ABBREV", "WIZSLAYER"});
  g.tables["WEAPPROF"] = table({"2DA V1.0", "0", "  ID BERSERKER", "LARGE_SWORD 89 2"});
  g.tables.erase("CLABFI03");
  g.build();
  auto r = g.extract();
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("ADD_KIT ~WIZSLAYER~\nKit.extract: cannot find line starting with ~WIZSLAYER~\n"
                     "~!XXX YOU MUST FIX ME XXX!~\n~WIZSLAYER~\n"),
            std::string::npos)
      << out;
  // The default ability table is written under the kit's own table name.
  EXPECT_NE(out.find("~WIZSLAYER 0 1 0 0 0 0~\n" + not_found("CLABFI03.2DA") + g.opened() +
                     "~out/CLABFI03.2DA~\n~ K_F_D  K_F_H ~\n~0x00008000 2~\n~Fi0~\n~~\nSAY ~wizard slayer~\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(::Test::read_file(g.path("out/CLABFI03.2DA")), g.clabfi01);
  EXPECT_EQ(::Test::read_file(g.path("out/SPCL111.SPL")), g.spcl111);
  EXPECT_FALSE(::Test::exists(g.path("out/CLABFI01.2DA")));
}

TEST(Kit, MissingAbbreviationLineGivesThePlaceholdersSecondWord) {
  Kit_game g;
  g.tables["LUABBR"] = table({"2DA V1.0", "*", "  ABBREV", "BERSERKER Fb"});
  g.build();
  const std::string out = after_startup(g.extract());
  EXPECT_NE(out.find("~0x00008000 2~\nKit.extract: cannot find line starting with ~WIZSLAYER~\n~YOU~\n"),
            std::string::npos)
      << out;
}

TEST(Kit, TwoKitsSharingAnAbilityTable) {
  Kit_game g;
  g.tables["KITLIST"] = table({"2DA V1.0", "*", "  ROWNAME LOWER MIXED HELP FILE PROFICIENCY UNUSABLE CLASS",
                               "4 WIZSLAYER 8 9 10 CLABFI03 1 0x00008000 2",
                               "5 BERSERKER 5 6 7 CLABFI03 0 0x00004000 2"});
  g.build();
  auto r = g.run({"--extract-kits", "1", "--out", "out"});
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("Kit.extract: Processing WIZSLAYER\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Kit.extract: Processing BERSERKER\n"), std::string::npos) << out;
  // Kit 5 is mentioned by no table; both statements name the one file, and
  // each mention of a spell copies it again.
  EXPECT_NE(out.find("~out/CLABFI03.2DA~\n~~\n~0x00004000 2~\n~Fb~\n~ 2  0 ~\nSAY ~berserker~\n"), std::string::npos)
      << out;
  const std::string tail = rule + g.opened() + not_found("SPCL132.SPL") + not_found("SPCL132.SPL") +
                           "Not automating [out/CLABFI03.2DA]\n" +
                           "\nCOPY ~out/SPCL131.SPL~              ~override/SPCL131.SPL~        \n"
                           "  SAY NAME1 ~Slayer spell~ ~Slayer spell~\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(::Test::read_file(g.path("out/CLABFI03.2DA")), g.tables["CLABFI03"]);
  EXPECT_EQ(::Test::read_file(g.path("out/SPCL131.SPL")), g.spcl131);
}

TEST(Kit, MissingTableStopsBeforeAnyKit) {
  Kit_game g;
  g.tables.erase("DUALCLAS");
  g.build();
  auto r = g.extract();
  EXPECT_EQ(after_startup(r), not_found("DUALCLAS.2DA") +
                                  "\nFATAL ERROR: Failure(\"resource [DUALCLAS.2DA] not found for 'extract kit'\")\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(::Test::exists(g.path("out/CLABFI03.2DA")));
}

// A failing kit ends the run with code 1 after its message: no later kit,
// no spells, no later mode, no FATAL ERROR line, but the closing steps
// still write what the run changed.
TEST(Kit, FailingKitEndsTheRunThroughTheClosingSteps) {
  struct Case {
    const char* what;
    std::string kitlist;
    std::string failure;
    std::string before;  // what the failing kit wrote first
  };
  const std::vector<Case> cases = {
      {"nine-word header",
       table({"2DA V1.0", "*", "  ROWNAME LOWER MIXED HELP FILE PROFICIENCY UNUSABLE CLASS EXTRA",
              "4 WIZSLAYER 8 9 10 CLABFI03 1 0x00008000 2"}),
       "~  ROWNAME LOWER MIXED HELP FILE PROFICIENCY UNUSABLE CLASS EXTRA~\n\tFailure(\"int_of_string\")", ""},
      {"reference that is no number", table({"2DA V1.0", "4 WIZSLAYER 8 nine 10 CLABFI03 1 0x00008000 2"}),
       "~4 WIZSLAYER 8 nine 10 CLABFI03 1 0x00008000 2~\n\tFailure(\"int_of_string\")",
       "Kit.extract: Processing WIZSLAYER\n" + wizslayer_operands() + "SAY ~wizard slayer~\n"},
  };
  for (const auto& c : cases) {
    Kit_game g;
    g.tables["KITLIST"] = c.kitlist;
    g.build();
    Tlk::tlk merged = {entry("Merged")};
    g.write("merge.tlk", Tlk::string_of_tlk(merged));
    auto r = g.extract({"--tlkmerge", "merge.tlk", "--tlkout", "new.tlk", "--string", "1"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(after_startup(r), c.before + "\nKit.extract: " + c.failure + "\n\n[merge.tlk] 1 string entries\n" +
                                    "[new.tlk] created, 11 string entries\n")
        << c.what;
    Tlk::tlk expected = g.dialog;
    expected[0] = merged[0];
    EXPECT_EQ(::Test::read_file(g.path("new.tlk")), Tlk::string_of_tlk(expected)) << c.what;
    EXPECT_FALSE(::Test::exists(g.path("out/SPCL131.SPL"))) << c.what;
  }
}

TEST(Kit, RowTooShortForAColumnIsTheKitsFailure) {
  Kit_game g;
  g.tables["WEAPPROF"] = table({"2DA V1.0", "0", "  ID BERSERKER WIZSLAYER", "LARGE_SWORD 89 2 1", "SMALL 90"});
  g.build();
  auto r = g.extract();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(after_startup(r), "Kit.extract: Processing WIZSLAYER\nADD_KIT ~WIZSLAYER~\n~WIZSLAYER  1           0~\n"
                              "\nKit.extract: ~4      WIZSLAYER 8     9     10   CLABFI03 1           0x00008000 2~\n"
                              "\tInvalid_argument(\"index out of bounds\")\n\n");
}

// Names from the game's tables never lead outside the output folder.
TEST(Kit, AbilityTableNamedOutsideTheFolderIsTheKitsFailure) {
  for (const std::string name : {"../CLABFI03", "sub/CLABFI03", "sub\\CLABFI03", "A..B"}) {
    Kit_game g;
    g.tables["KITLIST"] = table({"2DA V1.0", "4 WIZSLAYER 8 9 10 " + name + " 1 0x00008000 2"});
    // What the names would reach: a file beside the output folder, a
    // folder inside it, a table found under the name.
    g.write("CLABFI03.2DA", "decoy");
    g.write("override/sub/CLABFI03.2DA", g.tables["CLABFI03"]);
    g.build();
    std::filesystem::create_directories(g.path("out/sub"));
    auto r = g.extract();
    EXPECT_EQ(r.code, 1) << name;
    const std::string out = after_startup(r);
    EXPECT_NE(out.find("~WIZSLAYER 0 1 0 0 0 0~\nWARNING: Kit.extract: the ability table name [" + name +
                       "] of kit WIZSLAYER would be written outside [out]\n\nKit.extract: ~4 WIZSLAYER 8 9 10 " +
                       name + " 1 0x00008000 2~\n\tFailure(\"ability table name [" + name +
                       "] leaves the output folder\")\n\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("~out/"), std::string::npos) << out;
    EXPECT_EQ(::Test::read_file(g.path("CLABFI03.2DA")), "decoy") << name;
    EXPECT_TRUE(std::filesystem::is_empty(g.path("out/sub"))) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(g.path("out")), {}), 1) << name;
  }
}

TEST(Kit, SpellNamedOutsideTheFolderIsSkipped) {
  Kit_game g;
  g.tables["CLABFI03"] = table({"2DA V1.0", "****", "    1    2    3",
                                "ABILITY1  GA_../SPCL131 GA_SPCL131 GA_x\\SPCL131 GA_..SPCL131"});
  g.build();
  auto r = g.extract();
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string out = after_startup(r);
  EXPECT_NE(out.find(rule + "WARNING: Kit.extract: the spell name [../SPCL131] would be written outside [out]; skipped\n" +
                     g.opened() +
                     "WARNING: Kit.extract: the spell name [x\\SPCL131] would be written outside [out]; skipped\n"
                     "WARNING: Kit.extract: the spell name [..SPCL131] would be written outside [out]; skipped\n"
                     "Not automating [out/CLABFI03.2DA]\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(::Test::read_file(g.path("out/SPCL131.SPL")), g.spcl131);
  EXPECT_FALSE(::Test::exists(g.path("SPCL131.SPL")));
}

// Texts holding a tilde are quoted with another delimiter, so that the
// statement reads back; the others keep their tildes.
TEST(Kit, TextsHoldingATildeAreQuotedOtherwise) {
  Kit_game g;
  g.tables["LUABBR"] = table({"2DA V1.0", "*", "  ABBREV", "WIZSLAYER F~w"});
  g.tables["CLASWEAP"] = table({"2DA V1.0", "0", "  LARGE_SWORD", "WIZSLAYER 1 \"~\""});
  g.dialog[10].text = "Hunts ~mages~";
  g.dialogf = g.dialog;
  g.build();
  const std::string out = after_startup(g.extract());
  EXPECT_NE(out.find("ADD_KIT ~WIZSLAYER~\n%WIZSLAYER 1 \"~\"%\n~WIZSLAYER 1  3 ~\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n\"F~w\"\n~ 1  2 ~\nSAY ~wizard slayer~\nSAY ~Wizard Slayer~\nSAY \"Hunts ~mages~\" [WSHELP]\n"),
            std::string::npos)
      << out;
}

TEST(Kit, NumberZeroOrBelowRunsNothing) {
  Kit_game g;
  g.build();
  auto r = g.run({"--extract-kits", "0", "--out", "out"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(after_startup(r), "");
}

// ---------------------------------------------------------------------------
// Kit 4's text installed into the same game without kit 4.

// The words of each non-empty line of a table.
std::vector<std::vector<std::string>> table_words(const std::string& text) {
  std::vector<std::vector<std::string>> res;
  for (const auto& l : Kit::lines(text))
    if (auto w = Kit::words(l); !w.empty()) res.push_back(std::move(w));
  return res;
}

// `text` without its lines that hold the word `word`.
std::string without_lines_of(const std::string& text, const std::string& word) {
  std::string res;
  for (const auto& l : Kit::lines(text)) {
    const auto w = Kit::words(l);
    if (std::find(w.begin(), w.end(), word) == w.end()) res += l + "\r\n";
  }
  return res;
}

// `text` without the column headed `name` (the header row names the
// columns after the row names).
std::string without_column(const std::string& text, const std::string& name) {
  const std::vector<std::string> ls = Kit::lines(text);
  std::size_t col = 0;
  for (const auto& w = Kit::words(ls.at(2)); col < w.size() && w[col] != name; ++col) {
  }
  std::string res = ls.at(0) + "\r\n" + ls.at(1) + "\r\n";
  for (std::size_t i = 2; i < ls.size(); ++i) {
    std::vector<std::string> w = Kit::words(ls[i]);
    const std::size_t at = i == 2 ? col : col + 1;
    if (at < w.size()) w.erase(w.begin() + static_cast<std::ptrdiff_t>(at));
    std::string line;
    for (const auto& x : w) line += (line.empty() ? "" : " ") + x;
    res += (i == 2 ? "   " : "") + line + "\r\n";
  }
  return res;
}

TEST(Kit, ExtractedKitInstallsIntoTheGameWithoutItAsItWas) {
  for (const bool female : {false, true}) {
    SCOPED_TRACE(female ? "with dialogf.tlk" : "without dialogf.tlk");
    Kit_game g(female);
    // A game as the engine lays it out: the kit last in every table, the
    // proficiency column of each kit the one WEAPPROF gives it, 25STWEAP
    // beside WEAPPROF column for column, kit numbers in KIT.IDS, every
    // table listed in KITTABLE with a row besides kit 4's.
    g.tables["KITLIST"] = table({"2DA V1.0", "*",
                                 "       ROWNAME   LOWER MIXED HELP FILE     PROFICIENCY UNUSABLE   CLASS",
                                 "3      BERSERKER 5     6     7    CLABFI02 1           0x00004000 2",
                                 "4      WIZSLAYER 8     9     10   CLABFI03 2           0x00008000 2"});
    g.tables["WEAPPROF"] = table({"2DA V1.0", "0", "             ID  BERSERKER WIZSLAYER",
                                  "LARGE_SWORD  89  2         1", "SMALL_SWORD  90  0         3",
                                  "AXE          91  1         0"});
    g.tables["25STWEAP"] = table({"2DA V1.0", "*", "         ID  BERSERKER WIZSLAYER", "TWOHAND  0   2         1",
                                  "SWORD    0   0         2", "AXE      0   1         1"});
    g.tables["K_F_D"] = table({"2DA V1.0", "0", "   KIT", "0  3", "1  4"});
    const std::string kit_ids = "IDS V1.0\r\n0x4003 BERSERKER\r\n0x4004 WIZSLAYER\r\n";
    g.write("override/KIT.IDS", kit_ids);
    g.build();
    auto r = g.extract({"--out", "kit4.tp2"});
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string extracted = ::Test::read_file(g.path("kit4.tp2"));
    ASSERT_EQ(extracted.rfind("ADD_KIT ~WIZSLAYER~\n", 0), 0u) << extracted;

    // The same game without kit 4: its rows, columns, ability table and
    // strings (the last three entries) gone.
    const std::map<std::string, std::string> original = g.tables;
    const Tlk::tlk original_dialog = g.dialog;
    const std::optional<Tlk::tlk> original_dialogf = g.dialogf;
    for (auto& [name, text] : g.tables)
      if (name != "WEAPPROF" && name != "25STWEAP") text = without_lines_of(text, "WIZSLAYER");
    g.tables["WEAPPROF"] = without_column(original.at("WEAPPROF"), "WIZSLAYER");
    g.tables["25STWEAP"] = without_column(original.at("25STWEAP"), "WIZSLAYER");
    g.tables["K_F_H"] = table({"2DA V1.0", "0", "   KIT", "0  3"});
    g.tables["K_F_D"] = table({"2DA V1.0", "0", "   KIT", "0  3"});
    g.tables.erase("CLABFI03");
    std::filesystem::remove(g.path("override/CLABFI03.2DA"));
    for (const auto& [name, text] : g.tables) g.write("override/" + name + ".2DA", text);
    g.write("override/KIT.IDS", without_lines_of(kit_ids, "WIZSLAYER"));
    g.dialog.resize(8);
    g.dir.save_tlk("dialog.tlk", g.dialog);
    if (g.dialogf) {
      g.dialogf->resize(8);
      g.dir.save_tlk("dialogf.tlk", *g.dialogf);
    }
    ASSERT_EQ(table_words(::Test::read_file(g.path("override/WEAPPROF.2DA")))[2],
              (std::vector<std::string>{"ID", "BERSERKER"}));

    g.write("kitmod/kitmod.tp2", "BACKUP ~kitmod/backup~\nAUTHOR ~the tests~\n\nBEGIN ~Wizard slayer~\n" + extracted);
    r = g.run({"--yes", "--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk", "kitmod/kitmod.tp2"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\nSUCCESSFULLY INSTALLED      Wizard slayer\n"), std::string::npos) << extracted << r.out;

    // Every table holds the original rows' words again; in kit 4's KITLIST
    // row the number, the strings and the proficiency column are ADD_KIT's.
    const Tlk::tlk strings = Tlk::load_tlk(g.path("dialog.tlk"));
    const Tlk::tlk female_strings = female ? Tlk::load_tlk(g.path("dialogf.tlk")) : Tlk::tlk{};
    for (const auto& [name, text] : original) {
      SCOPED_TRACE(name);
      auto now = table_words(::Test::read_file(g.path("override/" + name + ".2DA")));
      auto was = table_words(text);
      if (name == "KITLIST") {
        ASSERT_EQ(now.size(), was.size());
        std::vector<std::string>& row = now.back();
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[0], "4");
        EXPECT_EQ(row[6], "2");
        for (std::size_t i = 2; i <= 4; ++i) {
          const std::size_t old = std::stoul(was.back()[i]);
          const std::size_t ref = std::stoul(row[i]);
          ASSERT_GE(ref, 8u);
          ASSERT_LT(ref, strings.size());
          EXPECT_EQ(strings[ref].text.str(), original_dialog[old].text.str()) << i;
          EXPECT_EQ(strings[ref].sound, original_dialog[old].sound) << i;
          if (female) {
            ASSERT_LT(ref, female_strings.size());
            EXPECT_EQ(female_strings[ref].text.str(), (*original_dialogf)[old].text.str()) << i;
          }
          row[i] = was.back()[i];
        }
      }
      EXPECT_EQ(now, was);
    }
    EXPECT_EQ(table_words(::Test::read_file(g.path("override/KIT.IDS"))), table_words(kit_ids));
    EXPECT_EQ(strings.size(), original_dialog.size());
    // The spell the ability table names is copied with its name's string.
    const std::string spell = ::Test::read_file(g.path("override/SPCL131.SPL"));
    ASSERT_EQ(spell.size(), g.spcl131.size());
    EXPECT_EQ(strings.at(Util::int_of_str_off(spell, 8)).text.str(), "Slayer spell");
  }
}

}  // namespace

// The table helpers on their own.
namespace {

TEST(KitTables, LinesAndWords) {
  EXPECT_EQ(Kit::lines("2DA V1.0\r\n\r\n0\n\rA B\r\n"), (std::vector<std::string>{"2DA V1.0", "0", "A B"}));
  EXPECT_EQ(Kit::words("\t x  y \t"), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(Kit::words(" \t ").empty());
}

TEST(KitTables, LineWhoseLeftmostMatchStartsTheLine) {
  const std::vector<std::string> lines = {"XAB 1", "ABC 2", "AB 3"};
  // The leftmost match of the first line starts at its second byte; the
  // second line starts with a match (the expression is not a whole word).
  EXPECT_EQ(Kit::get_line_starting_with(lines, Regexp::compile("B\\|AB")), "ABC 2");
  EXPECT_EQ(Kit::get_line_starting_with(lines, Regexp::compile("AB ")), "AB 3");
  EXPECT_EQ(::Test::error_of([&] { Kit::get_line_starting_with(lines, Regexp::compile("ab")); }), "Not_found");
}

TEST(KitTables, ColumnPositionFollowsTheLastEqualWordOfTheHeader) {
  const std::vector<std::string> lines = {"2DA V1.0", "A B A", "r1 1 2 3 4", "r2 5 6 7 8"};
  EXPECT_EQ(Kit::get_col(lines, "A"), (std::vector<std::string>{"3", "7"}));
  EXPECT_EQ(Kit::get_col(lines, "B"), (std::vector<std::string>{"2", "6"}));
  EXPECT_TRUE(Kit::get_col(lines, "C").empty());
  // Once the position is set, a later line holding the name is an
  // ordinary row.
  EXPECT_EQ(Kit::get_col({"A", "x A", "y z"}, "A"), (std::vector<std::string>{"A", "z"}));
  EXPECT_EQ(::Test::error_of([] { Kit::get_col({"A B", "r 1"}, "B"); }),
            "Invalid_argument(\"index out of bounds\")");
}

TEST(KitTables, AbilityNamesAndSafeNames) {
  std::vector<std::string> set = {"OLD"};
  Kit::process_ability("2DA V1.0\r\n****\r\n  1 2\r\nA GA_SP GA_S ABC_DEF GA_SPCL1\tAP_SPCL1\r\n", set);
  EXPECT_EQ(set, (std::vector<std::string>{"OLD", "SP", "SPCL1", "SPCL1"}));
  const std::vector<std::pair<std::string, bool>> names = {
      {"SPCL131", true}, {"A.B", true}, {"../X", false}, {"X/Y", false}, {"X\\Y", false}, {"..", false}, {"A..", false}};
  for (const auto& [name, ok] : names) EXPECT_EQ(Kit::stays_in_folder(name), ok) << name;
}

}  // namespace
