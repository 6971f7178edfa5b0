/*
 * Reads a binary resource index into a key, answers lookups on it, edits it and writes it back.
 * load_key checks both tables, decodes the resources, builds their hash table and then decodes the
 * archives; marshal_key makes the reverse trip after checking field widths. The hash table stores
 * positions in the resources vector, so code that drops entries has to build a new one, as
 * without_orphans and remove_biff_at do. Extension names come from one process-wide pair of maps,
 * which assoc can change. Entries whose archive number lies outside the archive list are kept on
 * reading but dropped by save_key.
 */
#include "core/key.h"

#include <algorithm>
#include <cstring>

#include "core/arch.h"
#include "core/errors.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"

namespace Key {

namespace {

// ---------------------------------------------------------------------------
// The resource-type table

struct Type_tables {
  std::unordered_map<std::string, int> code_of_ext;
  std::unordered_map<int, std::string> ext_of_code;
  Type_tables() {
    code_of_ext.reserve(101);
    ext_of_code.reserve(101);
  }
};

Type_tables& tables();

// Overwrites each direction by itself. Giving a known extension a new code leaves the old code
// still mapped to that extension, so the two maps need not be exact inverses.
void register_pair(Type_tables& t, std::string_view ext, int code) {
  t.code_of_ext.insert_or_assign(std::string(ext), code);
  t.ext_of_code.insert_or_assign(code, std::string(ext));
}

// The local static is built on the first call, so another unit's static initialiser may use the
// table before tables_ready below is set.
Type_tables& tables() {
  static Type_tables t = [] {
    Type_tables t;
    static const std::pair<const char*, int> start_up[] = {
        {"2DA", 0x3F4}, {"ARE", 0x3F2}, {"BAH", 0x44C}, {"BAM", 0x3E8}, {"BCS", 0x3EF},
        {"BIO", 0x3FE}, {"BMP", 0x1},   {"BS", 0x3F9},  {"CHR", 0x3FA}, {"CHU", 0x3EA},
        {"CRE", 0x3F1}, {"DLG", 0x3F3}, {"EFF", 0x3F8}, {"GAM", 0x3F5}, {"IDS", 0x3F0},
        {"INI", 0x802}, {"ITM", 0x3ED}, {"MOS", 0x3EC}, {"MVE", 0x2},   {"PLT", 0x6},
        {"PRO", 0x3FD}, {"SPL", 0x3EE}, {"SRC", 0x803}, {"STO", 0x3F6}, {"TIS", 0x3EB},
        {"VEF", 0x3FC}, {"VVC", 0x3FB}, {"WAV", 0x4},   {"WED", 0x3E9}, {"WFX", 0x5},
        {"WMP", 0x3F7},
    };
    for (const auto& [ext, code] : start_up) register_pair(t, ext, code);
    return t;
  }();
  return t;
}

// Filled when the program starts, like every unit's state.
[[maybe_unused]] const bool tables_ready = (tables(), true);

// The extension of a type code, as ext_of_key gives it, without building
// a new string for a registered code.
class Ext_of {
 public:
  // The view points into the table for a registered code and into other_ for an unregistered one.
  // The latter lasts only until the next call with a different unregistered code, so a caller that
  // needs it longer must copy it.
  std::string_view operator()(int code) {
    const auto& t = tables().ext_of_code;
    auto it = t.find(code);
    if (it != t.end()) return it->second;
    if (!has_other_ || other_code_ != code) {
      other_ = ext_of_key(code);
      other_code_ = code;
      has_other_ = true;
    }
    return other_;
  }

