// Cre: creature files decoded into their sections and laid out again.
//
// The creature patches change the lists of a decoded creature and write it
// back; the writer places the sections one after another and recomputes
// every offset and count of the header's section table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Cre {

struct known_spell {
  std::string name;
  int level = 0;  // 16-bit
  int kind = 0;   // 16-bit spell type
};

struct memorized_spell {
  std::string name;
  bool memorized = false;
};

// One memorization record and the memorized spells that belong to it.
struct memorization_info {
  int mem_level = 0;
  int mem_count = 0;
  int mem_count_after_effects = 0;
  int mem_kind = 0;
  std::vector<memorized_spell> memorized;
};

struct effects_list {
  std::vector<std::string> list;  // raw records, 48 or 264 bytes each
  bool short_effects = true;      // header byte 51 is 0: 48-byte records
};

struct item_record {
  int expiry = 0;
  int charges1 = 0;
  int charges2 = 0;
  int charges3 = 0;
  int item_flags = 0;
  // Slot numbers whose slot-table entry holds this item, highest first: 0-39
  // (0-47 in version 1.2), the last two being the selected weapon and
  // ability entries.
  std::vector<int> slots;
};

struct item {
  std::string name;
  item_record record;
};

struct cre {
  // The whole header as read: signature, fixed fields, section table and
  // the 8 bytes that follow it.
  std::string cre_header;
  std::vector<known_spell> known_spells;
  std::vector<memorization_info> memorization;
  effects_list effects;
  std::vector<item> items;
  int selected_weapon = 0;   // slot-table entry 38 (46 in version 1.2)
  int selected_ability = 0;  // slot-table entry 39 (47 in version 1.2)
};

// The header size of a creature version, chosen by the first 8 bytes.
// Fails with "unsupported CRE version: 2.2" or "not a vaild CRE file".
int header_size(std::string_view signature);

// Decodes a creature file. Every offset and count is checked against the
// file before anything is read; a section outside the file fails with
// Invalid_argument.
cre cre_of_string(std::string_view bytes);

// Lays the creature out again: header, known spells, memorization info,
// memorized spells, effects, items, item slot table (80 bytes, 96 in
// version 1.2).
std::string string_of_cre(const cre& c);

}  // namespace Cre
