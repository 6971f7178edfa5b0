// Creature spell patches on hand-built creatures of each version, in the
// usual table order and in others.

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "core/cre.h"
#include "core/errors.h"
#include "game_files.h"
#include "interp/tppatch_formats.h"
#include "test_support.h"

using namespace Game_files;

namespace {

// Brackets a test: the logger state is reset on entry and again on leaving, even when an ASSERT
// returns early. It has to be a named local, since a temporary would be destroyed at the end of
// its own statement.
struct Quiet {
  Quiet() {
    ::Test::reset_logger_state();
    Util::debug_mode = false;
  }
  ~Quiet() { ::Test::reset_logger_state(); }
};

// A wizard who knows three spells, one of them twice, with two groups of
// memorised spells (level 0: three spells, level 1: two).
Creature wizard(const std::string& sig = "CRE V1.0") {
  Creature c(sig);
  // The lower-case spwi102 lies between the two SPWI101 entries, so removing SPWI101 has to cut
  // two separate places and leave the entry between them with its spelling intact.
  c.add_known("SPWI101", 0, 1).add_known("spwi102", 0, 1).add_known("SPWI101", 0, 1).add_known("SPWI201", 1, 1);
  // The last two arguments are the index of the group's first memorised spell and the number it
  // owns: group 0 covers entries 0 to 2, group 1 entries 3 and 4. They must agree with the
  // add_memorized calls that follow.
  c.add_group(0, 3, 3, 1, 0, 3).add_group(1, 2, 2, 1, 3, 2);
  c.add_memorized("SPWI101").add_memorized("SPWI102").add_memorized("SPWI103");
  c.add_memorized("SPWI201").add_memorized("SPWI202", 0);
  // One effect and one item keep the tables behind the spells non-empty, so a wrongly moved offset
  // shows up when they are read back.
  c.add_effect(1, 2).add_item("SW1H01").set_slot(9, 0);
  return c;
}

std::vector<std::string> known_names(const std::string& bytes) {
  std::vector<std::string> r;
  for (const auto& k : Cre::cre_of_string(bytes).known_spells) r.push_back(k.name);
  return r;
}

TEST(AddKnownSpell, AKnownSpellInOtherCaseChangesNothingAnotherLevelGoesFirst) {
  Quiet q;
  const std::string before = wizard().bytes();
  std::string b = before;
  Tpwork::add_known_spell("a.cre", b, "SpWi102", 0, "wizard");
  EXPECT_EQ(Cre::cre_of_string(b).known_spells.size(), 4u);
  // The expected bytes are parsed and written again, so the content has to be unchanged but not
  // the builder's own layout.
  EXPECT_EQ(b, Cre::string_of_cre(Cre::cre_of_string(before)));

  Tpwork::add_known_spell("a.cre", b, "SPWI102", 2, "WIZARD");
  const Cre::cre c = Cre::cre_of_string(b);
  ASSERT_EQ(c.known_spells.size(), 5u);
  // The existing spwi102 has level 0, so level 2 makes this a new entry, placed ahead of the four
  // old ones.
  EXPECT_EQ(c.known_spells[0].name, "SPWI102");
  EXPECT_EQ(c.known_spells[0].level, 2);
  EXPECT_EQ(c.known_spells[0].kind, 1);
}

TEST(AddKnownSpell, AnUnknownTypeWarnsCountsAndGivesInnate) {
  Quiet q;
  std::string b = wizard().bytes();
  ::Test::Capture_stdout out;
  Tpwork::add_known_spell("a.cre", b, "SPIN101", 1, "psionic");
  const std::string text = out.text();
  EXPECT_NE(text.find("WARNING: ADD_NEW_SPELL: Unknown flag PSIONIC.  Defaulting to INNATE for spell type.\n"),
            std::string::npos);
  EXPECT_NE(text.find("Warning at src/interp/tppatch_cre.cpp."), std::string::npos) << text;
  EXPECT_TRUE(Util::component_warnings);
  EXPECT_EQ(Cre::cre_of_string(b).known_spells[0].kind, 2);
  EXPECT_EQ(Tpwork::spell_type("priest"), 0);
}

TEST(AddMemorizedSpell, TwiceIntoAGroupOfOneRaisesBothCapacities) {
  Quiet q;
  Creature c;
  // Both groups are level 2 but differ in kind, 0 for priest and 1 for wizard, so the level alone
  // cannot choose the right one. The wizard group starts at index 1 and owns nothing.
  c.add_group(2, 1, 1, 0, 0, 1).add_group(2, 1, 1, 1, 1, 0).add_memorized("SPPR201");
  std::string b = c.bytes();
  Tpwork::add_memorized_spell("a.cre", b, "SPPR202", 2, "PRIEST", 2);
  Tpwork::add_known_spell("a.cre", b, "SPPR202", 2, "PRIEST");
  const Cre::cre d = Cre::cre_of_string(b);
  // One old spell plus two copies makes three. The capacity was 1, and both counts have to end at
  // 3; the copies stand before SPPR201.
  ASSERT_EQ(d.memorization[0].memorized.size(), 3u);
  EXPECT_EQ(d.memorization[0].memorized[0].name, "SPPR202");
  EXPECT_EQ(d.memorization[0].memorized[1].name, "SPPR202");
  EXPECT_EQ(d.memorization[0].mem_count, 3);
  EXPECT_EQ(d.memorization[0].mem_count_after_effects, 3);
  EXPECT_TRUE(d.memorization[1].memorized.empty());  // a wizard group
  EXPECT_EQ(known_names(b), std::vector<std::string>{"SPPR202"});

  // A level no group has: nothing memorised.
  std::string e = c.bytes();
  Tpwork::add_memorized_spell("a.cre", e, "SPPR202", 5, "PRIEST", 1);
  EXPECT_EQ(e, Cre::string_of_cre(Cre::cre_of_string(c.bytes())));
}

TEST(AddMemorizedSpell, ACountNoFileCouldHoldFailsBeforeGrowing) {
  Quiet q;
  Creature c;
  c.add_group(1, 1, 1, 1, 0, 0);
  std::string b = c.bytes();
  const std::string before = b;
  // At 12 bytes an entry, two billion spells would need 24,000,000,000 bytes, more than a 32-bit
  // offset can reach.
  EXPECT_NE(::Test::error_of([&] { Tpwork::add_memorized_spell("big.cre", b, "SPWI101", 1, "WIZARD", 2000000000); })
                .find("ADD_MEMORIZED_SPELL"),
            std::string::npos);
  // This compares with the raw input, so a failing call may not even rewrite the buffer in the
  // writer's layout.
  EXPECT_EQ(b, before);
}

// The usual layout: the bytes are the old ones without the cut entries,
// every table behind lowered by what was cut.
TEST(RemoveKnownSpell, ASpellKnownTwiceGoesTwiceAndFiveOffsetsMoveBy24) {
  Quiet q;
  for (const char* sig : {"CRE V1.0", "CRE V9.0"}) {
    const Creature c = wizard(sig);
    const std::string before = c.bytes();
    std::string b = before;
    Tpwork::remove_known_spells_named("a.cre", b, {"SPWI101", "NOTHERE"});
    // table() gives the position of the offset and count fields: known spells at +0 and +4, groups
    // at +8 and +12, memorised spells at +16 and +20, the effects offset at +36.
    const int t = c.table();
    const int known = i32(before, t);
    std::string want = before;
    // The later entry goes first: SPWI101 is at entries 0 and 2, and cutting entry 0 beforehand
    // would shift entry 2 away from known + 24.
    want.erase(static_cast<std::size_t>(known + 24), 12);
    want.erase(static_cast<std::size_t>(known), 12);
    Util::write_int(want, t + 4, 2);
    // The field at +0 is left out because the known-spell table itself still starts where it did.
    for (int at : {8, 16, 24, 28, 36}) Util::write_int(want, t + at, i32(before, t + at) - 24);
    EXPECT_EQ(b, want) << sig;
    EXPECT_EQ(known_names(b), (std::vector<std::string>{"spwi102", "SPWI201"}));

    std::string same = before;
    Tpwork::remove_known_spells_named("a.cre", same, {"SPWI999"});
    EXPECT_EQ(same, before);
  }
}

// Known spells stored behind the items, and a gap after each table: only
// the tables behind the cut move, and every table reads as before.
TEST(RemoveKnownSpell, OnlyTablesBehindTheCutMove) {
  Quiet q;
  const Creature c = wizard();
  // I, M and E are laid out before the known spells K, and T and S behind them, so just the last
  // two have to move.
  const std::string before = c.bytes("IMEKTS", 4);
  std::string b = before;
  Tpwork::remove_known_spells_named("a.cre", b, {"SPWI101"});
  const int t = c.table();
  EXPECT_EQ(i32(b, t + 8), i32(before, t + 8));    // groups before the cut
  EXPECT_EQ(i32(b, t + 16), i32(before, t + 16));  // memorised spells
  EXPECT_EQ(i32(b, t + 36), i32(before, t + 36));  // effects
  EXPECT_EQ(i32(b, t + 28), i32(before, t + 28) - 24);
  EXPECT_EQ(i32(b, t + 24), i32(before, t + 24) - 24);
  const Cre::cre old = Cre::cre_of_string(before), now = Cre::cre_of_string(b);
  EXPECT_EQ(known_names(b), (std::vector<std::string>{"spwi102", "SPWI201"}));
  EXPECT_EQ(now.memorization.size(), old.memorization.size());
  EXPECT_EQ(now.memorization[1].memorized[0].name, "SPWI201");
  EXPECT_EQ(now.effects.list, old.effects.list);
  EXPECT_EQ(now.items[0].name, "SW1H01");
  EXPECT_EQ(now.items[0].record.slots, old.items[0].record.slots);
}

TEST(RemoveMemorizedSpell, TheSecondSpellOfTheFirstOfTwoGroups) {
  Quiet q;
  const Creature c = wizard();
  const std::string before = c.bytes();
  std::string b = before;
  Tpwork::remove_memorized_spells_named("a.cre", b, {"SPWI102"});
  const int t = c.table();
  // A group record takes 16 bytes, with the index of its first spell at +8 and its count at +12.
  // Cutting entry 1 takes group 0 from 3 spells to 2 and lowers the start of group 1 from 3 to 2,
  // while its count stays 2.
  const int groups = i32(b, t + 8);
  EXPECT_EQ(i32(b, groups + 8), 0);
  EXPECT_EQ(i32(b, groups + 12), 2);
  EXPECT_EQ(i32(b, groups + 16 + 8), 2);
  EXPECT_EQ(i32(b, groups + 16 + 12), 2);
  EXPECT_EQ(i32(b, t + 20), 4);
  std::string want = before;
  want.erase(static_cast<std::size_t>(i32(before, t + 16) + 12), 12);
  Util::write_int(want, t + 20, 4);
  // The groups offset at +8 is not in this list: here the group table lies before the memorised
  // spells, so the position read from b is also right for want.
  for (int at : {24, 28, 36}) Util::write_int(want, t + at, i32(before, t + at) - 12);
  Util::write_int(want, groups + 12, 2);
  Util::write_int(want, groups + 16 + 8, 2);
  EXPECT_EQ(b, want);
}

// The group table stored behind the memorised spells moves with the cut,
// and its indices are fixed where it now lies.
TEST(RemoveMemorizedSpell, AGroupTableBehindTheSpellsMovesAndIsFixed) {
  Quiet q;
  const Creature c = wizard();
  const std::string before = c.bytes("KMIETS", 2);
  std::string b = before;
  // One spell leaves each group, entry 0 from the first and entry 4 from the second: 24 bytes in
  // all.
  Tpwork::remove_memorized_spells_named("a.cre", b, {"SPWI101", "SPWI202"});
  const int t = c.table();
  EXPECT_EQ(i32(b, t + 8), i32(before, t + 8) - 24);
  EXPECT_EQ(i32(b, t + 0), i32(before, t + 0));
  const Cre::cre now = Cre::cre_of_string(b);
  ASSERT_EQ(now.memorization.size(), 2u);
  ASSERT_EQ(now.memorization[0].memorized.size(), 2u);
  EXPECT_EQ(now.memorization[0].memorized[0].name, "SPWI102");
  ASSERT_EQ(now.memorization[1].memorized.size(), 1u);
  EXPECT_EQ(now.memorization[1].memorized[0].name, "SPWI201");
  EXPECT_EQ(now.items[0].name, "SW1H01");
}

TEST(RemoveSpells, OtherVersionsAreRefusedByTheRemovingPatchesOnly) {
  Quiet q;
  std::string b = wizard("CRE V1.2").bytes();
  EXPECT_EQ(::Test::error_of([&] { Tpwork::remove_known_spells_named("a.cre", b, {"SPWI101"}); }),
            "Failure(\"ERROR: REMOVE_KNOWN_SPELL: Unknown cre version CRE V1.2\")");
  EXPECT_EQ(::Test::error_of([&] { Tpwork::remove_memorized_spells_named("a.cre", b, {"SPWI101"}); }),
            "Failure(\"ERROR: REMOVE_KNOWN_SPELL: Unknown cre version CRE V1.2\")");
  // The patches that remove everything accept this version. Below, the groups outlive their spells
  // and keep their capacity.
  Tpwork::remove_known_spells("a.cre", b);
  EXPECT_TRUE(Cre::cre_of_string(b).known_spells.empty());
  Tpwork::remove_memorized_spells("a.cre", b);
  const Cre::cre c = Cre::cre_of_string(b);
  ASSERT_EQ(c.memorization.size(), 2u);
  EXPECT_TRUE(c.memorization[0].memorized.empty());
  EXPECT_EQ(c.memorization[1].mem_count, 2);
}

// Counts that reach past the file fail naming the patch and the file, and
// leave the buffer as it was.
TEST(RemoveSpells, ATableOutsideTheFileFailsNamingPatchAndFile) {
  Quiet q;
  const Creature c = wizard();
  // field is counted from table(), value is written there, and what is text the error must
  // contain.
  struct Row {
    int field;
    std::int64_t value;
    const char* what;
  } rows[] = {
      {4, 1000, "known-spell table (1000 entries of 12 bytes"},
      {4, -1, "known-spell table (-1 entries"},
      {0, 0x7fffff00, "known-spell table"},
      {20, 0x40000000, "memorised-spell table"},
      {12, 5000, "memorisation-group table"},
      {0, 100, "overlaps the 724-byte header"},
  };
  for (const Row& r : rows) {
    std::string b = c.bytes();
    Util::write_int(b, c.table() + r.field, r.value);
    const std::string before = b;
    const std::string err = ::Test::error_of([&] {
      // Fields 0 and 4 belong to the known-spell table, 12 and 20 to the groups and the memorised
      // spells, so each damaged field goes to the patch that reads it.
      if (r.field == 0 || r.field == 4)
        Tpwork::remove_known_spells_named("bad.cre", b, {"SPWI101"});
      else
        Tpwork::remove_memorized_spells_named("bad.cre", b, {"SPWI101"});
    });
    EXPECT_NE(err.find(r.what), std::string::npos) << err;
    EXPECT_NE(err.find("(file [bad.cre])"), std::string::npos) << err;
    EXPECT_EQ(err.find("Failure(\"REMOVE_"), 0u) << err;
    EXPECT_EQ(b, before);
  }
  // 700 bytes end inside the 724-byte header, so this file is too short even before its tables are
  // looked at.
  std::string cut = c.bytes().substr(0, 700);
  EXPECT_NE(::Test::error_of([&] { Tpwork::add_known_spell("cut.cre", cut, "X", 0, "WIZARD"); })
                .find("ADD_KNOWN_SPELL: a table of the creature lies outside the 700-byte file (file [cut.cre])"),
            std::string::npos);
}

}  // namespace