 private:
  std::string other_;
  int other_code_ = 0;
  // Needed because other_code_ starts at 0: without the flag an unregistered code 0 would match at
  // once and give an empty extension.
  bool has_other_ = false;
};

std::uint64_t hash_pair(std::string_view name, std::string_view ext) {
  // FNV-1a over name, a separator no stored name holds, and extension.
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (char c : name) mix(static_cast<unsigned char>(c));
  // Without the separator "AB" with "CRE" and "ABC" with "RE" would hash alike.
  mix(0);
  for (char c : ext) mix(static_cast<unsigned char>(c));
  // Lookups keep just the low bits of the hash, so higher bits are folded into them.
  return h ^ (h >> 29);
}

[[noreturn]] void out_of_bounds() { throw Invalid_argument("index out of bounds"); }

// Neither this nor u16_at checks bounds; the caller must know that the bytes lie inside s. Each
// byte is widened to uint32_t first, because shifting a byte of 0x80 or more left by 24 as an int
// would overflow.
inline std::uint32_t u32_at(std::string_view s, std::int64_t off) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + off;
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline int u16_at(std::string_view s, std::int64_t off) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + off;
  return p[0] | (p[1] << 8);
}

// Upper-cased bytes up to the first zero byte.
std::string name_field(std::string_view s, std::int64_t off, std::int64_t n) {
  // substr throws when off lies past the end and cuts n short at the end, so callers check the
  // range first. A name that fills all n bytes has no zero byte and is taken whole.
  std::string_view f = s.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(n));
  std::size_t z = f.find('\0');
  if (z != std::string_view::npos) f = f.substr(0, z);
  return Util::uppercase(f);
}

std::string with_separator(std::string_view name, std::string_view sep) {
  std::string r;
  r.reserve(name.size());
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':')
      r.append(sep);
    else
      r.push_back(c);
  }
  return r;
}

// The caller passes the verdict in ok because many fields have a lower bound as well; value and
// most serve only the message.
void check_width(bool ok, const char* what, const std::string& whose, std::int64_t value,
                 std::int64_t most) {
  if (!ok)
    throw Failure(Util::sprintf("cannot write KEY: %s has %s %d, but the index holds at most %d",
                                whose, what, value, most));
}

}  // namespace

// ---------------------------------------------------------------------------
// Resource types

std::string ext_of_key(int code) {
  // An unregistered code still gets a printable name, such as "0x7FF". key_of_ext does not parse
  // that form back; it searches registered names only.
  const auto& t = tables().ext_of_code;
  auto it = t.find(code);
  if (it != t.end()) return it->second;
  return Util::sprintf("0x%X", code);
}

int key_of_ext(bool warn, std::string_view ext) {
  std::string up = Util::uppercase(ext);
  const auto& t = tables().code_of_ext;
  auto it = t.find(up);
  if (it != t.end()) return it->second;
  // warn only decides whether the miss is logged; Not_found is thrown either way.
  if (warn) Util::log_and_print("ERROR: unknown resource extension [%s]\n", up);
  throw Not_found();
}

// ext is stored as given while key_of_ext searches in upper case, so it has to be passed in upper
// case to be found there. A lookup_table hashes the extension a code has when the table is built,
// so renaming a code later leaves existing tables hashed under the old name.
void assoc(std::string_view ext, int code) { register_pair(tables(), ext, code); }

// ---------------------------------------------------------------------------
// Reading

lookup_table::lookup_table(const std::vector<resource>& resources) {
  // The capacity is a power of two, so that a mask can replace a remainder, and at least twice the
  // entry count, so that empty slots remain and a probe run ends. For 100 resources it grows from
  // 16 to 256, the first such power not below 200.
  std::size_t cap = 16;
  while (cap < 2 * resources.size()) cap *= 2;
  // 0 marks an empty slot, so an entry is stored as its index plus one.
  slots_.assign(cap, 0);
  Ext_of ext_of;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const resource& r = resources[i];
    // Copied, since the call in the probe loop may overwrite the buffer the returned view points
    // to.
    const std::string ext(ext_of(r.res_type));
    std::size_t at = hash_pair(r.res_name, ext) & (cap - 1);
    for (;; at = (at + 1) & (cap - 1)) {
      std::uint32_t& slot = slots_[at];
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(i + 1);
        ++count_;
        break;
      }
      const resource& o = resources[slot - 1];
      // A duplicate takes over the slot of the earlier entry without raising count_, which
      // therefore counts distinct pairs of name and extension.
      if (o.res_name == r.res_name && ext_of(o.res_type) == ext) {
        slot = static_cast<std::uint32_t>(i + 1);  // the later entry wins
        break;
      }
    }
  }
}

