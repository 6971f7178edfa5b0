// Compiles a D file that adds 2,000 states (APPEND, EXTEND_BOTTOM, CHAIN,
// INTERJECT_COPY_TRANS) to a game dialogue of 2,000 states, beside reading
// and writing the same DLG files alone in the same run; then the same at
// half and double the size, to show the cost grows with the size and not
// with its square. Prints the figures; not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/key.h"
#include "core/load.h"
#include "core/tlk.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "scripts/dc.h"
#include "scripts/dlexer.h"
#include "scripts/dlg.h"
#include "scripts/dparser.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Between them the two tables list each trigger and action that game_dialogue and d_text write; a
// new call there needs its line here too.
const char* trigger_ids =
    "IDS V1.0\n0x4023 True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4076 NumTimesTalkedTo(I:Num*)\n";
const char* action_ids = "IDS V1.0\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n111 DestroySelf()\n";

// A game dialogue in the style of the games' own: three replies a state,
// triggers, actions, journals, some state triggers.
Dlg::dlg game_dialogue(const std::string& name, int states) {
  Dlg::dlg d;
  d.dialogue_name = name;
  for (int i = 0; i < states; ++i) {
    std::vector<Dlg::trans_ptr> ts;
    for (int j = 0; j < 3; ++j) {
      auto t = std::make_shared<Dlg::trans>();
      // Indexes wrap at 5000, the number of strings run() puts in dialog.tlk, so each one exists:
      // state 1700, reply 1 gives 5101 and thus string 101.
      t->reply_text = Dlg::TlkIndex{(i * 3 + j) % 5000};
      if (j != 2) t->transition_trigger = "Global(\"" + name + std::to_string(i) + "\",\"GLOBAL\"," + std::to_string(j) + ")\r\n";
      if (j == 1) t->transition_action = "SetGlobal(\"" + name + std::to_string(i) + "\",\"GLOBAL\",2)\r\n";
      if (j == 0) t->journal_entry = std::pair{Dlg::journal_kind::Journal, Dlg::tlk_string(Dlg::TlkIndex{i % 5000})};
      // The third reply ends the talk; the other two lead to the next state, and the last state
      // leads back to state 0, so no target falls outside the dialogue.
      t->next_target = j == 2 ? Dlg::trans_next(Dlg::Exit{}) : Dlg::trans_next(Dlg::Absolute{name, (i + 1) % states});
      ts.push_back(t);
    }
    auto s = Dlg::make_state_trans(Dlg::TlkIndex{i % 5000}, "", std::move(ts));
    if (i % 4 == 0) s->entry_trigger = "NumTimesTalkedTo(" + std::to_string(i) + ")\r\n";
    d.dialogue_states.push_back(s);
  }
  return d;
}

// The D file: 40% of the new states appended, 40% in four-line chains,
// 20% in two-line interjections; and as many EXTEND_BOTTOMs as 20%.
std::string d_text(int states, int big_states) {
  // For 2,000 states this gives 800 appended, 200 chains of four lines (800 states), 200
  // interjections of two lines (400 states) and 400 extensions, which add replies but no states.
  const int appended = states * 2 / 5, chains = states / 10, icts = states / 10, extends = states / 5;
  std::string s;
  s.reserve(static_cast<std::size_t>(states) * 200);
  s += "APPEND BIG\n";
  for (int i = 0; i < appended; ++i) {
    const std::string n = std::to_string(i);
    // Odd states say a text that dialog.tlk already holds, even ones a text it does not, so both
    // kinds of string occur.
    s += "IF ~~ THEN BEGIN a" + n + " SAY ~" + (i % 2 ? "text " + std::to_string(i % 5000) : "new text " + n) + "~\n";
    s += "  IF ~Global(\"b" + n + "\",\"GLOBAL\",0)~ THEN REPLY ~reply " + n + "~ DO ~SetGlobal(\"b" + n +
         "\",\"GLOBAL\",1)~ GOTO a" + std::to_string((i + 1) % appended) + "\n";
    // The first reply stays among the appended states, wrapping from the last to a0; this one
    // takes its string by number and leaves for a state of BIG.
    s += "  IF ~~ THEN REPLY #" + std::to_string(i % 5000) + " EXTERN BIG " + std::to_string(i % big_states) + "\n";
    s += "END\n";
  }
  s += "END\n";
  for (int i = 0; i < extends; ++i) {
    const std::string n = std::to_string(i);
    // The labels a0, a1 and so on come from the APPEND block above, so the remainder by appended
    // keeps every GOTO on a label that exists.
    s += "EXTEND_BOTTOM BIG " + std::to_string(i % big_states) + " IF ~Global(\"e" + n +
         "\",\"GLOBAL\",1)~ THEN REPLY ~extension " + n + "~ GOTO a" + std::to_string(i % appended) + " END\n";
  }
  for (int i = 0; i < chains; ++i) {
    const std::string n = std::to_string(i);
    s += "CHAIN IF ~Global(\"c" + n + "\",\"GLOBAL\",1)~ THEN X ch" + n + " ~chain " + n + " one~\n";
    s += "== Y ~chain " + n + " two~\n== X ~chain " + n + " three~ DO ~DestroySelf()~\n== Y ~chain " + n +
         " four~\nEXTERN BIG " + std::to_string(i % big_states) + "\n";
  }
  for (int i = 0; i < icts; ++i) {
    const std::string n = std::to_string(i);
    // Steps of seven spread the interjections over BIG. With as many new states as old ones the
    // largest product stays below big_states (199 * 7 = 1393 of 2000), so no state is picked
    // twice.
    s += "INTERJECT_COPY_TRANS BIG " + std::to_string((i * 7) % big_states) + " ict" + n + "\n";
    s += "== X IF ~Global(\"i" + n + "\",\"GLOBAL\",0)~ THEN ~interjection " + n + "~\n== Y ~answer " + n + "~\nEND\n";
  }
  return s;
}

