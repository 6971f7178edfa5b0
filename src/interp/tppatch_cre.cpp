// Creature spell patches: ADD_KNOWN_SPELL, ADD_MEMORIZED_SPELL,
// REMOVE_KNOWN_SPELL, REMOVE_MEMORIZED_SPELL, REMOVE_KNOWN_SPELLS and
// REMOVE_MEMORIZED_SPELLS.
//
// The adding and clearing patches decode the creature, change its lists
// and lay it out again. The two removing patches cut entries out of the
// file's bytes and move what lies behind them: each table is read by its
// count, and only the offsets of tables at or behind the cut entry are
// lowered, so a creature whose tables are stored in another order than the
// usual one stays sound.
#include <algorithm>
#include <array>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "interp/tppatch_formats.h"

namespace Tpwork {

namespace {

constexpr std::int64_t known_size = 12;
constexpr std::int64_t group_size = 16;
constexpr std::int64_t memorized_size = 12;

// Positions of the section table, relative to its start (the header size
// minus 52).
constexpr std::int64_t known_off_at = 0, known_count_at = 4;
constexpr std::int64_t group_off_at = 8, group_count_at = 12;
constexpr std::int64_t memorized_off_at = 16, memorized_count_at = 20;
constexpr std::int64_t slots_off_at = 24, items_off_at = 28, effects_off_at = 36;
// Every table offset of the section table.
constexpr std::array<std::int64_t, 6> table_offsets = {known_off_at,  group_off_at, memorized_off_at,
                                                       slots_off_at, items_off_at, effects_off_at};

const char* offset_name(std::int64_t at) {
  switch (at) {
    case known_off_at: return "known-spell table offset";
    case group_off_at: return "memorisation-group table offset";
    case memorized_off_at: return "memorised-spell table offset";
    case slots_off_at: return "item-slot table offset";
    case items_off_at: return "item table offset";
    default: return "effect table offset";
  }
}

void debug(const char* line) {
  if (Util::debug_mode) Util::log_and_print("%s", line);
}

// The start of the section table of a version the removing patches take.
std::int64_t removal_section_table(const Patch_bytes& b) {
  std::string version(b.view(0, 8, "version"));
  if (version == "CRE V1.0") return 724 - 52;
  if (version == "CRE V9.0") return 828 - 52;
  throw Failure("ERROR: REMOVE_KNOWN_SPELL: Unknown cre version " + version);
}

// The table that entries are cut from must lie behind the header: cutting
// inside the header would move the very fields being adjusted.
void check_body_table(const Patch_bytes& b, std::int64_t header_end, std::int64_t off, std::int64_t count,
                      std::int64_t entry, const char* what) {
  b.check_table(off, count, entry, what);
  if (count > 0 && off < header_end)
    b.fail(Util::sprintf("%s at offset %ld overlaps the %ld-byte header", what, static_cast<long>(off),
                         static_cast<long>(header_end)));
}

// After `len` bytes were cut at `at`, every table that began at or behind
// the end of the cut begins `len` bytes earlier.
void lower_offsets_behind(Patch_bytes& b, std::int64_t table, std::int64_t cut_end, std::int64_t len) {
  for (std::int64_t at : table_offsets) {
    const std::int64_t off = b.int32(table + at, offset_name(at));
    if (off >= cut_end) b.set_int32(table + at, off - len, offset_name(at));
  }
}

std::vector<std::string> upper_names_of_table(const Patch_bytes& b, std::int64_t off, std::int64_t count,
                                              std::int64_t entry, const char* what) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) names.push_back(Util::uppercase(b.name8(off + entry * i, what)));
  return names;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Cre::cre decode_cre(const std::string& patch, const std::string& file, std::string_view bytes) {
  try {
    return Cre::cre_of_string(bytes);
  } catch (const Invalid_argument&) {
    throw Failure(Util::sprintf("%s: a table of the creature lies outside the %ld-byte file (file [%s])", patch,
                                static_cast<long>(bytes.size()), file));
  }
}

std::string encode_cre(const std::string& patch, const std::string& file, const Cre::cre& c) {
  std::string out;
  try {
    out = Cre::string_of_cre(c);
  } catch (const Invalid_argument& e) {
    throw Failure(Util::sprintf("%s: the creature cannot be written: %s (file [%s])", patch, e.message(), file));
  }
  if (static_cast<std::int64_t>(out.size()) > Util::max_file_size)
    throw Failure(Util::sprintf("%s: the creature would grow past %ld bytes (file [%s])", patch,
                                static_cast<long>(Util::max_file_size), file));
  return out;
}

int spell_type(const std::string& word) {
  const std::string w = Util::uppercase(word);
  if (w == "PRIEST") return 0;
  if (w == "WIZARD") return 1;
  if (w == "INNATE") return 2;
  keyword_warning(Util::sprintf("WARNING: ADD_NEW_SPELL: Unknown flag %s.  Defaulting to INNATE for spell type.\n", w));
  return 2;
}

void add_known_spell(const std::string& file, std::string& buffer, const std::string& spell, std::int32_t level,
                     const std::string& type_word) {
  debug("Attempting to ADD_KNOWN_CRE\n");
  Cre::cre c = decode_cre("ADD_KNOWN_SPELL", file, buffer);
  debug("Unmarshaled the cre\n");
  const int type = spell_type(type_word);
  const bool known = std::any_of(c.known_spells.begin(), c.known_spells.end(), [&](const Cre::known_spell& k) {
    return Util::equal_ci(k.name, spell) && k.level == level && k.kind == type;
  });
  if (!known) c.known_spells.insert(c.known_spells.begin(), Cre::known_spell{spell, level, type});
  debug("Added the spell.\n");
  buffer = encode_cre("ADD_KNOWN_SPELL", file, c);
  debug("Marshaled the cre\n");
}

void add_memorized_spell(const std::string& file, std::string& buffer, const std::string& spell,
                         std::int32_t level, const std::string& type_word, std::int32_t count) {
  Cre::cre c = decode_cre("ADD_MEMORIZED_SPELL", file, buffer);
  const int type = spell_type(type_word);
  std::vector<Cre::memorization_info*> groups;
  for (Cre::memorization_info& m : c.memorization)
    if (m.mem_level == level && m.mem_kind == type) groups.push_back(&m);
  if (count < 1 || groups.empty()) {
    buffer = encode_cre("ADD_MEMORIZED_SPELL", file, c);
    return;
  }
  // Each memorised spell takes 12 bytes: a count the file could never hold
  // fails before the lists grow.
  const std::int64_t added = static_cast<std::int64_t>(count) * static_cast<std::int64_t>(groups.size());
  if (static_cast<std::int64_t>(buffer.size()) + memorized_size * added > Util::max_file_size)
    throw Failure(Util::sprintf("ADD_MEMORIZED_SPELL: %d copies of %s would grow the creature past %ld bytes (file [%s])",
                                count, spell, static_cast<long>(Util::max_file_size), file));
  for (Cre::memorization_info* m : groups) {
    // Putting the spell in front `count` times is putting `count` copies in
    // front at once.
    m->memorized.insert(m->memorized.begin(), static_cast<std::size_t>(count), Cre::memorized_spell{spell, true});
    const int k = static_cast<int>(std::min<std::size_t>(m->memorized.size(), INT32_MAX));
    m->mem_count = std::max(m->mem_count, k);
    m->mem_count_after_effects = std::max(m->mem_count_after_effects, k);
  }
  buffer = encode_cre("ADD_MEMORIZED_SPELL", file, c);
}

void remove_known_spells_named(const std::string& file, std::string& buffer, const std::vector<std::string>& names) {
  std::string work = buffer;
  Patch_bytes b("REMOVE_KNOWN_SPELL", file, work);
  const std::int64_t table = removal_section_table(b);
  const std::int64_t header_end = table + 52;
  const std::int64_t off = b.int32(table + known_off_at, "known-spell table offset");
  const std::int64_t count = b.int32(table + known_count_at, "known-spell count");
  check_body_table(b, header_end, off, count, known_size, "known-spell table");
  // Every field the removal adjusts is read once before the first byte
  // moves, so a file that cannot be adjusted is refused untouched.
  for (std::int64_t at : table_offsets) (void)b.int32(table + at, offset_name(at));
  const std::vector<std::string> spells = upper_names_of_table(b, off, count, known_size, "known-spell table");

  std::int64_t removed = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    if (!listed(names, spells[static_cast<std::size_t>(i)])) continue;
    const std::int64_t at = off + known_size * (i - removed);
    b.erase(at, known_size, "known spell");
    lower_offsets_behind(b, table, at + known_size, known_size);
    b.set_int32(table + known_count_at, b.int32(table + known_count_at, "known-spell count") - 1,
                "known-spell count");
    ++removed;
  }
  buffer = std::move(work);
}