// Gives a position in resources, or -1. Names are compared exactly, so the caller has to match the
// stored case. A slot that points beyond resources is passed over and probing goes on.
std::int64_t lookup_table::find(const std::vector<resource>& resources, std::string_view name,
                                std::string_view ext) const {
  // A default-built table, as in null_key, has no slots; without this return the mask would wrap
  // round to all ones and the loop would index an empty vector.
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  Ext_of ext_of;
  for (std::size_t at = hash_pair(name, ext) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return -1;
    // A table built from other entries than these finds nothing wrong: the
    // entry must still be the one asked for.
    if (slot <= resources.size()) {
      const resource& r = resources[slot - 1];
      if (r.res_name == name && ext_of(r.res_type) == ext) return static_cast<std::int64_t>(slot) - 1;
    }
  }
}

std::shared_ptr<const lookup_table> build_table(const std::vector<resource>& resources) {
  return std::make_shared<const lookup_table>(resources);
}

key load_key(const std::string& filename, std::string_view contents) {
  return Stats::time("unmarshal KEY", [&] {
    if (contents.size() < 8 || contents.substr(0, 8) != "KEY V1  ")
      throw Failure("not a valid KEY file (wrong sig)");
    const auto size = static_cast<std::int64_t>(contents.size());
    std::int64_t nbiffs = Util::int32_of_str_off(contents, 8);
    std::int64_t nres = Util::int32_of_str_off(contents, 12);
    std::int64_t biff_off = Util::int32_of_str_off(contents, 16);
    std::int64_t res_off = Util::int32_of_str_off(contents, 20);
    // Both tables must lie inside the file before anything is allocated; the
    // offset of an empty table is never read, so any value will do there.
    if (nbiffs < 0 || nres < 0 || (nres > 0 && !Util::range_ok(res_off, 14 * nres, size)) ||
        (nbiffs > 0 && !Util::range_ok(biff_off, 12 * nbiffs, size)))
      out_of_bounds();

    key k;
    k.resources.reserve(static_cast<std::size_t>(nres));
    for (std::int64_t i = 0; i < nres; ++i) {
      std::int64_t e = res_off + 14 * i;
      // The last four bytes of the 14-byte entry pack three numbers: 14 bits of file index, 6 of
      // tileset index and 12 of archive number. For 0x00504003 they are 3, 1 and 5.
      std::uint32_t loc = u32_at(contents, e + 10);
      k.resources.push_back({name_field(contents, e, 8), u16_at(contents, e + 8),
                             static_cast<int>(loc & 0x3FFF), static_cast<int>((loc >> 14) & 0x3F),
                             static_cast<int>(loc >> 20)});
    }
    k.resource_table = build_table(k.resources);

    // Together the names must fit the format, as when written (each entry
    // is written with its own copy of its name).
    std::int64_t names = 0;
    for (std::int64_t i = 0; i < nbiffs; ++i) names += u16_at(contents, biff_off + 12 * i + 8);
    if (names > INT32_MAX) throw Failure("not a valid KEY file (archive names longer than the index holds)");
    // Entries that point at the same name share one copy of it: a small
    // index whose entries all claim one long name would otherwise take
    // gigabytes.
    std::unordered_map<std::uint64_t, Util::Shared_string> seen;
    k.biffs.reserve(static_cast<std::size_t>(nbiffs));
    for (std::int64_t i = 0; i < nbiffs; ++i) {
      std::int64_t e = biff_off + 12 * i;
      std::int64_t length = Util::int32_of_str_off(contents, e);
      std::int64_t name_off = Util::int32_of_str_off(contents, e + 4);
      std::int64_t name_len = u16_at(contents, e + 8);
      int flags = u16_at(contents, e + 10);
      // The table check above covers the entries but not the names, which may lie anywhere in the
      // file, so each name's range is checked before it is read.
      if (!Util::range_ok(name_off, name_len, size)) out_of_bounds();
      // The length has 16 bits, so shifting the offset by 16 gives each pair of offset and length
      // its own number: offset 100 with length 20 becomes 6553620.
      const std::uint64_t where = (static_cast<std::uint64_t>(name_off) << 16) | static_cast<std::uint64_t>(name_len);
      auto [it, fresh] = seen.try_emplace(where);
      if (fresh) it->second = name_field(contents, name_off, name_len);
      k.biffs.push_back({length, it->second, flags});
    }
    Util::log_or_print("[%s] %d BIFFs, %d resources\n", filename, nbiffs, nres);
    // Such entries stay in the key and find_resource still returns them; bif_of_resource refuses
    // them with No_archive.
    if (std::int64_t lost = count_without_archive(k); lost > 0)
      Util::log_and_print("WARNING: %d resources in [%s] name no archive\n", lost, filename);
    return k;
  });
}

