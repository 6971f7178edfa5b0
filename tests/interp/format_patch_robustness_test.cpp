// The game-format patches fed damaged files: every truncation, the header
// fields set to values that break careless readers, and random damage.
// Each damaged file is patched or refused with one of the program's own
// errors; nothing crashes, reads outside the file or allocates without
// bound.

#include <gtest/gtest.h>

#include "core/cbif.h"
#include "core/mos.h"
#include "core/sav.h"
#include "core/util.h"
#include "game_files.h"
#include "interp/tppatch_formats.h"
#include "robustness.h"

using namespace Game_files;
using ::Test::Robust::expect_robust;
using ::Test::Robust::Options;

namespace {

// A smaller creature than a real one keeps the many damaged copies cheap, but it fills each list
// the patches walk. The groups cover memorized spells 0 to 1 and then 2.
Creature sample_creature(const std::string& sig) {
  Creature c(sig);
  c.add_known("SPWI101", 0, 1).add_known("SPWI102", 1, 1);
  c.add_group(0, 2, 2, 1, 0, 2).add_group(1, 1, 1, 1, 2, 1);
  c.add_memorized("SPWI101").add_memorized("SPWI102").add_memorized("SPWI201");
  c.add_effect(233, 89).add_effect(1, 0);
  c.add_item("SW1H01").add_item("SHLD01");
  c.set_slot(9, 0).set_slot(2, 1);
  return c;
}

TEST(PatchRobustness, CreatureSpells) {
  for (const char* sig : {"CRE V1.0", "CRE V9.0"}) {
    SCOPED_TRACE(sig);
    const Creature c = sample_creature(sig);
    Options o;
    // The range of damaged fields is asked of the creature, since the loop builds two versions of
    // the format and fixed numbers would tie the test to one.
    o.field_start = c.table();
    o.field_end = c.hs;
    o.random_cases = 400;
    o.max_truncations = 300;
    // Removals and additions start from separate copies of the same damaged bytes. An error thrown
    // by an earlier call ends the case, so the later calls run when the earlier ones accept the
    // damage.
    expect_robust(c.bytes("KIMETS", 2), [](const std::string& bytes) {
      std::string b = bytes;
      Tpwork::remove_known_spells_named("a.cre", b, {"SPWI101"});
      Tpwork::remove_memorized_spells_named("a.cre", b, {"SPWI102", "SPWI201"});
      std::string d = bytes;
      Tpwork::add_memorized_spell("a.cre", d, "SPWI301", 1, "WIZARD", 3);
      Tpwork::add_known_spell("a.cre", d, "SPWI301", 1, "WIZARD");
    }, o);
  }
}

TEST(PatchRobustness, CreatureItems) {
  for (const char* sig : {"CRE V1.0", "CRE V9.0"}) {
    SCOPED_TRACE(sig);
    const Creature c = sample_creature(sig);
    Options o;
    o.field_start = c.table();
    o.field_end = c.hs;
    o.random_cases = 400;
    o.max_truncations = 300;
    // The entry is built once from valid arguments, so the creature's bytes are the sole source of
    // errors in the cases.
    const Tpwork::cre_item_entry e = Tpwork::cre_item("ADD_CRE_ITEM", "NEW", 1, 0, 0, "NONE", "WEAPON1 INV");
    expect_robust(c.bytes("KIMETS", 2), [&](const std::string& bytes) {
      std::string b = bytes;
      Tpwork::add_cre_item("a.cre", b, e, true, true);
      std::string r = bytes;
      (void)Tpwork::replace_cre_item("a.cre", r, e, true, false);
      std::string d = bytes;
      Tpwork::remove_cre_items_named("a.cre", d, {"SW1H01"});
      // This works on the copy from which items were just removed, so it also meets the output of
      // another patch.
      Tpwork::set_bg2_proficiency("a.cre", d, 89, 2);
    }, o);
  }
}

TEST(PatchRobustness, Stores) {
  Sto s;
  s.add("POTN01").add("SW1H01").add("RING01");
  Options o;
  o.field_end = 120;
  o.random_cases = 400;
  Tpwork::store_item last;
  last.name = "NEW";
  last.place = {Tpwork::store_place::last, ""};
  // Copying the first entry leaves the place as the sole difference, and both carry the name NEW
  // that the removal below looks for.
  Tpwork::store_item after = last;
  after.place = {Tpwork::store_place::after, "SW1H ring"};
  expect_robust(s.bytes(), [&](const std::string& bytes) {
    std::string b = bytes;
    Tpwork::add_store_item("a.sto", b, last);
    Tpwork::add_store_item("a.sto", b, after);
    Tpwork::remove_store_items("a.sto", b, {"SW1H01", "NEW"});
  }, o);
}

TEST(PatchRobustness, Areas) {
  std::string are(260, '\0');
  are.replace(0, 8, "AREAV1.0");
  Options o;
  // The range takes in the note table's offset at 196 and its count at 200, the two fields
  // add_map_note has to believe.
  o.field_start = 190;
  o.field_end = 220;
  expect_robust(are, [](const std::string& bytes) {
    std::string b = bytes;
    Tpwork::add_map_note("a.are", b, 1, 2, 3, 4);
  }, o);
}

TEST(PatchRobustness, SavedGames) {
  Gam g;
  g.party = {Gam::creature('p', 20)};
  g.npcs = {Gam::creature('a'), Gam::creature('b')};
  const std::string gam = g.bytes();
  Options o;
  o.field_end = 84;
  // These are fields inside the tables: the party entry at 180 with its creature's offset and
  // size, then the two non-party entries. The 20 is the party creature's length, which lies
  // between the tables and must match the size given above.
  o.field_offsets = {180 + 4, 180 + 8, 180 + 352 + 20 + 4, 180 + 352 + 20 + 352 + 4};
  o.random_cases = 400;
  o.max_truncations = 400;
  expect_robust(gam, [](const std::string& bytes) {
    (void)Tpwork::patch_saved_gam("g", bytes, "CRE", "AR0602", 1, 2);
    (void)Tpwork::patch_starting_gam("g", bytes, "CRE", "AR0602", 1, 2);
  }, o);
}

TEST(PatchRobustness, SaveArchives) {
  Sav::sav members;
  // The explicit length 6 keeps the NUL that ends the stored name; without it the name would be
  // cut to five characters.
  members.emplace_back(std::string("A.ARE\0", 6), "area");
  members.emplace_back(std::string("B.CRE\0", 6), std::string(100, 'c'));
  const std::string archive = Sav::str_of_sav(9, members);
  Options o;
  // The first member's header ends at 8 + 4 + 6 + 4 + 4 = 26, so the damage covers its lengths and
  // reaches into the packed data.
  o.field_end = 40;
  o.random_cases = 300;
  expect_robust(archive, [](const std::string& bytes) {
    std::string b = bytes;
    // The nested patch makes each member longer, so the new sizes have to be written and not
    // carried over.
    Tpwork::edit_sav_file("x.sav", b, [](std::string& m) { m += "!"; }, [] { return 1; });
  }, o);
}

TEST(PatchRobustness, MosPictures) {
  // A width of 70 exceeds the 64-pixel block of the format, so the picture has more than one block
  // and a narrow last one.
  Mos::mos m(70, 5);
  for (int x = 0; x < 70; ++x)
    for (int y = 0; y < 5; ++y) m.at(x, y) = static_cast<Mos::colour>((x * 37 + y * 101) & 0x3f3f3f);
  const std::string plain = Mos::str_of_mos(m);
  Options o;
  o.field_end = 24;
  o.max_truncations = 120;
  o.random_cases = 100;
  expect_robust(plain, [](const std::string& bytes) {
    // On the undamaged 70 by 5 picture all three amounts are enlargements: heights 70 and 9, and
    // width 140. Each mode gets a fresh copy of the damaged bytes.
    for (auto [mode, amount] : {std::pair{"TOP", 70}, std::pair{"H10", 140}, std::pair{"V2", 9}}) {
      std::string b = bytes;
      try {
        Tpwork::extend_mos("x.mos", b, mode, amount);
      } catch (const Failure& f) {
        // A damaged size can make the amount a shrink; that refusal is
        // fine, and the other modes still run.
        if (f.message() != "EXTEND_MOS can't shrink") throw;
      }
    }
  }, o);
}

}  // namespace
