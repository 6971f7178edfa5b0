// The adding actions (ADD_SPELL, ADD_PROJECTILE, ADD_MUSIC, ADD_KIT,
// COPY_KIT) installed through the harness from TP2 text, their generated
// APPEND, APPEND_COL, SET_COL, COPY and 2DA-patching COPY_EXISTING actions
// run by the interpreter: the files they write, the lines they print, a
// second run, and restore() taking it all back.

#include <gtest/gtest.h>

#include "../core/load_fixture.h"
#include "core/tlk.h"
#include "core/util.h"
#include "tp2_harness.h"

namespace {

// Installs TP2 text built by component() and twice() into a small game folder and compares file
// bytes and printed lines with what the adding actions must leave. A test writes its input files,
// takes a snapshot, runs, and ends by restoring and comparing with that snapshot. twice() puts the
// same actions in components 0 and 1, so a second run installs 1 over the result of 0, and the two
// are restored in reverse order. kit_tables() supplies the tables both kit tests start from, while
// lf() and appended() spell out expected ones.
std::string component(const std::string& actions) {
  return "BACKUP ~backup~ AUTHOR ~me~ BEGIN ~test~\n" + actions + "\n";
}

// Two components of the same actions: installing 0 then 1 is a second run.
std::string twice(const std::string& actions) {
  // component() ends in a line end, so the second BEGIN starts a line of its own; BACKUP and
  // AUTHOR stand once, before both components.
  return component(actions) + "BEGIN ~again~\n" + actions + "\n";
}

// Fixture for one game folder. `before` is empty until a test fills it, so the snapshot has to be
// taken after the input files are written and before the first run; otherwise the inputs
// themselves would be reported as new files.
struct Adding : ::testing::Test {
  Game_dir game;
  Harness::Snapshot before;
  Adding() { game.basic(); }
  void snap() { before = Harness::snapshot(game.path(), {"backup/"}); }
  std::string file(const std::string& rel) { return ::Test::read_file(game / rel); }
  // Restores component n and expects the folder to equal `before`. After two installs, component 1
  // must already have been restored, since this takes back one component.
  void expect_undone(int n = 0) {
    Harness::restore(game.path(), "backup", n);
    EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})), "");
  }
};

TEST_F(Adding, AddSpellBesideTwoSpellsOfItsLevel) {
  // Type 2 and level 3 give the SPWI3 prefix. Numbers 01 and 02 are taken, so the new spell gets
  // 03 and the symbol value 2 * 1000 + 3 * 100 + 3 = 2303.
  game.write("override/SPWI301.SPL", "SPL V1  one");
  game.write("override/SPWI302.SPL", "SPL V1  two");
  game.write("override/SPELL.IDS", "IDS V1.0\r\n2301 ONE\r\n2302 TWO\r\n");
  game.write("mymod/myspell.spl", "SPL V1  mine");
  snap();
  // Its patches run on the copy.
  const std::string tp2 =
      component("ADD_SPELL ~mymod/myspell.spl~ 2 3 ~MY_SPELL~ WRITE_ASCII 8 ~MINE~\nPRINT ~[%MY_SPELL%]~");
  Harness::Result r = Harness::run(game.path(), tp2, 0);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // The exact text fixes the order as well: the IDS line is appended before the spell is copied,
  // and PRINT sees the variable MY_SPELL already set to 2303.
  EXPECT_EQ(r.out,
            "Adding spell MY_SPELL\nAppending to files ...\nAppended text to [SPELL.IDS]\nCopying and patching 1 file ...\n"
            "Added spell MY_SPELL\n\n[2303]\n");
  // WRITE_ASCII at offset 8 leaves the eight header bytes alone and overwrites "mine" with "MINE".
  EXPECT_EQ(file("override/SPWI303.SPL"), "SPL V1  MINE");
  EXPECT_EQ(file("override/SPELL.IDS"), "IDS V1.0\r\n2301 ONE\r\n2302 TWO\r\n2303 MY_SPELL\r\n");
  expect_undone();

  // With a debug log open, the append's own line goes to the log only.
  Harness::Options o;
  o.before = [] { Util::init_log("test", "test.debug"); };
  // This installs component 0 again after it was undone, so number 03 is free once more and the
  // same files must result.
  r = Harness::run(game.path(), tp2, 0, o);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out,
            "Adding spell MY_SPELL\nAppending to files ...\nCopying and patching 1 file ...\nAdded spell MY_SPELL\n"
            "\n[2303]\n");
  EXPECT_NE(file("test.debug").find("Appended text to [SPELL.IDS]\n"), std::string::npos) << file("test.debug");
  EXPECT_EQ(file("override/SPELL.IDS"), "IDS V1.0\r\n2301 ONE\r\n2302 TWO\r\n2303 MY_SPELL\r\n");
  Harness::restore(game.path(), "backup", 0);
  // The debug log lies in the game folder and was not there when `before` was taken, so it is left
  // out of the comparison.
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/", "test.debug"})), "");

  // Type 5 is refused before anything is written: the folder is compared right after the failure,
  // with no restore in between.
  r = Harness::run(game.path(), component("ADD_SPELL ~mymod/myspell.spl~ 5 3 ~MY_SPELL~"), 0);
  EXPECT_EQ(r.failure, "Failure(\"ADD_SPELL with spell type not in 1-4 range.\")");
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/", "test.debug"})), "");
}