key null_key() {
  key k;
  k.resource_table = std::make_shared<const lookup_table>();
  return k;
}

// ---------------------------------------------------------------------------
// Writing

std::string marshal_key(const key& k) {
  return Stats::time("marshal KEY", [&] {
    const std::int64_t nbiffs = static_cast<std::int64_t>(k.biffs.size());
    const std::int64_t nres = static_cast<std::int64_t>(k.resources.size());
    // Every field must fit its width before a byte is produced: a value that
    // spills into its neighbour would send lookups to the wrong archive.
    std::int64_t names_len = 0;
    for (const biff_entry& b : k.biffs) {
      const std::string& n = b.filename;
      // Negative lengths are accepted because load_key reads the field as signed: a stored
      // 0xFFFFFFFF arrives here as -1.
      check_width(b.length >= INT32_MIN && b.length <= UINT32_MAX, "length", "archive " + n,
                  b.length, UINT32_MAX);
      check_width(b.locations >= 0 && b.locations <= 0xFFFF, "location flags", "archive " + n,
                  b.locations, 0xFFFF);
      check_width(n.size() + 1 <= 0xFFFF, "a name length", "archive " + n,
                  static_cast<std::int64_t>(n.size()) + 1, 0xFFFF);
      names_len += static_cast<std::int64_t>(n.size()) + 1;
    }
    // Archive numbers have 12 bits and start at 0, so entries can name 4096 archives at most.
    check_width(nbiffs <= 0xFFF + 1, "archive count", "the index", nbiffs, 0xFFF + 1);
    for (const resource& r : k.resources) {
      std::string whose = "resource " + r.res_name + "." + ext_of_key(r.res_type);
      check_width(r.res_type >= 0 && r.res_type <= 0xFFFF, "type code", whose, r.res_type, 0xFFFF);
      check_width(r.file_index >= 0 && r.file_index <= 0x3FFF, "file index", whose, r.file_index,
                  0x3FFF);
      check_width(r.tileset_index >= 0 && r.tileset_index <= 0x3F, "tileset index", whose,
                  r.tileset_index, 0x3F);
      check_width(r.biff_index >= 0 && r.biff_index <= 0xFFF, "archive number", whose,
                  r.biff_index, 0xFFF);
    }
    // The sections follow one another: a 24-byte header, 12 bytes per archive, the names with
    // their zero bytes, 14 bytes per resource. One archive with a 10-character name and two
    // resources give res_off 24 + 12 + 11 = 47 and a total of 47 + 28 = 75.
    const std::int64_t res_off = 24 + 12 * nbiffs + names_len;
    const std::int64_t total = res_off + 14 * nres;
    check_width(total <= INT32_MAX, "a size", "the index", total, INT32_MAX);

    std::string out;
    out.reserve(static_cast<std::size_t>(total));
    out += "KEY V1  ";
    Util::add_int(out, nbiffs);
    Util::add_int(out, nres);
    Util::add_int(out, 24);
    Util::add_int(out, res_off);
    // Runs ahead of the output: it is the place each name will take when the next loop appends it.
    // Both loops must therefore go through biffs in the same order and count the zero byte.
    std::int64_t name_pos = 24 + 12 * nbiffs;
    for (const biff_entry& b : k.biffs) {
      Util::add_int(out, b.length);
      Util::add_int(out, name_pos);
      Util::add_short(out, static_cast<std::int64_t>(b.filename.size()) + 1);
      Util::add_short(out, b.locations);
      name_pos += static_cast<std::int64_t>(b.filename.size()) + 1;
    }
    for (const biff_entry& b : k.biffs) {
      out += b.filename;
      out.push_back('\0');
    }
    for (const resource& r : k.resources) {
      Util::add_resref(out, r.res_name);
      Util::add_short(out, r.res_type);
      // Packed as unsigned values, because an archive number of 2048 or more shifted left by 20
      // does not fit an int. The width checks above keep the three fields from overlapping.
      Util::add_int(out, static_cast<std::int64_t>(
                             static_cast<std::uint32_t>(r.file_index) |
                             (static_cast<std::uint32_t>(r.tileset_index) << 14) |
                             (static_cast<std::uint32_t>(r.biff_index) << 20)));
    }
    return out;
  });
}

