// PATCH_GAM (a creature placed into the saved games and the starting
// game as a non-party character) and EDIT_SAV_FILE (patches on every
// member of a save archive).
//
// A saved game is a header of table offsets followed by its tables; the
// new character entry and, in the player's saves, the creature itself are
// inserted into it, and every named offset and every entry's creature
// offset moves by the bytes inserted at or before what it points at. The
// player's saves are rewritten in place without a backup (an old copy put
// back would lose the play since); the starting game goes to
// override/baldur.gam through the backup door, so that taking the
// component back takes the character out.
#include <algorithm>
#include <array>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/load.h"
#include "core/sav.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tppatch_formats.h"

namespace Tpwork {

namespace {

constexpr std::int64_t party_off_at = 32, party_count_at = 36, inventory_off_at = 40;
constexpr std::int64_t npc_off_at = 48, npc_count_at = 52, globals_off_at = 56, journal_off_at = 80;
// The offsets that move with what they point at; the non-party table's own
// offset stays, since the new entry joins that table.
constexpr std::array<std::int64_t, 4> moved_offsets = {party_off_at, inventory_off_at, globals_off_at,
                                                       journal_off_at};
// The end of the last header field used.
constexpr std::int64_t header_end = 84;

const char* offset_name(std::int64_t at) {
  switch (at) {
    case party_off_at: return "party-member table offset";
    case inventory_off_at: return "party inventory offset";
    case globals_off_at: return "global-variable offset";
    default: return "journal offset";
  }
}

struct gam_tables {
  std::int64_t party, party_count, npcs, npc_count;
};

gam_tables gam_tables_of(const Patch_bytes& b) {
  if (b.size() < 8 || b.view(0, 8, "signature") != "GAMEV1.1")
    throw Failure("not a valid GAME V1.1 file (wrong sig)");
  for (std::int64_t at : moved_offsets) (void)b.int32(at, offset_name(at));
  gam_tables t{b.int32(party_off_at, "party-member table offset"), b.int32(party_count_at, "party-member count"),
               b.int32(npc_off_at, "non-party table offset"), b.int32(npc_count_at, "non-party count")};
  b.check_table(t.party, t.party_count, gam_entry_size, "party-member table");
  b.check_table(t.npcs, t.npc_count, gam_entry_size, "non-party table");
  if (t.npcs < header_end)
    b.fail(Util::sprintf("the non-party table at offset %ld overlaps the header", static_cast<long>(t.npcs)));
  if (t.party_count > 0 && t.party < header_end)
    b.fail(Util::sprintf("the party-member table at offset %ld overlaps the header", static_cast<long>(t.party)));
  return t;
}

// Moves every named offset and every party and non-party entry's creature
// offset by what `shift` gives for its target.
template <class Shift>
void move_offsets(Patch_bytes& b, const gam_tables& t, const Shift& shift) {
  for (std::int64_t at : moved_offsets) {
    const std::int64_t off = b.int32(at, offset_name(at));
    b.set_int32(at, off + shift(off), offset_name(at));
  }
  auto entries = [&](std::int64_t table, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t at = table + gam_entry_size * i + 4;
      const std::int64_t off = b.int32(at, "creature offset of a character entry");
      b.set_int32(at, off + shift(off), "creature offset of a character entry");
    }
  };
  entries(t.party, t.party_count);
  entries(t.npcs, t.npc_count);
}

void check_result_size(const Patch_bytes& b, std::int64_t size) {
  if (size > Util::max_file_size)
    b.fail(Util::sprintf("the saved game would grow past %ld bytes", static_cast<long>(Util::max_file_size)));
}

// The entries of a folder, in a fixed order (upper-cased names, then bytes).
std::vector<std::string> sorted_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& n : Util::list_of_files_in_directory(folder))
    if (n != "." && n != "..") names.push_back(n);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = Util::uppercase(a), ub = Util::uppercase(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

void write_whole(const std::string& path, const std::string& bytes, bool backup) {
  Stats::time("saving files", [&] {
    Util::Atomic_file f(path);
    f.write(bytes);
    f.set_permissions(0777);
    if (backup)
      Util::commit_backed_up(f);
    else
      f.commit();
  });
}

}  // namespace

