/*
 * Checks the opcode name table and the text summary made from raw item bytes. The summary cases
 * fill an Itm, turn it into a byte string with bytes() and compare the whole text from
 * describe_itm, so wording, spacing and line order are all fixed. Effect records come from
 * Itm::effect, and the abilities and the equipped count refer to them by position. Refused input
 * is told apart by exception type: Failure for an opcode past the table or a summary that grows
 * too long, Invalid_argument for data that lies outside the bytes.
 */
#include <gtest/gtest.h>

#include "core/eff_table.h"
#include "core/errors.h"
#include "core/util.h"

namespace {

TEST(Eff_table, Names) {
  struct Case {
    int opcode;
    const char* name;
  };
  for (const Case& k : {Case{0, "Bonus to AC"}, Case{12, "Damage"}, Case{54, "THAC0 bonus"},
                        Case{94, "Intoxification bonus"}, Case{129, "Aid (non-cumulative)"},
                        Case{188, "Increase spells cast pr. round"}, Case{209, "Power word: Kill"},
                        Case{272, "Use EFF File on condition"}, Case{284, "THACO bonus"},
                        Case{305, "Off-hand THACO bonus"}, Case{316, "Rest (Wish)"},
                        Case{319, "Unknown (13F)"}})
    EXPECT_EQ(Eff_table::name_of_opcode(k.opcode), k.name) << k.opcode;
}

TEST(Eff_table, UnknownOpcodesAreNamedByTheirHexNumber) {
  // The table covers opcodes 0 to 319. A placeholder name must carry its own opcode in upper-case
  // hex, as 319 gives "Unknown (13F)", so a row lost or inserted above a placeholder shows up
  // here.
  for (int op = 0; op < 320; ++op) {
    const std::string& n = Eff_table::name_of_opcode(op);
    ASSERT_FALSE(n.empty()) << op;
    if (n.rfind("Unknown", 0) == 0) {
      EXPECT_EQ(n, Util::sprintf("Unknown (%X)", op));
    }
  }
}

TEST(Eff_table, OpcodesOutsideTheTableFail) {
  // The two ends fail with different types and messages: one past the last entry is a Failure, a
  // negative opcode an Invalid_argument. ADD_FAILURE catches the case where nothing is thrown.
  try {
    Eff_table::name_of_opcode(320);
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "nth");
  }
  try {
    Eff_table::name_of_opcode(-1);
    ADD_FAILURE();
  } catch (const Invalid_argument& e) {
    EXPECT_EQ(e.message(), "List.nth");
  }
}

// Builds an item file: header, abilities, then the effect area.
struct Itm {
  int flags = 0, cost = 0, enchantment = 0;
  struct Ability {
    // first and count pick a run of Itm::effects by index: first 1 with count 2 takes effects 1
    // and 2. thrown and sides are the dice, so 1 and 8 print as 1d8.
    int range = 0, speed = 0, to_hit = 0, sides = 0, thrown = 0, bonus = 0, first = 0, count = 0;
    int flag = 0;
  };
  std::vector<Ability> abilities;
  // Number of effects, from index 0 on, that apply while the item is worn. It is set by hand and
  // not taken from effects.size(), so a test can claim more effects than the file holds.
  int equipped = 0;
  std::vector<std::string> effects;

  // Makes one 48-byte record; bytes not written stay zero. The printed chance is upper minus
  // lower, so 60 and 10 give 50%. The defaults for target, timing and save add no suffix to the
  // line.
  static std::string effect(int opcode, int upper, int lower, int p1 = 0, int p2 = 0,
                            const std::string& res = "", int target = 2, int timing = 0,
                            int thrown = 0, int sides = 0, int save_kind = 0, int save_bonus = 0) {
    std::string e(48, '\0');
    Util::write_short(e, 0, opcode);
    Util::write_byte(e, 2, target);
    Util::write_int(e, 4, p1);
    Util::write_int(e, 8, p2);
    Util::write_byte(e, 12, timing);
    Util::write_byte(e, 18, upper);
    Util::write_byte(e, 19, lower);
    Util::write_resref(e, 20, res);
    Util::write_int(e, 28, thrown);
    Util::write_int(e, 32, sides);
    Util::write_int(e, 36, save_kind);
    Util::write_int(e, 40, save_bonus);
    return e;
  }

