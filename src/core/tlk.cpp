// String tables: decoding, encoding, printing and searching in memory. The
// file side (readers by size, the seek reader, saving) is in tlk_file.cpp.

#include "core/tlk.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace Tlk {

namespace {

// Turns the bytes of a string table into a vector of entries and back, formats entries for
// listings, and finds the index of a text. The bytes are a header, then fixed-size records, then a
// text area that the records point into by offset and length. Decoding checks these ranges before
// it copies a text, and encoding lays the texts out afresh in index order. The search side stores
// hashes and indices only, so each lookup is also given the table and compares with the text it
// holds now.
constexpr std::string_view signature = "TLK V1  ";
// The entry count is at byte 10 and the start of the text area at byte 14, four bytes each, so the
// records begin at 18.
constexpr std::int64_t header_size = 18;
// Offsets in a record: flags 0, sound 2, volume 10, pitch 14, text offset 18, text length 22.
// Record 2 starts at 18 + 26 * 2 = 70.
constexpr std::int64_t record_size = 26;

}  // namespace

tlk_entry default_entry() { return tlk_entry{0, "", 0, 0, "<NO TEXT>"}; }

tlk decode_entries(const std::string& file, const std::function<void(tlk&)>& decode) {
  tlk result;
  try {
    decode(result);
  } catch (...) {
    Util::log_and_print("ERROR unmarshaling TLK file [%s]", file);
    // The bare throw passes on the same exception, so callers can still tell its type.
    throw;
  }
  Util::log_or_print("[%s] %d string entries\n", file, result.size());
  if (result.empty()) {
    Util::log_or_print("[%s] creating default entry #0\n", file);
    result.push_back(default_entry());
  }
  return result;
}

tlk tlk_of_string(const std::string& file, std::string_view bytes) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (bytes.substr(0, 8) != signature) throw Failure("not a valid TLK file (wrong sig)");
  return decode_entries(file, [&](tlk& result) {
    // Widened to 64 bits so that record_size * n cannot overflow, even for the largest 32-bit
    // count.
    const std::int64_t n = Util::int32_of_str_off(bytes, 10);
    const std::int64_t str_off = Util::int32_of_str_off(bytes, 14);
    // Every record must lie inside the file before the table is allocated.
    if (n < 0 || !Util::range_ok(header_size, record_size * n, size))
      throw Invalid_argument("index out of bounds");
    // Entries may point at the same text and each gets its own copy: a
    // megabyte file whose entries all claim its whole text would take
    // gigabytes. Together the texts must fit the format, as when written.
    std::int64_t total = 0;
    // This pass only adds up lengths, before anything is allocated. An entry counts in full even
    // when it shares its bytes with another, because string_of_tlk writes every text out
    // separately.
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t r = header_size + record_size * i;
      const std::int64_t text_len = Util::int32_of_str_off(bytes, r + 22);
      if (text_len > 0 && Util::range_ok(str_off + Util::int32_of_str_off(bytes, r + 18), text_len, size))
        total += text_len;
    }
    if (total > INT32_MAX) throw Failure("string table too large for the TLK format");
    result.resize(static_cast<std::size_t>(n));
    Shared_texts shared;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t r = header_size + record_size * i;
      tlk_entry& e = result[static_cast<std::size_t>(i)];
      e.flags = Util::short_of_str_off(bytes, r);
      e.sound = Util::get_string_of_size(bytes, r + 2, 8);
      e.volume = Util::int32_of_str_off(bytes, r + 10);
      e.pitch = Util::int32_of_str_off(bytes, r + 14);
      const std::int64_t text_off = Util::int32_of_str_off(bytes, r + 18);
      const std::int64_t text_len = Util::int32_of_str_off(bytes, r + 22);
      // The text stays empty and the offset is not looked at, so an odd offset in a textless
      // record is not reported.
      if (text_len == 0) continue;
      if (Util::range_ok(str_off + text_off, text_len, size)) {
        const std::int64_t at = str_off + text_off;
        // The lambda runs only for a place not met before; a repeated offset and length gets the
        // copy already made.
        e.text = shared.get(at, text_len, [&] {
          return std::string(bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(text_len)));
        });
      } else {
        // The entry keeps its slot with an empty text, so the indices after it do not shift.
        Util::log_or_print("[%s] error with string entry %d: %d + %d %d %d\n", file, i, str_off,
                           text_off, text_len, size);
      }
    }
  });
}