TEST_F(Adding, AddProjectileAfter200Old) {
  // The last number is 200, so the new IDS line gets 201. The symbol is x, the file name without
  // folder and extension.
  game.write("override/PROJECTL.IDS", "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n");
  game.write("mymod/x.pro", "PRO V1.0");
  snap();
  const std::string tp2 = twice("ADD_PROJECTILE ~mymod/x.pro~\nPRINT ~[%x%]~");
  Harness::Result r = Harness::run(game.path(), tp2, 0);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // The variable x is 202, one more than the number 201 in the IDS line. Both are checked, since
  // mixing them up would be off by one without any error.
  EXPECT_EQ(r.out,
            "Adding projectile file mymod/x.pro ...\nAppending to files ...\nAppended text to [PROJECTL.IDS]\n"
            "Copying 1 file ...\nAdded projectile file mymod/x.pro\n\n[202]\n");
  EXPECT_EQ(file("override/PROJECTL.IDS"), "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n201 x\r\n");
  EXPECT_EQ(file("override/x.pro"), "PRO V1.0");
  // A second run finds the symbol behind its number and adds nothing.
  r = Harness::run(game.path(), tp2, 1);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // The message says ERROR, yet the install ends with code 0, and %x% is set to 202 again so that
  // later actions can use it.
  EXPECT_EQ(r.out, "\n\nERROR: PRO [x] already present! Skipping!\n\n\n[202]\n");
  EXPECT_EQ(file("override/PROJECTL.IDS"), "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n201 x\r\n");
  // The later install is undone first; expect_undone() then restores component 0 and compares.
  Harness::restore(game.path(), "backup", 1);
  expect_undone();
}

TEST_F(Adding, AddMusicAndAgain) {
  // Rows 0 and 1 are present, so the new song becomes row 2.
  game.write("override/SONGLIST.2DA", "2DA V1.0\r\n*\r\n     RESREF\r\n0    NO_MUSIC ****\r\n1    TOWN town.mus\r\n");
  game.write("music/town.mus", "town");
  game.write("mymod/mytune.mus", "tune");
  snap();
  const std::string tp2 = twice("ADD_MUSIC ~mytune~ ~mymod/mytune.mus~\nPRINT ~[%mytune%]~");
  Harness::Result r = Harness::run(game.path(), tp2, 0);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out,
            "Adding mytune Music ...\nAppending to files ...\nAppended text to [SONGLIST.2DA]\nCopying 1 file ...\n"
            "Added mytune Music\n\n[2]\n");
  // The new row holds the number, the name and the bare file name; the folder mymod is dropped.
  const std::string songlist =
      "2DA V1.0\r\n*\r\n     RESREF\r\n0    NO_MUSIC ****\r\n1    TOWN town.mus\r\n2 mytune mytune.mus\r\n";
  EXPECT_EQ(file("override/SONGLIST.2DA"), songlist);
  // The music file goes to the music folder, not to override like the spell and the projectile.
  EXPECT_EQ(file("music/mytune.mus"), "tune");
  r = Harness::run(game.path(), tp2, 1);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // A song already present is reported by its file name mytune.mus, but the variable set for it is
  // still %mytune%.
  EXPECT_EQ(r.out, "\n\nERROR: MUS [mytune.mus] already present! Skipping!\n\n\n[2]\n");
  EXPECT_EQ(file("override/SONGLIST.2DA"), songlist);
  Harness::restore(game.path(), "backup", 1);
  expect_undone();
}