  // Lays the parts end to end: a 114-byte header, 56 bytes for each ability, then the effects. The
  // header stores both start offsets, so with one ability the effects start at 114 + 56 = 170.
  std::string bytes() const {
    const int header = 114;
    std::string out(header, '\0');
    out.replace(0, 8, "ITM V1  ");
    Util::write_int(out, 24, flags);
    Util::write_int(out, 52, cost);
    Util::write_int(out, 96, enchantment);
    Util::write_int(out, 100, header);
    Util::write_short(out, 104, static_cast<int>(abilities.size()));
    Util::write_int(out, 106, header + 56 * static_cast<int>(abilities.size()));
    Util::write_short(out, 112, equipped);
    for (const Ability& a : abilities) {
      std::string r(56, '\0');
      Util::write_short(r, 14, a.range);
      Util::write_short(r, 18, a.speed);
      Util::write_short(r, 20, a.to_hit);
      Util::write_short(r, 22, a.sides);
      Util::write_short(r, 24, a.thrown);
      Util::write_short(r, 26, a.bonus);
      Util::write_short(r, 30, a.count);
      Util::write_short(r, 32, a.first);
      Util::write_byte(r, 38, a.flag);
      out += r;
    }
    for (const auto& e : effects) out += e;
    return out;
  }
};

TEST(Eff_table, PlainItemGivesMagicAndCostOnly) {
  Itm i;
  i.cost = 5;
  EXPECT_EQ(Eff_table::describe_itm(i.bytes()), "Non-Magical. Cost: 5.\n");
}

TEST(Eff_table, MagicalEnchantedItem) {
  Itm i;
  i.flags = 64 | 1;
  i.cost = 1200;
  // A nonzero enchantment prints with its sign; the plain item above has zero and prints none.
  i.enchantment = 2;
  EXPECT_EQ(Eff_table::describe_itm(i.bytes()), "Magical. +2. Cost: 1200.\n");
  i.enchantment = -1;
  EXPECT_EQ(Eff_table::describe_itm(i.bytes()), "Magical. -1. Cost: 1200.\n");
}

// One line per equipping effect, by the rules of the effect's opcode.
TEST(Eff_table, EffectLines) {
  struct Case {
    std::string effect;
    const char* line;
  };
  // Chance 100 prints no prefix and chance 0 drops the line. Damage shows dice only when thrown is
  // not zero. For opcode 101 the second parameter is itself an opcode, so 25 prints as Poison.
  // Opcodes 7, 8 and 9 give no line.
  const Case cases[] = {
      {Itm::effect(0, 100, 0, 2, 0), "  Bonus to AC 2 0 \n"},
      {Itm::effect(0, 50, 0, -1, 16, "SPWI101"), "  50%: Bonus to AC -1 16 SPWI101\n"},
      {Itm::effect(0, 60, 10, 1, 0), "  50%: Bonus to AC 1 0 \n"},
      {Itm::effect(12, 100, 0, 3, 0, "", 2, 0, 2, 6), "  Damage 2d6 +3\n"},
      {Itm::effect(12, 100, 0, 3, 0, "", 2, 0, 0, 6), "  Damage +3\n"},
      {Itm::effect(12, 100, 0, 0, 0, "", 2, 0, 2, 6), "  Damage 2d6\n"},
      {Itm::effect(12, 100, 0, -2, 0, "", 2, 0, 1, 4), "  Damage 1d4\n"},
      {Itm::effect(101, 100, 0, 0, 25), "  Immunity to effect: Poison\n"},
      {Itm::effect(44, 100, 0, 1, 0, "", 1, 1), "  Strength bonus 1 0  (self) (perm)\n"},
      {Itm::effect(44, 100, 0, 1, 0, "", 1, 9), "  Strength bonus 1 0  (self) (permafter)\n"},
      {Itm::effect(44, 100, 0, 1, 0, "", 2, 4), "  Strength bonus 1 0  (delayperm)\n"},
      {Itm::effect(44, 100, 0, 1, 0, "", 2, 2), "  Strength bonus 1 0 \n"},
      {Itm::effect(25, 100, 0, 1, 0, "", 2, 0, 0, 0, 1, -2), "  Poison 1 0  (save at -2)\n"},
      {Itm::effect(25, 100, 0, 1, 0, "", 2, 0, 0, 0, 1, 0), "  Poison 1 0  (save at +0)\n"},
      {Itm::effect(7, 100, 0), ""},
      {Itm::effect(8, 100, 0), ""},
      {Itm::effect(9, 100, 0), ""},
      {Itm::effect(0, 0, 0, 2, 0), ""},
  };
  for (const Case& k : cases) {
    Itm i;
    i.equipped = 1;
    i.effects = {k.effect};
    EXPECT_EQ(Eff_table::describe_itm(i.bytes()), std::string("Non-Magical. Cost: 0.\nEquipped:\n") + k.line)
        << k.line;
  }
}

