// The patches on the games' binary formats: creature spells and items,
// stores, area map notes, saved games, save archives and MOS pictures.
// Internal to src/interp.
//
// Each function here takes its operands already evaluated (names
// substituted, expressions computed) and works on the file being patched,
// held whole in `buffer`; it changes the buffer in place or replaces it,
// and a failure leaves it as it was. The interpreter's branches for these
// kinds evaluate the operands and call these functions.
//
// Every field of a game file is read and written through one checked
// accessor, Patch_bytes: positions and lengths are summed in 64 bits and
// must lie inside the file, and a field or table outside it fails naming
// the patch and the file. Patches that decode the whole file with a codec
// (Cre, Mos, Sav) get the codec's own checks, and an out-of-range failure
// of the codec is reported the same way.
//
// Files these patches change go back to the action that writes them (with
// its backup); only PATCH_GAM writes files of its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/cre.h"
#include "core/load.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// The checked accessor

class Patch_bytes {
 public:
  // `patch` (the keyword) and `file` name every failure.
  Patch_bytes(std::string patch, std::string file, std::string& bytes)
      : patch_(std::move(patch)), file_(std::move(file)), b_(bytes) {}

  std::int64_t size() const { return static_cast<std::int64_t>(b_.size()); }
  const std::string& str() const { return b_; }
  const std::string& patch() const { return patch_; }
  const std::string& file() const { return file_; }

  // Fails unless [off, off + len) lies in the file; `what` names the field
  // or table in the message.
  void check(std::int64_t off, std::int64_t len, std::string_view what) const;
  // A table of `count` entries of `entry` bytes at `off`; a negative count
  // fails as well.
  void check_table(std::int64_t off, std::int64_t count, std::int64_t entry, std::string_view what) const;

  // Little-endian fields: signed 32-bit, unsigned 16-bit, one byte, and an
  // 8-byte resource name cut at its first NUL.
  std::int32_t int32(std::int64_t off, std::string_view what) const;
  int short16(std::int64_t off, std::string_view what) const;
  int byte(std::int64_t off, std::string_view what) const;
  std::string name8(std::int64_t off, std::string_view what) const;
  std::string_view view(std::int64_t off, std::int64_t len, std::string_view what) const;

  // Stores the low 32 or 16 bits of `v`.
  void set_int32(std::int64_t off, std::int64_t v, std::string_view what);
  void set_short(std::int64_t off, std::int64_t v, std::string_view what);
  // Overwrites bytes in place.
  void set_bytes(std::int64_t off, std::string_view bytes, std::string_view what);
  // Inserts bytes before position `off` (the end of the file appends).
  void insert(std::int64_t off, std::string_view bytes, std::string_view what);
  // Removes `len` bytes from `off` on.
  void erase(std::int64_t off, std::int64_t len, std::string_view what);

  // "PATCH: message (file [FILE])" as a Failure.
  [[noreturn]] void fail(const std::string& message) const;

 private:
  [[noreturn]] void outside(std::int64_t off, std::int64_t len, std::string_view what) const;
  std::string patch_, file_;
  std::string& b_;
};

// A keyword of a patch's operands and its value.
struct keyword_value {
  const char* word;
  int value;
};
// The value of `upper` (already upper-cased) in the table, if it is there.
template <std::size_t N>
std::optional<int> keyword_of(const std::array<keyword_value, N>& table, const std::string& upper) {
  for (const keyword_value& k : table)
    if (upper == k.word) return k.value;
  return std::nullopt;
}

// An unknown keyword among a patch's operands: "WARNING: ..." and a counted
// error for the component (charged to the caller's source position).
void keyword_warning(const std::string& message,
                     std::source_location where = std::source_location::current());

// A resource name for an 8-byte field: names of at most 8 characters are
// returned unchanged; longer ones up to `longest` are cut to 8 with a
// WARNING and a counted error; a longer one fails ("PATCH: item name %s is
// longer than %d characters").
std::string name_for_field(const std::string& patch, const std::string& what, const std::string& name,
                           std::size_t longest, std::source_location where = std::source_location::current());

// ---------------------------------------------------------------------------
// Creature spells (tppatch_cre.cpp)

// The creature codec for a patch: its version failures pass on unchanged;
// a table outside the file fails naming the patch and the file.
Cre::cre decode_cre(const std::string& patch, const std::string& file, std::string_view bytes);
std::string encode_cre(const std::string& patch, const std::string& file, const Cre::cre& c);

// PRIEST 0, WIZARD 1, INNATE 2 (any case); anything else warns and gives 2.
int spell_type(const std::string& word);

// ADD_KNOWN_SPELL: the spell goes first among the known spells unless one
// of that name (any case), level and type is known already.
void add_known_spell(const std::string& file, std::string& buffer, const std::string& spell,
                     std::int32_t level, const std::string& type_word);
// The memorising half of ADD_MEMORIZED_SPELL (the caller then runs
// ADD_KNOWN_SPELL): `count` times, the spell goes first in every
// memorisation group of that level and type, whose capacities grow to its
// number of spells.
void add_memorized_spell(const std::string& file, std::string& buffer, const std::string& spell,
                         std::int32_t level, const std::string& type_word, std::int32_t count);
// REMOVE_KNOWN_SPELL and REMOVE_MEMORIZED_SPELL on the file's bytes: every
// entry whose name (upper-cased) is among `names` (upper-cased) is cut out.
// Only "CRE V1.0" and "CRE V9.0".
void remove_known_spells_named(const std::string& file, std::string& buffer,
                               const std::vector<std::string>& names);
