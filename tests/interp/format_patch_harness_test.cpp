// The game-format patches and the adding actions installed through the
// harness from TP2 text, the patches run by COPY_EXISTING: operands
// evaluated and substituted, nested patches through the patch frame,
// counted warnings, and every file the component changed given back by
// restore().

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "../core/load_fixture.h"
#include "core/cre.h"
#include "core/mos.h"
#include "core/sav.h"
#include "core/tlk.h"
#include "core/util_file.h"
#include "core/var.h"
#include "game_files.h"
#include "interp/tppatch_formats.h"
#include "tp2_harness.h"

using namespace Game_files;

namespace {

// A TP2 file of one component made of `actions`.
std::string component(const std::string& actions) {
  // The fixture leaves "backup/" out of its snapshots and restores from "backup", so the directory
  // named here has to stay the same. With a single BEGIN the component's number is 0, which run()
  // and restore() are given.
  return "BACKUP ~backup~ AUTHOR ~me~ BEGIN ~test~\n" + actions + "\n";
}

// A test writes its input files first, then calls run(), which records the game folder before
// installing, and then expect_undone(), which compares against that record. A file written between
// the two calls would show up as a difference.
struct Formats : ::testing::Test {
  Game_dir game;
  Harness::Snapshot before;
  Formats() { game.basic(); }
  // Installs the patches on override/FILE through COPY_EXISTING.
  Harness::Result run(const std::string& file, const std::string& patches, const Harness::Options& o = {}) {
    // The inputs the test has written are part of this snapshot, so undoing must give them back.
    // The next run() overwrites it, so expect_undone() has to come before a second run in the same
    // test.
    before = Harness::snapshot(game.path(), {"backup/"});
    return Harness::run(game.path(), component("COPY_EXISTING ~" + file + "~ ~override~\n" + patches), 0, o);
  }
  std::string file(const std::string& rel) { return ::Test::read_file(game / rel); }
  // Component 0 is undone and the folder read again. An empty difference text means that
  // everything outside backup/ matches the snapshot of the last run().
  void expect_undone() {
    Harness::restore(game.path(), "backup", 0);
    EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})), "");
  }
};

// The lists hold duplicates on purpose for the patches that work by name: SPWI101 is known twice,
// so a removal by name has more than one entry to take out.
Creature wizard() {
  Creature c;
  c.add_known("SPWI101", 0, 1).add_known("SPWI102", 0, 1).add_known("SPWI101", 0, 1);
  // The last two arguments share out the five memorized spells added below: start 0 with 3 spells,
  // then start 3 with 2. Adding or dropping a memorized spell means changing these numbers too.
  c.add_group(0, 3, 3, 1, 0, 3).add_group(1, 2, 2, 1, 3, 2);
  c.add_memorized("SPWI101").add_memorized("SPWI102").add_memorized("SPWI103");
  c.add_memorized("SPWI201").add_memorized("SPWI202");
  // Three of the eight effects carry 233, once with 89 and twice with 90, the two numbers the
  // proficiency patches are later given. Unrelated effects lie between them.
  c.add_effect(233, 89).add_effect(1, 0).add_effect(1, 0).add_effect(233, 90).add_effect(1, 0).add_effect(1, 0);
  c.add_effect(1, 0).add_effect(233, 90);
  c.add_item("SW1H01").add_item("SHLD01").add_item("RING01");
  // Items are numbered in the order added, so slots 4 and 5 both point at item 2, RING01. A patch
  // that moves or removes items has to keep such a shared reference right.
  c.set_slot(9, 0).set_slot(2, 1).set_slot(4, 2).set_slot(5, 2);
  return c;
}

