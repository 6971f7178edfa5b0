// Game files for the tests of the generators, laid out with the program's
// own codecs and writers: items, spells, areas, stores, effects, creatures,
// text tables and string tables, and a game folder to run varnu in.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../core/load_fixture.h"
#include "core/cre.h"
#include "core/tlk.h"
#include "core/util.h"
#include "test_support.h"

namespace Gen {

inline const std::string exe = VARNU_EXE;
inline const std::string banner = "[" + exe + "] Varnu version 20600\n";
inline const std::string style = "[" + exe + "] Using scripting style \"BG\"\n";

// What the run printed after the start-up lines.
inline std::string after_startup(const ::Test::Run_result& r) {
  auto k = r.out.find(style);
  if (r.out.rfind(banner, 0) != 0 || k == std::string::npos) {
    ADD_FAILURE() << "no start-up lines in:\n" << r.out;
    return r.out;
  }
  return r.out.substr(k + style.size());
}

inline Tlk::tlk_entry entry(const std::string& text, const std::string& sound = "") {
  Tlk::tlk_entry e;
  e.flags = sound.empty() ? 1 : 3;
  e.sound = sound;
  e.text = text;
  return e;
}

// One 48-byte effect block.
inline std::string effect_block(int opcode, int param1) {
  std::string b;
  Util::add_short(b, opcode);
  Util::add_byte(b, 1);
  Util::add_byte(b, 0);
  Util::add_int(b, param1);
  b.resize(48, '\0');
  return b;
}

// The four name and description references of an item or a spell header.
struct names {
  int name1 = 0, name2 = 0, unidentified_desc = 0, desc = 0;
};

// An item or spell: a 114-byte header, then `effects` from `effects_at`
// (the bytes between are zeros).
inline std::string itm_or_spl(const std::string& sig, const names& n, const std::vector<std::string>& effects,
                              int effects_at = 114) {
  std::string b(static_cast<std::size_t>(effects_at), '\0');
  b.replace(0, 8, sig);
  Util::write_int(b, 8, n.name1);
  Util::write_int(b, 12, n.name2);
  Util::write_int(b, 80, n.unidentified_desc);
  Util::write_int(b, 84, n.desc);
  Util::write_int(b, 106, effects_at);
  for (const auto& e : effects) b += e;
  return b;
}
inline std::string itm(const names& n, const std::vector<std::string>& effects = {}, int effects_at = 114) {
  return itm_or_spl("ITM V1  ", n, effects, effects_at);
}
inline std::string spl(const names& n, const std::vector<std::string>& effects = {}, int effects_at = 114) {
  return itm_or_spl("SPL V1  ", n, effects, effects_at);
}

// An area of `size` bytes with `count` regions at `offset`, each region's
// reference (at its byte 100) set from `refs` in turn.
inline std::string are(const std::string& sig, int count, int offset, int size, const std::vector<int>& refs = {}) {
  std::string b(static_cast<std::size_t>(size), '\0');
  b.replace(0, 8, sig);
  const int at = sig == "AREAV9.1" ? 106 : 90;
  Util::write_short(b, at, count);
  Util::write_int(b, at + 2, offset);
  for (std::size_t i = 0; i < refs.size(); ++i) Util::write_int(b, offset + 196 * static_cast<int>(i) + 100, refs[i]);
  return b;
}

inline std::string sto(int name1, int name2) {
  std::string b(156, '\0');
  b.replace(0, 8, "STORV1.0");
  Util::write_int(b, 8, name1);
  Util::write_int(b, 12, name2);
  return b;
}

inline std::string eff(int opcode, int param1, const std::string& sig = "EFF V2.0") {
  std::string b(272, '\0');
  b.replace(0, 8, sig);
  b.replace(8, 8, sig);
  Util::write_int(b, 16, opcode);
  Util::write_int(b, 28, param1);
  return b;
}

// A version 1.0 creature whose header holds `fields` (position, value),
// laid out by the creature writer.
inline std::string cre(const std::vector<std::pair<int, int>>& fields) {
  Cre::cre c;
  c.cre_header.assign(724, '\0');
  c.cre_header.replace(0, 8, "CRE V1.0");
  for (const auto& [pos, value] : fields) Util::write_int(c.cre_header, pos, value);
  return Cre::string_of_cre(c);
}

// A text table from its lines, with the CR LF line ends the games use.
inline std::string table(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A game folder: an index, dialog.tlk (and dialogf.tlk when given), loose
// files in override, archived files in data/base.bif.
struct Game {
  Game_dir dir;
  Tlk::tlk dialog;
  std::optional<Tlk::tlk> dialogf;
  Files archived;

  std::string path(const std::string& rel) const { return dir / rel; }
  void write(const std::string& rel, const std::string& bytes) { dir.write(rel, bytes); }
  // Writes the string tables and the index (with the archive, when any).
  void finish() {
    dir.save_tlk("dialog.tlk", dialog);
    if (dialogf) dir.save_tlk("dialogf.tlk", *dialogf);
    if (!archived.empty()) dir.add_biff("data/base.bif", archived);
    dir.save_key();
    std::filesystem::create_directories(dir / "override");
  }
  ::Test::Run_result run(const std::vector<std::string>& args) const {
    return ::Test::run_varnu(args, dir.path(), "", {"TERM=xterm"});
  }
};

}  // namespace Gen