void remove_memorized_spells_named(const std::string& file, std::string& buffer,
                                   const std::vector<std::string>& names);
// REMOVE_KNOWN_SPELLS, REMOVE_MEMORIZED_SPELLS (the groups stay, empty).
void remove_known_spells(const std::string& file, std::string& buffer);
void remove_memorized_spells(const std::string& file, std::string& buffer);

// ---------------------------------------------------------------------------
// Creature items (tppatch_creitem.cpp)

// The new item entry of ADD_CRE_ITEM and REPLACE_CRE_ITEM and the slots
// its slot list names, in order.
struct cre_item_entry {
  std::string bytes;        // 20 bytes
  std::vector<int> slots;   // slot numbers 0-36
};
// Builds the entry: the name (substituted; 9 to 20 characters are cut to
// 8 with a warning, longer ones fail), the low 16 bits of the charges, the
// flags word's value (an unknown word warns and gives 0), and the slot
// list with its groups expanded (an unknown slot warns and gives INV15).
// `patch` names the patch in messages.
cre_item_entry cre_item(const std::string& patch, const std::string& name, std::int32_t charge1,
                        std::int32_t charge2, std::int32_t charge3, const std::string& flags,
                        const std::string& slots);
// The slot names of an entry's slots, blank-separated (REPLACE_CRE_ITEM
// hands them to ADD_CRE_ITEM).
std::string slot_list_text(const cre_item_entry& e);
// The name of a slot number, as the slot list writes it.
const std::string& slot_name(int slot);

void add_cre_item(const std::string& file, std::string& buffer, const cre_item_entry& e, bool equip,
                  bool two_handed);
// False (and the file unchanged) when every listed slot is empty: the
// caller then adds the item as ADD_CRE_ITEM.
bool replace_cre_item(const std::string& file, std::string& buffer, const cre_item_entry& e, bool equip,
                      bool two_handed);
// REMOVE_CRE_ITEM (names upper-cased), REMOVE_CRE_ITEMS, REMOVE_CRE_EFFECTS.
void remove_cre_items_named(const std::string& file, std::string& buffer,
                            const std::vector<std::string>& names);
void remove_cre_items(const std::string& file, std::string& buffer);
void remove_cre_effects(const std::string& file, std::string& buffer);
// SET_BG2_PROFICIENCY with the proficiency number and the points.
void set_bg2_proficiency(const std::string& file, std::string& buffer, std::int32_t proficiency,
                         std::int32_t points);

// ---------------------------------------------------------------------------
// Stores (tppatch_sto.cpp)

// Store flags and supply words (an unknown word warns and gives 0).
int store_flags(const std::string& word);
int store_supply(const std::optional<std::string>& word);

struct store_place {
  enum kind { first, last, after, before };
  kind where = first;
  std::string text;  // AFTER and BEFORE: the words (substituted)
};
struct store_item {
  bool replace = false;  // "+": an item already there is overwritten
  std::string name;      // substituted
  store_place place;
  std::int32_t charge1 = 0, charge2 = 0, charge3 = 0;
  int flags = 0;
  std::int32_t stock = 0;
  int supply = 0;
};
void add_store_item(const std::string& file, std::string& buffer, const store_item& item);
// REMOVE_STORE_ITEM (names upper-cased).
void remove_store_items(const std::string& file, std::string& buffer, const std::vector<std::string>& names);

// ---------------------------------------------------------------------------
// Areas (tppatch_are.cpp)

// GRAY 0 .. LIGHTGRAY 7 (any case); anything else warns and gives 0.
int map_note_colour(const std::string& word);
void add_map_note(const std::string& file, std::string& buffer, std::int32_t x, std::int32_t y,
                  std::int32_t strref, int colour);

// ---------------------------------------------------------------------------
// Saved games and save archives (tppatch_gam.cpp)

// The size of a character entry of a saved game.
inline constexpr std::int64_t gam_entry_size = 352;

// A saved game of the player's with the creature embedded as a new
// non-party character behind the existing ones. `area` at most 8 bytes.
std::string patch_saved_gam(const std::string& file, std::string_view gam, std::string_view cre,
                            const std::string& area, std::int32_t x, std::int32_t y);
// The starting saved game with a new non-party character that names the
// creature, at the head of the non-party table. Names at most 8 bytes.
std::string patch_starting_gam(const std::string& file, std::string_view gam, const std::string& cre_name,
                               const std::string& area, std::int32_t x, std::int32_t y);
// PATCH_GAM: the saved games under save/ and mpsave/ rewritten in place,
// then override/baldur.gam written with its backup. `cre_name` upper-cased.
void patch_gam(Load::game& g, std::string_view cre, const std::string& cre_name, const std::string& area,
               std::int32_t x, std::int32_t y);

// EDIT_SAV_FILE: each member's contents patched in turn (SAV_FILE set to
// its name), then the archive packed at the level `level` gives.
void edit_sav_file(const std::string& file, std::string& buffer,
                   const std::function<void(std::string& contents)>& patch_member,
                   const std::function<std::int32_t()>& level);

// ---------------------------------------------------------------------------
// MOS pictures (tppatch_mos.cpp)

// EXTEND_MOS with the mode word (substituted) and the amount.
void extend_mos(const std::string& file, std::string& buffer, const std::string& mode, std::int32_t amount);

}  // namespace Tpwork
