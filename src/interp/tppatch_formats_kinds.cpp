// The interpreter's branches for the game-format patches: each evaluates
// its operands against the file being patched and calls the patch of
// tppatch_formats.h. Patches that run other patches (ADD_MEMORIZED_SPELL's
// ADD_KNOWN_SPELL, REPLACE_CRE_ITEM's ADD_CRE_ITEM, EDIT_SAV_FILE's
// members) run them through the patch frame.
#include "core/util.h"
#include "core/var.h"
#include "interp/tppatch_formats.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/bcs.h"
#include "scripts/dc.h"

namespace Tpwork {

namespace {

// Evaluates against `e.buffer` as it stands at the call, so an expression that reads the file sees
// any change made before it. The branches below therefore compute their operands first and change
// the buffer last.
std::int32_t value(patch_env& e, const Tp::tp_pe& x) { return eval_pe(e.buffer, e.game, x); }

// Substitution comes before upper-casing, so letters brought in by a variable's value are
// upper-cased too, as the removal functions expect of `names`.
std::vector<std::string> substituted_upper(const Tp::text_list& names) {
  std::vector<std::string> r;
  for (const std::string& n : names) r.push_back(Util::uppercase(Var::get_string(n)));
  return r;
}

// The charges go through named locals because C++ leaves the order of evaluating call arguments
// open; this way they are computed first to third. `patch` serves only for messages, so both item
// patches can share this helper.
cre_item_entry item_entry(patch_env& e, const char* patch, const Tp::cre_item_spec& s) {
  const std::string name = Var::get_string(s.item);
  const std::int32_t c1 = value(e, s.charge1);
  const std::int32_t c2 = value(e, s.charge2);
  const std::int32_t c3 = value(e, s.charge3);
  return cre_item(patch, name, c1, c2, c3, s.flags, s.slots);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creature spells

void patch(context&, patch_env& e, const Tp::patch::ADD_KNOWN_SPELL& p) {
  add_known_spell(e.file, e.buffer, p.spell, value(e, p.level), p.type);
}

void patch(context& c, patch_env& e, const Tp::patch::ADD_MEMORIZED_SPELL& p) {
  const std::int32_t level = value(e, p.level);
  const std::int32_t count = value(e, p.count);
  add_memorized_spell(e.file, e.buffer, p.spell, level, p.type, count);
  // The level is handed on as an expression, not as the number computed above, so it is evaluated
  // again, now on a buffer that already holds the memorised entries.
  c.process_patch2(e.file, e.game, e.buffer, Tp::patch::ADD_KNOWN_SPELL{p.spell, p.level, p.type});
}

void patch(context&, patch_env& e, const Tp::patch::REMOVE_KNOWN_SPELL& p) {
  remove_known_spells_named(e.file, e.buffer, substituted_upper(p.spells));
}

void patch(context&, patch_env& e, const Tp::patch::REMOVE_MEMORIZED_SPELL& p) {
  std::vector<std::string> names;
  // Builds the same list as substituted_upper; the loop is written out so that debug mode can log
  // each name before and after substitution.
  for (const std::string& n : p.spells) {
    if (Util::debug_mode) Util::log_and_print("Trying to remove %s\n", n);
    const std::string s = Var::get_string(n);
    if (Util::debug_mode) Util::log_and_print("Trying to remove %s\n", s);
    names.push_back(Util::uppercase(s));
  }
  remove_memorized_spells_named(e.file, e.buffer, names);
}

void patch(context&, patch_env& e, const Tp::patch::REMOVE_KNOWN_SPELLS&) { remove_known_spells(e.file, e.buffer); }

void patch(context&, patch_env& e, const Tp::patch::REMOVE_MEMORIZED_SPELLS&) {
  remove_memorized_spells(e.file, e.buffer);
}

// ---------------------------------------------------------------------------
// Creature items

void patch(context&, patch_env& e, const Tp::patch::ADD_CRE_ITEM& p) {
  const cre_item_entry entry = item_entry(e, "ADD_CRE_ITEM", p.item);
  add_cre_item(e.file, e.buffer, entry, p.item.equip, !p.item.one_handed);
}

void patch(context& c, patch_env& e, const Tp::patch::REPLACE_CRE_ITEM& p) {
  const cre_item_entry entry = item_entry(e, "REPLACE_CRE_ITEM", p.item);
  // A false result guarantees an untouched buffer, so the fallback below starts from the same
  // bytes as this call did.
  if (replace_cre_item(e.file, e.buffer, entry, p.item.equip, !p.item.one_handed)) return;
  // Every listed slot is empty: the item is added, its name already
  // substituted (and cut) and its slots already expanded.
  Tp::cre_item_spec add = p.item;
  // The name fills the first 8 bytes of the entry. Charges and flags stay as written in the copied
  // operands, and ADD_CRE_ITEM evaluates them itself.
  add.item = Util::get_string_of_size(entry.bytes, 0, 8);
  // An unknown slot word has already become INV15 in the entry, so passing the expanded list
  // avoids a second warning for it.
  add.slots = slot_list_text(entry);
  c.process_patch2(e.file, e.game, e.buffer, Tp::patch::ADD_CRE_ITEM{std::move(add)});
}

void patch(context&, patch_env& e, const Tp::patch::REMOVE_CRE_ITEM& p) {
  std::vector<std::string> names;
  for (const std::string& n : p.items) names.push_back(Var::get_string(Util::uppercase(n)));
  remove_cre_items_named(e.file, e.buffer, names);
}

void patch(context&, patch_env& e, const Tp::patch::REMOVE_CRE_ITEMS&) { remove_cre_items(e.file, e.buffer); }

void patch(context&, patch_env& e, const Tp::patch::REMOVE_CRE_EFFECTS&) { remove_cre_effects(e.file, e.buffer); }

void patch(context&, patch_env& e, const Tp::patch::SET_BG2_PROFICIENCY& p) {
  // A plain operand names a STATS.IDS symbol when it can; anything else,
  // and a name the table does not have, is a value.
  std::optional<std::int32_t> proficiency;
  if (const auto* atom = p.proficiency.get_if<Tp::pe::Atom>()) {
    try {
      const std::string symbol = Util::uppercase(Var::get_string(eval_pe_str(atom->string)));
      // An exception from the substitution or the lookup leaves `proficiency` empty instead of
      // failing the patch. Being an optional, it still counts a symbol whose number is 0 as found.
      proficiency = Bcs::ids_of_sym(e.game, "STATS", symbol).number;
    } catch (const std::exception&) {
    }
  }
  if (!proficiency) proficiency = value(e, p.proficiency);
  set_bg2_proficiency(e.file, e.buffer, *proficiency, value(e, p.points));
}

// ---------------------------------------------------------------------------
// Stores

void patch(context&, patch_env& e, const Tp::patch::ADD_STORE_ITEM& p) {
  store_item item;
  item.replace = !p.skip_if_present;
  item.name = Var::get_string(p.item);
  // Without a position the place keeps its default, `first`; when there are several, only the
  // front one counts.
  if (!p.position.empty()) {
    const auto& [text, code] = p.position.front();
    if (code == 3) {
      item.place.where = store_place::last;
    } else {
      // Code 1 means after, and any code other than 1 or 3 means before. Only these two places
      // need the words to search for.
      item.place.where = code == 1 ? store_place::after : store_place::before;
      item.place.text = Var::get_string(text);
    }
  }
  item.charge1 = value(e, p.charge1);
  item.charge2 = value(e, p.charge2);
  item.charge3 = value(e, p.charge3);
  item.flags = store_flags(p.flags);
  item.supply = store_supply(p.supply);
  // Needs `supply` set first. With supply 1 the stock is 1 and its expression is never evaluated:
  // a stock of 5 is stored as 1 there, but as 5 with supply 0.
  item.stock = item.supply == 1 ? 1 : value(e, p.stock);
  add_store_item(e.file, e.buffer, item);
}

void patch(context&, patch_env& e, const Tp::patch::REMOVE_STORE_ITEM& p) {
  remove_store_items(e.file, e.buffer, substituted_upper(p.items));
}

// ---------------------------------------------------------------------------
// Areas, saved games, save archives, MOS pictures

void patch(context&, patch_env& e, const Tp::patch::ADD_MAP_NOTE& p) {
  const int colour = map_note_colour(p.note.colour);
  const std::int32_t x = value(e, p.note.x);
  const std::int32_t y = value(e, p.note.y);
  // Comes after the coordinates, so an exception while evaluating either ends the patch before the
  // text is resolved to a string reference.
  const int strref = Dlg::tlk_ify(Dc::resolve_tlk_string(e.game, p.note.text));
  add_map_note(e.file, e.buffer, x, y, strref, colour);
}

void patch(context&, patch_env& e, const Tp::patch::PATCH_GAM& p) {
  const std::int32_t x = value(e, p.x);
  const std::int32_t y = value(e, p.y);
  // The file being patched is the creature itself; it is only read here, and patch_gam writes the
  // saved games on its own. Coordinates keep their low 16 bits in the character entry, so an x of
  // 65537 is stored as 1.
  patch_gam(e.game, e.buffer, Util::uppercase(p.cre), p.area, x, y);
}

void patch(context& c, patch_env& e, const Tp::patch::EDIT_SAV_FILE& p) {
  // Members are patched under the archive's file name; SAV_FILE tells them apart. The level is a
  // callback because it is evaluated after the last member, so it can use variables their patches
  // set, while `e.buffer` still holds the old archive. The buffer is replaced only once packing
  // succeeds, so a failing member leaves it unchanged.
  edit_sav_file(
      e.file, e.buffer, [&](std::string& member) { c.process_patches(e.file, e.game, member, p.patches); },
      [&] { return value(e, p.level); });
}

void patch(context&, patch_env& e, const Tp::patch::EXTEND_MOS& p) {
  const std::string mode = Var::get_string(p.mode);
  // The amount is computed before the call, hence from the picture's bytes as they were before
  // extending.
  extend_mos(e.file, e.buffer, mode, value(e, p.amount));
}

}  // namespace Tpwork
