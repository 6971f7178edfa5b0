// A game folder for the tests of the D compiler: dialogues written with the
// program's own DLG writer into an archive listed in CHITIN.KEY (or into
// override/), a dialog.tlk, the IDS files that trigger and action texts are
// checked against; and builders of the dialogues a test expects.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../core/load_fixture.h"
#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "d_describe.h"
#include "dc_fixture.h"
#include "script_fixture.h"
#include "scripts/bcs.h"
#include "scripts/dc.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"

namespace Test {

// ---------------------------------------------------------------------------
// Building dialogues

// A transition: T().reply(3).to("FOO", 2)
struct T {
  Dlg::trans_ptr p = std::make_shared<Dlg::trans>();
  T& flags(int f) {
    p->transition_flags = f;
    return *this;
  }
  T& reply(int i) {
    p->reply_text = Dlg::TlkIndex{i};
    return *this;
  }
  T& journal(int i, Dlg::journal_kind k = Dlg::journal_kind::Journal) {
    p->journal_entry = std::pair{k, Dlg::tlk_string(Dlg::TlkIndex{i})};
    return *this;
  }
  T& trigger(std::string t) {
    p->transition_trigger = std::move(t);
    return *this;
  }
  T& action(std::string a) {
    p->transition_action = std::move(a);
    return *this;
  }
  T& to(std::string dlg, int state) {
    p->next_target = Dlg::Absolute{std::move(dlg), state};
    return *this;
  }
  T& exit() {
    p->next_target = Dlg::Exit{};
    return *this;
  }
  operator Dlg::trans_ptr() const { return Dlg::duplicate_trans(*p); }
};

// A state saying #say with those transitions, trigger and weight.
inline Dlg::state_ptr S(int say, std::vector<Dlg::trans_ptr> ts = {}, std::string trigger = "",
                        std::optional<int> weight = std::nullopt) {
  auto s = Dlg::make_state_trans(Dlg::TlkIndex{say}, "", std::move(ts));
  s->entry_trigger = std::move(trigger);
  s->trigger_weight = weight;
  return s;
}

inline Dlg::dlg D(std::string name, std::vector<Dlg::state_ptr> states, int flags = 0) {
  return Dlg::dlg{std::move(name), std::move(states), flags};
}

inline std::string dlg_bytes(Dlg::dlg d) {
  Log_capture quiet;
  std::string out;
  Dlg::save_dlg(d, out);
  return out;
}

// The readable form of DLG bytes, for failure messages.
inline std::string describe_bytes(const std::string& bytes) {
  Log_capture quiet;
  try {
    return describe(Dlg::load_dlg("X", bytes).dialogue_states);
  } catch (const std::exception& e) {
    return std::string("undecodable: ") + e.what();
  }
}

// ---------------------------------------------------------------------------
// The game

// The canonical texts the D parser stores for a trigger or an action list
// (as checked by the script compiler), and what the DLG file holds.
inline std::string file_text(const std::string& canonical) { return Dlg::convert_raw_text(canonical); }

class D_game {
 public:
  // `dialogues` go into data/dlg.bif; dialog.tlk holds "text 0" ...
  explicit D_game(const std::vector<Dlg::dlg>& dialogues = {}, int strings = 10,
                  const std::vector<Dlg::dlg>& in_override = {}) {
    Log_capture quiet;
    Files files;
    for (const auto& d : dialogues) files.emplace_back(d.dialogue_name + ".DLG", dlg_bytes(d));
    files.emplace_back("PLACE.ITM", "not a dialogue");
    dir_.add_biff("data/dlg.bif", files);
    dir_.basic(strings);
    for (const auto& [name, text] : base_ids()) dir_.write("override/" + name + ".IDS", text);
    for (const auto& d : in_override) dir_.write("override/" + d.dialogue_name + ".DLG", dlg_bytes(d));
    Load::game_paths = {dir_.path()};
    Load::current_game = Load::load_game();
    Dc::next_strref = static_cast<int>(game().dialog.size());
    Dc::clear_state();
  }
  ~D_game() {
    Log_capture quiet;
    Dc::clear_state();
    Bcs::clear_ids_map(game());
    Load::current_game.reset();
  }
  D_game(const D_game&) = delete;
  D_game& operator=(const D_game&) = delete;

  Load::game& game() { return *Load::current_game; }
  void write(const std::string& rel, const std::string& bytes) { dir_.write(rel, bytes); }

  // The D text parsed as the driver parses a D file: texts resolved against
  // the game while it is read (unless not `resolving`).
  std::vector<Dc::sourced_action> parse(const std::string& text, const std::string& file = "test.d",
                                        bool resolving = true) {
    if (resolving) Dc::game_while_loading = &game();
    struct Off {
      ~Off() { Dc::game_while_loading = nullptr; }
    } off;
    std::vector<Dc::sourced_action> out;
    Log_capture cap;
    try {
      for (auto& a : parse_d(text, file)) out.push_back(Dc::sourced_action{file, std::move(a)});
    } catch (...) {
      log_ += cap.text();
      throw;
    }
    log_ += cap.text();
    return out;
  }
  // Parses and compiles; the compiler's messages are in log().
  void compile(const std::string& text) { compile(parse(text)); }
  void compile(std::vector<Dc::sourced_action> actions) {
    Log_capture cap;
    try {
      Dc::dc(game(), std::move(actions));
    } catch (...) {
      log_ += cap.text();
      throw;
    }
    log_ += cap.text();
  }
  // The failure's printed form, or "" when the compile succeeds.
  std::string compile_error(const std::string& text) {
    try {
      compile(text);
    } catch (const std::exception& e) {
      return printed_error(e);
    }
    return "";
  }
  const std::string& log() const { return log_; }

  // The registered dialogue as the caller would write it.
  std::string bytes(const std::string& name) {
    Dlg::dlg* d = Dc::loaded_dlgs.find(name);
    if (!d) {
      ADD_FAILURE() << name << " is not registered";
      return "";
    }
    return dlg_bytes(*d);
  }

 private:
  Dc_state strings_;
  Load_state load_;
  Game_dir dir_;
  std::string log_;
};

// The lines of a log that begin with "WARNING".
inline std::string warnings(const std::string& log) {
  std::string out;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    end = end == std::string::npos ? log.size() : end + 1;
    if (log.compare(at, 7, "WARNING") == 0) out += log.substr(at, end - at);
    at = end;
  }
  return out;
}

// The compiled dialogue `name` has the bytes of `expected`.
#define EXPECT_DLG(game, name, expected)                                                    \
  do {                                                                                      \
    const std::string actual_ = (game).bytes(name);                                         \
    const std::string wanted_ = ::Test::dlg_bytes(expected);                                \
    EXPECT_EQ(actual_, wanted_) << "compiled: " << ::Test::describe_bytes(actual_) << "\n"  \
                                << "expected: " << ::Test::describe_bytes(wanted_);         \
  } while (0)

}  // namespace Test
