// Creature item patches on hand-built creatures: slots and their groups,
// EQUIP and TWOHANDED, the header fix-ups in the usual and other table
// orders, long names, dangling slots, removal and proficiencies.

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "core/cre.h"
#include "core/errors.h"
#include "game_files.h"
#include "interp/tppatch_formats.h"
#include "test_support.h"

using namespace Game_files;

namespace {

// Warnings set a global flag that some tests check. Resetting in the destructor as well keeps the
// state from reaching the next test, even when a failed ASSERT leaves the test early.
struct Quiet {
  Quiet() { ::Test::reset_logger_state(); }
  ~Quiet() { ::Test::reset_logger_state(); }
};

// Positions in the slot table, counted in 2-byte words. The inventory runs from 21 to 36, and the
// selected weapon is stored as the distance from WEAPON1.
enum { SHIELD = 2, LRING = 4, RRING = 5, WEAPON1 = 9, WEAPON2 = 10, INV1 = 21, INV2 = 22, INV15 = 35 };

// A fighter with a sword in WEAPON1, a shield and a ring.
Creature fighter(const std::string& sig = "CRE V1.0") {
  Creature c(sig);
  // A spell and an effect are added so that the other tables are not empty and a wrong offset to
  // them shows up.
  c.add_known("SPIN101", 0, 2).add_effect(1, 0);
  // Slots refer to items by their position in this list: the sword is 0, the shield 1 and the ring
  // 2. An item added by a test therefore becomes number 3.
  c.add_item("SW1H01").add_item("SHLD01").add_item("RING01");
  c.set_slot(WEAPON1, 0).set_slot(SHIELD, 1).set_slot(LRING, 2);
  return c;
}

Tpwork::cre_item_entry entry(const std::string& slots, const std::string& name = "NEWITEM",
                             const std::string& flags = "IDENTIFIED") {
  // The entry always carries ADD_CRE_ITEM as its command name, even in tests that pass it to
  // replace_cre_item().
  return Tpwork::cre_item("ADD_CRE_ITEM", name, 1, 2, 3, flags, slots);
}

// The table's offset is read from the patched bytes and not taken from the Creature, because
// adding an item may have moved the table. An empty slot reads as 0xFFFF.
int slot(const std::string& bytes, const Creature& c, int k) { return u16(bytes, i32(bytes, c.table() + 24) + 2 * k); }

TEST(CreItem, TheEntryHoldsNameChargesAndFlags) {
  Quiet q;
  // The three counts are stored in 16 bits and wrap: 70000 becomes 70000 - 65536 = 4464, and -1
  // becomes 0xFFFF. The two flags are the bits 4 and 8, together 12, and are accepted in lower
  // case.
  Tpwork::cre_item_entry e = Tpwork::cre_item("ADD_CRE_ITEM", "NEWITEM", 70000, -1, 3, "stolen&undroppable", "INV");
  EXPECT_EQ(name8(e.bytes, 0), "NEWITEM");
  EXPECT_EQ(u16(e.bytes, 8), 0);
  EXPECT_EQ(u16(e.bytes, 10), 70000 - 65536);
  EXPECT_EQ(u16(e.bytes, 12), 0xFFFF);
  EXPECT_EQ(u16(e.bytes, 14), 3);
  EXPECT_EQ(i32(e.bytes, 16), 12);
  // The group INV stands for the sixteen inventory slots, so one word in the list gives sixteen
  // places to try.
  EXPECT_EQ(e.slots.size(), 16u);
  EXPECT_EQ(Tpwork::slot_list_text(Tpwork::cre_item("ADD_CRE_ITEM", "X", 0, 0, 0, "NONE", "qitem quiver")),
            "QITEM1 QITEM2 QITEM3 QUIVER1 QUIVER2 QUIVER3");
}

TEST(CreItem, UnknownFlagsAndSlotsWarnAndRingRingExpandsOnce) {
  Quiet q;
  ::Test::Capture_stdout out;
  // The first RING expands to both ring slots; the second is no longer known as a group and falls
  // back to INV15. The flags are split at "&" without trimming, so the spaces make the whole text
  // unknown and the flags become 0, not even keeping IDENTIFIED.
  Tpwork::cre_item_entry e = entry("RING RING", "X", "IDENTIFIED & STOLEN");
  Tpwork::cre_item_entry f = entry("FOO");
  const std::string text = out.text();
  EXPECT_EQ(Tpwork::slot_list_text(e), "LRING RRING INV15");
  EXPECT_EQ(i32(e.bytes, 16), 0);
  EXPECT_EQ(f.slots, std::vector<int>{INV15});
  EXPECT_NE(text.find("WARNING: ADD_CRE_ITEM: Unknown flag IDENTIFIED & STOLEN.  Defaulting to NONE for flags.\n"),
            std::string::npos);
  EXPECT_NE(text.find("WARNING: ADD_CRE_ITEM: Unknown slot RING.  Default to INV15 for placement.\n"),
            std::string::npos);
  EXPECT_NE(text.find("WARNING: ADD_CRE_ITEM: Unknown slot FOO.  Default to INV15 for placement.\n"),
            std::string::npos);
  EXPECT_NE(text.find("Warning at src/interp/tppatch_creitem.cpp."), std::string::npos);
  EXPECT_TRUE(Util::component_warnings);
  // An unknown slot has a fallback, but a list of nothing but blanks is refused with an error.
  EXPECT_NE(::Test::error_of([] { entry("  \t "); }).find("names no slot"), std::string::npos);
}

TEST(CreItem, NamesOfNineToTwentyAreCutWithAWarningLongerOnesFail) {
  Quiet q;
  ::Test::Capture_stdout out;
  // These are 20 letters, the longest name that is still accepted. It is cut to the 8 bytes of the
  // name field; one letter more fails.
  Tpwork::cre_item_entry e = entry("INV", "ABCDEFGHIJKLMNOPQRST");
  const std::string text = out.text();
  EXPECT_EQ(name8(e.bytes, 0), "ABCDEFGH");
  EXPECT_NE(text.find("WARNING: ADD_CRE_ITEM: item name ABCDEFGHIJKLMNOPQRST is longer than 8 characters; "
                      "ABCDEFGH is written\n"),
            std::string::npos);
  EXPECT_TRUE(Util::component_warnings);
  EXPECT_EQ(::Test::error_of([] { entry("INV", "ABCDEFGHIJKLMNOPQRSTU"); }),
            "Failure(\"ADD_CRE_ITEM: item name ABCDEFGHIJKLMNOPQRSTU is longer than 20 characters\")");
  // The cut name above has set the flag, so it is cleared to show that a name of exactly 8
  // characters gives no warning.
  Util::component_warnings = false;
  EXPECT_EQ(name8(entry("INV", "ABCDEFGH").bytes, 0), "ABCDEFGH");
  EXPECT_FALSE(Util::component_warnings);
}

// The usual layout: the slot table follows the items, so only its offset
// moves; the new entry follows the last item.
TEST(AddCreItem, ThreeItemsBecomeFourAndTheSlotTableMovesOn) {
  Quiet q;
  for (const char* sig : {"CRE V1.0", "CRE V9.0"}) {
    const Creature c = fighter(sig);
    const std::string before = c.bytes();
    std::string b = before;
    Tpwork::add_cre_item("a.cre", b, entry("INV"), false, false);
    const int t = c.table();
    const int items = i32(before, t + 28), slots = i32(before, t + 24);
    // The expected bytes are built by hand: slot INV1 names item 3, the slot table lies 20 bytes
    // further on and the count is 4. The slot is written at its old place, so the new entry must
    // be inserted last, after the three old ones of 20 bytes each.
    std::string want = before;
    Util::write_short(want, slots + 2 * INV1, 3);
    Util::write_int(want, t + 24, slots + 20);
    Util::write_int(want, t + 32, 4);
    want.insert(static_cast<std::size_t>(items + 60), entry("INV").bytes);
    EXPECT_EQ(b, want) << sig;
  }
}

TEST(AddCreItem, InventoryTakesTheFirstFreeSlotOrDisplacesInv1) {
  Quiet q;
  Creature c = fighter();
  // INV1 is taken, so the new item must go to INV2, the next slot in the list, and leave INV1
  // alone.
  c.set_slot(INV1, 2);
  std::string b = c.bytes();
  Tpwork::add_cre_item("a.cre", b, entry("INV"), false, false);
  EXPECT_EQ(slot(b, c, INV1), 2);
  EXPECT_EQ(slot(b, c, INV2), 3);

  Creature full = fighter();
  // The inventory is filled with item 2. INV1 then gets item 1 so that the displaced item can be
  // told from the rest. With no free slot the first listed one is taken over.
  for (int s = INV1; s <= 36; ++s) full.set_slot(s, 2);
  full.set_slot(INV1, 1);
  std::string f = full.bytes();
  Tpwork::add_cre_item("a.cre", f, entry("INV"), false, false);
  EXPECT_EQ(slot(f, full, INV1), 3);
  const Cre::cre d = Cre::cre_of_string(f);
  EXPECT_EQ(d.items[3].name, "NEWITEM");
  EXPECT_EQ(d.items[1].record.slots, std::vector<int>{SHIELD});  // the displaced item kept its entry
}

TEST(AddCreItem, EquipSelectsOnlyWeaponSlots) {
  Quiet q;
  const Creature c = fighter();
  // The selected weapon is the word after the 38 slots, 2 * 38 = 76 bytes into the table.
  auto selected = [&](const std::string& bytes) { return u16(bytes, i32(bytes, c.table() + 24) + 76); };
  std::string b = c.bytes();
  Tpwork::add_cre_item("a.cre", b, entry("WEAPON2"), true, false);
  EXPECT_EQ(slot(b, c, WEAPON2), 3);
  // WEAPON2 is slot 10, so the selection becomes 10 - 9 = 1. A shield slot has no such number and
  // leaves the selection at 0, just as a weapon does when it is added without the equip flag.
  EXPECT_EQ(selected(b), 1);
  std::string s = c.bytes();
  Tpwork::add_cre_item("a.cre", s, entry("SHIELD"), true, false);
  EXPECT_EQ(selected(s), 0);
  std::string n = c.bytes();
  Tpwork::add_cre_item("a.cre", n, entry("WEAPON2"), false, false);
  EXPECT_EQ(selected(n), 0);
}

TEST(AddCreItem, TwoHandedMovesTheShieldIntoTheInventory) {
  Quiet q;
  const Creature c = fighter();
  std::string b = c.bytes();
  Tpwork::add_cre_item("a.cre", b, entry("WEAPON1"), true, true);
  // The order decides who gets which place: the shield is moved first and takes INV1, then the
  // sword pushed out of WEAPON1 goes to INV2. The other order would swap them.
  EXPECT_EQ(slot(b, c, SHIELD), 0xFFFF);
  EXPECT_EQ(slot(b, c, INV1), 1);   // the shield
  EXPECT_EQ(slot(b, c, INV2), 0);   // the sword WEAPON1 held
  EXPECT_EQ(slot(b, c, WEAPON1), 3);

  std::string r = c.bytes();
  // Replacing overwrites the sword's own entry, so no item is pushed out and the new name is found
  // at position 0. The shield's slot is emptied here too.
  ASSERT_TRUE(Tpwork::replace_cre_item("a.cre", r, Tpwork::cre_item("REPLACE_CRE_ITEM", "TWOHAND", 0, 0, 0, "NONE", "WEAPON1"),
                                       true, true));
  EXPECT_EQ(slot(r, c, SHIELD), 0xFFFF);
  EXPECT_EQ(slot(r, c, INV1), 0xFFFF);  // the shield gets no other slot
  EXPECT_EQ(name8(r, i32(r, c.table() + 28)), "TWOHAND");
}

TEST(AddCreItem, RingRingTriesBothRingsThenInv15) {
  Quiet q;
  Creature c = fighter();
  // The sword is put in the second ring slot as well, since a slot only needs some item number to
  // count as taken.
  c.set_slot(RRING, 0);
  std::string b = c.bytes();
  ::Test::Capture_stdout out;
  Tpwork::add_cre_item("a.cre", b, entry("RING RING"), false, false);
  (void)out.text();
  // Both rings are taken; the second RING became INV15, which is free.
  EXPECT_EQ(slot(b, c, INV15), 3);
  EXPECT_EQ(slot(b, c, LRING), 2);
  EXPECT_EQ(slot(b, c, RRING), 0);
}

// Tables stored behind the items move with the new entry, those before it
// stay, whatever their order; the item slots still name the right items.
TEST(AddCreItem, EveryTableBehindTheNewEntryMovesOn) {
  Quiet q;
  const Creature c = fighter();
  // Here the item table lies ahead of the five others, so their offsets must all grow by the 20
  // bytes of the new entry, while the item table's own offset stays.
  const std::string before = c.bytes("TKSEIM", 3);
  std::string b = before;
  Tpwork::add_cre_item("a.cre", b, entry("INV"), false, false);
  const int t = c.table();
  for (int at : {0, 8, 16, 24, 36}) EXPECT_EQ(i32(b, t + at), i32(before, t + at) + 20) << at;
  EXPECT_EQ(i32(b, t + 28), i32(before, t + 28));
  // Reading the result back shows that the moved offsets still lead to the right data, which
  // comparing numbers alone would not.
  const Cre::cre d = Cre::cre_of_string(b);
  ASSERT_EQ(d.items.size(), 4u);
  EXPECT_EQ(d.items[3].record.slots, std::vector<int>{INV1});
  EXPECT_EQ(d.known_spells[0].name, "SPIN101");
  EXPECT_EQ(d.effects.list, Cre::cre_of_string(before).effects.list);

  // Items behind every other table: nothing else moves.
  const std::string tail = c.bytes("KIMEST");
  std::string e = tail;
  Tpwork::add_cre_item("a.cre", e, entry("INV"), false, false);
  for (int at : {0, 8, 16, 24, 36}) EXPECT_EQ(i32(e, t + at), i32(tail, t + at)) << at;
  EXPECT_EQ(Cre::cre_of_string(e).items[3].name, "NEWITEM");
}

TEST(AddCreItem, VersionsAndBadTables) {
  Quiet q;
  std::string v12 = fighter("CRE V1.2").bytes();
  // Adding and replacing do not accept the same versions: both refuse V1.2, but V2.2 is refused by
  // replacing and taken by adding. The message names ADD_CRE_ITEM in either case, so a caller
  // cannot tell from it which one failed.
  EXPECT_EQ(::Test::error_of([&] { Tpwork::add_cre_item("a.cre", v12, entry("INV"), false, false); }),
            "Failure(\"ERROR: ADD_CRE_ITEM: Unknown cre version: CRE V1.2\")");
  EXPECT_EQ(::Test::error_of([&] { Tpwork::replace_cre_item("a.cre", v12, entry("INV"), false, false); }),
            "Failure(\"ERROR: ADD_CRE_ITEM: Unknown cre version: CRE V1.2\")");
  const Creature c22 = fighter("CRE V2.2");
  std::string v22 = c22.bytes();
  EXPECT_EQ(::Test::error_of([&] { Tpwork::replace_cre_item("a.cre", v22, entry("INV"), false, false); }),
            "Failure(\"ERROR: ADD_CRE_ITEM: Unknown cre version: CRE V2.2\")");
  const std::string before22 = v22;
  Tpwork::add_cre_item("a.cre", v22, entry("INV"), false, false);
  // In V2.2 these fields have fixed places, 8 bytes apart like fields 24 and 32 in the other
  // versions: the count goes from 3 to 4 and the slot table moves by 20.
  EXPECT_EQ(i32(v22, 1562), 4);
  EXPECT_EQ(i32(v22, 1554), i32(before22, 1554) + 20);

  const Creature c = fighter();
  // The pairs are a field and a bad value: a count too large for the file, a slot table far past
  // its end, a negative item offset and a negative count.
  for (auto [field, value] : std::vector<std::pair<int, std::int64_t>>{{32, 200}, {24, 1 << 30}, {28, -4}, {32, -1}}) {
    std::string b = c.bytes();
    Util::write_int(b, c.table() + field, value);
    const std::string kept = b;
    const std::string err = ::Test::error_of([&] { Tpwork::add_cre_item("bad.cre", b, entry("INV"), false, false); });
    EXPECT_EQ(err.find("Failure(\"ADD_CRE_ITEM: "), 0u) << err;
    EXPECT_NE(err.find("lies outside the"), std::string::npos) << err;
    EXPECT_NE(err.find("(file [bad.cre])"), std::string::npos) << err;
    // The tables are checked before the first write, so a refused creature keeps its bytes.
    EXPECT_EQ(b, kept);
  }
}

TEST(ReplaceCreItem, AllListedSlotsEmptyLeavesTheAddToTheCaller) {
  Quiet q;
  const Creature c = fighter();
  std::string b = c.bytes();
  const std::string before = b;
  // A false result means that no listed slot held an item and nothing was written; the caller then
  // decides whether to add the item.
  EXPECT_FALSE(Tpwork::replace_cre_item("a.cre", b, entry("INV"), false, false));
  EXPECT_EQ(b, before);
  // The inventory is empty, so the search goes on to the rings and finds item 2 in the left one.
  // Its entry at 2 * 20 = 40 is overwritten in place, which is why the length does not change.
  EXPECT_TRUE(Tpwork::replace_cre_item("a.cre", b, entry("INV RING"), false, false));
  EXPECT_EQ(name8(b, i32(b, c.table() + 28) + 40), "NEWITEM");
  EXPECT_EQ(b.size(), before.size());
}

// A slot naming an item past the item table is taken as empty: nothing is
// written outside the table.
TEST(ReplaceCreItem, ASlotPastTheItemCountIsEmptyWithAWarning) {
  Quiet q;
  Creature c = fighter();
  // The creature has items 0 to 2, so 7 leads nowhere. The slot is skipped with a warning and the
  // search goes on to INV2, whose item 1 has its entry at offset 20.
  c.set_slot(INV1, 7);
  c.set_slot(INV2, 1);
  std::string b = c.bytes();
  ::Test::Capture_stdout out;
  ASSERT_TRUE(Tpwork::replace_cre_item("a.cre", b, entry("INV"), false, false));
  EXPECT_NE(out.text().find("WARNING: REPLACE_CRE_ITEM: slot INV1 holds item 7 but the creature has 3 items; "
                            "taken as empty\n"),
            std::string::npos);
  EXPECT_TRUE(Util::component_warnings);
  EXPECT_EQ(name8(b, i32(b, c.table() + 28) + 20), "NEWITEM");

  Creature d = fighter();
  // The limit itself: 3 equals the item count and is already one too many. No other slot is
  // listed, so nothing is replaced.
  d.set_slot(INV1, 3);
  std::string e = d.bytes();
  const std::string before = e;
  ::Test::Capture_stdout out2;
  EXPECT_FALSE(Tpwork::replace_cre_item("a.cre", e, entry("INV1"), false, false));
  EXPECT_EQ(e, before);
}

TEST(RemoveCreItem, BOfABCLeavesCAWithTheirSlots) {
  Quiet q;
  Creature c;
  c.add_item("A").add_item("B").add_item("C");
  // The words 38 and 39 follow the slots and hold the selected weapon and ability. Their values 2
  // and 1 look like item numbers, so renumbering that ran too far would change them.
  c.set_slot(WEAPON1, 0).set_slot(SHIELD, 1).set_slot(INV1, 2).set_slot(38, 2).set_slot(39, 1);
  std::string b = c.bytes();
  Tpwork::remove_cre_items_named("a.cre", b, {"B"});
  const Cre::cre d = Cre::cre_of_string(b);
  ASSERT_EQ(d.items.size(), 2u);
  // The items that stay come out in reverse order, so the slots have to be renumbered: C goes from
  // 2 to 0 and A from 0 to 1. The slot that held B becomes empty.
  EXPECT_EQ(d.items[0].name, "C");
  EXPECT_EQ(d.items[1].name, "A");
  EXPECT_EQ(slot(b, c, INV1), 0);
  EXPECT_EQ(slot(b, c, WEAPON1), 1);
  EXPECT_EQ(slot(b, c, SHIELD), 0xFFFF);
  EXPECT_EQ(d.selected_weapon, 2);
  EXPECT_EQ(d.selected_ability, 1);

  // With the last items gone the selected weapon still keeps its value.
  Tpwork::remove_cre_items("a.cre", b);
  EXPECT_TRUE(Cre::cre_of_string(b).items.empty());
  EXPECT_EQ(Cre::cre_of_string(b).selected_weapon, 2);
}

TEST(RemoveCreEffects, DropsEveryEffectAndKeepsTheSizeByte) {
  Quiet q;
  Creature c("CRE V1.0", false);
  c.add_effect(233, 89).add_effect(1, 0);
  std::string b = c.bytes();
  Tpwork::remove_cre_effects("a.cre", b);
  EXPECT_TRUE(Cre::cre_of_string(b).effects.list.empty());
  // The byte tells which of the two effect layouts the creature uses. It must outlive the effects,
  // or one added later could be written in the wrong layout.
  EXPECT_EQ(b[51], '\x01');
}

// Positions 3 and 7 hold proficiency 90: the first is replaced in place,
// the second dropped; 0 points only drops.
TEST(SetBg2Proficiency, ReplacesTheFirstMatchDropsTheRestAppendsOtherwise) {
  Quiet q;
  for (bool shrt : {true, false}) {
    Creature c("CRE V1.0", shrt);
    // The two matches have opcode 233 and value 90. The others have the value 91 and alternate
    // between 233 and 234, so a search by opcode alone would hit the wrong ones. The letters a to
    // i mark the effects, so that their order can be checked later.
    for (int i = 0; i < 9; ++i) c.add_effect(i == 3 || i == 7 ? 233 : 233 + i % 2, i == 3 || i == 7 ? 90 : 91, static_cast<char>('a' + i));
    std::string b = c.bytes();
    Tpwork::set_bg2_proficiency("a.cre", b, 90, 3);
    const Cre::cre d = Cre::cre_of_string(b);
    // Nine effects less the second match leave eight; the first match keeps its position, 3.
    ASSERT_EQ(d.effects.list.size(), 8u);
    const std::string& e = d.effects.list[3];
    // The two layouts hold the same values at different offsets: the points, for example, lie at 4
    // in the short one and at 20 in the long one.
    if (shrt) {
      EXPECT_EQ(u16(e, 0), 233);
      EXPECT_EQ(i32(e, 4), 3);
      EXPECT_EQ(i32(e, 8), 90);
      EXPECT_EQ(u16(e, 12), 9);
      EXPECT_EQ(static_cast<unsigned char>(e[18]), 100);
    } else {
      EXPECT_EQ(i32(e, 8), 233);
      EXPECT_EQ(i32(e, 20), 3);
      EXPECT_EQ(i32(e, 24), 90);
      EXPECT_EQ(i32(e, 28), 9);
      EXPECT_EQ(u16(e, 36), 100);
      EXPECT_EQ(i32(e, 72), 1);
    }
    // The dropped effect was h at position 7, so g stays at 6 and i moves up to 7.
    EXPECT_EQ(d.effects.list[6][47], 'g');
    EXPECT_EQ(d.effects.list[7][47], 'i');

    std::string z = c.bytes();
    // With 0 points both matches go and nothing takes their place: 9 - 2 = 7.
    Tpwork::set_bg2_proficiency("a.cre", z, 90, 0);
    EXPECT_EQ(Cre::cre_of_string(z).effects.list.size(), 7u);

    std::string n = c.bytes();
    // No effect has the value 100, so a new one is added at the end and the nine old ones stay.
    Tpwork::set_bg2_proficiency("a.cre", n, 100, 2);
    const Cre::cre m = Cre::cre_of_string(n);
    ASSERT_EQ(m.effects.list.size(), 10u);
    EXPECT_EQ(i32(m.effects.list[9], shrt ? 8 : 24), 100);
  }
}

}  // namespace
