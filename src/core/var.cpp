#include "core/var.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "core/arch2.h"
#include "core/errors.h"
#include "core/util.h"
#include "core/util_parse.h"

namespace Var {

namespace {

// A tuple of the array's list, hashed and compared by its contents; the
// list's nodes never move, so the set points into it.
struct Tuple_hash {
  std::size_t operator()(const index_tuple* t) const noexcept {
    std::size_t h = t->size();
    for (const std::string& part : *t) h = (h ^ std::hash<std::string>{}(part)) * 0x100000001b3ull + 0x9e37;
    return h;
  }
};
struct Tuple_equal {
  bool operator()(const index_tuple* a, const index_tuple* b) const noexcept { return *a == *b; }
};
using Tuple_set = std::unordered_set<const index_tuple*, Tuple_hash, Tuple_equal>;

// One key's bindings: the newest inline, the older ones (shadowed by local
// bindings) behind it, oldest first. A key without bindings is removed.
struct Entry {
  std::string key;
  var_value newest;
  std::vector<var_value> older;
};

// 64 bits of a key, read eight bytes at a time and mixed so that keys
// differing only in their last digits spread over the whole index.
std::uint64_t hash_of(std::string_view key) noexcept {
  constexpr std::uint64_t k = 0x9e3779b97f4a7c15ull;
  std::uint64_t h = key.size() * k;
  const char* p = key.data();
  std::size_t n = key.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * k;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// The index's slots, zeroed. A large index goes on huge pages where the
// system offers them: its slots are reached at random, and on small pages
// nearly every reach of a large index also misses the processor's cache of
// page addresses, which stalls even a prefetch.
class Slots {
 public:
  explicit Slots(std::size_t n) {
    const std::size_t bytes = n * sizeof(std::uint64_t);
    if (bytes >= huge_page) {
      // n is a power of two, so bytes is a multiple of the alignment.
      p_ = static_cast<std::uint64_t*>(std::aligned_alloc(huge_page, bytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
      if (p_) ::madvise(p_, bytes, MADV_HUGEPAGE);
#endif
    } else {
      p_ = static_cast<std::uint64_t*>(std::malloc(bytes));
    }
    if (!p_) throw std::bad_alloc();
    std::memset(p_, 0, bytes);
    n_ = n;
  }
  ~Slots() { std::free(p_); }
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  void swap(Slots& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
  }
  std::size_t size() const { return n_; }
  std::uint64_t& operator[](std::size_t i) { return p_[i]; }
  const std::uint64_t& operator[](std::size_t i) const { return p_[i]; }

 private:
  static constexpr std::size_t huge_page = std::size_t{2} << 20;
  std::uint64_t* p_ = nullptr;
  std::size_t n_ = 0;
};

// Key -> bindings. The keys live in a dense array; the index is a
// power-of-two array of slots, each 0 (free) or a key's 32-bit hash above
// its position in the array plus one, probed linearly and kept at most half
// full, so that a lookup touches one slot line and one key.
class Table {
 public:
  Table() : slots_(initial_slots) {}

  const Entry* find(std::string_view key) const {
    const std::size_t s = slot_of(key, hash32(key));
    return s == npos ? nullptr : &entries_[index(slots_[s])];
  }
  Entry* find(std::string_view key) { return const_cast<Entry*>(std::as_const(*this).find(key)); }

  // The key's entry, made (bound to 0 until the caller binds it) when
  // there is none; `made` says which.
  Entry& find_or_add(std::string_view key, bool& made) {
    const std::uint32_t h = hash32(key);
    const std::size_t s = slot_of(key, h);
    made = s == npos;
    if (!made) return entries_[index(slots_[s])];
    reserve(1);
    entries_.push_back(Entry{std::string(key), var_value{}, {}});
    place(h, entries_.size() - 1);
    return entries_.back();
  }

  void erase(std::string_view key) {
    std::size_t s = slot_of(key, hash32(key));
    if (s == npos) return;
    const std::size_t gone = index(slots_[s]);
    // Backward-shift deletion keeps every probe sequence unbroken.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (s + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
      const std::size_t home = (slots_[j] >> 32) & mask;
      const bool stays = s <= j ? (s < home && home <= j) : (s < home || home <= j);
      if (stays) continue;
      slots_[s] = slots_[j];
      s = j;
    }
    slots_[s] = 0;
    // The last key moves into the hole; its slot follows it.
    const std::size_t last = entries_.size() - 1;
    if (gone != last) {
      const std::uint32_t lh = hash32(entries_[last].key);
      std::size_t j = lh & mask;
      while (index(slots_[j]) != last) j = (j + 1) & mask;
      slots_[j] = (static_cast<std::uint64_t>(lh) << 32) | (gone + 1);
      entries_[gone] = std::move(entries_[last]);
    }
    entries_.pop_back();
  }

  // Fetches the key's first slot into the cache.
  void prefetch(std::string_view key) const {
    __builtin_prefetch(&slots_[hash32(key) & (slots_.size() - 1)]);
  }

  void clear() {
    entries_.clear();
    Slots fresh(initial_slots);
    slots_.swap(fresh);
  }

  // Room for `more` keys beyond those held: the index is regrown once.
  void reserve(std::size_t more) {
    const std::size_t want = entries_.size() + more;
    if (want * 2 <= slots_.size()) return;
    std::size_t n = slots_.size();
    while (want * 2 > n) n *= 2;
    Slots old(n);
    old.swap(slots_);
    const std::size_t mask = n - 1;
    for (std::size_t i = 0; i < old.size(); ++i) {
      const std::uint64_t v = old[i];
      if (v == 0) continue;
      std::size_t j = (v >> 32) & mask;
      while (slots_[j] != 0) j = (j + 1) & mask;
      slots_[j] = v;
    }
    if (more > 1) entries_.reserve(want);
  }

 private:
  static constexpr std::size_t initial_slots = 512;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static std::uint32_t hash32(std::string_view key) noexcept {
    const std::uint64_t h = hash_of(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  static std::size_t index(std::uint64_t slot) noexcept {
    return static_cast<std::size_t>(slot & 0xffffffffu) - 1;
  }

  // The slot holding the key, or npos.
  std::size_t slot_of(std::string_view key, std::uint32_t h) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = h & mask;; j = (j + 1) & mask) {
      const std::uint64_t v = slots_[j];
      if (v == 0) return npos;
      if (static_cast<std::uint32_t>(v >> 32) == h && entries_[index(v)].key == key) return j;
    }
  }

  void place(std::uint32_t h, std::size_t i) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t j = h & mask;
    while (slots_[j] != 0) j = (j + 1) & mask;
    slots_[j] = (static_cast<std::uint64_t>(h) << 32) | (i + 1);
  }

  std::vector<Entry> entries_;
  Slots slots_;
};

struct Store {
  Table vars;
  std::unordered_map<std::string, std::list<index_tuple>> arrays;
  std::unordered_map<std::string, Tuple_set> members;  // the tuples of each list
  std::string key;  // where %NAME% keys are spelled out, reused
  bool platform_set = false;
  Store() {
    arrays.reserve(255);
    members.reserve(255);
  }
};

Store& raw_store() {
  static Store s;
  return s;
}

// The store as every operation sees it: on first use the built-in
// constants and then the platform variables are bound, in that order.
Store& store() {
  Store& s = raw_store();
  if (!s.platform_set) {
    // Start-up work, done before any option could ask for traces.
    s.platform_set = true;
    bool trace = debug_assign;
    debug_assign = false;
    all_the_assoc();
    Arch2::associate_these();
    debug_assign = trace;
  }
  return s;
}

// %NAME%, spelled out in the store's reused buffer.
std::string_view key_of(Store& s, std::string_view name) {
  s.key.assign(1, '%').append(name).push_back('%');
  return s.key;
}

// Replaces the newest binding, or makes the first.
void replace_newest(Table& t, std::string_view key, std::int32_t v) {
  bool made;
  t.find_or_add(key, made).newest = v;
}

void replace_newest(Table& t, std::string_view key, std::string_view v) {
  bool made;
  Entry* e = t.find(key);
  if (!e) {
    // Copied before the key is added: the text may lie in the store.
    std::string text(v);
    t.find_or_add(key, made).newest = std::move(text);
  } else if (auto* str = std::get_if<std::string>(&e->newest)) {
    str->assign(v.data(), v.size());
  } else {
    e->newest = std::string(v);
  }
}

void push(Table& t, std::string_view key, var_value v) {
  bool made;
  Entry& e = t.find_or_add(key, made);
  if (!made) e.older.push_back(std::move(e.newest));
  e.newest = std::move(v);
}

const var_value& newest(std::string_view key) {
  const Entry* e = store().vars.find(key);
  if (!e) throw Not_found();
  return e->newest;
}

}  // namespace

std::string text_of(const var_value& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
  return std::get<std::string>(v);
}

const var_value* find(std::string_view key) {
  const Entry* e = store().vars.find(key);
  return e ? &e->newest : nullptr;
}

const var_value* find_variable(std::string_view name) {
  Store& s = store();
  const Entry* e = s.vars.find(key_of(s, name));
  return e ? &e->newest : nullptr;
}

void reserve(std::size_t more) { store().vars.reserve(more); }

void prefetch_variable(std::string_view name) {
  Store& s = store();
  s.vars.prefetch(key_of(s, name));
}

const std::unordered_map<std::string, std::list<index_tuple>>& arrays() { return store().arrays; }

void record_array_index(const std::string& array, const index_tuple& index) {
  Store& s = store();
  Tuple_set& seen = s.members[array];
  if (seen.count(&index)) return;
  std::list<index_tuple>& l = s.arrays[array];
  l.push_front(index);
  seen.insert(&l.front());
}

void declare_array(const std::string& array) {
  Store& s = store();
  s.members[array];
  s.arrays[array];
}

void clear_array(const std::string& array) {
  Store& s = store();
  s.members.erase(array);
  s.arrays.erase(array);
}

void clear_arrays() {
  Store& s = store();
  s.members.clear();
  s.arrays.clear();
}

void set_int32(std::string_view name, std::int32_t value) {
  Store& s = store();
  const std::string_view key = key_of(s, name);
  if (debug_assign) Util::log_and_print("SET %s = %ld\n", key, value);
  replace_newest(s.vars, key, value);
}

void set_string(std::string_view name, std::string_view value) {
  Store& s = store();
  const std::string_view key = key_of(s, name);
  if (debug_assign) Util::log_and_print("SET %s = ~%s~\n", key, value);
  replace_newest(s.vars, key, value);
}

void add_local_int32(std::string_view name, std::int32_t value) {
  Store& s = store();
  const std::string_view key = key_of(s, name);
  if (debug_assign) Util::log_and_print("SET %s = %ld\n", key, value);
  push(s.vars, key, value);
}

void add_local_string(std::string_view name, std::string_view value) {
  Store& s = store();
  const std::string_view key = key_of(s, name);
  if (debug_assign) Util::log_and_print("LOCAL_SET %s = ~%s~\n", key, value);
  push(s.vars, key, std::string(value));
}

void remove_local(std::string_view name) {
  Store& s = store();
  const std::string_view key = key_of(s, name);
  Entry* e = s.vars.find(key);
  if (!e) return;
  if (e->older.empty()) {
    s.vars.erase(key);
    return;
  }
  e->newest = std::move(e->older.back());
  e->older.pop_back();
}

std::int32_t get_int32(std::string_view key) {
  const var_value& v = newest(key);
  if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
  if (auto n = int32_of_literal(std::get<std::string>(v))) return *n;
  throw Failure("int_of_string");
}

std::string get_string_exact(std::string_view key) { return text_of(newest(key)); }

bool is_set(std::string_view key) { return store().vars.find(key) != nullptr; }

std::string get_string(std::string_view text) {
  Store& s = store();
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t i = text.find('%', pos);
    if (i == std::string_view::npos) break;
    // A reference needs at least one byte other than '%' before the closing
    // sign; "%%" starts none, so the scan moves on to the second sign.
    if (i + 1 >= text.size() || text[i + 1] == '%') {
      out.append(text, pos, i + 1 - pos);
      pos = i + 1;
      continue;
    }
    size_t j = text.find('%', i + 1);
    if (j == std::string_view::npos) break;  // no partner: nothing matches later either
    const std::string_view key = text.substr(i, j + 1 - i);
    const Entry* e = s.vars.find(key);
    out.append(text, pos, i - pos);
    if (e) {
      // Appended in place: no copy of the value on the way.
      if (const auto* str = std::get_if<std::string>(&e->newest))
        out += *str;
      else
        out += std::to_string(std::get<std::int32_t>(e->newest));
    } else {
      out += key;
    }
    pos = j + 1;
  }
  out.append(text, pos, std::string_view::npos);
  if (debug_assign) Util::log_and_print("GET ~%s~ = ~%s~\n", std::string(text), out);
  return out;
}

void clear_var() { store().vars.clear(); }

void assoc(std::string_view bare_name, std::int32_t value) { replace_newest(raw_store().vars, bare_name, value); }

const std::vector<std::pair<const char*, std::int32_t>>& builtin_constants() {
  static const std::vector<std::pair<const char*, std::int32_t>> table{
      {"AREA_CITY", 252},
      {"AREA_DAY", 260},
      {"AREA_DUNGEON", 256},
      {"AREA_FOREST", 248},
      {"AREA_NIGHT", 264},
      {"ATTACK1", 220},
      {"ATTACK2", 224},
      {"ATTACK3", 228},
      {"ATTACK4", 232},
      {"BATTLE_CRY1", 200},
      {"BATTLE_CRY2", 204},
      {"BATTLE_CRY3", 208},
      {"BATTLE_CRY4", 212},
      {"BATTLE_CRY5", 216},
      {"BIO", 460},
      {"BORED", 196},
      {"COMPLIMENT1", 352},
      {"COMPLIMENT2", 356},
      {"COMPLIMENT3", 360},
      {"CRITICAL_HIT", 424},
      {"CRITICAL_MISS", 428},
      {"DAMAGE", 236},
      {"DESC", 84},
      {"DIALOGUE_DEFAULT", 412},
      {"DIALOGUE_HOSTILE", 408},
      {"DYING", 240},
      {"EXISTANCE1", 444},
      {"EXISTANCE2", 448},
      {"EXISTANCE3", 452},
      {"EXISTANCE4", 456},
      {"EXISTANCE5", 460},
      {"HAPPY", 172},
      {"HURT", 244},
      {"IDENTIFIED_DESC", 84},
      {"INITIAL_MEETING", 164},
      {"INSULT", 340},
      {"INTERACTION1", 320},
      {"INTERACTION2", 324},
      {"INTERACTION3", 328},
      {"INTERACTION4", 332},
      {"INTERACTION5", 336},
      {"INVENTORY_FULL", 436},
      {"LEADER", 188},
      {"MISCELLANEOUS", 384},
      {"MORALE", 168},
      {"NAME1", 8},
      {"NAME2", 12},
      {"PICKED_POCKET", 440},
      {"REACT_TO_DIE_GENERAL", 376},
      {"REACT_TO_DIE_SPECIFIC", 380},
      {"RESPONSE_TO_COMPLIMENT2", 388},
      {"RESPONSE_TO_COMPLIMENT3", 392},
      {"RESPONSE_TO_INSULT1", 396},
      {"RESPONSE_TO_INSULT2", 400},
      {"RESPONSE_TO_INSULT3", 404},
      {"SELECT_ACTION1", 292},
      {"SELECT_ACTION2", 296},
      {"SELECT_ACTION3", 300},
      {"SELECT_ACTION4", 304},
      {"SELECT_ACTION5", 308},
      {"SELECT_ACTION6", 312},
      {"SELECT_ACTION7", 316},
      {"SELECT_COMMON1", 268},
      {"SELECT_COMMON2", 272},
      {"SELECT_COMMON3", 276},
      {"SELECT_COMMON4", 280},
      {"SELECT_COMMON5", 284},
      {"SELECT_COMMON6", 288},
      {"SELECT_RARE1", 416},
      {"SELECT_RARE2", 420},
      {"SPECIAL1", 364},
      {"SPECIAL2", 368},
      {"SPECIAL3", 372},
      {"TARGET_IMMUNE", 432},
      {"TIRED", 192},
      {"UNHAPPY_ANNOYED", 176},
      {"UNHAPPY_BREAKING", 184},
      {"UNHAPPY_SERIOUS", 180},
      {"UNIDENTIFIED_DESC", 80},
      {"HIDDEN_IN_SHADOWS", 444},
      {"SPELL_DISRUPTED", 448},
      {"SET_A_TRAP", 452},
      {"STORE_NAME", 12},
      {"SCRIPT_OVERRIDE", 584},
      {"SCRIPT_CLASS", 592},
      {"SCRIPT_RACE", 600},
      {"SCRIPT_GENERAL", 608},
      {"SCRIPT_DEFAULT", 616},
      {"DEATHVAR", 640},
      {"DIALOG", 716},
      {"AREA_SCRIPT", 148},
      {"SCRIPT_AREA", 148},
      {"PORTRAIT_SMALL", 52},
      {"PORTRAIT_LARGE", 60},
      {"DIALOG_DEFAULT", 412},
      {"DIALOG_HOSTILE", 408},
      {"UNHAPPY_BREAKING_POINT", 184}
      };
  return table;
}

void all_the_assoc() {
  for (const auto& [name, value] : builtin_constants()) assoc(name, value);
}

std::optional<std::int32_t> int32_of_literal(std::string_view s) {
  return Util::int_of_string_opt(s, true);
}

}  // namespace Var
