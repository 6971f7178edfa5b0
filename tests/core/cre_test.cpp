/*
 * Feeds hand-built creature files to the decoder Cre::cre_of_string and its results to the writer
 * Cre::string_of_cre, then compares fields and bytes. The builder collects records section by
 * section and joins them in a chosen order behind a header that ends with a table of offsets and
 * counts. The decoder finds the sections through that table, so their order in the file does not
 * matter; the writer lays them out in one fixed order. Later tests bend single fields or lists to
 * show what is clipped, what is refused and which value wins.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/cre.h"
#include "core/errors.h"
#include "core/util.h"

using namespace std::string_literals;

namespace {

// Builds creature files section by section, in any order, so that the
// reader can be fed both the writer's own layout and foreign ones.
struct Cre_file {
  std::string sig;
  // Header size in bytes. The offset table is placed backwards from it, so one set of formulas
  // serves the header sizes 724, 828 and 888.
  int hs;
  bool short_effects = true;
  std::string known, info, memorized, effects, items, slots;
  // Counts are kept beside the bytes because the header stores them; each add method appends one
  // record and raises its count by one, which keeps the two in step.
  std::int64_t known_count = 0, info_count = 0, memorized_count = 0, effects_count = 0,
               items_count = 0;

  Cre_file(std::string s, int size, bool shrt) : sig(std::move(s)), hs(size), short_effects(shrt) {
    // An entry is two bytes, and ff ff marks an empty slot until set_slot puts an item number
    // there. The table is 80 bytes, or 96 for version 1.2.
    slots.assign(2 * static_cast<std::size_t>(slot_entries()), '\xff');
  }
  // Version 1.2 has 46 slots before the selected weapon and ability, the
  // others 38.
  int slot_entries() const { return sig == "CRE V1.2" ? 48 : 40; }
  int selected_weapon_entry() const { return slot_entries() - 2; }

  void add_known(const std::string& name, int level, int kind) {
    Util::add_resref(known, name);
    Util::add_short(known, level);
    Util::add_short(known, kind);
    ++known_count;
  }
  void add_info(int level, int count, int after, int kind, std::int64_t first, std::int64_t n) {
    Util::add_short(info, level);
    Util::add_short(info, count);
    Util::add_short(info, after);
    Util::add_short(info, kind);
    // The range is an index into the memorized list and a length, not a byte offset. It is stored
    // unchecked, so tests can claim spells that the list does not hold.
    Util::add_int(info, first);
    Util::add_int(info, n);
    ++info_count;
  }
  void add_memorized(const std::string& name, int flag) {
    Util::add_resref(memorized, name);
    Util::add_int(memorized, flag);
    ++memorized_count;
  }
  void add_effect(char fill) {
    effects += std::string(short_effects ? 48 : 264, fill);
    ++effects_count;
  }
  // Items hold no slot. Their position in the list is the number that the slot table refers to, so
  // one item can sit in several slots.
  void add_item(const std::string& name, int expiry, int c1, int c2, int c3, int flags) {
    Util::add_resref(items, name);
    Util::add_short(items, expiry);
    Util::add_short(items, c1);
    Util::add_short(items, c2);
    Util::add_short(items, c3);
    Util::add_int(items, flags);
    ++items_count;
  }
  void set_slot(int k, int v) { Util::write_short(slots, 2 * k, v); }

  std::string header() const {
    std::string h(static_cast<std::size_t>(hs), '\0');
    // Filler that changes from byte to byte shows a header byte that is lost or moved, which zeros
    // would hide. Byte 8, for example, holds 8 * 7 + 3 = 59.
    for (int i = 8; i < hs; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + 3) & 0xff);
    h.replace(0, 8, sig);
    h[51] = short_effects ? '\0' : '\x01';
    return h;
  }

  // Lays out the sections in `order` (letters K I M E T S) after the header.
  std::string bytes(const std::string& order = "KIMETS") const {
    std::string out = header();
    std::map<char, std::int64_t> off;
    for (char c : order) {
      // Taken before the section is added, so it points at the section's first byte. An empty
      // section gets the same offset as the one after it.
      off[c] = static_cast<std::int64_t>(out.size());
      out += section(c);
    }
    // In a 724-byte header this table runs from 672 to 715 and leaves the last 8 bytes alone. The
    // slot table has an offset but no count, since its size follows from the signature. A letter
    // missing from the order string would get offset 0.
    Util::write_int(out, hs - 52, off['K']);
    Util::write_int(out, hs - 48, known_count);
    Util::write_int(out, hs - 44, off['I']);
    Util::write_int(out, hs - 40, info_count);
    Util::write_int(out, hs - 36, off['M']);
    Util::write_int(out, hs - 32, memorized_count);
    Util::write_int(out, hs - 28, off['S']);
    Util::write_int(out, hs - 24, off['T']);
    Util::write_int(out, hs - 20, items_count);
    Util::write_int(out, hs - 16, off['E']);
    Util::write_int(out, hs - 12, effects_count);
    return out;
  }

  const std::string& section(char c) const {
    switch (c) {
      case 'K': return known;
      case 'I': return info;
      case 'M': return memorized;
      case 'E': return effects;
      case 'T': return items;
      default: return slots;
    }
  }
};

struct Version_case {
  const char* sig;
  int header_size;
  bool short_effects;
};

class Cre_version : public ::testing::TestWithParam<Version_case> {};

// A creature with spells of both kinds, two memorization levels, effects,
// and items in ordinary slots, in the last slot and in the selected weapon
// and ability entries.
Cre_file full_creature(const Version_case& v) {
  Cre_file f(v.sig, v.header_size, v.short_effects);
  f.add_known("SPWI101", 0, 1);
  f.add_known("SPPR1010", 0, 0);  // 8 characters: no terminating NUL
  // Spells 0 and 1 go to this record and spell 2 to the next, so the ranges cover the memorized
  // list without gap or overlap.
  f.add_info(0, 2, 3, 1, 0, 2);
  f.add_info(1, 1, 1, 0, 2, 1);
  f.add_memorized("SPWI101", 1);
  f.add_memorized("SPWI102", 0);
  f.add_memorized("SPPR101", 1);
  f.add_effect('\x11');
  f.add_effect('\x22');
  f.add_item("SW1H01", 0, 1, 2, 3, 1);
  f.add_item("RING02", 5, 0, 0, 0, 0x80000000);
  f.add_item("ARROW01", 0, 40, 0, 0, 0);
  f.set_slot(9, 0);   // WEAPON1
  f.set_slot(4, 1);   // LRING
  f.set_slot(13, 2);  // QUIVER1
  f.set_slot(f.selected_weapon_entry() - 1, 1);  // the last slot
  f.set_slot(f.selected_weapon_entry(), 0);      // selected weapon: the item in slot 0 of the list
  f.set_slot(f.selected_weapon_entry() + 1, 2);  // selected ability
  return f;
}

TEST_P(Cre_version, DecodesEverySection) {
  Cre_file f = full_creature(GetParam());
  std::string bytes = f.bytes();
  Cre::cre c = Cre::cre_of_string(bytes);

  EXPECT_EQ(c.cre_header, bytes.substr(0, static_cast<std::size_t>(GetParam().header_size)));
  ASSERT_EQ(c.known_spells.size(), 2u);
  EXPECT_EQ(c.known_spells[0].name, "SPWI101");
  EXPECT_EQ(c.known_spells[0].kind, 1);
  EXPECT_EQ(c.known_spells[1].name, "SPPR1010");

  ASSERT_EQ(c.memorization.size(), 2u);
  EXPECT_EQ(c.memorization[0].mem_count, 2);
  EXPECT_EQ(c.memorization[0].mem_count_after_effects, 3);
  ASSERT_EQ(c.memorization[0].memorized.size(), 2u);
  EXPECT_EQ(c.memorization[0].memorized[1].name, "SPWI102");
  EXPECT_FALSE(c.memorization[0].memorized[1].memorized);
  ASSERT_EQ(c.memorization[1].memorized.size(), 1u);
  EXPECT_EQ(c.memorization[1].memorized[0].name, "SPPR101");
  EXPECT_TRUE(c.memorization[1].memorized[0].memorized);

  EXPECT_EQ(c.effects.short_effects, GetParam().short_effects);
  ASSERT_EQ(c.effects.list.size(), 2u);
  EXPECT_EQ(c.effects.list[1], std::string(GetParam().short_effects ? 48 : 264, '\x22'));

  ASSERT_EQ(c.items.size(), 3u);
  EXPECT_EQ(c.items[0].name, "SW1H01");
  EXPECT_EQ(c.items[0].record.charges3, 3);
  const int weapon = f.selected_weapon_entry();
  // With 40 entries this is {38, 9}. The selected weapon and ability entries are listed as slots
  // of the item whose number they hold, and are also kept as numbers of their own.
  EXPECT_EQ(c.items[0].record.slots, (std::vector<int>{weapon, 9}));  // highest first
  EXPECT_EQ(c.items[1].record.expiry, 5);
  EXPECT_EQ(c.items[1].record.item_flags, static_cast<int>(0x80000000u));
  EXPECT_EQ(c.items[1].record.slots, (std::vector<int>{weapon - 1, 4}));
  EXPECT_EQ(c.items[2].record.slots, (std::vector<int>{weapon + 1, 13}));
  EXPECT_EQ(c.selected_weapon, 0);
  EXPECT_EQ(c.selected_ability, 2);
}

TEST_P(Cre_version, WritersOwnLayoutIsKeptByteForByte) {
  std::string bytes = full_creature(GetParam()).bytes();
  // KIMETS is the writer's own order, so offsets, counts and the header filler must come back
  // unchanged.
  EXPECT_EQ(Cre::string_of_cre(Cre::cre_of_string(bytes)), bytes);
}

TEST_P(Cre_version, ForeignSectionOrderIsLaidOutAgain) {
  Cre_file f = full_creature(GetParam());
  std::string foreign = f.bytes("SITKEM");
  std::string out = Cre::string_of_cre(Cre::cre_of_string(foreign));
  // The sections go back to KIMETS order, so the offsets in the header must be computed again and
  // not copied from the input.
  EXPECT_EQ(out, f.bytes());
}

INSTANTIATE_TEST_SUITE_P(Versions, Cre_version,
                         ::testing::Values(Version_case{"CRE V1.0", 724, true},
                                           Version_case{"CRE V1.2", 888, true},
                                           Version_case{"CRE V9.0", 828, false},
                                           Version_case{"CRE V1.0", 724, false},
                                           Version_case{"CRE V9.0", 828, true}),
                         [](const ::testing::TestParamInfo<Version_case>& p) {
                           // GoogleTest takes letters, digits and underscores in these names, so
                           // the dot goes: "CRE V1.0" becomes 10_short. The suffix keeps two
                           // entries of one version apart, as names must be unique.
                           std::string v = std::string(p.param.sig).substr(5);
                           v.erase(1, 1);
                           return v + (p.param.short_effects ? "_short" : "_long");
                         });

TEST(Cre, EmptyCreatureIsHeaderAndSlotTable) {
  Cre_file f("CRE V1.0", 724, true);
  std::string in = f.bytes("SKIMET");  // offsets deliberately not all at 724
  std::string out = Cre::string_of_cre(Cre::cre_of_string(in));
  ASSERT_EQ(out.size(), 724u + 80u);
  // The empty sections take no room, so their offsets and that of the slot table fall together at
  // the end of the header. In the input the slot table came first and pushed the others to 804.
  for (int at : {672, 680, 688, 696, 700, 708}) EXPECT_EQ(Util::int32_of_str_off(out, at), 724) << at;
  for (int at : {676, 684, 692, 704, 712}) EXPECT_EQ(Util::int32_of_str_off(out, at), 0) << at;
  EXPECT_EQ(out.substr(716, 8), in.substr(716, 8));  // the 8 bytes after the table
  EXPECT_EQ(out.substr(724), std::string(80, '\xff'));
}

// Version 1.2 files hold a 96-byte slot table; every entry comes back, and
// the selected weapon and ability are its last two.
TEST(Cre, Version12KeepsItsWholeSlotTable) {
  Cre_file f("CRE V1.2", 888, true);
  f.add_item("SW1H01", 0, 0, 0, 0, 0);
  f.add_item("RING02", 0, 0, 0, 0, 0);
  f.set_slot(41, 0);
  f.set_slot(45, 1);
  f.set_slot(46, 1);
  f.set_slot(47, 7);
  std::string bytes = f.bytes();
  Cre::cre c = Cre::cre_of_string(bytes);
  EXPECT_EQ(c.items[0].record.slots, (std::vector<int>{41}));
  // Item 1 is in slot 45 and is also the number in entry 46, the selected weapon. The 7 in entry
  // 47 matches neither of the two items and is kept as it is.
  EXPECT_EQ(c.items[1].record.slots, (std::vector<int>{46, 45}));
  EXPECT_EQ(c.selected_weapon, 1);
  EXPECT_EQ(c.selected_ability, 7);
  std::string out = Cre::string_of_cre(c);
  EXPECT_EQ(out, bytes);
  // The header and two items of 20 bytes put the table at 888 + 40 = 928, and its 96 bytes end the
  // file at 1024.
  const std::int64_t table = Util::int32_of_str_off(out, 888 - 28);
  EXPECT_EQ(static_cast<std::int64_t>(out.size()), table + 96);
  // Slot 47 is the last entry; 48 is past the table.
  c.items[0].record.slots = {47};
  EXPECT_EQ(Util::short_of_str_off(Cre::string_of_cre(c), table + 94), 7);
  c.items[0].record.slots = {48};
  EXPECT_THROW(Cre::string_of_cre(c), Invalid_argument);
  // A table cut short is refused.
  EXPECT_THROW(Cre::cre_of_string(bytes.substr(0, bytes.size() - 2)), Invalid_argument);
}

TEST(Cre, SelectedWeaponAndAbilityWinOverItemSlots) {
  Cre::cre c = Cre::cre_of_string(full_creature({"CRE V1.0", 724, true}).bytes());
  c.selected_weapon = 3;
  c.selected_ability = 0;
  c.items[1].record.slots = {38, 39, 4};
  std::string out = Cre::string_of_cre(c);
  // The slot table's offset field is at 724 - 28 = 696. Entry k lies 2 * k bytes into the table,
  // so entries 38 and 39 are at 76 and 78; they hold 3 and 0, not the item number 1 that claims
  // them.
  std::int64_t slots = Util::int32_of_str_off(out, 696);
  EXPECT_EQ(Util::short_of_str_off(out, slots + 76), 3);
  EXPECT_EQ(Util::short_of_str_off(out, slots + 78), 0);
  EXPECT_EQ(Util::short_of_str_off(out, slots + 8), 1);      // LRING
  EXPECT_EQ(Util::short_of_str_off(out, slots + 18), 0);     // WEAPON1
  EXPECT_EQ(Util::short_of_str_off(out, slots + 0), 0xFFFF);  // HELMET empty
}

TEST(Cre, LaterItemOverwritesEarlierInSameSlot) {
  Cre::cre c = Cre::cre_of_string(full_creature({"CRE V1.0", 724, true}).bytes());
  // Item 0 is in slot 9 too. The item later in the list keeps the slot, so its number, 2, is found
  // there.
  c.items[2].record.slots = {9};
  std::string out = Cre::string_of_cre(c);
  EXPECT_EQ(Util::short_of_str_off(out, Util::int32_of_str_off(out, 696) + 18), 2);
}

TEST(Cre, SlotOutsideTableFailsTheWriter) {
  Cre::cre c = Cre::cre_of_string(full_creature({"CRE V1.0", 724, true}).bytes());
  for (int bad : {40, -1}) {
    c.items[0].record.slots = {bad};
    EXPECT_THROW(Cre::string_of_cre(c), Invalid_argument) << bad;
  }
}

TEST(Cre, MemorizedFlagIsWrittenAsOneOrZero) {
  Cre_file f("CRE V1.0", 724, true);
  f.add_info(0, 1, 1, 1, 0, 1);
  f.add_memorized("SPWI101", 7);
  std::string out = Cre::string_of_cre(Cre::cre_of_string(f.bytes()));
  EXPECT_EQ(Util::int32_of_str_off(out, Util::int32_of_str_off(out, 688) + 8), 1);
}

// Records whose ranges are stored out of list order: each record takes
// exactly its own range, so no spell moves to another level or is lost.
TEST(Cre, MemorizedRangesStoredOutOfOrder) {
  Cre_file f("CRE V1.0", 724, true);
  f.add_info(0, 1, 1, 1, 2, 1);  // level 1 owns spell 2
  f.add_info(1, 2, 2, 1, 0, 2);  // level 2 owns spells 0 and 1
  f.add_memorized("LEVEL2A", 1);
  f.add_memorized("LEVEL2B", 1);
  f.add_memorized("LEVEL1", 0);
  Cre::cre c = Cre::cre_of_string(f.bytes());
  ASSERT_EQ(c.memorization[0].memorized.size(), 1u);
  EXPECT_EQ(c.memorization[0].memorized[0].name, "LEVEL1");
  ASSERT_EQ(c.memorization[1].memorized.size(), 2u);
  EXPECT_EQ(c.memorization[1].memorized[0].name, "LEVEL2A");
  EXPECT_EQ(c.memorization[1].memorized[1].name, "LEVEL2B");

  // Written back in the writer's order: ranges renumbered, spells kept.
  std::string out = Cre::string_of_cre(c);
  // Records are 16 bytes, with the range at 8 and 12. The first now starts at 0 with one spell, so
  // the second starts at 0 + 1 = 1 with two.
  std::int64_t info = Util::int32_of_str_off(out, 680);
  EXPECT_EQ(Util::int32_of_str_off(out, info + 8), 0);
  EXPECT_EQ(Util::int32_of_str_off(out, info + 12), 1);
  EXPECT_EQ(Util::int32_of_str_off(out, info + 16 + 8), 1);
  EXPECT_EQ(Util::int32_of_str_off(out, info + 16 + 12), 2);
  std::int64_t mem = Util::int32_of_str_off(out, 688);
  EXPECT_EQ(Util::resref_of_str_off(out, mem), "LEVEL1");
  EXPECT_EQ(Util::resref_of_str_off(out, mem + 24), "LEVEL2B");
  EXPECT_EQ(Util::int32_of_str_off(out, 692), 3);
}

TEST(Cre, MemorizedRangesAreCutToTheList) {
  Cre_file f("CRE V1.0", 724, true);
  f.add_info(0, 1, 1, 1, 1, 5);           // reaches past the list's end
  f.add_info(1, 1, 1, 1, 0xFFFFFFF0, 32);  // starts far past it
  f.add_info(2, 1, 1, 1, 0, 1);           // overlaps the first record
  f.add_memorized("A", 1);
  f.add_memorized("B", 1);
  f.add_memorized("C", 1);
  Cre::cre c = Cre::cre_of_string(f.bytes());
  // Spells 1 to 5 are asked for but the list ends at 2, so B and C remain.
  ASSERT_EQ(c.memorization[0].memorized.size(), 2u);
  EXPECT_EQ(c.memorization[0].memorized[0].name, "B");
  // 0xFFFFFFF0 counts as a huge unsigned start. Read as -16, with length 32, it would have reached
  // over the whole list.
  EXPECT_TRUE(c.memorization[1].memorized.empty());
  ASSERT_EQ(c.memorization[2].memorized.size(), 1u);
  EXPECT_EQ(c.memorization[2].memorized[0].name, "A");
}

// Records that all claim the whole list each get a copy of it; claims that
// add up to more spells than a byte string could hold once written again
// fail before anything is decoded, instead of exhausting memory.
TEST(Cre, OverlappingClaimsAreBounded) {
  struct Case {
    int records;
    bool fits;
  };
  // 1000 spells a record; 16777211 / 12 = 1398100 spells at most.
  for (const Case& k : {Case{1398, true}, Case{1399, false}, Case{20000, false}}) {
    Cre_file f("CRE V1.0", 724, true);
    for (int i = 0; i < 1000; ++i) f.add_memorized("SPWI101", 1);
    // The claim is clipped to the 1000 spells that exist before it is added up: 1398 records make
    // 1398000, within the limit, and 1399 make 1399000, beyond it.
    for (int r = 0; r < k.records; ++r) f.add_info(0, 1, 1, 1, 0, 0xFFFFFFFF);
    std::string bytes = f.bytes();
    if (k.fits) {
      Cre::cre c = Cre::cre_of_string(bytes);
      ASSERT_EQ(c.memorization.size(), static_cast<std::size_t>(k.records));
      EXPECT_EQ(c.memorization.back().memorized.size(), 1000u);
    } else {
      EXPECT_THROW(Cre::cre_of_string(bytes), Invalid_argument) << k.records;
    }
  }
}

TEST(Cre, Signatures) {
  struct Case {
    std::string sig;
    const char* message;
  };
  for (const Case& k : {Case{"CRE V2.2", "unsupported CRE version: 2.2"},
                        Case{"CRE V3.0", "not a vaild CRE file"}, Case{"CRE", "not a vaild CRE file"},
                        Case{"", "not a vaild CRE file"}}) {
    std::string bytes = k.sig + std::string(900, '\0');
    // The bare signature must give the same message as the padded one, so the signature is judged
    // before the length.
    for (const std::string& in : {bytes, k.sig}) {
      try {
        Cre::cre_of_string(in);
        ADD_FAILURE() << k.sig;
      } catch (const Failure& e) {
        EXPECT_EQ(e.message(), k.message);
      }
    }
    // The writer checks the signature in cre_header too, so a creature that did not come from the
    // decoder is refused with the same messages.
    Cre::cre c;
    c.cre_header = bytes;
    try {
      Cre::string_of_cre(c);
      ADD_FAILURE() << k.sig;
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), k.message);
    }
  }
}

// Counts and offsets that no file could hold fail cleanly before any list
// is allocated or any record is read.
TEST(Cre, BadCountsAndOffsetsFailWithoutReading) {
  std::string good = full_creature({"CRE V1.0", 724, true}).bytes();
  struct Case {
    int field;
    std::uint32_t value;
  };
  // A row damages one field of an otherwise good file. 0x10000000 records of 16 bytes make 2^32,
  // which would wrap to 0 in 32 bits; the last row starts the 80-byte slot table one byte too late
  // to fit.
  const Case cases[] = {
      {676, 0x7FFFFFFF}, {676, 0xFFFFFFFF}, {672, 0xFFFFFFF0}, {684, 0x10000000},
      {680, 0x80000000}, {692, 0xFFFFFFFF}, {688, 0xFFFFFFFF}, {704, 0x0FFFFFFF},
      {700, 0xFFFFFFFE}, {712, 0x7FFFFFFF}, {708, 0xFFFFFFFF}, {696, 0xFFFFFFFF},
      {696, static_cast<std::uint32_t>(good.size() - 79)},
  };
  for (const Case& k : cases) {
    std::string bad = good;
    Util::write_int(bad, k.field, k.value);
    EXPECT_THROW(Cre::cre_of_string(bad), Invalid_argument) << k.field << " " << k.value;
  }
  EXPECT_THROW(Cre::cre_of_string(good.substr(0, 723)), Invalid_argument);
  EXPECT_THROW(Cre::cre_of_string(good.substr(0, good.size() - 1)), Invalid_argument);
}

TEST(Cre, EmptySectionOffsetIsNotRead) {
  Cre_file f("CRE V1.0", 724, true);
  std::string bytes = f.bytes();
  // An offset is checked when there are records to read; with a count of 0 it is ignored, however
  // large.
  Util::write_int(bytes, 672, 0x7FFFFFFF);  // known spells: none, offset nonsense
  Cre::cre c = Cre::cre_of_string(bytes);
  EXPECT_TRUE(c.known_spells.empty());
}

TEST(Cre, DebugLinesFollowEachStep) {
  std::string bytes = full_creature({"CRE V1.0", 724, true}).bytes();
  Util::debug_mode = true;
  // The debug lines go to standard output, so capture starts before the call. The flag is global
  // and is cleared again for later tests.
  testing::internal::CaptureStdout();
  Cre::cre_of_string(bytes);
  std::string printed = testing::internal::GetCapturedStdout();
  Util::debug_mode = false;
  EXPECT_EQ(printed,
            "Read static stuff\nRead Known Spells\nRead MemInf\nRead Effects\nRead items\nRead last stuff\n");
}

TEST(Cre, LongEffectsStayLong) {
  Cre_file f("CRE V1.0", 724, false);
  f.add_effect('\x05');
  std::string out = Cre::string_of_cre(Cre::cre_of_string(f.bytes()));
  // Header, one long effect and the 40-entry slot table. The empty sections add nothing, so the
  // effect starts right at 724.
  EXPECT_EQ(out.size(), 724u + 264u + 80u);
  EXPECT_EQ(out.substr(724, 264), std::string(264, '\x05'));
}

}  // namespace
