// Reads a translation file of 50,000 entries, and reads and writes back a
// dialogue of 10,000 states, beside cat of the same files in the same run.
// Prints the figures; not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util_file.h"
#include "core/util_parse.h"
#include "scripts/dlexer.h"
#include "scripts/dlg.h"
#include "scripts/dparser.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Repeats a 44-byte filler until the text is long enough, then cuts it to exactly len bytes. For i
// = 7 and len = 40, the 8-byte prefix grows to 52 bytes and is cut to 40. A len shorter than the
// prefix would cut the prefix itself.
std::string phrase(int i, int len) {
  std::string t = "Line " + std::to_string(i) + ": ";
  while (static_cast<int>(t.size()) < len) t += "well met, traveller, the road north is long ";
  t.resize(static_cast<std::size_t>(len));
  return t;
}

// Entries in the styles mods write: plain texts, texts with a sound, male
// and female texts, the other delimiters, comments.
std::string tra_text(int entries) {
  std::string s;
  // A growth hint, not a limit: the string still grows if the entries need more.
  s.reserve(static_cast<std::size_t>(entries) * 110);
  for (int i = 0; i < entries; ++i) {
    if (i % 50 == 0) s += "// part " + std::to_string(i / 50) + "\n";
    // Lengths run from 40 to 159 bytes. As 37 and 120 share no factor, 120 entries in a row cover
    // each length once. The phrase holds none of the three delimiters used below, so it needs no
    // escaping.
    const std::string t = phrase(i, 40 + (i * 37) % 120);
    switch (i % 5) {
      case 0: s += "@" + std::to_string(i) + " = ~" + t + "~\n"; break;
      case 1: s += "@" + std::to_string(i) + " = ~" + t + "~ [SND" + std::to_string(i % 1000) + "]\n"; break;
      case 2: s += "@" + std::to_string(i) + " = ~" + t + "~ ~" + t + " (she)~\n"; break;
      case 3: s += "@" + std::to_string(i) + " = \"" + t + "\"\n"; break;
      default: s += "@" + std::to_string(i) + "   =   %" + t + "%\n"; break;
    }
  }
  return s;
}

// Builds a ring of states with three transitions each. Two lead to the next state and the third
// exits; the modulo sends the last state back to state 0, so each target exists.
Dlg::dlg big_dialogue(int states) {
  Dlg::dlg d;
  d.dialogue_name = "BENCH";
  for (int i = 0; i < states; ++i) {
    std::vector<Dlg::trans_ptr> ts;
    for (int j = 0; j < 3; ++j) {
      auto t = std::make_shared<Dlg::trans>();
      // Gives each reply its own string index: state 2 uses 6, 7 and 8.
      t->reply_text = Dlg::TlkIndex{i * 3 + j};
      if (j != 2) t->transition_trigger = "Global(\"bench_" + std::to_string(i) + "\",\"GLOBAL\"," + std::to_string(j) + ")\r\n";
      if (j == 1) t->transition_action = "SetGlobal(\"bench_" + std::to_string(i) + "\",\"GLOBAL\",2)\r\nEscapeArea()\r\n";
      // Reuses the state's own text index for the journal entry, on the first transition only.
      if (j == 0) t->journal_entry = std::pair{Dlg::journal_kind::Journal, Dlg::tlk_string(Dlg::TlkIndex{i})};
      // Both branches are wrapped in trans_next because the conditional operator needs one common
      // type.
      t->next_target = j == 2 ? Dlg::trans_next(Dlg::Exit{}) : Dlg::trans_next(Dlg::Absolute{"BENCH", (i + 1) % states});
      ts.push_back(t);
    }
    auto s = Dlg::make_state_trans(Dlg::TlkIndex{i}, "", std::move(ts));
    // States 0, 4, 8 and so on get an entry trigger, 2,500 of the 10,000 that main asks for.
    if (i % 4 == 0) s->entry_trigger = "NumTimesTalkedTo(" + std::to_string(i) + ")\r\n";
    d.dialogue_states.push_back(s);
  }
  return d;
}

// The time includes starting the shell and cat, not just the reading. A failure is reported on
// stderr, but its time is still returned.
double cat_seconds(const std::string& file) {
  const std::string cmd = "cat '" + file + "' > /dev/null";
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
  return seconds_since(t0);
}

}  // namespace

int main() {
  Util::silent = true;
  const std::string dir = std::filesystem::temp_directory_path() / "varnu_dialogue_bench";
  std::filesystem::create_directories(dir);
  const std::string tra = dir + "/bench.tra";
  const std::string dlg = dir + "/BENCH.DLG";
  const std::string out = dir + "/BENCH_OUT.DLG";

  Util::write_file(tra, tra_text(50000));
  {
    // The block releases the built dialogue before the timed rounds start; they work from the
    // saved file.
    Dlg::dlg d = big_dialogue(10000);
    Dlg::save_dlg_file(d, dlg);
  }

  // The large starting values are replaced by the first round's times through std::min.
  double cat_tra = 1e9, read_tra = 1e9, cat_dlg = 1e9, round_dlg = 1e9;
  std::size_t entries = 0, states = 0;
  bool identical = true;
  for (int round = 0; round < 5; ++round) {
    cat_tra = std::min(cat_tra, cat_seconds(tra));
    auto t0 = std::chrono::steady_clock::now();
    auto list = Util::parse_file(false, Util::File(tra), "parsing .tra files",
                                 [](Lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb); });
    read_tra = std::min(read_tra, seconds_since(t0));
    entries = list.size();

    cat_dlg = std::min(cat_dlg, cat_seconds(dlg));
    // This table outlives a round, so it is emptied before each load, and before the clock starts
    // so that the clearing is not timed.
    Dlg::reached_from.clear();
    t0 = std::chrono::steady_clock::now();
    // The timed path is file to bytes, bytes to dialogue, dialogue to bytes, bytes to a second
    // file. The source file stays as it was for the next round.
    const std::string bytes = Util::load_file(dlg);
    Dlg::dlg d = Dlg::load_dlg("BENCH", bytes);
    std::string again;
    Dlg::save_dlg(d, again);
    Util::write_file(out, again);
    round_dlg = std::min(round_dlg, seconds_since(t0));
    states = d.dialogue_states.size();
    // Compared after the time is taken. One round with different bytes keeps the flag false for
    // good.
    identical = identical && again == bytes;
  }
  // The sizes are read from the files here, so the directory can be removed only after the
  // printing.
  std::printf("TRA: %lld bytes, %zu entries\n", static_cast<long long>(Util::file_size(tra)), entries);
  std::printf("  cat of the file:            %8.3f ms\n", cat_tra * 1e3);
  std::printf("  read as TRA:                %8.3f ms\n", read_tra * 1e3);
  // Divides the two best times, which may come from different rounds.
  std::printf("  ratio read / cat:           %8.2f\n", read_tra / cat_tra);
  std::printf("DLG: %lld bytes, %zu states (written back %s)\n", static_cast<long long>(Util::file_size(dlg)),
              states, identical ? "byte-identical" : "DIFFERENT");
  std::printf("  cat of the file:            %8.3f ms\n", cat_dlg * 1e3);
  std::printf("  read, decode, encode, write:%8.3f ms\n", round_dlg * 1e3);
  std::printf("  ratio round trip / cat:     %8.2f\n", round_dlg / cat_dlg);
  std::filesystem::remove_all(dir);
  return 0;
}