TEST_F(Formats, CreatureSpellsAsTheByteFunctionsDoThem) {
  const std::string cre = wizard().bytes();
  game.write("override/a.cre", cre);
  Harness::Options o;
  // The variable is in lower case, while the byte function below is given SPWI101: the patch must
  // substitute %spell% and also raise its case.
  o.before = [] { Var::set_string("spell", "spwi101"); };
  Harness::Result r = run("a.cre",
                          "ADD_KNOWN_SPELL ~spwi102~ #0 ~wizard~\n"
                          "REMOVE_KNOWN_SPELL ~%spell%~\n"
                          "REMOVE_MEMORIZED_SPELL ~spwi102~\n"
                          "ADD_MEMORIZED_SPELL ~SPWI301~ (2 - 1) ~mage~ #2\n",
                          o);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // The expected file is built by calling the byte functions directly, in the order of the patches
  // in the script, because each call works on the bytes left by the one before.
  std::string want = cre;
  {
    ::Test::Capture_stdout quiet;
    Tpwork::add_known_spell("a.cre", want, "spwi102", 0, "wizard");
    Tpwork::remove_known_spells_named("a.cre", want, {"SPWI101"});
    Tpwork::remove_memorized_spells_named("a.cre", want, {"SPWI102"});
    Tpwork::add_memorized_spell("a.cre", want, "SPWI301", 1, "mage", 2);
    // A single ADD_MEMORIZED_SPELL patch corresponds to two calls, the memorized copies and then
    // the known spell, both with level 1 from (2 - 1).
    Tpwork::add_known_spell("a.cre", want, "SPWI301", 1, "mage");
  }
  EXPECT_EQ(file("override/a.cre"), want);
  // The unknown type warns in both steps of ADD_MEMORIZED_SPELL.
  const std::string warning = "WARNING: ADD_NEW_SPELL: Unknown flag MAGE.  Defaulting to INNATE for spell type.\n";
  // Searching again from one character past the first match proves that the warning was printed at
  // least twice.
  const std::size_t first = r.out.find(warning);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(warning, first + 1), std::string::npos) << r.out;
  expect_undone();

  game.write("override/b.cre", Creature("CRE V1.2").add_known("SPWI101", 0, 1).bytes());
  r = run("b.cre", "REMOVE_KNOWN_SPELL ~SPWI101~");
  EXPECT_EQ(r.failure, "Failure(\"ERROR: REMOVE_KNOWN_SPELL: Unknown cre version CRE V1.2\")");
}

TEST_F(Formats, CreatureItemsAsTheByteFunctionsDoThem) {
  const std::string cre = wizard().bytes();
  game.write("override/a.cre", cre);
  // The table lets SET_BG2_PROFICIENCY take a name: ~proficiencylongsword~ finds 90 despite its
  // lower case. The other proficiency patch gives 89 as a plain number.
  game.write("override/STATS.IDS", "IDS V1.0\r\n89 PROFICIENCYBASTARDSWORD\r\n90 PROFICIENCYLONGSWORD\r\n");
  Harness::Options o;
  o.before = [] { Var::set_string("item", "newsword"); };
  Harness::Result r = run("a.cre",
                          "ADD_CRE_ITEM ~%item%~ #1 (2 + 3) #0 ~identified~ ~WEAPON2~ EQUIP\n"
                          "ADD_CRE_ITEM ~BOW01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED\n"
                          "REPLACE_CRE_ITEM ~NEWRING~ #0 #0 #0 ~NONE~ ~INV16 INV15~\n"
                          "REPLACE_CRE_ITEM ~GOLDRING~ #7 #0 #0 ~NONE~ ~RING~\n"
                          "ADD_CRE_ITEM ~X~ #0 #0 #0 ~NONE~ ~FOO~\n"
                          "REMOVE_CRE_ITEM ~shld01~\n"
                          "SET_BG2_PROFICIENCY ~proficiencylongsword~ 2\n"
                          "SET_BG2_PROFICIENCY 89 0\n",
                          o);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  std::string want = cre;
  {
    ::Test::Capture_stdout quiet;
    // The two flags at the end stand for EQUIP and TWOHANDED, so EQUIP alone gives true, false.
    // The second charge value 5 is the result of (2 + 3).
    Tpwork::add_cre_item("a.cre", want, Tpwork::cre_item("ADD_CRE_ITEM", "newsword", 1, 5, 0, "identified", "WEAPON2"),
                         true, false);
    Tpwork::add_cre_item("a.cre", want, Tpwork::cre_item("ADD_CRE_ITEM", "BOW01", 0, 0, 0, "NONE", "WEAPON1"), true,
                         true);
    // The script says REPLACE_CRE_ITEM for NEWRING, yet the result must equal a plain addition,
    // with the entry built under the name ADD_CRE_ITEM. This is the fallback when there is nothing
    // to replace.
    Tpwork::add_cre_item("a.cre", want, Tpwork::cre_item("ADD_CRE_ITEM", "NEWRING", 0, 0, 0, "NONE", "INV16 INV15"),
                         false, false);
    // GOLDRING is the opposite case: the call has to report that it replaced an item, otherwise
    // the expected bytes would not describe a replacement at all.
    ASSERT_TRUE(Tpwork::replace_cre_item("a.cre", want,
                                         Tpwork::cre_item("REPLACE_CRE_ITEM", "GOLDRING", 7, 0, 0, "NONE", "RING"),
                                         false, false));
    Tpwork::add_cre_item("a.cre", want, Tpwork::cre_item("ADD_CRE_ITEM", "X", 0, 0, 0, "NONE", "FOO"), false, false);
    Tpwork::remove_cre_items_named("a.cre", want, {"SHLD01"});
    Tpwork::set_bg2_proficiency("a.cre", want, 90, 2);
    Tpwork::set_bg2_proficiency("a.cre", want, 89, 0);
  }
  EXPECT_EQ(file("override/a.cre"), want);
  // The installed file was just found equal to the expected bytes, so parsing those bytes checks
  // both.
  const Cre::cre d = Cre::cre_of_string(want);
  EXPECT_EQ(d.selected_weapon, 0);  // WEAPON1 with EQUIP came last
  EXPECT_NE(r.out.find("WARNING: ADD_CRE_ITEM: Unknown slot FOO.  Default to INV15 for placement.\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Warning at src/interp/tppatch_creitem.cpp."), std::string::npos);
  expect_undone();

  game.write("override/b.cre", Creature("CRE V1.2").bytes());
  r = run("b.cre", "ADD_CRE_ITEM ~X~ #0 #0 #0 ~NONE~ ~INV~");
  EXPECT_EQ(r.failure, "Failure(\"ERROR: ADD_CRE_ITEM: Unknown cre version: CRE V1.2\")");
}

