/*
 * Turns the raw bytes of an item into a text summary, and opcode numbers into names. describe_itm
 * reads the header, then walks the equipping effects and after them the abilities, handing the
 * byte offset of each effect to do_eff, which appends at most one line to the shared output
 * string. Two limits hold along the way: a visit counter that runs through both effect loops, and
 * a length check after each effect. The names come from one long text that is split on first use.
 */
#include "core/eff_table.h"

#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"

namespace Eff_table {

namespace {

// The names in opcode order, one "_" between neighbours.
constexpr const char* names_text =
    "Bonus to AC_Attacks per 2 round bonus_Awaken_Berserk_Calm_Charm creature_"
    "Charisma bonus_Set item color_Set colorglow solid_Set colorglow pulse_"
    "Constitution bonus_Cure poison_Damage_Death_Defrost_Dexterity bonus_Haste_"
    "Current HP bonus_Max HP bonus_Intelligence bonus_Invisibility_Lore bonus_Luck bonus_"
    "Remove fear_Panic_Poison_Remove curse_Acid resistance bonus_Cold resistance bonus_"
    "Electricity resistance bonus_Fire resistance bonus_Magic damage resistance bonus_"
    "Raise dead_Save vs death bonus_Save vs wands bonus_Save vs polymorph bonus_"
    "Save vs breath bonus_Save vs spell bonus_Silence_Sleep_Slow_Sparkle_"
    "Bonus wizard spells_Stone to flesh_Strength bonus_Stun_Unstun_Visible_Vocalize_"
    "Wisdom bonus_Character color 1_Character color 2_Character color 3_Animation change_"
    "THAC0 bonus_Slay_Reverse alignment_Change alignment_Dispel effects_Stealth bonus_"
    "Casting failure_Unknown (3D)_Bonus priest spells_Infravision_Remove infravision_Blur_"
    "Translucent_Summon creature_Unsummon creature_Non-detection_Remove non-detection_"
    "Change sex_Set reaction_Attack damage bonus_Blindness_Cure blindness_Feeblemindedness_"
    "Cure feeblemindedness_Disease_Cure disease_Deafness_Cure deafness_Set AI script_"
    "Immunity to projectile_Magical fire resistance bonus_Magical cold resistance bonus_"
    "Slashing resistance bonus_Crushing resistance bonus_Piercing resistance bonus_"
    "Missile resistance bonus_Lockpicking bonus_Find traps bonus_Pick pockets bonus_"
    "Fatigue bonus_Intoxification bonus_Tracking bonus_Change level_"
    "Exceptional strength bonus_Regeneration_Modify duration_Protection from creature type_"
    "Immunity to effect_Immunity to spell level_Change name_XP bonus_Gold bonus_"
    "Break morale_Change portrait_Reputation_Hold creature_Retreat from_Create item_"
    "Remove item_Equip weapon_Disallow spellcasting_Detect alignment_Detect invisible_"
    "Clairvoyance_Show creatures_Mirror image_Immunity to weapons_Visual animation effect_"
    "Create inventory item_Remove inventory item_Teleport_Unlock_Movementrate bonus_"
    "Summon monsters_Confusion_Aid (non-cumulative)_Bless (non-cumulative)_"
    "Chant (non-cumulative)_Draw upon holy might (non-cumulative)_Luck (non-cumulative)_"
    "Petrification_Polymorph_Force visible_Bad chant (non-cumulative)_"
    "Character animation change_Display string_Casting glow_Lighting effects_"
    "Display portrait icon_Create item in slot_Disable button_Disable spellcasting_"
    "Cast spell_Learn spell_Cast spell (scroll)_Identify_Find traps_"
    "Summon hostile creature_Play movie_Sanctuary_Entangle overlay_Minor globe overlay_"
    "Protection from normal missiles overlay_Web effect overlay_Grease effect overlay_"
    "Mirror image effect_Unknown (A0)_Remove fear 2_Remove paralysis_Free action_"
    "Slow poison_Burning hands overlay_Magic resistance bonus_Missile THAC0 bonus_"
    "Remove creature_Remove portrait icon_Play damage animation_Give innate ability_"
    "Remove spell_Reduced damage from poison_Play sound_Hold creature type_Unknown (B0)_"
    "Use EFF file_THAC0 vs. type bonus_Damage vs. type bonus_Disallow item_Unknown (B5)_"
    "Unknown (B6)_Unknown (B7)_No collision detection_Hold creature 2_"
    "Increase critical hits_Set local variable_Increase spells cast pr. round_"
    "Increase casting speed factor_Increase attack speed factor_Unknown (BF)_Find familiar_"
    "Invisible detection by script_Unknown (C2)_Unknown (C3)_Unknown (C4)_Physical mirror_"
    "Unknown (C6)_Reflect spells_Spell turning_Spell deflection_Unknown (CA)_"
    "Damage turning_Protection from spell school_Spell type deflection_"
    "Protection from spell_Reflect specified spell_Minimum HP_Power word: Kill_"
    "Power word: Stun_Imprisonment_Freedom_Maze_Select Spell_Play 3D Effect_Level drain_"
    "Power word: Sleep_Stoneskin effect_Attack roll penalty_True sight_"
    "Remove spell protections_Teleport field_Random attack sequence_Restoration_"
    "Unknown (E1)_Spell shield_Unknown (E3)_Unknown (E4)_Unknown (E5)_"
    "Remove magical protections_Time stop_Cast spell on condition_Modify proficiencies_"
    "Contingency_Wing buffet_Project image_Unknown (ED)_Disintegrate_Farsight_"
    "Remove physical protections_Control creature_Cure confusion_Drain item charges_"
    "Drain wizard spells_Unknown (F5)_Unknown (F6)_Attack nearest creature_"
    "Give item effect_Use EFF file 2_Maximum damage each hit_Change bard song effect_"
    "Set trap_Set map marker 1_Set map marker 2_Create item 2_Unknown (100)_"
    "Create spell sequencer_Activate spell sequencer_Spell trap_Unknown (104)_"
    "Restore lost spell_Unknown (106)_Backstab bonus_Drop weapons_Set global variable_"
    "Unknown (10A)_Disable display string_Clear fog of war_Shake window_Unpause caster_"
    "Remove animation_Use EFF File on condition_Zone of sweet air_Remove zone of sweet air_"
    "Hide in shadow bonus_Detect illusions bonus_Set traps bonus_THAC0 bonus_"
    "Reenable button_Wild magic_Restore normal spellcasting_Modify script state_"
    "Use EFF file 3_THACO bonus_Melee weapon damage bonus_Missile weapon damage bonus_"
    "Remove feet circle_Fist THAC0 bonus_Fist damage bonus_Change title_"
    "Disable visual effect_Immunity to backstab_Unknown (125)_Unknown (126)_"
    "Play animation sequence_Immunity to specific animation_Creature uninterruptable_"
    "Use 2DA file_Unknown (12B)_Unknown (12C)_Die roll number_Can use any item_"
    "Backstab every hit_Mass raise dead_Off-hand THACO bonus_Unknown (132)_Tracking bonus_"
    "Unknown (134)_Set local variable_Immune to timestop_Unknown (137)_Unknown (138)_"
    "Unknown (139)_Stoneskin protection_Unknown (13B)_Rest (Wish)_Double number of attacks_"
    "Unknown (13E)_Unknown (13F)";

// A name's position is its opcode: "Bonus to AC" is 0 and "Damage" is 12. Adding or removing a
// name in the middle of the text would shift all later opcodes. The table is built once, on the
// first call, so the returned reference stays valid.
const std::vector<std::string>& names() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> v;
    std::string_view t = names_text;
    for (std::size_t start = 0;;) {
      std::size_t end = t.find('_', start);
      // The last name has no underscore after it: find gives npos, the rest of the text is taken,
      // and the loop ends once it is stored. An underscore at the end of the text would therefore
      // add an empty name.
      v.emplace_back(t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return v;
  }();
  return table;
}

constexpr int magical_flag = 64;
constexpr std::int64_t ability_size = 56;
constexpr std::int64_t effect_size = 48;

// Every ability may list the same effects again: a hostile item of a few
// megabytes could ask for billions of lines. The summary is a byte string
// like any other and must not grow past the longest one the program handles.
void check_length(const std::string& out) {
  // Tested after text has been appended, so the string can pass the limit for a moment before this
  // fails. Exactly max_file_size bytes are still accepted.
  if (static_cast<std::int64_t>(out.size()) > Util::max_file_size)
    throw Failure(Util::sprintf("item summary longer than %d bytes", Util::max_file_size));
}

// Effects that print nothing (colour effects, a zero chance) do not grow the
// summary, so the length check alone would let an item whose 65535
// abilities all list the same 65535 silent effects run for billions of
// steps. No item of the largest size the program reads holds more distinct
// effects than this; an item that asks for more refers to some again and again.
constexpr std::int64_t max_effect_visits = Util::max_file_size / effect_size;

void count_visit(std::int64_t& visits) {
  // The caller's counter is raised before the test, so visit number max_effect_visits still passes
  // and the next one fails.
  if (++visits > max_effect_visits)
    throw Failure(Util::sprintf("item summary refers to more than %d effects", max_effect_visits));
}

}  // namespace

const std::string& name_of_opcode(int opcode) {
  // The negative test has to come first: cast to size_t, -1 would become a huge number and be
  // reported as Failure("nth").
  if (opcode < 0) throw Invalid_argument("List.nth");
  const auto& t = names();
  if (static_cast<std::size_t>(opcode) >= t.size()) throw Failure("nth");
  return t[static_cast<std::size_t>(opcode)];
}

// Builds the line piece by piece: chance and name, parameters, then the notes in brackets. The
// name is looked up before the chance is tested, so an opcode outside the table fails even where a
// zero chance would have kept the record silent.
void do_eff(std::string& out, std::string_view itm, std::int64_t off) {
  const int opcode = Util::short_of_str_off(itm, off);
  if (opcode == 7 || opcode == 8 || opcode == 9) return;  // colour effects
  const std::string& name = name_of_opcode(opcode);
  const int upper = Util::byte_of_str_off(itm, off + 18);
  const int lower = Util::byte_of_str_off(itm, off + 19);
  if (upper == 0 && lower == 0) return;
  // The chance is the distance between the two bytes. Upper 75 and lower 25 give 50, printed as
  // "50%: " before the name; 100 and 0 give 100, which prints the bare name.
  const int chance = upper - lower;
  if (chance == 100)
    out += Util::sprintf("  %s", name);
  else
    out += Util::sprintf("  %d%%: %s", chance, name);

  const std::int32_t param1 = Util::int32_of_str_off(itm, off + 4);
  const std::int32_t param2 = Util::int32_of_str_off(itm, off + 8);
  // Opcode 101 carries another opcode in its second parameter, shown by name: a value of 12 gives
  // ": Damage". A value outside the table fails after the start of the line has already been
  // appended to out.
  if (opcode == 101) {
    out += Util::sprintf(": %s", name_of_opcode(param2));
  } else if (opcode == 12) {
    // Dice and flat amount are printed only when positive: 2 thrown, 6 sides and an amount of 3
    // give " 2d6 +3", while zero dice leave just the amount.
    const std::int32_t thrown = Util::int32_of_str_off(itm, off + 28);
    const std::int32_t sides = Util::int32_of_str_off(itm, off + 32);
    if (thrown > 0 && sides > 0) out += Util::sprintf(" %dd%d", thrown, sides);
    if (param1 > 0) out += Util::sprintf(" %+d", param1);
  } else {
    out += Util::sprintf(" %d %d %s", param1, param2, Util::resref_of_str_off(itm, off + 20));
  }
  // The field at 36 only decides whether the note appears. The number shown is the signed one at
  // 40, so a stored -2 prints as "(save at -2)".
  if (Util::int32_of_str_off(itm, off + 36) != 0)
    out += Util::sprintf(" (save at %+d)", Util::int32_of_str_off(itm, off + 40));
  if (Util::byte_of_str_off(itm, off + 2) == 1) out += " (self)";
  // Values other than 1, 4 and 9 add no note, so the line does not tell them apart.
  switch (Util::byte_of_str_off(itm, off + 12)) {
    case 1: out += " (perm)"; break;
    case 9: out += " (permafter)"; break;
    case 4: out += " (delayperm)"; break;
    default: break;
  }
  out += '\n';
}

// Both effect groups use one table that starts at effects_off: the equipping effects are its first
// records, and each ability picks its own by first index and count. A failed read or limit leaves
// by exception, so the caller gets a whole summary or none.
std::string describe_itm(std::string_view itm) {
  std::string out;
  const std::int32_t flags = Util::int32_of_str_off(itm, 24);
  out += (flags & magical_flag) ? "Magical. " : "Non-Magical. ";
  const std::int32_t enchantment = Util::int32_of_str_off(itm, 96);
  if (enchantment != 0) out += Util::sprintf("%+d. ", enchantment);
  out += Util::sprintf("Cost: %d.\n", Util::int32_of_str_off(itm, 52));

  // Offsets are widened to 64 bits before anything is added, since an offset near the 32-bit
  // maximum plus 56 times an ability number would overflow an int.
  const std::int64_t abilities_off = Util::int32_of_str_off(itm, 100);
  const int abilities = Util::short_of_str_off(itm, 104);
  const std::int64_t effects_off = Util::int32_of_str_off(itm, 106);
  const int equipped = Util::short_of_str_off(itm, 112);

  // One counter serves both loops below, so the limit applies to the item as a whole and not to
  // each ability.
  std::int64_t visits = 0;
  if (equipped > 0) {
    out += "Equipped:\n";
    for (int i = 0; i < equipped; ++i) {
      count_visit(visits);
      // Records are 48 bytes apart: with effects_off 200, record 2 is read at 200 + 96 = 296.
      do_eff(out, itm, effects_off + effect_size * i);
      check_length(out);
    }
  }
  for (int a = 0; a < abilities; ++a) {
    // Ability records are 56 bytes apart: with abilities_off 114, ability 2 starts at 114 + 112 =
    // 226. The damage text takes the dice count at 24 before the sides at 22, so 1 die, 8 sides
    // and a bonus of 2 print as "1d8+2".
    const std::int64_t at = abilities_off + ability_size * a;
    // The bonuses are signed: a cursed weapon has a negative to-hit bonus.
    out += Util::sprintf(
        "Ability:\n  Range: %d\n  Speed: %d\n  To Hit: %d\n  Damage: %dd%d%+d %s\n",
        Util::short_of_str_off(itm, at + 14), Util::short_of_str_off(itm, at + 18),
        Util::signed_short_of(Util::short_of_str_off(itm, at + 20)),
        Util::short_of_str_off(itm, at + 24), Util::short_of_str_off(itm, at + 22),
        Util::signed_short_of(Util::short_of_str_off(itm, at + 26)),
        Util::byte_of_str_off(itm, at + 38) != 0 ? "true" : "false");
    const int count = Util::short_of_str_off(itm, at + 30);
    // Counts records from effects_off, not bytes: first 3 and i 1 give the record 192 bytes into
    // the table. Nothing keeps the ranges of two abilities apart, so they may overlap.
    const std::int64_t first = Util::short_of_str_off(itm, at + 32);
    for (int i = 0; i < count; ++i) {
      count_visit(visits);
      do_eff(out, itm, effects_off + effect_size * (first + i));
      check_length(out);
    }
  }
  return out;
}

}  // namespace Eff_table