// A small kit-table set laid out as the games ship them: KITLIST.2DA rows
// begin with their number, WEAPPROF.2DA and 25STWEAP.2DA have a column per
// kit, the other tables a row per kit.
void kit_tables(Game_dir& game) {
  // The last row number is 40, so a new kit becomes 41. OLDKIT is the second row here but stands
  // before BERSERKER in the column tables, so a mix-up of row order and column order shows in the
  // results.
  game.write("override/KITLIST.2DA",
             "2DA V1.0\r\n*\r\n     ROWNAME LOWER MIXED HELP ABILITIES PROFICIENCY UNUSABLE CLASS\r\n"
             "1    BERSERKER 100 101 102 CLABFI02 16 0x00004000 2\r\n"
             "40   OLDKIT    0 1 2 CLABOL01 17 0x00000040 5\r\n");
  // The three data rows are needed: the next column number comes from the sixth line with text.
  // SHORTSWORD has six cells there, less the row name makes 5, and that number goes into the new
  // kit's PROFICIENCY cell.
  game.write("override/WEAPPROF.2DA",
             "2DA V1.0\r\n0\r\n                 ID NAME_REF FIGHTER OLDKIT BERSERKER\r\n"
             "BASTARDSWORD      89 100 2 3 4\r\n"
             "LONGSWORD         90 101 2 5 6\r\n"
             "SHORTSWORD        91 102 2 7 8\r\n");
  game.write("override/25STWEAP.2DA",
             "2DA V1.0\r\n*\r\n                 ID NAME_REF FIGHTER OLDKIT BERSERKER\r\n"
             "STRENGTH          0 200 1 2 3\r\n"
             "DEXTERITY         0 201 4 5 6\r\n"
             "CONSTITUTION      0 202 7 8 9\r\n");
  game.write("override/LUABBR.2DA", "2DA V1.0\r\n*\r\n        ABBREV\r\nOLDKIT  Ol0\r\n");
  // The second cell is the table's own name, so a row copied from the wrong table is seen at once.
  for (const char* t : {"CLASWEAP", "ALIGNMNT", "DUALCLAS", "ABDCSCRQ", "ABDCDSRQ", "ABCLSMOD", "ABCLASRQ"})
    game.write(std::string("override/") + t + ".2DA", std::string("2DA V1.0\r\n*\r\n       A B\r\nOLDKIT 1 ") + t + "\r\n");
  // Kit symbols are 0x4000 plus the row number: 41 is 0x29, which gives 0x4029.
  game.write("override/KIT.IDS", "IDS V1.0\r\n0x4000 TRUECLASS\r\n");
  game.write("override/CLABOL01.2DA", "2DA V1.0\r\n*\r\n  A\r\nX 1\r\n");
  // An extra table with its own numbering: its last row is 7, so kit 41 is added as row 8.
  game.write("override/CUSTOM.2DA", "2DA V1.0\r\n*\r\n     KIT\r\n7    40\r\n");
  game.write("mymod/clabmy01.2da", "2DA V1.0\r\n*\r\n  A\r\nY 2\r\n");
}

// Lines each ended by LF.
std::string lf(std::initializer_list<const char*> lines) {
  // Used for tables that were laid out anew; those that were merely appended to keep CRLF and are
  // built by appended().
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\n";
  return s;
}

// A table with one line appended the way APPEND writes it.
std::string appended(const char* table, const std::string& line) {
  return std::string("2DA V1.0\r\n*\r\n       A B\r\nOLDKIT 1 ") + table + "\r\n" + line + "\r\n";
}