std::string patch_saved_gam(const std::string& file, std::string_view gam, std::string_view cre,
                            const std::string& area, std::int32_t x, std::int32_t y) {
  std::string work(gam);
  Patch_bytes b("PATCH_GAM", file, work);
  const gam_tables t = gam_tables_of(b);
  const std::int64_t place = t.npcs + gam_entry_size * t.npc_count;  // behind the last non-party entry
  const std::int64_t globals = b.int32(globals_off_at, "global-variable offset");
  b.check(globals, 0, "global variables");
  if (place > globals)
    b.fail(Util::sprintf("the non-party table ends at offset %ld, behind the global variables at %ld",
                         static_cast<long>(place), static_cast<long>(globals)));
  const std::int64_t length = static_cast<std::int64_t>(cre.size());
  check_result_size(b, b.size() + gam_entry_size + length);

  std::string entry(gam_entry_size, '\0');
  Util::write_short(entry, 2, 0xFFFF);
  Util::write_int(entry, 4, globals + gam_entry_size);
  Util::write_int(entry, 8, length);
  Util::write_resref(entry, 24, area);
  Util::write_short(entry, 32, x & 0xFFFF);
  Util::write_short(entry, 34, y & 0xFFFF);

  move_offsets(b, t, [&](std::int64_t target) {
    return (target >= place ? gam_entry_size : 0) + (target >= globals ? length : 0);
  });
  b.set_int32(npc_count_at, t.npc_count + 1, "non-party count");

  std::string out;
  out.reserve(work.size() + entry.size() + cre.size());
  out += b.view(0, place, "saved game");
  out += entry;
  out += b.view(place, globals - place, "saved game");
  out += cre;
  out += b.view(globals, b.size() - globals, "saved game");
  return out;
}

std::string patch_starting_gam(const std::string& file, std::string_view gam, const std::string& cre_name,
                               const std::string& area, std::int32_t x, std::int32_t y) {
  std::string work(gam);
  Patch_bytes b("PATCH_GAM", file, work);
  const gam_tables t = gam_tables_of(b);
  const std::int64_t place = t.npcs;  // the head of the non-party table
  check_result_size(b, b.size() + gam_entry_size);

  std::string entry(gam_entry_size, '\0');
  Util::write_resref(entry, 12, cre_name);
  Util::write_resref(entry, 24, area);
  Util::write_short(entry, 32, x & 0xFFFF);
  Util::write_short(entry, 34, y & 0xFFFF);
  entry.replace(140, 8, 8, '\xff');
  entry.replace(180, 6, 6, '\xff');

  move_offsets(b, t, [&](std::int64_t target) { return target >= place ? gam_entry_size : 0; });
  b.set_int32(npc_count_at, t.npc_count + 1, "non-party count");
  b.insert(place, entry, "non-party table");
  return work;
}

void patch_gam(Load::game& g, std::string_view cre, const std::string& cre_name, const std::string& area,
               std::int32_t x, std::int32_t y) {
  const std::size_t any = std::string::npos;
  const std::string name = name_for_field("PATCH_GAM", "creature name", cre_name, any);
  const std::string where = name_for_field("PATCH_GAM", "area name", area, any);
  for (const char* top : {"save", "mpsave"}) {
    for (const std::string& entry : sorted_entries(top)) {
      const std::string folder = std::string(top) + "/" + entry;
      if (!Util::is_directory(folder)) continue;
      Util::log_and_print("Patching baldur.gam in directory %s\n", folder);
      const std::string path = folder + "/baldur.gam";
      const std::string bytes = Util::load_file(path);
      write_whole(path, patch_saved_gam(path, bytes, cre, where, x, y), false);
    }
  }
  Util::log_and_print("Patching starting baldur.gam (for new games)...\n");
  const auto [bytes, found] = Load::load_resource("PATCH_GAM", g, true, "BALDUR", "GAM");
  write_whole("override/baldur.gam", patch_starting_gam(found, bytes, name, where, x, y), true);
}

void edit_sav_file(const std::string& /*file*/, std::string& buffer,
                   const std::function<void(std::string& contents)>& patch_member,
                   const std::function<std::int32_t()>& level) {
  Sav::sav members = Sav::sav_of_str(buffer);
  for (Sav::member& m : members) {
    Var::set_string("SAV_FILE", m.first);
    patch_member(m.second);
  }
  const std::int32_t l = level();
  buffer = Sav::str_of_sav(l, members);
  if (Util::debug_mode) Util::log_and_print("done PatchSavFile\n");
}

}  // namespace Tpwork
