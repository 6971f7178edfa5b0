// In-memory games and a clean string-resolution state for the tests of
// translations, string references and dialogues.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/load.h"
#include "core/modder.h"
#include "core/tlk.h"
#include "core/util.h"
#include "scripts/dc.h"
#include "scripts/dlg.h"
#include "core/util_parse.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"

namespace Test {

inline Tlk::tlk_entry tlk_entry(const std::string& text, const std::string& sound = "") {
  Tlk::tlk_entry e;
  e.flags = sound.empty() ? 1 : 3;
  e.sound = sound;
  e.volume = 2;
  e.pitch = 3;
  e.text = text;
  return e;
}

inline Tlk::lse lse(const std::string& male, const std::string& male_sound = "",
                    std::optional<std::string> female = std::nullopt, const std::string& female_sound = "") {
  return Tlk::lse{male, male_sound, female ? *female : male, female ? female_sound : male_sound};
}

inline Dlg::tlk_string literal(const std::string& text, const std::string& sound = "") {
  return Dlg::local_string(text, sound);
}

// A game record holding only string tables (dialogf.tlk when given), with
// its search table built.
inline Load::game string_game(const Tlk::tlk& dialog, std::optional<Tlk::tlk> dialogf = std::nullopt) {
  Load::game g;
  g.dialog = dialog;
  g.dialogf = std::move(dialogf);
  Load::create_dialog_search(g);
  return g;
}

// Resets the program-wide state of string resolution before and after a
// test: one empty translation frame, no queued strings, the next index at
// `next`, no game for loading, modder mode off.
class Dc_state {
 public:
  explicit Dc_state(int next = 0) { reset(next); }
  ~Dc_state() { reset(0); }
  static void reset(int next) {
    Dc::tra_stack.assign(1, Dc::tra_frame());
    Dc::strings_to_add.clear();
    Dc::clear_new_strings();
    Dc::next_strref = next;
    Dc::game_while_loading = nullptr;
    Dc::allow_unresolved_strings = false;
    Dc::strings_from_setup_tra = false;
    Util::modder_mode = false;
    Util::debug_mode = false;
    Util::component_warnings = false;
    if (Dlg::collecting()) Dlg::stop_collecting();
  }
};

inline void add_tra(const std::vector<std::pair<int, Dlg::tlk_string>>& entries) {
  std::vector<Dparser::tra_entry> v;
  for (const auto& [n, s] : entries) v.push_back(Dparser::tra_entry{n, s});
  Dc::add_trans_strings(v);
}

// A D text parsed as the driver parses a D file.
inline std::vector<Dc::d_action> parse_d(const std::string& text, const std::string& name = "test.d") {
  return Util::parse_file(true, Util::String(name, text), "parsing .d files",
                          [](Lexbuf& lb) { return Dparser::d_file(Dlexer::initial, lb); });
}

}  // namespace Test
