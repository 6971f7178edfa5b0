// Tlk: string tables (dialog.tlk and dialogf.tlk, "TLK V1  ").
//
// A table is a plain value (a vector of entries) owned by whoever loaded it,
// normally the game record. This unit reads and writes table files, prints
// entries for listings and generated sources, searches tables for an
// existing text, and turns new strings into table entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/util.h"

namespace Tlk {

struct tlk_entry {
  int flags = 0;       // the 16-bit flags word
  std::string sound;   // sound resource name, up to 8 bytes, empty for none
  int volume = 0;
  int pitch = 0;
  Util::Shared_string text;  // any bytes, no terminator; entries read from the
                             // same bytes of a file share one copy
  bool operator==(const tlk_entry&) const = default;
};

using tlk = std::vector<tlk_entry>;

// A new string as the source languages write it.
struct lse {
  std::string lse_male;
  std::string lse_male_sound;
  std::string lse_female;
  std::string lse_female_sound;
  bool operator==(const lse&) const = default;
};
// Hashes all four fields, for tables keyed by a new string.
struct lse_hash {
  std::size_t operator()(const lse& s) const noexcept;
};

// The entry that fills the new slots of a grown table.
inline const tlk_entry blank_entry{};

// The single entry of a table read from a file with no entries.
tlk_entry default_entry();

// Files up to this size are read whole and decoded in memory; larger ones
// are read entry by entry.
constexpr std::int64_t small_tlk_limit = 16777211;

// ---------------------------------------------------------------------------
// Reading and writing

tlk load_tlk(const std::string& file);
tlk load_small_fast_tlk(const std::string& file);
tlk load_big_slow_tlk(const std::string& file);

// Decodes a whole table file held in memory; `file` names it in messages.
// This is the body of load_small_fast_tlk.
tlk tlk_of_string(const std::string& file, std::string_view bytes);

// The texts a reader has made so far, by their place in the file: entries
// that point at the same bytes get one shared copy. Tables laid out in
// order (each text after the one before) never repeat a place and are read
// without looking anything up.
class Shared_texts {
 public:
  template <class Make>
  Util::Shared_string get(std::int64_t at, std::int64_t length, Make&& make) {
    if (in_order_ && at >= end_) {
      end_ = at + length;
      in_order_texts_.emplace_back(key_of(at, length), Util::Shared_string(make()));
      return in_order_texts_.back().second;
    }
    if (in_order_) {
      // The first text that does not follow the one before: from here on
      // every text is looked up by its place.
      in_order_ = false;
      seen_.reserve(2 * in_order_texts_.size());
      for (auto& [key, text] : in_order_texts_) seen_.emplace(key, std::move(text));
      in_order_texts_ = {};
    }
    auto [it, fresh] = seen_.try_emplace(key_of(at, length));
    if (fresh) it->second = Util::Shared_string(make());
    return it->second;
  }

 private:
  static std::uint64_t key_of(std::int64_t at, std::int64_t length) {
    return (static_cast<std::uint64_t>(at) << 32) ^ static_cast<std::uint64_t>(length);
  }
  bool in_order_ = true;
  std::int64_t end_ = 0;
  std::vector<std::pair<std::uint64_t, Util::Shared_string>> in_order_texts_;
  std::unordered_map<std::uint64_t, Util::Shared_string> seen_;
};

// The frame both readers share: `decode` fills the table; a failure in it
// is reported as "ERROR unmarshaling TLK file [file]" and passed on; the
// entry count is logged and a table without entries gets the default entry.
tlk decode_entries(const std::string& file, const std::function<void(tlk&)>& decode);

// The file bytes of a table (language identifier 0, texts in index order).
std::string string_of_tlk(const tlk& t);

// Writes the table to a channel the caller opened, closes it, and reports
// "[name] created, N string entries".
void save_tlk(const std::string& name, const tlk& t, Util::Out_channel& oc);

// Writes the table to `target` through a temporary file beside it that is
// renamed into place only when complete, so the player's table is never
// left half-written.
void save_tlk(const std::string& target, const tlk& t);

inline tlk null_tlk() { return {}; }

// ---------------------------------------------------------------------------
// Printing

// Entry i as text: quoted (with " [SOUND]" when it has a sound) or plain;
// "<Invalid Strref i>" for an index outside the table.
std::string pretty_print_q(const tlk& t, std::int64_t i, bool quote);
inline std::string pretty_print(const tlk& t, std::int64_t i) { return pretty_print_q(t, i, true); }
// pretty_print with every CR and LF removed.
std::string one_line_pretty_print(const tlk& t, std::int64_t i);
// "" when there is no table (no dialogf.tlk), else pretty_print.
std::string pretty_print_opt(const std::optional<tlk>& t, std::int64_t i);
std::string pretty_print_opt(const tlk* t, std::int64_t i);
// The entry's text cut to `max_len` bytes (ending in "...") and quoted.
std::string short_print(const tlk_entry& e, std::int64_t max_len);

// The text enclosed in the first delimiter that can hold it: ~, ", %, or
// ~~~~~. Fails with "cannot put Varnu quotes around TEXT" when none can.
std::string varnu_quotify(std::string_view text);

// ---------------------------------------------------------------------------
// Searching

// The text-to-index search table over a table's texts. It keeps each
// text's 64-bit hash with its index, not a copy of the text (a copy would
// double the memory a large table touches on loading). A lookup gives only
// indices whose entry holds the text asked for now: an entry changed in
// place after it was added is found neither under its old text nor under
// its new one.
class search_table {
 public:
  search_table() = default;
  explicit search_table(const tlk& t) { add_all(t); }

  void clear();
  // Adds every entry's text with its index, in ascending index order.
  void add_all(const tlk& t);
  void add(std::string_view text, int index);
  // Every index added under `text`, the most recently added first. `t` is
  // the table the indices belong to, as it is now.
  std::vector<int> find_all(std::string_view text, const tlk& t) const;
  // The most recently added index under `text` that `accept` takes; -1
  // when there is none.
  int find_newest(std::string_view text, const tlk& t, const std::function<bool(int)>& accept) const;
  std::size_t size() const { return entries_.size(); }

 private:
  template <class F>
  void for_each_candidate(std::string_view text, const tlk& t, F&& f) const;
  struct item {
    std::uint64_t hash;
    int index;
  };
  void rehash(std::size_t slots);
  void place(std::uint32_t item_no);

  std::vector<item> entries_;         // in the order added
  std::vector<std::uint32_t> slots_;  // open addressing: item number + 1, 0 empty
};

// Does entry i of `t` (and of `female`, when given) hold this string?
bool is_it(const lse& s, const tlk& t, const tlk* female, std::int64_t i);

// The lowest matching index; Not_found when none matches.
int find_string(const lse& s, const tlk& t, const tlk* female);
inline int find_string(const lse& s, const tlk& t, const std::optional<tlk>& female) {
  return find_string(s, t, female ? &*female : nullptr);
}

// The highest matching index among those the search table lists under the
// male text; Not_found when none matches.
int find_string_fast(const lse& s, const tlk& t, const tlk* female, const search_table& st);
// The same, -1 when there is none (for callers that usually miss).
int find_string_index(const lse& s, const tlk& t, const tlk* female, const search_table& st);
inline int find_string_fast(const lse& s, const tlk& t, const std::optional<tlk>& female,
                            const search_table& st) {
  return find_string_fast(s, t, female ? &*female : nullptr, st);
}

// (male entry, female entry) of a new string: flags 7, volume and pitch 0.
std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& s);

}  // namespace Tlk
