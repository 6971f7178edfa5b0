// --automate as a process: the COPY statements and SAY lines written for a
// folder of game files, and the files it passes over or cannot read.

#include <gtest/gtest.h>

#include "game_files.h"

namespace {

using Gen::after_startup;
using Gen::entry;

// A game whose dialog.tlk has 5 entries; the mod folder is filled per test.
struct Automate_game : Gen::Game {
  explicit Automate_game(bool female = false) {
    dialog = {entry("<NO TEXT>"), entry("one"), entry("two"), entry("Varnu's Blade"), entry("four", "SND4")};
    if (female) dialogf = Tlk::tlk{entry("<NO TEXT>"), entry("une"), entry("deux"), entry("Lame de Varnu"), entry("four", "SND4")};
    finish();
  }
  ::Test::Run_result automate(const std::string& min = "0") const {
    return run({"--automate", "mod", "--automate-min", min});
  }
};

TEST(Automate, ItemNameWithBothNamesPaddedAndTheTrailingBlank) {
  Automate_game g;
  g.write("mod/SW1H01.ITM", Gen::itm({3, 0, 0, 0}));
  auto r = g.automate();
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod/SW1H01.ITM~               ~override/SW1H01.ITM~         \n"
            "  SAY NAME1 ~Varnu's Blade~ \n");
}

TEST(Automate, ReferencesOutsideTheRangeWriteNoSay) {
  Automate_game g;
  // 0, negative, the entry count and the minimum write nothing; 3 and 4
  // (the one with a sound) qualify.
  g.write("mod/A.ITM", Gen::itm({0, -1, 5, 2}, {Gen::effect_block(139, 3), Gen::effect_block(139, 2)}));
  g.write("mod/B.ITM", Gen::itm({4, 2, 0, 1}));
  auto r = g.automate("2");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod/A.ITM~                    ~override/A.ITM~              \n"
            "  SAY 0x76 ~Varnu's Blade~ \n"
            "\nCOPY ~mod/B.ITM~                    ~override/B.ITM~              \n"
            "  SAY NAME1 ~four~ [SND4] \n");
  // The default minimum leaves out every entry of so small a table.
  r = g.run({"--automate", "mod"});
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod/A.ITM~                    ~override/A.ITM~              \n"
            "\nCOPY ~mod/B.ITM~                    ~override/B.ITM~              \n");
}

TEST(Automate, EveryPlaceOfEachType) {
  Automate_game g;
  // A spell's names (DESC is not one of its places) and its effects with
  // opcode 139, the one at 300 labelled by its parameter at 0x130.
  g.write("mod/SPWI101.SPL", Gen::spl({1, 2, 3, 4}, {Gen::effect_block(139, 4), Gen::effect_block(12, 3)}, 300));
  // A store has only NAME2.
  g.write("mod/STO1.STO", Gen::sto(3, 4));
  // Effect files with opcode 139, with another opcode, and without the
  // signature.
  g.write("mod/E1.EFF", Gen::eff(139, 3));
  g.write("mod/E2.EFF", Gen::eff(12, 3));
  g.write("mod/E3.EFF", Gen::eff(139, 3, "EFF V1.0"));
  auto r = g.automate();
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod/E1.EFF~                   ~override/E1.EFF~             \n"
            "  SAY 0x1c ~Varnu's Blade~ \n"
            "\nCOPY ~mod/E2.EFF~                   ~override/E2.EFF~             \n"
            "\nCOPY ~mod/E3.EFF~                   ~override/E3.EFF~             \n"
            "Error automating [mod/E3.EFF] : Failure(\"not a valid EFF v2.0 file (wrong sig)\") \n"
            "\nCOPY ~mod/SPWI101.SPL~              ~override/SPWI101.SPL~        \n"
            "  SAY NAME1 ~one~ \n  SAY NAME2 ~two~ \n  SAY UNIDENTIFIED_DESC ~Varnu's Blade~ \n"
            "  SAY 0x130 ~four~ [SND4] \n"
            "\nCOPY ~mod/STO1.STO~                 ~override/STO1.STO~           \n"
            "  SAY NAME2 ~four~ [SND4] \n");
}