// WEAPPROF.2DA, 25STWEAP.2DA and KITLIST.2DA come back laid out in columns
// one cell wider than their longest cell, with LF line ends and the header
// row moved one column to the right, over the cells it names.
TEST_F(Adding, AddKitAfterRow40AndAgain) {
  kit_tables(game);
  // The first eight operands go, in this order, to CLASWEAP, WEAPPROF, ABCLASRQ, ABCLSMOD,
  // ABDCDSRQ, ABDCSCRQ, ALIGNMNT and DUALCLAS. Then come the CLAB file, the extra table, the end
  // of the KITLIST row, the LUABBR abbreviation, the 25STWEAP values and the three names. The
  // differing values 9, 17 and 15 show whether an operand reached its own table.
  const std::string tp2 = twice(
      "ADD_KIT ~MYKIT~ ~MYKIT 1 1 1 1 1 1 1 1~ ~MYKIT 1 2 3~ ~MYKIT 9 0 0 0 0 0~ ~MYKIT 0 0 0 0 0 0~\n"
      "  ~MYKIT 17 0 0 0 0 0~ ~MYKIT 15 0 0 0 0 0~ ~MYKIT 1 1 1 1 1 1 1 1 1~ ~MYKIT 0 1 0 0 0 0~\n"
      "  ~mymod/clabmy01.2da~ ~CUSTOM~ ~0x00004000 2~ ~Mk0~ ~$ 0 1~\n"
      "  SAY ~mykit~ SAY ~My Kit~ SAY ~A kit of mine.~\n"
      "PRINT ~[%MYKIT%]~");
  // The three SAY strings are added to dialog.tlk, so that file is kept out of this comparison and
  // is checked by itself further down.
  before = Harness::snapshot(game.path(), {"backup/", "dialog.tlk"});
  Harness::Result r = Harness::run(game.path(), tp2, 0);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // The lines between the first and the last are not compared; rfind with position 0 tests that
  // the output starts with the given line.
  EXPECT_EQ(r.out.rfind("Adding MYKIT Kit ...\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Added MYKIT Kit\n\n[41]\n"), std::string::npos) << r.out;

  EXPECT_EQ(file("override/KIT.IDS"), "IDS V1.0\r\n0x4000 TRUECLASS\r\n0x4029 MYKIT\r\n");
  // The longest cell, PROFICIENCY, has 11 characters, so each column is 12 wide. In row 41 the
  // names are strings 3, 4 and 5, the first free ones; CLABMY01 is the file name in capitals
  // without its extension; 5 is the kit's WEAPPROF column; and the operand "0x00004000 2" fills
  // the last two cells.
  EXPECT_EQ(file("override/KITLIST.2DA"),
            lf({"2DA         V1.0", "*",
                "            ROWNAME     LOWER       MIXED       HELP        ABILITIES   PROFICIENCY UNUSABLE    CLASS",
                "1           BERSERKER   100         101         102         CLABFI02    16          0x00004000  2",
                "40          OLDKIT      0           1           2           CLABOL01    17          0x00000040  5",
                "41          MYKIT       3           4           5           CLABMY01    5           0x00004000  2"}));
  // The first word of "MYKIT 1 2 3" becomes the column's name, and the numbers go down the rows in
  // order. BASTARDSWORD has 12 characters, so columns are 13 wide.
  EXPECT_EQ(file("override/WEAPPROF.2DA"),
            lf({"2DA          V1.0", "0",
                "             ID           NAME_REF     FIGHTER      OLDKIT       BERSERKER    MYKIT",
                "BASTARDSWORD 89           100          2            3            4            1",
                "LONGSWORD    90           101          2            5            6            2",
                "SHORTSWORD   91           102          2            7            8            3"}));
  // Two empty values, the kit, then ~$ 0 1~: an empty value, 0 and 1.
  EXPECT_EQ(file("override/25STWEAP.2DA"),
            lf({"2DA          V1.0", "*",
                "             ID           NAME_REF     FIGHTER      OLDKIT       BERSERKER    MYKIT",
                "STRENGTH     0            200          1            2            3",
                "DEXTERITY    0            201          4            5            6            0",
                "CONSTITUTION 0            202          7            8            9            1"}));
  for (const auto& [table, line] : std::vector<std::pair<const char*, const char*>>{
           {"CLASWEAP", "MYKIT 1 1 1 1 1 1 1 1"},
           {"ABCLASRQ", "MYKIT 9 0 0 0 0 0"},
           {"ABCLSMOD", "MYKIT 0 0 0 0 0 0"},
           {"ABDCDSRQ", "MYKIT 17 0 0 0 0 0"},
           {"ABDCSCRQ", "MYKIT 15 0 0 0 0 0"},
           {"ALIGNMNT", "MYKIT 1 1 1 1 1 1 1 1 1"},
           {"DUALCLAS", "MYKIT 0 1 0 0 0 0"}})
    EXPECT_EQ(file(std::string("override/") + table + ".2DA"), appended(table, line)) << table;
  // The new row has five spaces between name and abbreviation, whatever spacing the rows above
  // use.
  EXPECT_EQ(file("override/LUABBR.2DA"), "2DA V1.0\r\n*\r\n        ABBREV\r\nOLDKIT  Ol0\r\nMYKIT     Mk0\r\n");
  EXPECT_EQ(file("override/CUSTOM.2DA"), "2DA V1.0\r\n*\r\n     KIT\r\n7    40\r\n8  41\r\n");
  // The CLAB file is copied under a name in capitals, with its bytes unchanged.
  EXPECT_EQ(file("override/CLABMY01.2DA"), "2DA V1.0\r\n*\r\n  A\r\nY 2\r\n");
  const Tlk::tlk strings = Tlk::load_tlk(game / "dialog.tlk");
  // Three strings from basic() and one for each SAY.
  ASSERT_EQ(strings.size(), 6u);
  EXPECT_EQ(strings[3].text, "mykit");
  EXPECT_EQ(strings[4].text, "My Kit");
  EXPECT_EQ(strings[5].text, "A kit of mine.");

  // The second run finds the kit behind its number in the laid-out table.
  const Harness::Snapshot installed = Harness::snapshot(game.path(), {"backup/"});
  r = Harness::run(game.path(), tp2, 1);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out, "Adding MYKIT Kit ...\n\n\nERROR: Kit [MYKIT] already present! Skipping!\n\n\n[41]\n");
  EXPECT_EQ(Harness::differences(installed, Harness::snapshot(game.path(), {"backup/"})), "");
  Harness::restore(game.path(), "backup", 1);
  Harness::restore(game.path(), "backup", 0);
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/", "dialog.tlk"})), "");
}

