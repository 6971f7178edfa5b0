// Small game files built field by field for the tests of the game-format
// patches: creatures with their tables in any order, stores, areas,
// saved games, save archives and MOS pictures, and readers of their fields.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/util.h"

namespace Game_files {

inline std::int32_t i32(const std::string& s, std::int64_t off) { return Util::int32_of_str_off(s, off); }
inline int u16(const std::string& s, std::int64_t off) { return Util::short_of_str_off(s, off); }
inline std::string name8(const std::string& s, std::int64_t off) { return Util::resref_of_str_off(s, off); }

// ---------------------------------------------------------------------------
// Creatures

// The sections of a creature, laid out after its header in any order.
struct Creature {
  std::string sig;
  int hs;
  bool short_effects = true;
  std::string known, groups, memorized, effects, items, slots;
  std::int64_t known_count = 0, group_count = 0, memorized_count = 0, effect_count = 0, item_count = 0;

  explicit Creature(std::string s = "CRE V1.0", bool shrt = true) : sig(std::move(s)), short_effects(shrt) {
    hs = sig == "CRE V1.2" ? 888 : sig == "CRE V9.0" ? 828 : sig == "CRE V2.2" ? 1620 : 724;
    slots.assign(sig == "CRE V1.2" ? 96 : 80, '\xff');
    set_slot(38, 0);
    set_slot(39, 0);
  }
  int table() const { return hs - 52; }  // the section table

  Creature& add_known(const std::string& name, int level, int kind) {
    Util::add_resref(known, name);
    Util::add_short(known, level);
    Util::add_short(known, kind);
    ++known_count;
    return *this;
  }
  Creature& add_group(int level, int count, int after, int kind, std::int64_t first, std::int64_t n) {
    Util::add_short(groups, level);
    Util::add_short(groups, count);
    Util::add_short(groups, after);
    Util::add_short(groups, kind);
    Util::add_int(groups, first);
    Util::add_int(groups, n);
    ++group_count;
    return *this;
  }
  Creature& add_memorized(const std::string& name, int flag = 1) {
    Util::add_resref(memorized, name);
    Util::add_int(memorized, flag);
    ++memorized_count;
    return *this;
  }
  // A 48-byte (or 264-byte) effect with an opcode and a second parameter;
  // `fill` marks it.
  Creature& add_effect(int opcode, int param2, char fill = '\x5a') {
    std::string e(short_effects ? 48 : 264, fill);
    if (short_effects) {
      Util::write_short(e, 0, opcode);
      Util::write_int(e, 8, param2);
    } else {
      Util::write_int(e, 8, opcode);
      Util::write_int(e, 24, param2);
    }
    effects += e;
    ++effect_count;
    return *this;
  }
  Creature& add_item(const std::string& name, int c1 = 0, int flags = 0) {
    Util::add_resref(items, name);
    Util::add_short(items, 0);
    Util::add_short(items, c1);
    Util::add_short(items, 0);
    Util::add_short(items, 0);
    Util::add_int(items, flags);
    ++item_count;
    return *this;
  }
  Creature& set_slot(int k, int v) {
    Util::write_short(slots, 2 * k, v);
    return *this;
  }

  std::string header() const {
    std::string h(static_cast<std::size_t>(hs), '\0');
    for (int i = 8; i < hs; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + 3) & 0xff);
    h.replace(0, 8, sig);
    h[51] = short_effects ? '\0' : '\x01';
    return h;
  }

  // The sections in `order` (letters K known, I groups, M memorised, E
  // effects, T items, S slots) after the header; `gap` bytes of 0xEE after
  // each section.
  std::string bytes(const std::string& order = "KIMETS", std::size_t gap = 0) const {
    std::string out = header();
    std::map<char, std::int64_t> off;
    for (char c : order) {
      off[c] = static_cast<std::int64_t>(out.size());
      out += section(c);
      out += std::string(gap, '\xee');
    }
    const std::int64_t t = table();
    if (sig == "CRE V2.2") {
      Util::write_int(out, 1554, off['S']);
      Util::write_int(out, 1558, off['T']);
      Util::write_int(out, 1562, item_count);
      return out;
    }
    Util::write_int(out, t + 0, off['K']);
    Util::write_int(out, t + 4, known_count);
    Util::write_int(out, t + 8, off['I']);
    Util::write_int(out, t + 12, group_count);
    Util::write_int(out, t + 16, off['M']);
    Util::write_int(out, t + 20, memorized_count);
    Util::write_int(out, t + 24, off['S']);
    Util::write_int(out, t + 28, off['T']);
    Util::write_int(out, t + 32, item_count);
    Util::write_int(out, t + 36, off['E']);
    Util::write_int(out, t + 40, effect_count);
    return out;
  }