TEST_F(Formats, Stores) {
  Sto s;
  // Three of the four entries are the same sword in differing case. REMOVE_STORE_ITEM has to take
  // out all three, which leaves POTN01 from the original stock.
  s.add("POTN01").add("SW1H01").add("sw1h01").add("SW1H01");
  game.write("override/a.sto", s.bytes());
  // The first patch adds POTN99, the second finds it and skips. The one with + rewrites the entry
  // where it stands, so FIRST has no effect, and RING01 goes to the front because its AFTER name
  // is not in the store.
  Harness::Result r = run("a.sto",
                          "ADD_STORE_ITEM ~potn99~ LAST #1 #0 #0 ~IDENTIFIED~ #5\n"
                          "ADD_STORE_ITEM ~POTN99~ LAST #1 #0 #0 ~IDENTIFIED~ #5\n"
                          "ADD_STORE_ITEM + ~potn99~ FIRST #2 #0 #0 ~NONE~ (%unset%) ~UNLIMITED~\n"
                          "ADD_STORE_ITEM ~ring01~ AFTER ~nothere~ #0 #0 #0 ~NONE~ #1 ~limited~\n"
                          "REMOVE_STORE_ITEM ~sw1h01~\n");
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // The rewrite through + prints nothing, so the exact text also pins down that silence.
  EXPECT_EQ(r.out,
            "Copying and patching 1 file ...\n"
            "Patching POTN99.ITM into store...\n"
            "POTN99.ITM is already in the store.  Skipping...\n"
            "Patching RING01.ITM into store...\n"
            "Not found space for RING01 after nothere.\n");
  const std::string b = file("override/a.sto");
  // The count is 4 + 2 - 3 = 3. Entries start at byte 156 and take 28 bytes each, so the third one
  // is at 156 + 56.
  ASSERT_EQ(i32(b, 56), 3);
  EXPECT_EQ(name8(b, 156), "RING01");
  EXPECT_EQ(name8(b, 156 + 28), "POTN01");
  EXPECT_EQ(name8(b, 156 + 56), "POTN99");
  EXPECT_EQ(i32(b, 156 + 56 + 20), 1);  // UNLIMITED: stock 1, the stock expression not evaluated
  EXPECT_EQ(i32(b, 156 + 56 + 24), 1);
  // The value 2 comes from the + patch. The first patch had written 1 here, which shows that the
  // entry was overwritten and not left alone.
  EXPECT_EQ(u16(b, 156 + 56 + 10), 2);
  expect_undone();
}