// Times start at 1e9 so that the first round replaces them; after that each keeps its smallest
// value.
struct Figures {
  double baseline = 1e9, parse = 1e9, compile = 1e9;
  std::size_t new_states = 0;
};

// Builds the game folder and the D file once, untimed, then repeats three timed parts: plain read
// and write, parse, and compile with write. The best of each part may come from different rounds.
Figures run(const std::string& dir, int states, int rounds) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/override");
  std::filesystem::create_directories(dir + "/out");
  {
    Tlk::tlk t;
    for (int i = 0; i < 5000; ++i) t.push_back({1, "", 0, 0, "text " + std::to_string(i)});
    Util::write_file(dir + "/dialog.tlk", Tlk::string_of_tlk(t));
    Util::Out_channel key = Util::open_for_writing_internal(false, dir + "/CHITIN.KEY", true);
    Key::save_key(Key::null_key(), key);
    key.close();
    Util::write_file(dir + "/override/TRIGGER.IDS", trigger_ids);
    Util::write_file(dir + "/override/ACTION.IDS", action_ids);
    // X and Y, the speakers of the chains and interjections, start with a tenth of BIG's states
    // each.
    for (auto [name, n] : {std::pair{"BIG", states}, {"X", states / 10}, {"Y", states / 10}}) {
      Dlg::dlg d = game_dialogue(name, n);
      Dlg::save_dlg_file(d, dir + "/override/" + name + ".DLG");
    }
  }
  const std::string d_file = dir + "/bench.d";
  Util::write_file(d_file, d_text(states, states));

  // The paths are set before load_game runs, and g refers into current_game, so it is valid only
  // until the reset at the end of this function.
  Load::game_paths = {dir};
  Load::current_game = Load::load_game();
  Load::game& g = *Load::current_game;
  const int tlk_size = static_cast<int>(g.dialog.size());

  Figures f;
  for (int round = 0; round < rounds; ++round) {
    // Reading and writing the same dialogues alone.
    auto t0 = std::chrono::steady_clock::now();
    for (const char* name : {"BIG", "X", "Y"}) {
      const std::string bytes = Util::load_file(dir + "/override/" + name + ".DLG");
      Dlg::dlg d = Dlg::load_dlg(name, bytes);
      std::string again;
      Dlg::save_dlg(d, again);
      Util::write_file(dir + "/out/" + name + ".DLG", again);
    }
    f.baseline = std::min(f.baseline, seconds_since(t0));

    // This state is global and outlives a round. Putting it back, with new string numbers starting
    // again right after the loaded table, gives every round the same work.
    Dc::strings_to_add.clear();
    Dc::clear_new_strings();
    Dc::next_strref = tlk_size;
    Dlg::reached_from.clear();

    t0 = std::chrono::steady_clock::now();
    // The pointer is set only for the length of the parse and cleared before the compile starts.
    Dc::game_while_loading = &g;
    std::vector<Dc::d_action> actions = Util::parse_file(false, Util::File(d_file), "parsing .d files",
                                                         [](Lexbuf& lb) { return Dparser::d_file(Dlexer::initial, lb); });
    Dc::game_while_loading = nullptr;
    f.parse = std::min(f.parse, seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    std::vector<Dc::sourced_action> job;
    job.reserve(actions.size());
    // The actions are moved out, so the parsed list is spent afterwards; each round parses the
    // file anew.
    for (auto& a : actions) job.push_back(Dc::sourced_action{d_file, std::move(a)});
    Dc::dc(g, std::move(job));
    std::size_t total = 0;
    // Serializing and writing are timed with the compile because the baseline also writes its
    // dialogues; otherwise the ratio would compare unlike work.
    for (Dlg::dlg& d : Dc::loaded_dlgs) {
      total += d.dialogue_states.size();
      std::string bytes;
      Dlg::save_dlg(d, bytes);
      Util::write_file(dir + "/out/" + d.dialogue_name + ".dlg", bytes);
    }
    // Must follow the loop above, which still reads loaded_dlgs.
    Dc::clear_state();
    f.compile = std::min(f.compile, seconds_since(t0));
    // Takes off the states the three dialogues began with: 2000 + 2 * 200 = 2400 for the middle
    // size, so a total of 4400 means 2000 new ones. The subtraction is unsigned and relies on BIG,
    // X and Y all being among the loaded dialogues.
    f.new_states = total - static_cast<std::size_t>(states + 2 * (states / 10));
  }
  Load::current_game.reset();
  return f;
}

}  // namespace

int main() {
  Util::silent = true;
  // The loaders' progress lines go to a log nobody reads.
  Util::log_channel = std::make_unique<Util::Out_channel>(std::fopen("/dev/null", "w"), "/dev/null", true);
  // The name is the same on every run; run() empties the folder before each size, so leftovers do
  // not matter.
  const std::string dir = std::filesystem::temp_directory_path() / "varnu_dcompile_bench";
  std::printf("%8s %10s %12s %12s %12s %10s %10s\n", "states", "new", "read+write", "parse D", "compile+write",
              "compile/rw", "total/rw");
  // The size doubles at each step. If the cost grows in line with it, the two ratio columns stay
  // about level; a quadratic cost would roughly double them from row to row.
  for (int states : {1000, 2000, 4000}) {
    Figures f = run(dir, states, 5);
    std::printf("%8d %10zu %9.3f ms %9.3f ms %9.3f ms %10.2f %10.2f\n", states, f.new_states, f.baseline * 1e3,
                f.parse * 1e3, f.compile * 1e3, f.compile / f.baseline, (f.parse + f.compile) / f.baseline);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
