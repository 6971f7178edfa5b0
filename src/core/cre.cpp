#include "core/cre.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"

namespace Cre {

namespace {

constexpr int known_size = 12;
constexpr int mem_info_size = 16;
constexpr int memorized_size = 12;
constexpr int item_size = 20;
// The item slot table: 38 slots (46 in version 1.2), then the selected
// weapon and its ability. Version 1.2 files really hold 96 bytes there.
constexpr int max_slot_entries = 48;

int slot_entries(std::string_view signature) { return signature.substr(0, 8) == "CRE V1.2" ? 48 : 40; }

// Distances of the section-table fields back from the end of the header.
constexpr int known_off_at = 52;
constexpr int known_count_at = 48;
constexpr int mem_info_off_at = 44;
constexpr int mem_info_count_at = 40;
constexpr int memorized_off_at = 36;
constexpr int memorized_count_at = 32;
constexpr int slots_off_at = 28;
constexpr int items_off_at = 24;
constexpr int items_count_at = 20;
constexpr int effects_off_at = 16;
constexpr int effects_count_at = 12;

constexpr int effect_size_byte = 51;

[[noreturn]] void out_of_range() { throw Invalid_argument("index out of bounds"); }

// Offsets and counts are unsigned 32-bit fields: a value with the top bit
// set is a huge number that no file can hold, not a negative one.
std::int64_t field(std::string_view s, std::int64_t off) {
  return static_cast<std::uint32_t>(Util::int32_of_str_off(s, off));
}

// A section of `count` records of `size` bytes at `off` must lie inside the
// file; an empty section is never read, so its offset does not matter.
void check_section(std::string_view s, std::int64_t off, std::int64_t count, std::int64_t size) {
  if (count == 0) return;
  if (!Util::range_ok(off, count * size, static_cast<std::int64_t>(s.size()))) out_of_range();
}

// The memorized spells [first, last) that the memorization record at `at`
// owns: its first index and number, cut to the list's length.
std::pair<std::int64_t, std::int64_t> owned_range(std::string_view s, std::int64_t at, std::int64_t list_length) {
  const std::int64_t first = field(s, at + 8);
  return {first, std::min(first + field(s, at + 12), list_length)};
}

void debug(const char* what) {
  if (Util::debug_mode) Util::log_and_print("%s", what);
}

}  // namespace

int header_size(std::string_view signature) {
  std::string_view sig = signature.substr(0, std::min<std::size_t>(8, signature.size()));
  if (sig == "CRE V1.0") return 724;
  if (sig == "CRE V1.2") return 888;
  if (sig == "CRE V9.0") return 828;
  if (sig == "CRE V2.2") throw Failure("unsupported CRE version: 2.2");
  throw Failure("not a vaild CRE file");
}

cre cre_of_string(std::string_view s) {
  const std::int64_t hs = header_size(s);
  const std::int64_t size = static_cast<std::int64_t>(s.size());
  if (size < hs) out_of_range();

  const std::int64_t known_off = field(s, hs - known_off_at);
  const std::int64_t known_count = field(s, hs - known_count_at);
  const std::int64_t info_off = field(s, hs - mem_info_off_at);
  const std::int64_t info_count = field(s, hs - mem_info_count_at);
  const std::int64_t memorized_off = field(s, hs - memorized_off_at);
  const std::int64_t memorized_count = field(s, hs - memorized_count_at);
  const std::int64_t slots_off = field(s, hs - slots_off_at);
  const std::int64_t items_off = field(s, hs - items_off_at);
  const std::int64_t items_count = field(s, hs - items_count_at);
  const std::int64_t effects_off = field(s, hs - effects_off_at);
  const std::int64_t effects_count = field(s, hs - effects_count_at);
  const bool short_effects = Util::byte_of_str_off(s, effect_size_byte) == 0;
  const std::int64_t effect_size = short_effects ? 48 : 264;

  // Every section is checked before any list is allocated.
  check_section(s, known_off, known_count, known_size);
  check_section(s, info_off, info_count, mem_info_size);
  check_section(s, memorized_off, memorized_count, memorized_size);
  check_section(s, effects_off, effects_count, effect_size);
  check_section(s, items_off, items_count, item_size);
  const int entries = slot_entries(s);
  check_section(s, slots_off, 1, 2 * entries);

  // Records may claim overlapping ranges, and each gets its own copy of the
  // spells in its range: a few hundred kilobytes of records all claiming
  // the whole list would decode into billions of spells. What they claim
  // together must fit in the longest byte string the program handles once
  // laid out again.
  std::int64_t claimed = 0;
  for (std::int64_t i = 0; i < info_count; ++i) {
    const auto [first, last] = owned_range(s, info_off + mem_info_size * i, memorized_count);
    if (last > first) claimed += last - first;
    if (claimed > Util::max_file_size / memorized_size) out_of_range();
  }

  cre c;
  c.cre_header.assign(s.substr(0, static_cast<std::size_t>(hs)));
  c.effects.short_effects = short_effects;
  debug("Read static stuff\n");

  c.known_spells.reserve(static_cast<std::size_t>(known_count));
  for (std::int64_t i = 0; i < known_count; ++i) {
    std::int64_t at = known_off + known_size * i;
    c.known_spells.push_back({Util::resref_of_str_off(s, at), Util::short_of_str_off(s, at + 8),
                              Util::short_of_str_off(s, at + 10)});
  }
  debug("Read Known Spells\n");

  // Each record owns the memorized spells [first, first + number) of the
  // memorized list, cut to the list's length; records need not be stored
  // in list order, and overlapping or stray ranges lose no other record's
  // spells.
  c.memorization.reserve(static_cast<std::size_t>(info_count));
  for (std::int64_t i = 0; i < info_count; ++i) {
    std::int64_t at = info_off + mem_info_size * i;
    memorization_info m;
    m.mem_level = Util::short_of_str_off(s, at);
    m.mem_count = Util::short_of_str_off(s, at + 2);
    m.mem_count_after_effects = Util::short_of_str_off(s, at + 4);
    m.mem_kind = Util::short_of_str_off(s, at + 6);
    const auto [first, last] = owned_range(s, at, memorized_count);
    for (std::int64_t j = first; j < last; ++j) {
      std::int64_t sp = memorized_off + memorized_size * j;
      m.memorized.push_back(
          {Util::resref_of_str_off(s, sp), Util::int32_of_str_off(s, sp + 8) != 0});
    }
    c.memorization.push_back(std::move(m));
  }
  debug("Read MemInf\n");

  c.effects.list.reserve(static_cast<std::size_t>(effects_count));
  for (std::int64_t i = 0; i < effects_count; ++i)
    c.effects.list.emplace_back(s.substr(static_cast<std::size_t>(effects_off + effect_size * i),
                                         static_cast<std::size_t>(effect_size)));
  debug("Read Effects\n");

  std::array<int, max_slot_entries> slot_table{};
  for (int k = 0; k < entries; ++k) slot_table[k] = Util::short_of_str_off(s, slots_off + 2 * k);
  c.items.reserve(static_cast<std::size_t>(items_count));
  for (std::int64_t i = 0; i < items_count; ++i) {
    std::int64_t at = items_off + item_size * i;
    item it;
    it.name = Util::resref_of_str_off(s, at);
    it.record.expiry = Util::short_of_str_off(s, at + 8);
    it.record.charges1 = Util::short_of_str_off(s, at + 10);
    it.record.charges2 = Util::short_of_str_off(s, at + 12);
    it.record.charges3 = Util::short_of_str_off(s, at + 14);
    it.record.item_flags = Util::int32_of_str_off(s, at + 16);
    for (int k = entries - 1; k >= 0; --k)
      if (slot_table[k] == i) it.record.slots.push_back(k);
    c.items.push_back(std::move(it));
  }
  debug("Read items\n");

  c.selected_weapon = slot_table[entries - 2];
  c.selected_ability = slot_table[entries - 1];
  debug("Read last stuff\n");
  return c;
}

std::string string_of_cre(const cre& c) {
  const std::int64_t hs = header_size(c.cre_header);
  if (static_cast<std::int64_t>(c.cre_header.size()) < hs) out_of_range();
  const int entries = slot_entries(c.cre_header);

  std::int64_t memorized_total = 0;
  for (const auto& m : c.memorization) memorized_total += static_cast<std::int64_t>(m.memorized.size());
  std::int64_t effects_bytes = 0;
  for (const auto& e : c.effects.list) effects_bytes += static_cast<std::int64_t>(e.size());

  const std::int64_t known_off = hs;
  const std::int64_t info_off = known_off + known_size * static_cast<std::int64_t>(c.known_spells.size());
  const std::int64_t memorized_off = info_off + mem_info_size * static_cast<std::int64_t>(c.memorization.size());
  const std::int64_t effects_off = memorized_off + memorized_size * memorized_total;
  const std::int64_t items_off = effects_off + effects_bytes;
  const std::int64_t slots_off = items_off + item_size * static_cast<std::int64_t>(c.items.size());
  const std::int64_t total = slots_off + 2 * entries;

  std::string out;
  out.reserve(static_cast<std::size_t>(total));
  out.append(c.cre_header, 0, static_cast<std::size_t>(hs));
  Util::write_int(out, hs - known_off_at, known_off);
  Util::write_int(out, hs - known_count_at, static_cast<std::int64_t>(c.known_spells.size()));
  Util::write_int(out, hs - mem_info_off_at, info_off);
  Util::write_int(out, hs - mem_info_count_at, static_cast<std::int64_t>(c.memorization.size()));
  Util::write_int(out, hs - memorized_off_at, memorized_off);
  Util::write_int(out, hs - memorized_count_at, memorized_total);
  Util::write_int(out, hs - slots_off_at, slots_off);
  Util::write_int(out, hs - items_off_at, items_off);
  Util::write_int(out, hs - items_count_at, static_cast<std::int64_t>(c.items.size()));
  Util::write_int(out, hs - effects_off_at, effects_off);
  Util::write_int(out, hs - effects_count_at, static_cast<std::int64_t>(c.effects.list.size()));

  for (const auto& k : c.known_spells) {
    Util::add_resref(out, k.name);
    Util::add_short(out, k.level);
    Util::add_short(out, k.kind);
  }
  std::int64_t first = 0;
  for (const auto& m : c.memorization) {
    Util::add_short(out, m.mem_level);
    Util::add_short(out, m.mem_count);
    Util::add_short(out, m.mem_count_after_effects);
    Util::add_short(out, m.mem_kind);
    Util::add_int(out, first);
    Util::add_int(out, static_cast<std::int64_t>(m.memorized.size()));
    first += static_cast<std::int64_t>(m.memorized.size());
  }
  for (const auto& m : c.memorization)
    for (const auto& sp : m.memorized) {
      Util::add_resref(out, sp.name);
      Util::add_int(out, sp.memorized ? 1 : 0);
    }
  for (const auto& e : c.effects.list) out += e;

  std::array<int, max_slot_entries> slot_table;
  slot_table.fill(0xFFFF);
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const item& it = c.items[i];
    Util::add_resref(out, it.name);
    Util::add_short(out, it.record.expiry);
    Util::add_short(out, it.record.charges1);
    Util::add_short(out, it.record.charges2);
    Util::add_short(out, it.record.charges3);
    Util::add_int(out, it.record.item_flags);
    for (int k : it.record.slots) {
      if (k < 0 || k >= entries) out_of_range();
      slot_table[static_cast<std::size_t>(k)] = static_cast<int>(i);
    }
  }
  slot_table[static_cast<std::size_t>(entries - 2)] = c.selected_weapon;
  slot_table[static_cast<std::size_t>(entries - 1)] = c.selected_ability;
  for (int k = 0; k < entries; ++k) Util::add_short(out, slot_table[static_cast<std::size_t>(k)]);
  return out;
}

}  // namespace Cre