  const std::string& section(char c) const {
    switch (c) {
      case 'K': return known;
      case 'I': return groups;
      case 'M': return memorized;
      case 'E': return effects;
      case 'T': return items;
      default: return slots;
    }
  }
};

// ---------------------------------------------------------------------------
// Stores

struct Sto {
  std::string items;
  std::int64_t count = 0;
  // Offsets of the bought-types, drinks and cures tables; empty when
  // placed behind the items (their offset then follows the items).
  std::string behind = std::string(12, '\xcc');

  Sto& add(const std::string& name, int stock = 5) {
    std::string e(28, '\0');
    Util::write_resref(e, 0, name);
    Util::write_short(e, 10, 1);
    Util::write_int(e, 20, stock);
    items += e;
    ++count;
    return *this;
  }
  // A 156-byte header, the items at 156, then `behind`; the bought-types
  // table (44) and the drinks (76) lie behind the items, the cures (112)
  // inside the header's room (at 120, before the items).
  std::string bytes() const {
    std::string h(156, '\0');
    h.replace(0, 8, "STORV1.0");
    Util::write_int(h, 52, 156);
    Util::write_int(h, 56, count);
    const std::int64_t end = 156 + 28 * count;
    Util::write_int(h, 44, end);
    Util::write_int(h, 76, end + 4);
    Util::write_int(h, 112, 120);
    return h + items + behind;
  }
};

// ---------------------------------------------------------------------------
// Saved games

// A saved game: header, party entries, the party's creatures, the
// inventory, non-party entries, their creatures, the globals, the journal
// (the layout the game writes).
struct Gam {
  std::vector<std::string> party, npcs;  // embedded creatures
  std::string globals = std::string(84 * 2, 'g');
  std::string journal = std::string(12, 'j');

  static std::string creature(char fill, std::size_t n = 40) { return std::string(n, fill); }

  std::string bytes() const {
    std::string out(180, '\0');
    out.replace(0, 8, "GAMEV1.1");
    // A table of entries, each pointing at its creature right behind the table.
    auto table = [&out](const std::vector<std::string>& creatures) {
      const std::int64_t at = static_cast<std::int64_t>(out.size());
      std::int64_t cre_at = at + 352 * static_cast<std::int64_t>(creatures.size());
      std::string data;
      for (const std::string& c : creatures) {
        std::string e(352, '\0');
        Util::write_int(e, 4, cre_at + static_cast<std::int64_t>(data.size()));
        Util::write_int(e, 8, static_cast<std::int64_t>(c.size()));
        out += e;
        data += c;
      }
      out += data;
      return at;
    };
    const std::int64_t party_at = table(party);
    const std::int64_t inventory_at = static_cast<std::int64_t>(out.size());
    const std::int64_t npc_at = table(npcs);
    const std::int64_t globals_at = static_cast<std::int64_t>(out.size());
    out += globals;
    const std::int64_t journal_at = static_cast<std::int64_t>(out.size());
    out += journal;
    Util::write_int(out, 32, party_at);
    Util::write_int(out, 36, static_cast<std::int64_t>(party.size()));
    Util::write_int(out, 40, inventory_at);
    Util::write_int(out, 48, npc_at);
    Util::write_int(out, 52, static_cast<std::int64_t>(npcs.size()));
    Util::write_int(out, 56, globals_at);
    Util::write_int(out, 60, static_cast<std::int64_t>(globals.size() / 84));
    Util::write_int(out, 80, journal_at);
    return out;
  }
};

// A starting game as the games ship it: no party and no non-party entries,
// every table at the end of the 180-byte header, then the globals and the
// journal.
inline std::string starting_gam() {
  Gam g;
  return g.bytes();
}

}  // namespace Game_files