namespace {

// The index as it is written: without entries that name no archive.
const key& written_form(const key& given, key& scratch) {
  // Returning given itself saves a copy of the whole index. In the other case the result refers to
  // scratch, so the caller's scratch must live as long as the result is used.
  if (count_without_archive(given) == 0) return given;
  scratch = without_orphans(given);
  return scratch;
}

}  // namespace

// The bytes are complete before the channel is touched, so a field too wide for the format fails
// with nothing written. The channel is closed here, not left to the caller.
void save_key(const key& given, Util::Out_channel& out) {
  key scratch;
  const key& k = written_form(given, scratch);
  std::string bytes = marshal_key(k);
  Stats::time("saving files", [&] {
    out.write(bytes);
    out.close();
  });
  Util::log_or_print("KEY saved (%d biffs, %d resources)\n", k.biffs.size(), k.resources.size());
}

void save_key(const key& given, const std::string& path) {
  key scratch;
  const key& k = written_form(given, scratch);
  // Runs before the file is opened, so a failed width check leaves path alone.
  std::string bytes = marshal_key(k);
  Stats::time("saving files", [&] {
    Util::Atomic_file f(path);
    f.channel().write(bytes);
    f.commit();
  });
  Util::log_or_print("KEY saved (%d biffs, %d resources)\n", k.biffs.size(), k.resources.size());
}

// ---------------------------------------------------------------------------
// Lookups

const resource& find_resource(const key& k, std::string_view name, std::string_view ext) {
  if (!k.resource_table) throw Not_found();
  const lookup_table& t = *k.resource_table;
  // Tried as given first: load_key stores names in upper case, so a caller that already uses it is
  // spared the two upper-cased copies.
  std::int64_t at = t.find(k.resources, name, ext);
  if (at < 0) at = t.find(k.resources, Util::uppercase(name), Util::uppercase(ext));
  if (at < 0) throw Not_found();
  // The reference points into k.resources and must not outlive it.
  return k.resources[static_cast<std::size_t>(at)];
}

std::tuple<std::string, int, int> bif_of_resource(const key& k, std::string_view name,
                                                  std::string_view ext) {
  const resource& r = find_resource(k, name, ext);
  if (!has_archive(k, r))
    throw No_archive(Util::sprintf("resource [%s.%s] names archive %d, but the index lists only %d archives",
                                   r.res_name, ext_of_key(r.res_type), r.biff_index, k.biffs.size()));
  return {with_separator(k.biffs[static_cast<std::size_t>(r.biff_index)].filename, "/"),
          r.file_index, r.tileset_index};
}

// ---------------------------------------------------------------------------
// Entries that name no archive

bool has_archive(const key& k, const resource& r) {
  return r.biff_index >= 0 && static_cast<std::size_t>(r.biff_index) < k.biffs.size();
}

std::int64_t count_without_archive(const key& k) {
  std::int64_t n = 0;
  for (const resource& r : k.resources) n += !has_archive(k, r);
  return n;
}

// The archive list is copied unchanged, so the entries that stay keep their archive numbers. Their
// positions move, however, which is why the table is built anew. With nothing to drop, the copy
// shares the old table.
key without_orphans(const key& k) {
  const std::int64_t lost = count_without_archive(k);
  if (lost == 0) return k;
  Util::log_and_print("WARNING: dropping %d resources that name no archive from the index\n", lost);
  key r;
  r.biffs = k.biffs;
  r.resources.reserve(k.resources.size() - static_cast<std::size_t>(lost));
  for (const resource& res : k.resources)
    if (has_archive(k, res)) r.resources.push_back(res);
  r.resource_table = build_table(r.resources);
  return r;
}

std::string key_path_of(std::string_view path) {
  return with_separator(path, Arch::key_path_separator);
}

bool bif_exists_in_key(const key& k, std::string_view name) {
  // Indexes written by the games' own tools separate folders with "\\",
  // indexes of other builds with ":" or "/": both sides are normalised.
  return find_biff(k, name) >= 0;
}

// Keeps index order and includes duplicates, whereas a lookup finds only the later entry of a
// name.
std::vector<std::string> list_of_key_resources(const key& k) {
  std::vector<std::string> r;
  r.reserve(k.resources.size());
  for (const resource& res : k.resources) r.push_back(res.res_name + "." + ext_of_key(res.res_type));
  return r;
}