void remove_memorized_spells_named(const std::string& file, std::string& buffer,
                                   const std::vector<std::string>& names) {
  std::string work = buffer;
  Patch_bytes b("REMOVE_MEMORIZED_SPELL", file, work);
  const std::int64_t table = removal_section_table(b);
  const std::int64_t header_end = table + 52;
  const std::int64_t off = b.int32(table + memorized_off_at, "memorised-spell table offset");
  const std::int64_t count = b.int32(table + memorized_count_at, "memorised-spell count");
  check_body_table(b, header_end, off, count, memorized_size, "memorised-spell table");
  const std::int64_t group_count = b.int32(table + group_count_at, "memorisation-group count");
  check_body_table(b, header_end, b.int32(table + group_off_at, "memorisation-group table offset"), group_count,
                   group_size, "memorisation-group table");
  if (group_count > 0) {
    // The groups' own table must not overlap the spells being cut.
    const std::int64_t groups = b.int32(table + group_off_at, "memorisation-group table offset");
    if (count > 0 && groups < off + memorized_size * count && off < groups + group_size * group_count)
      b.fail("the memorisation-group table overlaps the memorised-spell table");
  }
  for (std::int64_t at : table_offsets) (void)b.int32(table + at, offset_name(at));
  const std::vector<std::string> spells =
      upper_names_of_table(b, off, count, memorized_size, "memorised-spell table");

  std::int64_t removed = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string& name = spells[static_cast<std::size_t>(i)];
    if (Util::debug_mode) Util::log_and_print("I'm doing %s\n", name);
    if (!listed(names, name)) continue;
    const std::int64_t k = i - removed;
    const std::int64_t at = off + memorized_size * k;
    b.erase(at, memorized_size, "memorised spell");
    lower_offsets_behind(b, table, at + memorized_size, memorized_size);
    b.set_int32(table + memorized_count_at, b.int32(table + memorized_count_at, "memorised-spell count") - 1,
                "memorised-spell count");
    // The group table may itself lie behind the cut: read it where it is now.
    const std::int64_t groups = b.int32(table + group_off_at, "memorisation-group table offset");
    for (std::int64_t g = 0; g < group_count; ++g) {
      const std::int64_t entry = groups + group_size * g;
      const std::int64_t first = b.int32(entry + 8, "memorisation group's first index");
      const std::int64_t number = b.int32(entry + 12, "memorisation group's spell count");
      if (first > k)
        b.set_int32(entry + 8, first - 1, "memorisation group's first index");
      else if (first + number > k)
        b.set_int32(entry + 12, number - 1, "memorisation group's spell count");
    }
    ++removed;
  }
  buffer = std::move(work);
}

void remove_known_spells(const std::string& file, std::string& buffer) {
  Cre::cre c = decode_cre("REMOVE_KNOWN_SPELLS", file, buffer);
  c.known_spells.clear();
  buffer = encode_cre("REMOVE_KNOWN_SPELLS", file, c);
}

void remove_memorized_spells(const std::string& file, std::string& buffer) {
  Cre::cre c = decode_cre("REMOVE_MEMORIZED_SPELLS", file, buffer);
  for (Cre::memorization_info& m : c.memorization) m.memorized.clear();
  buffer = encode_cre("REMOVE_MEMORIZED_SPELLS", file, c);
}

}  // namespace Tpwork
