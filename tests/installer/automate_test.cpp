// --automate as a process: the COPY statements and SAY lines written for a
// folder of game files, and the files it passes over or cannot read.

#include <set>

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

// ---------------------------------------------------------------------------
// The generated text installed as a component into another game, whose
// string tables hold none of the mod's texts.

// A file of the mod and the positions in it that hold string references.
struct Placed_file {
  std::string name;
  std::string bytes;
  std::vector<int> places;
};

std::vector<Placed_file> referencing_files() {
  using Gen::effect_block;
  std::vector<int> creature = {8, 12};
  for (int pos = 164; pos <= 560; pos += 4) creature.push_back(pos);
  return {
      // The item's third effect is no string; -1, the entry count and 0
      // are left as they are.
      {"SW1H01.ITM",
       Gen::itm({1, 2, 3, -1},
                {effect_block(139, 5), effect_block(12, 4), effect_block(139, 8), effect_block(139, 0)}),
       {8, 12, 80, 84, 118, 214, 262}},
      // A spell's DESC is none of its places.
      {"SPWI101.SPL", Gen::spl({1, 5, 4, 3}, {effect_block(139, 6)}, 300), {8, 12, 80, 304}},
      {"AR9.ARE", Gen::are("AREAV9.1", 3, 1000, 1600, {1, 2, 99}), {1100, 1296, 1492}},
      {"AR1.ARE", Gen::are("AREAV1.0", 2, 300, 700, {4, 0}), {400, 596}},
      {"MONK.CRE", Gen::cre({{8, 5}, {12, 1}, {16, 2}, {164, 2}, {168, 3}, {560, 4}, {600, 5}}), creature},
      {"STO1.STO", Gen::sto(3, 6), {12}},
      {"E1.EFF", Gen::eff(139, 7), {28}},
      {"x~1.itm", Gen::itm({3, 6, 0, 0}), {8, 12, 80, 84}},
  };
}

TEST(Automate, GeneratedTextInstallsTheFilesWithTheirStringsIntoAnotherGame) {
  for (const bool female : {false, true}) {
    SCOPED_TRACE(female ? "with dialogf.tlk" : "without dialogf.tlk");
    Gen::Game from;
    // Texts with and without sounds, one holding tildes, one over two lines.
    from.dialog = {entry("<NO TEXT>"),        entry("Blade of the Guard"), entry("A long sword.", "SWORD1"),
                   entry("Varnu's ~Blade~"),  entry("First line\nsecond line"), entry("Halt!", "HALT"),
                   entry("A store of blades"), entry("Keen edge")};
    if (female) {
      from.dialogf = from.dialog;
      (*from.dialogf)[1].text = "Blade of the Guardswoman";
      (*from.dialogf)[5] = entry("Halt, you!", "HALTF");
    }
    from.finish();
    const int count = static_cast<int>(from.dialog.size());
    const std::vector<Placed_file> files = referencing_files();
    for (const auto& f : files) from.write("mymod/" + f.name, f.bytes);
    auto r = from.run({"--automate", "mymod", "--automate-min", "0", "--out", "generated.tp2"});
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string generated = ::Test::read_file(from.path("generated.tp2"));

    Gen::Game to;
    to.dialog = {entry("<NO TEXT>"), entry("Not the mod's"), entry("Nor this", "OTHER")};
    if (female) to.dialogf = to.dialog;
    to.finish();
    for (const auto& f : files) to.write("mymod/" + f.name, f.bytes);
    to.write("mymod/mymod.tp2", "BACKUP ~mymod/backup~\nAUTHOR ~the tests~\n\nBEGIN ~Blades~\n" + generated);
    r = to.run({"--yes", "--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk", "mymod/mymod.tp2"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\nSUCCESSFULLY INSTALLED      Blades\n"), std::string::npos) << generated << r.out;

    const Tlk::tlk strings = Tlk::load_tlk(to.path("dialog.tlk"));
    const Tlk::tlk female_strings = female ? Tlk::load_tlk(to.path("dialogf.tlk")) : Tlk::tlk{};
    // Each string in range names a new entry with the source's text and
    // sound; every other byte is the file's own.
    std::set<int> used;
    for (const auto& f : files) {
      SCOPED_TRACE(f.name);
      const std::string installed = ::Test::read_file(to.path("override/" + f.name));
      std::string expected = f.bytes;
      for (const int at : f.places) {
        const int was = Util::int_of_str_off(f.bytes, at);
        if (was <= 0 || was >= count) continue;
        used.insert(was);
        ASSERT_GE(installed.size(), static_cast<std::size_t>(at + 4));
        const int now = Util::int_of_str_off(installed, at);
        ASSERT_GE(now, 3) << at;
        ASSERT_LT(now, static_cast<int>(strings.size())) << at;
        EXPECT_EQ(strings[now].text.str(), from.dialog[was].text.str()) << at;
        EXPECT_EQ(strings[now].sound, from.dialog[was].sound) << at;
        if (female) {
          ASSERT_LT(now, static_cast<int>(female_strings.size())) << at;
          EXPECT_EQ(female_strings[now].text.str(), (*from.dialogf)[was].text.str()) << at;
          EXPECT_EQ(female_strings[now].sound, (*from.dialogf)[was].sound) << at;
        }
        Util::write_int(expected, at, now);
      }
      EXPECT_TRUE(installed == expected);
    }
    // One new entry for each string the files use, the old ones as they were.
    EXPECT_EQ(used.size(), 7u);
    ASSERT_EQ(strings.size(), 3 + used.size());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(strings[i].text.str(), to.dialog[i].text.str());
  }
}

}  // namespace