TEST(Automate, AreaRegionsOfBothVersionsAndAnUnknownSignature) {
  Automate_game g;
  g.write("mod/AR9.ARE", Gen::are("AREAV9.1", 3, 1000, 1600, {1, 2, 3}));
  g.write("mod/AR1.ARE", Gen::are("AREAV1.0", 2, 300, 700, {4, 0}));
  g.write("mod/AR2.ARE", Gen::are("AREAV2.0", 1, 300, 700, {4}));
  auto r = g.automate();
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod/AR1.ARE~                  ~override/AR1.ARE~            \n"
            "  SAY 0x190 ~four~ [SND4] \n"
            "\nCOPY ~mod/AR2.ARE~                  ~override/AR2.ARE~            \n"
            "  // AREAV2.0 files not supported\n"
            "\nCOPY ~mod/AR9.ARE~                  ~override/AR9.ARE~            \n"
            "  SAY 0x44c ~one~ \n  SAY 0x510 ~two~ \n  SAY 0x5d4 ~Varnu's Blade~ \n");
}

TEST(Automate, CreatureLooksAtExactly102Positions) {
  Automate_game g;
  // Every header position from 0 to 600 holds 3; only the creature's own
  // places give lines.
  std::vector<std::pair<int, int>> fields;
  for (int pos = 8; pos <= 600; pos += 4) fields.push_back({pos, 3});
  g.write("mod/MONK.CRE", Gen::cre(fields));
  auto r = g.automate();
  EXPECT_EQ(r.code, 0) << r.out;
  std::string expected = "\nCOPY ~mod/MONK.CRE~                 ~override/MONK.CRE~           \n"
                         "  SAY NAME1 ~Varnu's Blade~ \n  SAY NAME2 ~Varnu's Blade~ \n";
  for (int pos = 164; pos <= 560; pos += 4) expected += Util::sprintf("  SAY 0x%x ~Varnu's Blade~ \n", pos);
  EXPECT_EQ(after_startup(r), expected);
}

TEST(Automate, FemaleTextFollowsTheMaleText) {
  Automate_game g(true);
  // The female text is written also when it is the male one.
  g.write("mod/SW.ITM", Gen::itm({3, 4, 0, 0}));
  auto r = g.automate();
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod/SW.ITM~                   ~override/SW.ITM~             \n"
            "  SAY NAME1 ~Varnu's Blade~ ~Lame de Varnu~\n"
            "  SAY NAME2 ~four~ [SND4] ~four~ [SND4]\n");
}

TEST(Automate, UnreadableFilesGiveOneLineAndTheWalkGoesOn) {
  Automate_game g;
  g.write("mod/A.TXT", "a text file");
  g.write("mod/B.ITM", Gen::itm({3, 0, 0, 0}).substr(0, 10));   // cut inside NAME1
  g.write("mod/C.ARE", Gen::are("AREAV1.0", 65535, 0, 200));   // regions far past the end
  g.write("mod/D.ITM", Gen::itm({3, 0, 0, 0}).substr(0, 86));   // cut inside DESC
  g.write("mod/E.ITM", "");                                     // empty: passed over
  g.write("mod/F.STO", Gen::sto(0, 3));
  auto r = g.automate();
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r),
            "Not automating [mod/A.TXT]\n"
            "\nCOPY ~mod/B.ITM~                    ~override/B.ITM~              \n"
            "Error automating [mod/B.ITM] : Invalid_argument(\"index out of bounds\") \n"
            "\nCOPY ~mod/C.ARE~                    ~override/C.ARE~              \n"
            "Error automating [mod/C.ARE] : Invalid_argument(\"index out of bounds\") \n"
            "\nCOPY ~mod/D.ITM~                    ~override/D.ITM~              \n"
            "  SAY NAME1 ~Varnu's Blade~ \n"
            "Error automating [mod/D.ITM] : Invalid_argument(\"index out of bounds\") \n"
            "\nCOPY ~mod/F.STO~                    ~override/F.STO~              \n"
            "  SAY NAME2 ~Varnu's Blade~ \n");
}