TEST(Eff_table, AbilityBlockWithItsEffects) {
  Itm i;
  i.equipped = 1;
  // Effect 0 belongs to the equipped part, since equipped is 1; effects 1 and 2 belong to the
  // ability through first = 1 and count = 2.
  i.effects = {Itm::effect(0, 100, 0, 1, 0), Itm::effect(12, 100, 0, 0, 0, "", 2, 0, 1, 8),
               Itm::effect(25, 100, 0, 2, 1)};
  Itm::Ability a;
  a.range = 1;
  a.speed = 4;
  a.to_hit = 1;
  a.thrown = 1;
  a.sides = 8;
  a.bonus = 2;
  a.first = 1;
  a.count = 2;
  a.flag = 1;
  i.abilities = {a};
  EXPECT_EQ(Eff_table::describe_itm(i.bytes()),
            "Non-Magical. Cost: 0.\nEquipped:\n  Bonus to AC 1 0 \n"
            "Ability:\n  Range: 1\n  Speed: 4\n  To Hit: 1\n  Damage: 1d8+2 true\n"
            "  Damage 1d8\n  Poison 2 1 \n");
}

// A cursed weapon's penalties are negative, not 65535.
TEST(Eff_table, NegativeBonusesAreSigned) {
  Itm i;
  Itm::Ability a;
  // Stored in 16 bits, 0xFFFF reads back as -1 and 0xFFFE as -2, so the damage prints as 1d6-2 and
  // not 1d6+-2.
  a.to_hit = 0xFFFF;
  a.thrown = 1;
  a.sides = 6;
  a.bonus = 0xFFFE;
  i.abilities = {a};
  EXPECT_EQ(Eff_table::describe_itm(i.bytes()),
            "Non-Magical. Cost: 0.\n"
            "Ability:\n  Range: 0\n  Speed: 0\n  To Hit: -1\n  Damage: 1d6-2 false\n");
}

TEST(Eff_table, EquippedHeaderStaysWhenEffectGivesNoLine) {
  Itm i;
  i.equipped = 1;
  i.effects = {Itm::effect(7, 100, 0)};
  EXPECT_EQ(Eff_table::describe_itm(i.bytes()), "Non-Magical. Cost: 0.\nEquipped:\n");
}

// Every ability of a hostile item lists the same 65535 effects: the
// summary stops with a failure at the longest byte string instead of
// growing to hundreds of gigabytes.
TEST(Eff_table, SummaryOfAHostileItemIsBounded) {
  Itm i;
  Itm::Ability a;
  a.first = 0;
  a.count = 0xFFFF;
  // The input stays under 7 MB, but 65535 abilities with 65535 effects each would ask for over
  // four billion lines.
  i.abilities.assign(0xFFFF, a);
  const int low = -2147483647 - 1;  // long lines: the limit is reached sooner
  i.effects.assign(0xFFFF, Itm::effect(0, 50, 0, low, low, "ABCDEFGH", 1, 4, 0, 0, 1, low));
  try {
    Eff_table::describe_itm(i.bytes());
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "item summary longer than 16777211 bytes");
  }
}

TEST(Eff_table, FailuresEndTheSummary) {
  Itm i;
  i.equipped = 1;
  i.effects = {Itm::effect(320, 100, 0)};
  EXPECT_THROW(Eff_table::describe_itm(i.bytes()), Failure);
  // The opcode 101 is valid here; the failure comes from looking up its second parameter, 400, as
  // an opcode name.
  i.effects = {Itm::effect(101, 100, 0, 0, 400)};
  EXPECT_THROW(Eff_table::describe_itm(i.bytes()), Failure);

  i.effects = {Itm::effect(0, 100, 0)};
  i.equipped = 2;  // states more effects than the file holds
  EXPECT_THROW(Eff_table::describe_itm(i.bytes()), Invalid_argument);
  EXPECT_THROW(Eff_table::describe_itm(Itm().bytes().substr(0, 100)), Invalid_argument);

  std::string bad = Itm().bytes();
  Util::write_short(bad, 104, 3);  // abilities beyond the end
  EXPECT_THROW(Eff_table::describe_itm(bad), Invalid_argument);
  // The ability count is still 3, so the offset gets used; the smallest int must be refused and
  // not wrap round into the valid range.
  Util::write_int(bad, 100, -2147483647 - 1);
  EXPECT_THROW(Eff_table::describe_itm(bad), Invalid_argument);
}

}  // namespace
