// D files compiled against the game's dialogues: the readers and the
// dialogue saver that the D mode of the command line and the TP2 COMPILE
// action share, and the mode itself.

#include "core/stats.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "installer/main.h"
#include "installer/main_run.h"
#include "scripts/dc.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"

namespace Main {

namespace {

std::vector<Dc::d_action> d_parser(Lexbuf& lb) { return Dparser::d_file(Dlexer::initial, lb); }

// The D compiler's per-job state is reset however the job ends.
struct Job_reset {
  ~Job_reset() { Dc::clear_state(); }
};

}  // namespace

void handle_d_filename(const std::string& file) {
  try {
    std::vector<Dc::d_action> actions = Util::parse_file(true, Util::File(file), "parsing .d files", d_parser);
    std::vector<Dc::sourced_action> queued;
    queued.reserve(actions.size() + Dc::pending_d_actions.size());
    for (auto& a : actions) queued.push_back(Dc::sourced_action{file, std::move(a)});
    for (auto& a : Dc::pending_d_actions) queued.push_back(std::move(a));
    Dc::pending_d_actions = std::move(queued);
  } catch (...) {
    Dc::clear_state();
    throw;
  }
}

void emit_dlg_files(Load::game& g, const std::string& folder) {
  Job_reset reset;
  if (!Dc::pending_d_actions.empty())
    Stats::time("process .D files", [&] { Dc::dc(g, std::move(Dc::pending_d_actions)); });
  Dc::pending_d_actions.clear();
  for (Dlg::dlg& d : Dc::loaded_dlgs) {
    const std::string path = folder + "/" + d.dialogue_name + ".dlg";
    try {
      // The file is built whole before the old one is touched, so a
      // dialogue that cannot be written leaves it as it was.
      std::string bytes;
      bytes.reserve(32768);
      Dlg::save_dlg(d, bytes);
      Stats::time("saving files", [&] {
        Util::backup_if_extant(path);
        Util::write_file(path, bytes);
      });
    } catch (...) {
      Util::log_and_print("ERROR: problem saving [%s]: %s\n", path, printed_current_error());
      throw;
    }
  }
}

std::string handle_d_buffer(Load::game& g, const std::string& name, const std::string& text) {
  Job_reset reset;
  std::vector<Dc::d_action> actions = Util::parse_file(true, Util::String(name, text), "parsing .d files", d_parser);
  if (actions.size() != 1 || !std::holds_alternative<Dc::Create>(actions.front()))
    throw Failure("COMPILE_D_TO_DLG -- must simply define a DLG");
  const std::string created = std::get<Dc::Create>(actions.front()).dlg.dialogue_name;
  std::vector<Dc::sourced_action> job;
  job.push_back(Dc::sourced_action{name, std::move(actions.front())});
  Dc::dc(g, std::move(job));
  std::string bytes;
  bytes.reserve(32768);
  Dlg::dlg* d = Dc::loaded_dlgs.find(created);
  if (!d) throw Not_found();
  Dlg::save_dlg(*d, bytes);
  return bytes;
}

}  // namespace Main

namespace Main::Modes {

// The files are queued the last first, each in front of those before it,
// so the compiler receives the actions in command-line order. Texts are
// resolved against the game while the files are read, not afterwards.
void compile_d_files(const Options& o, Load::game& g) {
  for (const std::string& file : o.d_list) handle_d_filename(file);
  Dc::game_while_loading = nullptr;
  emit_dlg_files(g, theout_folder());
}

}  // namespace Main::Modes
