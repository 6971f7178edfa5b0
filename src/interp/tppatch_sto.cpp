// Store patches: ADD_STORE_ITEM and REMOVE_STORE_ITEM on the items a store
// sells. Every store is read with one layout, whatever its version.
#include <algorithm>
#include <array>

#include "core/errors.h"
#include "core/regexp.h"
#include "core/util.h"
#include "interp/tppatch_formats.h"

namespace Tpwork {

namespace {

// One entry as add_store_item builds it: the name at 0, three 16-bit charges at 10, 12 and 14,
// then 32-bit flags, stock and supply at 16, 20 and 24, which ends at 28.
constexpr std::int64_t entry_size = 28;
constexpr std::int64_t sale_off_at = 52, sale_count_at = 56;
// Tables that may lie behind the items for sale: the item types the store
// buys, the drinks and the cures.
constexpr std::array<std::int64_t, 3> moved_offsets = {44, 112, 76};
// The end of the last header field the patches use.
constexpr std::int64_t header_end = 116;

// The values are bits that add up: 1 + 2 gives 3 and 1 + 4 gives 5. A combination has to be listed
// here as a word of its own.
const std::array<keyword_value, 6> store_flag_words = {{
    {"NONE", 0},
    {"IDENTIFIED", 1},
    {"UNSTEALABLE", 2},
    {"IDENTIFIED&UNSTEALABLE", 3},
    {"STOLEN", 4},
    {"IDENTIFIED&STOLEN", 5},
}};

// Where the items for sale start, as a byte offset into the store, and how many entries follow.
struct sale_table {
  std::int64_t off, count;
};

// Both patches call this before they change anything, and their loops over the entries rely on its
// checks. The header end of 116 is the highest adjusted field, at 112, plus its four bytes.
sale_table sale_table_of(const Patch_bytes& b) {
  // The values are dropped here; the fields are read early so that a bad one shows up before any
  // edit.
  for (std::int64_t at : moved_offsets) (void)b.int32(at, "table offset");
  sale_table t{b.int32(sale_off_at, "items-for-sale offset"), b.int32(sale_count_at, "items-for-sale count")};
  if (Util::debug_mode)
    Util::log_and_print("Trying to String.sub buff %d %d\n", t.off, entry_size * t.count);
  b.check_table(t.off, t.count, entry_size, "items-for-sale table");
  if (Util::debug_mode) Util::log_and_print("Done String.sub\n");
  // Entries put in or taken out in front of the header's last field would
  // move the very fields being adjusted.
  if (t.off < header_end)
    b.fail(Util::sprintf("the items-for-sale table at offset %ld overlaps the header", static_cast<long>(t.off)));
  return t;
}

// Shifts by the given number of bytes each table that starts at or behind the items for sale. With
// that table at 156 and one entry added, an offset of 240 becomes 268, while one of 120 stays.
void move_offsets(Patch_bytes& b, std::int64_t table, std::int64_t by) {
  for (std::int64_t at : moved_offsets) {
    const std::int64_t off = b.int32(at, "table offset");
    if (off >= table) b.set_int32(at, off + by, "table offset");
  }
}

// AFTER and BEFORE words: the text cut at every single blank or tab.
std::vector<std::string> position_words(const std::string& text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final word is stored too. Two
  // blanks in a row give an empty word between them.
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == ' ' || text[i] == '\t') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return words;
}

// The entry the new one goes after or before: the first entry that the
// first word matching any entry matches.
std::optional<std::int64_t> placed_by(const Patch_bytes& b, const sale_table& t, const std::string& text) {
  // The order of the words outranks the order of the entries: for "B A" in a store that lists A
  // before B, the answer is the index of B.
  for (const std::string& word : position_words(text)) {
    std::string pattern = word.substr(0, 8);
    // Names shorter than eight characters are filled up with the wildcard, so "SW1H" becomes
    // "SW1H....".
    pattern.resize(8, '.');
    const Regexp::regexp re = Regexp::compile_case_fold(pattern);
    for (std::int64_t i = 0; i < t.count; ++i) {
      std::string_view field = b.view(t.off + entry_size * i, 8, "item name");
      if (Util::debug_mode) Util::log_and_print("Item %d is \"%s\"\n", i, field);
      if (Regexp::string_match(re, field, 0)) return i;
    }
  }
  return std::nullopt;
}

}  // namespace

// An unknown word warns and counts as no flags, so the item is still added.
int store_flags(const std::string& word) {
  const std::string w = Util::uppercase(word);
  if (std::optional<int> v = keyword_of(store_flag_words, w)) return *v;
  keyword_warning(Util::sprintf("WARNING: ADD_STORE_ITEM: Unknown flag %s.  Defaulting to 0 for flags.\n", w));
  return 0;
}