// COPY_KIT takes every value from the old kit's rows and columns but the
// help text, whose string number is given.
TEST_F(Adding, CopyKitWithAHelpOverride) {
  kit_tables(game);
  snap();
  Harness::Result r =
      Harness::run(game.path(), component("COPY_KIT ~OLDKIT~ ~NEWKIT~ (~help~ ~12345~)\nPRINT ~[%NEWKIT%]~"), 0);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_NE(r.out.find("Added NEWKIT Kit\n\n[41]\n"), std::string::npos) << r.out;
  EXPECT_EQ(file("override/KIT.IDS"), "IDS V1.0\r\n0x4000 TRUECLASS\r\n0x4029 NEWKIT\r\n");
  // LOWER and MIXED repeat the old string numbers 0 and 1, and HELP is the given 12345. CLABOL01
  // is shared with the old kit. PROFICIENCY is 5, the new kit's own column, and not the 17 of the
  // old row.
  EXPECT_EQ(file("override/KITLIST.2DA"),
            lf({"2DA         V1.0", "*",
                "            ROWNAME     LOWER       MIXED       HELP        ABILITIES   PROFICIENCY UNUSABLE    CLASS",
                "1           BERSERKER   100         101         102         CLABFI02    16          0x00004000  2",
                "40          OLDKIT      0           1           2           CLABOL01    17          0x00000040  5",
                "41          NEWKIT      0           1           12345       CLABOL01    5           0x00000040  5"}));
  // The new column repeats 3, 5, 7 from OLDKIT. Taking the last column instead would give 4, 6, 8,
  // the values of BERSERKER.
  EXPECT_EQ(file("override/WEAPPROF.2DA"),
            lf({"2DA          V1.0", "0",
                "             ID           NAME_REF     FIGHTER      OLDKIT       BERSERKER    NEWKIT",
                "BASTARDSWORD 89           100          2            3            4            3",
                "LONGSWORD    90           101          2            5            6            5",
                "SHORTSWORD   91           102          2            7            8            7"}));
  // The column is found by its name here too: 2, 5, 8 are OLDKIT's values.
  EXPECT_EQ(file("override/25STWEAP.2DA"),
            lf({"2DA          V1.0", "*",
                "             ID           NAME_REF     FIGHTER      OLDKIT       BERSERKER    NEWKIT",
                "STRENGTH     0            200          1            2            3            2",
                "DEXTERITY    0            201          4            5            6            5",
                "CONSTITUTION 0            202          7            8            9            8"}));
  // In these tables the first word is replaced by the new name and the rest of the row is kept.
  for (const char* t : {"CLASWEAP", "ALIGNMNT", "DUALCLAS", "ABDCSCRQ", "ABDCDSRQ", "ABCLSMOD", "ABCLASRQ"})
    EXPECT_EQ(file(std::string("override/") + t + ".2DA"), appended(t, std::string("NEWKIT 1 ") + t)) << t;
  // The row is written anew with five spaces, while the old one had two; the abbreviation Ol0 is
  // the same for both kits.
  EXPECT_EQ(file("override/LUABBR.2DA"), "2DA V1.0\r\n*\r\n        ABBREV\r\nOLDKIT  Ol0\r\nNEWKIT     Ol0\r\n");
  EXPECT_EQ(file("override/CLABOL01.2DA"), "2DA V1.0\r\n*\r\n  A\r\nX 1\r\n");
  expect_undone();
}

}  // namespace
