// Creature item patches: ADD_CRE_ITEM, REPLACE_CRE_ITEM, REMOVE_CRE_ITEM,
// REMOVE_CRE_ITEMS, REMOVE_CRE_EFFECTS and SET_BG2_PROFICIENCY.
//
// ADD_CRE_ITEM and REPLACE_CRE_ITEM work on the file's bytes: the new item
// entry goes behind the last item, and every table stored behind that
// point moves on by the entry's 20 bytes, whatever order the file keeps
// its tables in. The others decode the creature and lay it out again.
#include <algorithm>
#include <array>

#include "core/errors.h"
#include "core/regexp.h"
#include "core/util.h"
#include "interp/tppatch_formats.h"

namespace Tpwork {

namespace {

constexpr std::int64_t item_size = 20;
constexpr int empty_slot = 0xFFFF;
constexpr int shield_slot = 2;
constexpr int weapon1_slot = 9, weapon4_slot = 12;
constexpr int inv1_slot = 21, inv15_slot = 35, inv16_slot = 36;
// The selected weapon: slot 38 of the slot table.
constexpr std::int64_t selected_weapon_at = 76;
// The bytes of the slot table the patches may address (slots 0 to 39).
constexpr std::int64_t slot_table_size = 80;

const std::array<std::string, 37> slot_names = {
    "HELMET", "ARMOR",   "SHIELD",  "GLOVES",  "LRING",   "RRING",  "AMULET", "BELT",   "BOOTS",  "WEAPON1",
    "WEAPON2", "WEAPON3", "WEAPON4", "QUIVER1", "QUIVER2", "QUIVER3", "QUIVER4", "CLOAK", "QITEM1", "QITEM2",
    "QITEM3", "INV1",    "INV2",    "INV3",    "INV4",    "INV5",   "INV6",   "INV7",   "INV8",   "INV9",
    "INV10",  "INV11",   "INV12",   "INV13",   "INV14",   "INV15",  "INV16"};

struct slot_group {
  const char* word;
  const char* members;
};
// Expanded in this order, each where it stands alone between blanks.
const std::array<slot_group, 4> slot_groups = {{
    {"QITEM", " QITEM1 QITEM2 QITEM3 "},
    {"QUIVER", " QUIVER1 QUIVER2 QUIVER3 "},
    {"RING", " LRING RRING "},
    {"INV", " INV1 INV2 INV3 INV4 INV5 INV6 INV7 INV8 INV9 INV10 INV11 INV12 INV13 INV14 INV15 INV16 "},
}};

const std::array<keyword_value, 12> item_flags = {{
    {"NONE", 0},
    {"IDENTIFIED", 1},
    {"UNSTEALABLE", 2},
    {"IDENTIFIED&UNSTEALABLE", 3},
    {"STOLEN", 4},
    {"IDENTIFIED&STOLEN", 5},
    {"UNDROPPABLE", 8},
    {"IDENTIFIED&UNDROPPABLE", 9},
    {"UNSTEALABLE&UNDROPPABLE", 10},
    {"IDENTIFIED&UNSTEALABLE&UNDROPPABLE", 11},
    {"STOLEN&UNDROPPABLE", 12},
    {"IDENTIFIED&STOLEN&UNDROPPABLE", 13},
}};

int item_flags_value(const std::string& word) {
  const std::string w = Util::uppercase(word);
  if (std::optional<int> v = keyword_of(item_flags, w)) return *v;
  keyword_warning(Util::sprintf("WARNING: ADD_CRE_ITEM: Unknown flag %s.  Defaulting to NONE for flags.\n", w));
  return 0;
}

std::vector<int> slot_list(const std::string& patch, const std::string& text) {
  std::string expanded = " " + text + " ";
  for (const slot_group& g : slot_groups)
    expanded = Regexp::global_replace(Regexp::compile_case_fold(std::string("[ \t]") + g.word + "[ \t]"),
                                      g.members, expanded);
  std::vector<int> slots;
  for (const std::string& word : Regexp::split(Util::blanks_regexp(), expanded)) {
    if (word.empty()) continue;
    const std::string w = Util::uppercase(word);
    auto it = std::find(slot_names.begin(), slot_names.end(), w);
    if (it != slot_names.end()) {
      slots.push_back(static_cast<int>(it - slot_names.begin()));
    } else {
      keyword_warning(Util::sprintf("WARNING: ADD_CRE_ITEM: Unknown slot %s.  Default to INV15 for placement.\n", w));
      slots.push_back(inv15_slot);
    }
  }
  if (slots.empty()) throw Failure(Util::sprintf("%s: the slot list [%s] names no slot", patch, text));
  return slots;
}

// Where a version keeps the item fields, and the section table when the
// file has one of the known shape.
struct item_fields {
  std::int64_t slots_at, items_at, count_at;
  std::optional<std::int64_t> section_table;  // versions 1.0 and 9.0
  std::int64_t body;                          // where the header ends
};

std::optional<item_fields> item_fields_of(const std::string& version, bool allow_v22) {
  if (version == "CRE V1.0") return item_fields{696, 700, 704, 672, 724};
  if (version == "CRE V9.0") return item_fields{800, 804, 808, 776, 828};
  if (version == "CRE V2.2" && allow_v22) return item_fields{1554, 1558, 1562, std::nullopt, 1566};
  return std::nullopt;
}

// The file's item fields, checked: the slot table and the item table in the
// file and behind the header.
struct item_tables {
  item_fields f;
  std::int64_t slots, items, count;
};

item_tables item_tables_of(const Patch_bytes& b, bool allow_v22) {
  const std::string version(b.view(0, 8, "version"));
  std::optional<item_fields> f = item_fields_of(version, allow_v22);
  if (!f) throw Failure("ERROR: ADD_CRE_ITEM: Unknown cre version: " + version);
  item_tables t{*f, b.int32(f->slots_at, "item-slot table offset"), b.int32(f->items_at, "item table offset"),
                b.int32(f->count_at, "item count")};
  b.check(t.slots, slot_table_size, "item-slot table");
  b.check_table(t.items, t.count, item_size, "item table");
  if (t.slots < f->body) b.fail(Util::sprintf("the item-slot table at offset %ld overlaps the header", static_cast<long>(t.slots)));
  if (t.count > 0 && t.items < f->body)
    b.fail(Util::sprintf("the item table at offset %ld overlaps the header", static_cast<long>(t.items)));
  return t;
}

class Slot_table {
 public:
  Slot_table(Patch_bytes& b, std::int64_t at) : b_(b), at_(at) {}
  int get(int slot) const { return b_.short16(at_ + 2 * slot, "item slot"); }
  void set(int slot, int v) { b_.set_short(at_ + 2 * slot, v, "item slot"); }
  // The index goes into the first empty inventory slot; with none free it
  // is dropped (the item keeps its entry but no slot).
  void write_empty_inv_slot(int index) {
    for (int s = inv1_slot; s <= inv16_slot; ++s)
      if (get(s) == empty_slot) {
        set(s, index);
        return;
      }
  }
  void select_weapon(int slot) { b_.set_short(at_ + selected_weapon_at, slot - weapon1_slot, "selected weapon"); }