TEST(Automate, ItemWithoutReadableEffectsCountsAsHavingNone) {
  Automate_game g;
  std::string b = Gen::itm({3, 0, 0, 0});
  Util::write_int(b, 106, 5000);
  g.write("mod/X.ITM", b);
  auto r = g.automate();
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod/X.ITM~                    ~override/X.ITM~              \n"
            "  SAY NAME1 ~Varnu's Blade~ \n"
            "ERROR: Invalid_argument(\"index out of bounds\")\n"
            "ERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n");
}

// A file name holding a tilde would end its own text: it is quoted with
// another delimiter, so that the generated text reads back.
TEST(Automate, NamesHoldingATildeAreQuotedOtherwise) {
  Automate_game g;
  g.write("mod/x~1.itm", Gen::itm({3, 0, 0, 0}));
  auto r = g.automate();
  EXPECT_EQ(after_startup(r),
            "\nCOPY \"mod/x~1.itm\"                  \"override/x~1.itm\"            \n"
            "  SAY NAME1 ~Varnu's Blade~ \n");
}

TEST(Automate, FoldersInListOrderNewestFirstInByteOrder) {
  Automate_game g;
  g.write("mod/b.itm", Gen::itm({1, 0, 0, 0}));
  g.write("mod/B.ITM", Gen::itm({2, 0, 0, 0}));
  g.write("mod/a.itm", Gen::itm({3, 0, 0, 0}));
  g.write("mod2/Z.STO", Gen::sto(0, 1));
  g.write("plain.file", "x");
  // --automate values run newest first; a regular file is passed over.
  auto r = g.run({"--automate", "mod", "--automate", "plain.file", "--automate", "mod2", "--automate-min", "0"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r),
            "\nCOPY ~mod2/Z.STO~                   ~override/Z.STO~              \n  SAY NAME2 ~one~ \n"
            "\nCOPY ~mod/B.ITM~                    ~override/B.ITM~              \n  SAY NAME1 ~two~ \n"
            "\nCOPY ~mod/a.itm~                    ~override/a.itm~              \n  SAY NAME1 ~Varnu's Blade~ \n"
            "\nCOPY ~mod/b.itm~                    ~override/b.itm~              \n  SAY NAME1 ~one~ \n");
}

TEST(Automate, MissingFolderEndsTheRun) {
  Automate_game g;
  g.write("mod/a.itm", Gen::itm({3, 0, 0, 0}));
  // The later value runs first and fails; the other folder is not walked,
  // and no later mode runs.
  auto r = g.run({"--automate", "mod", "--automate", "nothere", "--string", "1"});
  EXPECT_EQ(after_startup(r), "\nFATAL ERROR: Sys_error(\"nothere: No such file or directory\")\n");
  EXPECT_EQ(r.code, 2);
}

TEST(Automate, OutputGoesToTheOutFile) {
  Automate_game g;
  g.write("mod/a.itm", Gen::itm({3, 0, 0, 0}));
  g.write("mod/n.txt", "x");
  auto r = g.run({"--automate", "mod", "--automate-min", "0", "--out", "gen.tp2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(after_startup(r), "Not automating [mod/n.txt]\n");
  EXPECT_EQ(::Test::read_file(g.path("gen.tp2")),
            "\nCOPY ~mod/a.itm~                    ~override/a.itm~              \n  SAY NAME1 ~Varnu's Blade~ \n");
}

}  // namespace