TEST_F(Formats, MapNotesTakeTheirTextFromTheStringTable) {
  // The note offset and count are zero in this area, so the patch has to create the table, and it
  // does so at the end of the file.
  std::string are(300, '\0');
  are.replace(0, 8, "AREAV1.0");
  game.write("override/a.are", are);
  Harness::Result r = run("a.are", "ADD_MAP_NOTE #10 (10 * 2) ~blue~ ~A new note~\nADD_MAP_NOTE #1 #2 ~pink~ #1\n");
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  const std::string b = file("override/a.are");
  // Two notes of 52 bytes are appended, at 300 and 352. In the first, y is at 302 and holds 10 * 2
  // = 20, the string number is at 304 and the colour at 310.
  ASSERT_EQ(b.size(), 300u + 104u);
  EXPECT_EQ(i32(b, 196), 300);
  EXPECT_EQ(i32(b, 200), 2);
  EXPECT_EQ(u16(b, 302), 20);
  EXPECT_EQ(i32(b, 304), 3);  // the new string
  EXPECT_EQ(b[310], 5);
  EXPECT_EQ(i32(b, 352 + 4), 1);
  EXPECT_EQ(b[352 + 10], 0);
  EXPECT_NE(r.out.find("WARNING: ADD_MAP_NOTE: Unknown flag PINK.  Defaulting to GRAY for flags.\n"),
            std::string::npos);
  EXPECT_EQ(Tlk::load_tlk(game / "dialog.tlk").at(3).text, "A new note");
}

// The starting game goes back with the component; the player's saves do
// not (they are the player's, rewritten in place).
TEST_F(Formats, PatchGamIsUndoneInTheStartingGameOnly) {
  game.write("override/baldur.gam", starting_gam());
  Gam three;
  three.npcs = {Gam::creature('a'), Gam::creature('b'), Gam::creature('c')};
  game.write("save/000000001-Quick/baldur.gam", three.bytes());
  const std::string cre = wizard().bytes();
  game.write("override/mynpc.cre", cre);
  // The parenthesised operand is a comparison on the creature being patched. It has bytes, so the
  // result is 1, the last argument in the calls below.
  Harness::Result r = run("mynpc.cre", "PATCH_GAM ~mynpc~ ~AR2600~ #10 (BUFFER_LENGTH > 0)\n");
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(r.out,
            "Copying and patching 1 file ...\n"
            "Patching baldur.gam in directory save/000000001-Quick\n"
            "Patching starting baldur.gam (for new games)...\n");
  // PATCH_GAM reads the copied creature but must leave it as it was.
  EXPECT_EQ(file("override/mynpc.cre"), cre);
  EXPECT_EQ(file("override/baldur.gam"), Tpwork::patch_starting_gam("x", starting_gam(), "MYNPC", "AR2600", 10, 1));
  // A save receives the creature's bytes, while the starting game above receives its name, in
  // upper case.
  const std::string save = Tpwork::patch_saved_gam("x", three.bytes(), cre, "AR2600", 10, 1);
  EXPECT_EQ(file("save/000000001-Quick/baldur.gam"), save);
  // The check is written out here because expect_undone() demands no differences, and the
  // rewritten save is expected to remain as one.
  Harness::restore(game.path(), "backup", 0);
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"backup/"})),
            "changed: save/000000001-Quick/baldur.gam\n");
  EXPECT_EQ(file("override/baldur.gam"), starting_gam());
}

TEST_F(Formats, PatchGamWithoutSavesOnlyWritesTheStartingGame) {
  // The starting game exists in the archive and not in override, so the patch creates the override
  // file and undoing has to delete it again.
  game.add_biff("data/default.bif", {{"BALDUR.GAM", starting_gam()}});
  game.save_key();
  game.write("override/mynpc.cre", "CRE");
  Harness::Result r = run("mynpc.cre", "PATCH_GAM ~mynpc~ ~AR2600~ #10 #20\n");
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // With a start position of 0, rfind tests for a prefix, so further output after these lines is
  // accepted.
  EXPECT_EQ(r.out.rfind("Copying and patching 1 file ...\nPatching starting baldur.gam (for new games)...\n", 0), 0u)
      << r.out;
  EXPECT_EQ(i32(file("override/baldur.gam"), 52), 1);
  expect_undone();
}