// ---------------------------------------------------------------------------
// Listings

void list_biff(const key& k, const printer& p) {
  for (const biff_entry& b : k.biffs)
    p(Util::sprintf("[%s]\t%9d bytes, %3d locations\n", b.filename, b.length, b.locations));
}

void list_biff_contents(const key& k, const printer& p, const std::vector<std::string>& names) {
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    // Searches only the names before this one, so a name given twice is listed once, at its first
    // place.
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n), name) !=
        names.begin() + static_cast<std::ptrdiff_t>(n))
      continue;
    for (const resource& r : k.resources) {
      if (!has_archive(k, r)) continue;
      const std::string& archive = k.biffs[static_cast<std::size_t>(r.biff_index)].filename;
      // An exact match: case and separators must be those stored in the index, unlike in
      // find_biff.
      if (archive != name) continue;
      std::string ext = ext_of_key(r.res_type);
      p(Util::sprintf("[%s] contains %8s.%3s at index %d\n", archive, r.res_name, ext,
                      ext == "TIS" ? r.tileset_index : r.file_index));
    }
  }
}

void list_key(const key& k, const printer& p) {
  for (const resource& r : k.resources) p(r.res_name + "." + ext_of_key(r.res_type) + "\n");
}

void list_biff(const key& k, Util::Out_channel& out) {
  list_biff(k, [&](const std::string& s) { out.write(s); });
}
void list_biff_contents(const key& k, Util::Out_channel& out,
                        const std::vector<std::string>& names) {
  list_biff_contents(k, [&](const std::string& s) { out.write(s); }, names);
}
void list_key(const key& k, Util::Out_channel& out) {
  list_key(k, [&](const std::string& s) { out.write(s); });
}

// ---------------------------------------------------------------------------
// Removing an archive

key remove_biff(const key& k, std::string_view name) {
  // Only case is ignored here; separators must match the stored ones. If several archives share
  // the name, the last one is removed.
  std::string up = Util::uppercase(name);
  std::int64_t gone = -1;
  for (std::size_t i = 0; i < k.biffs.size(); ++i)
    if (Util::uppercase(k.biffs[i].filename) == up) gone = static_cast<std::int64_t>(i);
  if (gone < 0) throw Failure("BIFF not found in KEY (try --list-biffs)");
  return remove_biff_at(k, static_cast<std::size_t>(gone));
}

// index must be below the size of the archive list, so a -1 from find_biff has to be ruled out
// before the call.
key remove_biff_at(const key& given, std::size_t index) {
  // Dropped before the renumbering, which would hand them an archive.
  key scratch;
  // Dropping entries leaves the archive list alone, so index names the same archive in k as in
  // given. With nothing to drop, k refers to given directly and no copy is made.
  const key& k = count_without_archive(given) > 0 ? (scratch = without_orphans(given)) : given;
  const auto gone = static_cast<int>(index);
  key r;
  int dropped = 0;
  r.resources.reserve(k.resources.size());
  for (const resource& res : k.resources) {
    // If the removed archive held the later of two entries with the same name and type, an earlier
    // one from another archive survives and answers lookups from then on.
    if (res.biff_index == gone) {
      ++dropped;
      continue;
    }
    r.resources.push_back(res);
    // Archives after the gap move down by one: removing number 1 of three turns 2 into 1 and
    // leaves 0 as it is.
    if (res.biff_index > gone) --r.resources.back().biff_index;
  }
  r.biffs = k.biffs;
  r.biffs.erase(r.biffs.begin() + gone);
  Util::log_and_print("Removing references to %d resources in [%s]\n", dropped,
                      Util::uppercase(k.biffs[index].filename));
  // Rebuilt rather than kept: old bindings would name shifted archive numbers.
  r.resource_table = build_table(r.resources);
  return r;
}

std::int64_t find_biff(const key& k, std::string_view name) {
  // Both sides go through key_path_of and upper-casing, so "data/a.bif" finds "DATA:A.BIF".
  // Several matches give the last position, none gives -1.
  std::string want = Util::uppercase(key_path_of(name));
  std::int64_t found = -1;
  for (std::size_t i = 0; i < k.biffs.size(); ++i)
    if (Util::uppercase(key_path_of(k.biffs[i].filename)) == want) found = static_cast<std::int64_t>(i);
  return found;
}

}  // namespace Key