std::string string_of_tlk(const tlk& t) {
  const std::int64_t n = static_cast<std::int64_t>(t.size());
  std::int64_t total = 0;
  for (const auto& e : t) total += static_cast<std::int64_t>(e.text.size());
  const std::int64_t str_off = header_size + record_size * n;
  // The format's offsets and lengths are 32-bit fields.
  if (str_off + total > INT32_MAX) throw Failure("string table too large for the TLK format");
  // Bytes 8 and 9 of the header are not written below and keep the zero of this fill.
  std::string out(static_cast<std::size_t>(str_off + total), '\0');
  std::memcpy(out.data(), signature.data(), signature.size());
  Util::write_int(out, 10, n);
  Util::write_int(out, 14, str_off);
  // Text offsets count from str_off, not from the start of the file: texts of 5, 0 and 3 bytes get
  // the offsets 0, 5 and 5.
  std::int64_t running = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const tlk_entry& e = t[static_cast<std::size_t>(i)];
    const std::int64_t r = header_size + record_size * i;
    Util::write_short(out, r, e.flags);
    Util::write_resref(out, r + 2, e.sound);
    Util::write_int(out, r + 10, e.volume);
    Util::write_int(out, r + 14, e.pitch);
    Util::write_int(out, r + 18, running);
    Util::write_int(out, r + 22, static_cast<std::int64_t>(e.text.size()));
    std::memcpy(out.data() + str_off + running, e.text.data(), e.text.size());
    running += static_cast<std::int64_t>(e.text.size());
  }
  return out;
}

// ---------------------------------------------------------------------------
// Printing

std::string varnu_quotify(std::string_view text) {
  auto wrap = [&](std::string_view d) {
    std::string r;
    r.reserve(text.size() + 2 * d.size());
    r.append(d).append(text).append(d);
    return r;
  };
  // An empty text returns here as two tildes, which is what lets the last test below call back()
  // on the text.
  if (text.find('~') == std::string_view::npos) return wrap("~");
  if (text.find('"') == std::string_view::npos) return wrap("\"");
  if (text.find('%') == std::string_view::npos) return wrap("%");
  // Inside five tildes a trailing tilde would join the closing delimiter
  // and the text would not read back as it was.
  if (text.find("~~~~~") == std::string_view::npos && text.back() != '~') return wrap("~~~~~");
  throw Failure("cannot put Varnu quotes around " + std::string(text));
}

std::string pretty_print_q(const tlk& t, std::int64_t i, bool quote) {
  if (i < 0 || i >= static_cast<std::int64_t>(t.size()))
    return Util::sprintf("<Invalid Strref %d>", i);
  const tlk_entry& e = t[static_cast<std::size_t>(i)];
  if (!quote) return e.text;
  // This throws when no delimiter fits the text, so a quoted print can fail where a plain one
  // cannot.
  std::string r = varnu_quotify(e.text);
  if (!e.sound.empty()) r.append(" [").append(e.sound).append("]");
  return r;
}

std::string one_line_pretty_print(const tlk& t, std::int64_t i) {
  std::string r = pretty_print(t, i);
  // The breaks are deleted, not replaced by spaces: a text "a", CR, LF, "b" prints as ~ab~.
  std::erase_if(r, [](char c) { return c == '\r' || c == '\n'; });
  return r;
}

std::string pretty_print_opt(const tlk* t, std::int64_t i) {
  return t ? pretty_print(*t, i) : std::string();
}

std::string pretty_print_opt(const std::optional<tlk>& t, std::int64_t i) {
  // Lends a pointer to the table inside the optional, so the table is not copied.
  return pretty_print_opt(t ? &*t : nullptr, i);
}