TEST_F(Formats, EditSavFilePatchesEveryMember) {
  std::string archive = "SAV V1  ";
  for (const char* name : {"AR0602.ARE", "AR0603.ARE"}) {
    std::string are(300, '\0');
    are.replace(0, 8, "AREAV1.0");
    // The terminating NUL belongs to the stored name and is counted in its length, so "AR0602.ARE"
    // is written with length 11.
    const std::string n = std::string(name) + '\0';
    const std::string z = Cbif::compress(9, are, 0, 300);
    archive += Util::str_of_int(static_cast<std::int64_t>(n.size())) + n + Util::str_of_int(300) +
               Util::str_of_int(static_cast<std::int64_t>(z.size())) + z;
  }
  game.write("override/x.sav", archive);
  Harness::Options o;
  // The hook prints the name the nested SPRINT saved last, which shows that SAV_FILE was set anew
  // for the second member.
  o.after = [] { Util::log_and_print("[%s]\n", Var::get_string_exact("%last%")); };
  Harness::Result r = run("x.sav", "EDIT_SAV_FILE (1 + 1) BEGIN ADD_MAP_NOTE #5 #6 ~green~ #0 SPRINT last ~%SAV_FILE%~ END\n", o);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  // The NUL in the name is added as a character, because a string literal converted to std::string
  // would end there.
  EXPECT_EQ(r.out, std::string("Copying and patching 1 file ...\n[AR0603.ARE") + '\0' + "]\n");
  const std::string b = file("override/x.sav");
  EXPECT_EQ(b.substr(0, 8), "SAV V1.0");
  Sav::sav members = Sav::sav_of_str(b);
  ASSERT_EQ(members.size(), 2u);
  for (const auto& [name, contents] : members) {
    EXPECT_EQ(i32(contents, 200), 1) << name;
    EXPECT_EQ(contents[300 + 10], 2) << name;
  }
  expect_undone();
}

TEST_F(Formats, ExtendMos) {
  Mos::mos m(100, 80);
  // The low part runs from 1 to 100 and differs between neighbours, so misplaced pixels show. For
  // x = 99 and y = 79 it is 336 % 100 + 1 = 37.
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 80; ++y) m.at(x, y) = 0x01000000u | static_cast<Mos::colour>((x + 3 * y) % 100 + 1);
  const std::string mos = Mos::str_of_mos(m);
  game.write("override/a.mos", mos);
  Harness::Options o;
  o.before = [] { Var::set_string("mode", "top"); };
  // The picture is already 80 high, so the first patch must change nothing. The expected bytes
  // therefore come from one call, to 120.
  Harness::Result r = run("a.mos", "EXTEND_MOS ~%mode%~ 80\nEXTEND_MOS ~%mode%~ (100 + 20)\n", o);
  ASSERT_EQ(r.code, 0) << r.out << r.failure;
  std::string want = mos;
  Tpwork::extend_mos("a.mos", want, "TOP", 120);
  EXPECT_EQ(file("override/a.mos"), want);
  expect_undone();
  r = run("a.mos", "EXTEND_MOS ~HX~ 200\n");
  EXPECT_EQ(r.failure, "Failure(\"Unknown EXTEND_MOS mode: HX\")");
  // The undo has brought the height back to 80, so 79 is one row too few. An amount equal to the
  // present height was accepted above.
  r = run("a.mos", "EXTEND_MOS ~vcent~ 79\n");
  EXPECT_EQ(r.failure, "Failure(\"EXTEND_MOS can't shrink\")");
}

TEST_F(Formats, AddingActionsThatStopBeforeWriting) {
  game.write("override/PROJECTL.IDS", "IDS V1.0\r\n200 OLD\r\n201 x\r\n");
  Harness::Options o;
  o.after = [] { Util::log_and_print("x=%s\n", Var::get_string_exact("%x%")); };
  // The name x is taken from the file name and is already in the table at 201. The action skips,
  // yet the variable x is still set to 202, one above the table's number.
  Harness::Result r = Harness::run(game.path(), component("ADD_PROJECTILE ~mymod/x.pro~"), 0, o);
  EXPECT_EQ(r.out, "\n\nERROR: PRO [x] already present! Skipping!\n\nx=202\n");
  // The type evaluates to 5, outside 1 to 4. The progress line is printed before the check fails,
  // so it still opens the output.
  r = Harness::run(game.path(), component("ADD_SPELL ~mymod/x.spl~ (2 + 3) 1 ~X~"), 0);
  EXPECT_EQ(r.failure, "Failure(\"ADD_SPELL with spell type not in 1-4 range.\")");
  EXPECT_EQ(r.out.find("Adding spell X\n"), 0u) << r.out;
}

}  // namespace