// A missing word means limited supply, without a warning.
int store_supply(const std::optional<std::string>& word) {
  if (!word) return 0;
  const std::string w = Util::uppercase(*word);
  if (w == "LIMITED") return 0;
  if (w == "UNLIMITED") return 1;
  keyword_warning(
      Util::sprintf("WARNING: ADD_STORE_ITEM: Unknown value %s. Defaulting to 0 (limited) for supply.\n", w));
  return 0;
}

void add_store_item(const std::string& file, std::string& buffer, const store_item& item) {
  const std::string name = name_for_field("ADD_STORE_ITEM", "item name", Util::uppercase(item.name), 28);
  std::string entry(entry_size, '\0');
  Util::write_resref(entry, 0, name);
  // Only the low 16 bits are kept, so a charge of -1 is stored as 65535.
  Util::write_short(entry, 10, item.charge1 & 0xFFFF);
  Util::write_short(entry, 12, item.charge2 & 0xFFFF);
  Util::write_short(entry, 14, item.charge3 & 0xFFFF);
  Util::write_int(entry, 16, item.flags);
  Util::write_int32(entry, 20, item.stock);
  Util::write_int(entry, 24, item.supply);

  // The edits go to a copy that replaces the buffer at the very end, so a failure on the way
  // leaves the store as it was.
  std::string work = buffer;
  Patch_bytes b("ADD_STORE_ITEM", file, work);
  const sale_table t = sale_table_of(b);
  std::optional<std::int64_t> same;
  // There is no early exit, so among duplicates the last one is taken.
  for (std::int64_t i = 0; i < t.count; ++i)
    if (b.name8(t.off + entry_size * i, "item name") == name) same = i;
  if (same) {
    if (!item.replace) {
      Util::log_and_print("%s.ITM is already in the store.  Skipping...\n", name);
      return;
    }
    // Replacing overwrites the entry where it stands. Count and offsets stay valid, and the
    // requested place is not used.
    b.set_bytes(t.off + entry_size * *same, entry, "item entry");
    buffer = std::move(work);
    return;
  }

  Util::log_and_print("Patching %s.ITM into store...\n", name);
  std::int64_t place = 0;
  switch (item.place.where) {
    case store_place::first: place = 0; break;
    case store_place::last: place = t.count; break;
    case store_place::after:
    case store_place::before: {
      const bool after = item.place.where == store_place::after;
      if (std::optional<std::int64_t> i = placed_by(b, t, item.place.text)) {
        // The place is the index the new entry will have, from 0 to the old count. After entry 2
        // means place 3, which is 84 bytes into the table.
        place = after ? *i + 1 : *i;
      } else {
        Util::log_and_print("Not found space for %s %s %s.\n", name, after ? "after" : "before", item.place.text);
        place = 0;
      }
      break;
    }
  }
  move_offsets(b, t.off, entry_size);
  b.set_int32(sale_count_at, t.count + 1, "items-for-sale count");
  b.insert(t.off + entry_size * place, entry, "items-for-sale table");
  buffer = std::move(work);
}

// Entry names are upper-cased before the comparison, so the given names must already be in upper
// case. Every entry that matches goes, duplicates included.
void remove_store_items(const std::string& file, std::string& buffer, const std::vector<std::string>& names) {
  std::string work = buffer;
  Patch_bytes b("REMOVE_STORE_ITEM", file, work);
  const sale_table t = sale_table_of(b);
  std::string kept;
  std::int64_t dropped = 0;
  for (std::int64_t i = 0; i < t.count; ++i) {
    const std::int64_t at = t.off + entry_size * i;
    if (std::find(names.begin(), names.end(), Util::uppercase(b.name8(at, "item name"))) != names.end())
      ++dropped;
    else
      kept += b.view(at, entry_size, "item entry");
  }
  if (dropped == 0) return;
  std::string out;
  out.reserve(work.size() - static_cast<std::size_t>(entry_size * dropped));
  out += b.view(0, t.off, "store");
  out += kept;
  // The end is reckoned with the old count, because the tail is copied from the unedited bytes.
  const std::int64_t end = t.off + entry_size * t.count;
  out += b.view(end, b.size() - end, "store");
  Patch_bytes o("REMOVE_STORE_ITEM", file, out);
  // The header was copied unchanged, so its offsets still describe the old layout. Two dropped
  // entries move the tables behind by -56.
  move_offsets(o, t.off, -entry_size * dropped);
  o.set_int32(sale_count_at, t.count - dropped, "items-for-sale count");
  buffer = std::move(out);
}

}  // namespace Tpwork