std::string short_print(const tlk_entry& e, std::int64_t max_len) {
  if (static_cast<std::int64_t>(e.text.size()) <= max_len) return varnu_quotify(e.text);
  // Three bytes are kept for the dots: with max_len 10, a 12-byte text gives its first 7 bytes and
  // "...". The clamp to 0 matters because a negative length would become a huge unsigned one and
  // cut nothing.
  std::string cut = e.text.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, max_len - 3)));
  cut += "...";
  return varnu_quotify(cut);
}

// ---------------------------------------------------------------------------
// Searching

namespace {

inline std::uint64_t hash_text(std::string_view s) { return std::hash<std::string_view>{}(s); }

// The slot of a hash: its bits mixed so that similar texts spread evenly.
inline std::size_t start_slot(std::uint64_t h, std::size_t mask) {
  // The mask acts as a remainder only because the number of slots is a power of two, which rehash
  // ensures.
  return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

}  // namespace

void search_table::clear() {
  entries_.clear();
  slots_.clear();
}

void search_table::rehash(std::size_t want) {
  // A request for 3 slots gives 16, and one for 36 gives 64.
  std::size_t n = std::bit_ceil(std::max<std::size_t>(want, 16));
  slots_.assign(n, 0);
  // The stored hashes are enough to place the items again, so no text is needed here.
  for (std::uint32_t k = 0; k < entries_.size(); ++k) place(k);
}

void search_table::place(std::uint32_t item_no) {
  // The probe below ends only at a free slot. Both adding methods keep at least twice as many
  // slots as items, so there is one.
  const std::size_t mask = slots_.size() - 1;
  std::size_t p = start_slot(entries_[item_no].hash, mask);
  while (slots_[p] != 0) p = (p + 1) & mask;
  slots_[p] = item_no + 1;
}

void search_table::add(std::string_view text, int index) {
  // Slots hold the item number plus 1 in 32 bits, so that sum must not wrap to 0, which means
  // empty.
  if (entries_.size() >= UINT32_MAX - 1) throw Failure("string search table full");
  // The first add makes 16 slots, which serve 8 items; the ninth asks for 4 * 9 = 36 and gets 64.
  // Asking for four times the count keeps rebuilds rare.
  if (2 * (entries_.size() + 1) > slots_.size()) rehash(4 * (entries_.size() + 1));
  // The item is appended after any rehash, which would otherwise place it once and leave the call
  // below to place it again.
  entries_.push_back(item{hash_text(text), index});
  place(static_cast<std::uint32_t>(entries_.size() - 1));
}

void search_table::add_all(const tlk& t) {
  if (entries_.size() + t.size() >= UINT32_MAX - 1) throw Failure("string search table full");
  const std::size_t first = entries_.size();
  entries_.reserve(first + t.size());
  for (std::size_t i = 0; i < t.size(); ++i)
    entries_.push_back(item{hash_text(t[i].text), static_cast<int>(i)});
  if (2 * entries_.size() > slots_.size()) {
    rehash(2 * entries_.size());  // places every item, the new ones too
    return;
  }
  // The slots are visited in no order the cache can guess: ask for each one
  // a little ahead of its use.
  const std::size_t mask = slots_.size() - 1;
  constexpr std::size_t ahead = 16;
  for (std::size_t k = first; k < entries_.size(); ++k) {
    // The last 16 items have no item that far ahead, and reading one would run past the end of
    // entries_.
    if (k + ahead < entries_.size())
      __builtin_prefetch(&slots_[start_slot(entries_[k + ahead].hash, mask)], 1);
    place(static_cast<std::uint32_t>(k));
  }
}

template <class F>
void search_table::for_each_candidate(std::string_view text, const tlk& t, F&& f) const {
  // With no slots, the mask would wrap to all ones and the probe would read outside the vector.
  if (slots_.empty()) return;
  const std::uint64_t h = hash_text(text);
  const std::size_t mask = slots_.size() - 1;
  // Items are never removed one by one, so the first empty slot proves that no further item of
  // this hash follows.
  for (std::size_t p = start_slot(h, mask); slots_[p] != 0; p = (p + 1) & mask) {
    const std::uint32_t k = slots_[p] - 1;
    const item& it = entries_[k];
    // Comparing hashes first spares a visit to the table for items that merely share the probe
    // run.
    if (it.hash != h) continue;
    // Only an entry that holds the text now is an index of it: one changed
    // since it was added no longer is, and another text of the same hash
    // never was.
    if (it.index < 0 || static_cast<std::size_t>(it.index) >= t.size() ||
        t[static_cast<std::size_t>(it.index)].text != text)
      continue;
    f(k, it.index);
  }
}

std::vector<int> search_table::find_all(std::string_view text, const tlk& t) const {
  std::vector<std::pair<std::uint32_t, int>> items;
  for_each_candidate(text, t, [&](std::uint32_t k, int index) { items.emplace_back(k, index); });
  // Most recently added first.
  std::sort(items.begin(), items.end(), std::greater<>());
  std::vector<int> found;
  found.reserve(items.size());
  for (const auto& [k, index] : items) found.push_back(index);
  return found;
}

int search_table::find_newest(std::string_view text, const tlk& t,
                              const std::function<bool(int)>& accept) const {
  // Signed and 64 bits wide, so that -1 lies below every 32-bit item number.
  std::int64_t best_k = -1;
  int best = -1;
  for_each_candidate(text, t, [&](std::uint32_t k, int index) {
    // The cheap comparison comes first, so `accept` is not asked about an item older than one it
    // has already taken.
    if (static_cast<std::int64_t>(k) > best_k && accept(index)) {
      best_k = k;
      best = index;
    }
  });
  return best_k < 0 ? -1 : best;
}

bool is_it(const lse& s, const tlk& t, const tlk* female, std::int64_t i) {
  if (i < 0 || i >= static_cast<std::int64_t>(t.size())) return false;
  const tlk_entry& m = t[static_cast<std::size_t>(i)];
  if (m.text != s.lse_male || m.sound != s.lse_male_sound) return false;
  // Without a female table the string's female fields are ignored.
  if (!female) return true;
  // The female table may be shorter than the male one; an index it lacks is a mismatch.
  if (i >= static_cast<std::int64_t>(female->size())) return false;
  const tlk_entry& f = (*female)[static_cast<std::size_t>(i)];
  return f.text == s.lse_female && f.sound == s.lse_female_sound;
}

int find_string(const lse& s, const tlk& t, const tlk* female) {
  // Scans upwards, so of matches at 3 and 9 it gives 3, where the search table filled by add_all
  // gives 9.
  for (std::size_t i = 0; i < t.size(); ++i)
    if (is_it(s, t, female, static_cast<std::int64_t>(i))) return static_cast<int>(i);
  throw Not_found();
}

int find_string_index(const lse& s, const tlk& t, const tlk* female, const search_table& st) {
  // The lookup itself goes by male text alone; is_it then checks the sounds and the female text.
  // The newest item is the highest index only if indices were added in ascending order.
  return st.find_newest(s.lse_male, t, [&](int i) { return is_it(s, t, female, i); });
}

int find_string_fast(const lse& s, const tlk& t, const tlk* female, const search_table& st) {
  const int i = find_string_index(s, t, female, st);
  if (i < 0) throw Not_found();
  return i;
}

std::size_t lse_hash::operator()(const lse& s) const noexcept {
  std::hash<std::string_view> h;
  std::size_t v = h(s.lse_male);
  // Multiplying after each field makes the order of the fields count, so swapping the male and
  // female texts normally changes the hash.
  for (std::string_view f : {std::string_view(s.lse_male_sound), std::string_view(s.lse_female),
                             std::string_view(s.lse_female_sound)})
    v = (v ^ h(f)) * 1099511628211ull;
  return v;
}

std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& s) {
  // The values follow the member order of tlk_entry: flags, sound, volume, pitch, text.
  return {tlk_entry{7, s.lse_male_sound, 0, 0, s.lse_male},
          tlk_entry{7, s.lse_female_sound, 0, 0, s.lse_female}};
}

}  // namespace Tlk