 private:
  Patch_bytes& b_;
  std::int64_t at_;
};

bool is_weapon_slot(int slot) { return slot >= weapon1_slot && slot <= weapon4_slot; }

void debug(const char* line) {
  if (Util::debug_mode) Util::log_and_print("%s", line);
}

}  // namespace

const std::string& slot_name(int slot) { return slot_names.at(static_cast<std::size_t>(slot)); }

cre_item_entry cre_item(const std::string& patch, const std::string& name, std::int32_t charge1,
                        std::int32_t charge2, std::int32_t charge3, const std::string& flags,
                        const std::string& slots) {
  cre_item_entry e;
  e.bytes.assign(item_size, '\0');
  Util::write_resref(e.bytes, 0, name_for_field(patch, "item name", name, 20));
  Util::write_short(e.bytes, 10, charge1 & 0xFFFF);
  Util::write_short(e.bytes, 12, charge2 & 0xFFFF);
  Util::write_short(e.bytes, 14, charge3 & 0xFFFF);
  Util::write_int(e.bytes, 16, item_flags_value(flags));
  e.slots = slot_list(patch, slots);
  return e;
}

std::string slot_list_text(const cre_item_entry& e) {
  std::string r;
  for (int s : e.slots) r += (r.empty() ? "" : " ") + slot_name(s);
  return r;
}

void add_cre_item(const std::string& file, std::string& buffer, const cre_item_entry& e, bool equip,
                  bool two_handed) {
  std::string work = buffer;
  Patch_bytes b("ADD_CRE_ITEM", file, work);
  const item_tables t = item_tables_of(b, true);
  const std::int64_t insert_at = t.items + item_size * t.count;
  if (t.count >= empty_slot) b.fail(Util::sprintf("the creature already holds %ld items", static_cast<long>(t.count)));
  if (t.slots < insert_at && insert_at < t.slots + slot_table_size)
    b.fail("the item table ends inside the item-slot table");
  std::vector<std::int64_t> offsets;  // the other tables' offset fields
  if (t.f.section_table) {
    for (std::int64_t at : {0, 8, 16, 24, 36}) offsets.push_back(*t.f.section_table + at);
  } else {
    offsets.push_back(t.f.slots_at);
  }
  for (std::int64_t at : offsets) (void)b.int32(at, "table offset");

  Slot_table slots(b, t.slots);
  int chosen = e.slots.front();
  for (int s : e.slots)
    if (slots.get(s) == empty_slot) {
      chosen = s;
      break;
    }
  if (equip && two_handed) {
    slots.write_empty_inv_slot(slots.get(shield_slot));
    slots.set(shield_slot, empty_slot);
  }
  if (slots.get(chosen) != empty_slot) slots.write_empty_inv_slot(slots.get(chosen));
  slots.set(chosen, static_cast<int>(t.count));
  if (equip && is_weapon_slot(chosen)) slots.select_weapon(chosen);

  // Every table stored at or behind the new entry moves on by its size.
  for (std::int64_t at : offsets) {
    const std::int64_t off = b.int32(at, "table offset");
    if (off >= insert_at) b.set_int32(at, off + item_size, "table offset");
  }
  b.set_int32(t.f.count_at, t.count + 1, "item count");
  b.insert(insert_at, e.bytes, "item table");
  buffer = std::move(work);
}

bool replace_cre_item(const std::string& file, std::string& buffer, const cre_item_entry& e, bool equip,
                      bool two_handed) {
  std::string work = buffer;
  Patch_bytes b("REPLACE_CRE_ITEM", file, work);
  const item_tables t = item_tables_of(b, false);
  Slot_table slots(b, t.slots);
  std::optional<int> found;
  int item = 0;
  for (int s : e.slots) {
    const int v = slots.get(s);
    if (v == empty_slot) continue;
    if (v >= t.count) {
      keyword_warning(Util::sprintf(
          "WARNING: REPLACE_CRE_ITEM: slot %s holds item %d but the creature has %ld items; taken as empty\n",
          slot_name(s), v, static_cast<long>(t.count)));
      continue;
    }
    found = s;
    item = v;
    break;
  }
  if (!found) return false;
  b.set_bytes(t.items + item_size * item, e.bytes, "item entry");
  if (equip && two_handed) slots.set(shield_slot, empty_slot);
  if (equip && is_weapon_slot(*found)) slots.select_weapon(*found);
  buffer = std::move(work);
  return true;
}

void remove_cre_items_named(const std::string& file, std::string& buffer, const std::vector<std::string>& names) {
  debug("Attempting to REMOVE_CRE_ITEM\n");
  Cre::cre c = decode_cre("REMOVE_CRE_ITEM", file, buffer);
  debug("Unmarshaled the cre\n");
  std::vector<Cre::item> kept;
  for (auto it = c.items.rbegin(); it != c.items.rend(); ++it)
    if (std::find(names.begin(), names.end(), Util::uppercase(it->name)) == names.end()) kept.push_back(*it);
  c.items = std::move(kept);
  buffer = encode_cre("REMOVE_CRE_ITEM", file, c);
  debug("Marshaled the cre\n");
}

void remove_cre_items(const std::string& file, std::string& buffer) {
  Cre::cre c = decode_cre("REMOVE_CRE_ITEMS", file, buffer);
  c.items.clear();
  buffer = encode_cre("REMOVE_CRE_ITEMS", file, c);
}

void remove_cre_effects(const std::string& file, std::string& buffer) {
  Cre::cre c = decode_cre("REMOVE_CRE_EFFECTS", file, buffer);
  c.effects.list.clear();
  buffer = encode_cre("REMOVE_CRE_EFFECTS", file, c);
}

void set_bg2_proficiency(const std::string& file, std::string& buffer, std::int32_t proficiency,
                         std::int32_t points) {
  Cre::cre c = decode_cre("SET_BG2_PROFICIENCY", file, buffer);
  if (Util::debug_mode) Util::log_and_print("SET_BG2_PROFICIENCY %ld points in %ld\n", points, proficiency);
  const bool shrt = c.effects.short_effects;
  std::optional<std::string> fresh;
  if (points != 0) {
    std::string eff(shrt ? 48 : 264, '\0');
    if (shrt) {
      Util::write_short(eff, 0, 233);
      Util::write_int32(eff, 4, points);
      Util::write_int32(eff, 8, proficiency);
      Util::write_short(eff, 12, 9);
      Util::write_byte(eff, 18, 100);
    } else {
      Util::write_int32(eff, 8, 233);
      Util::write_int32(eff, 20, points);
      Util::write_int32(eff, 24, proficiency);
      Util::write_int32(eff, 28, 9);
      Util::write_short(eff, 36, 100);
      if (proficiency >= 89 && proficiency <= 134) Util::write_int32(eff, 72, proficiency - 89);
    }
    fresh = std::move(eff);
  }
  // Effects are held at their stored size, which the flag gives.
  auto matches = [&](const std::string& eff) {
    if (static_cast<std::int64_t>(eff.size()) < (shrt ? 12 : 28)) return false;
    const std::int64_t opcode = shrt ? Util::short_of_str_off(eff, 0) : Util::int32_of_str_off(eff, 8);
    return opcode == 233 && Util::int32_of_str_off(eff, shrt ? 8 : 24) == proficiency;
  };
  std::vector<std::string> out;
  bool matched = false;
  for (std::string& eff : c.effects.list) {
    if (!matches(eff)) {
      out.push_back(std::move(eff));
    } else if (!matched) {
      matched = true;
      if (fresh) out.push_back(*fresh);
    }
  }
  if (!matched && fresh) out.push_back(*fresh);
  c.effects.list = std::move(out);
  buffer = encode_cre("SET_BG2_PROFICIENCY", file, c);
}

}  // namespace Tpwork
