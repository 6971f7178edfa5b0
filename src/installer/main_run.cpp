// Loading the game, the mode blocks in their fixed order and the closing
// steps of a run.

#include "installer/main_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/case_ins.h"
#include "core/load.h"
#include "core/util_file.h"
#include "installer/automate.h"
#include "installer/kit.h"
#include "installer/main_install.h"
#include "installer/main_tp2.h"
#include "installer/tpwork.h"
#include "installer/tpwork_uninstall.h"
#include "scripts/dc.h"
#include "scripts/dlg.h"

namespace Main::Run {

void start_game_paths() { Load::game_paths = Load::registry_game_paths(); }

namespace {

const char* style_name(Load::script_style s) {
  switch (s) {
    case Load::script_style::BG: return "BG";
    case Load::script_style::IWD1: return "IWD1";
    case Load::script_style::IWD2: return "IWD2";
    case Load::script_style::PST: return "PST";
    default: return "NONE (ERROR!!!)";
  }
}

Load::script_style style_of(const std::string& s) {
  if (s == "IWD1") return Load::script_style::IWD1;
  if (s == "IWD2") return Load::script_style::IWD2;
  if (s == "PST") return Load::script_style::PST;
  return Load::script_style::BG;
}

// Set when the --tlkout target failed its check: the closing steps, which
// still run after the failure, must not write it after all.
bool tlkout_refused = false;

// An existing --tlkout target must be a writable regular file before any
// work that would end by writing it. A file whose permission bits forbid
// every write is refused also for a user whom the system would let write.
void check_tlkout(const std::string& name) {
  try {
    if (::access(Case_ins::fix(name).c_str(), W_OK) != 0) throw sys_error(name);
    struct stat st;
    if (Case_ins::unix_stat(name, &st) != 0) throw sys_error(name);
    if ((st.st_mode & 0222) == 0) throw Sys_error(name + ": Permission denied");
    Util::log_or_print("[%s] claims to be writeable.\n", name);
    if (!S_ISREG(st.st_mode)) throw Failure(name + " is a not a regular file");
    Util::log_or_print("[%s] claims to be a regular file.\n", name);
  } catch (const Varnu_error&) {
    Util::log_and_print(
        "\nERROR: The file [%s] cannot be written to.\r\nPerhaps it is in use by another process (close "
        "ShadowKeeper, all Infinity\r\nEngine games and editors, etc.). It may also be naturally read-only: "
        "use\r\nWindows Explorer and right-click on the file to pull up its properties.\r\nMake sure that the "
        "\"read-only\" box is NOT checked. Please fix this\r\nproblem and try again.\n",
        name);
    pause_at_exit = true;
    tlkout_refused = true;
    throw;
  }
}

// The closing steps: each runs on its own, also after a mode failed, so that
// what the run did still reaches the disk. The first error is raised again
// when all steps have run.
class Closing {
 public:
  void step(const std::function<void()>& f) {
    try {
      f();
    } catch (...) {
      if (!first_) first_ = std::current_exception();
      else Util::log_and_print("ERROR: %s\n", printed_current_error());
    }
  }
  void finish() {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

void closing_steps(Options& o, Load::game& g) {
  Closing c;
  // The string tables written below are never recorded or backed up.
  c.step([&] {
    if (Util::uninstall_channel) {
      std::unique_ptr<Util::Out_channel> u = std::move(Util::uninstall_channel);
      u->close();
    }
    Util::backup_dir.reset();
  });
  c.step([&] {
    if (Dc::strings_to_add.empty()) return;
    if (o.tlkout || o.ftlkout) {
      Load::append_strings(g, Dc::strings_to_add);
    } else {
      Util::log_or_print("You did not specify '--tlkout dialog.tlk', so %d strings were not saved.\n",
                         Dc::strings_to_add.size());
      Dc::strings_to_add.clear();
    }
  });
  c.step([&] {
    if (!g.str_sets.empty())
      Util::log_or_print("WARNING: %d SET_STRINGs were executed but no uninstall information was created.\n",
                         g.str_sets.size());
  });
  c.step([&] { Modes::tlkmerge(o, g); });
  c.step([&] {
    if (o.tlkout && g.dialog_mod && !tlkout_refused) Tlk::save_tlk(*o.tlkout, g.dialog);
  });
  c.step([&] {
    if (o.ftlkout && g.dialogf && g.dialogf_mod) Tlk::save_tlk(*o.ftlkout, *g.dialogf);
  });
  c.step([&] { g.loaded_biffs.clear(); });
  c.step([&] {
    for (const auto& f : Load::cache_files) {
      try {
        Util::my_unlink(f);
      } catch (const Varnu_error&) {
      }
    }
    Load::cache_files.clear();
  });
  c.step([&] {
    for (const auto& [text, key] : Tpwork::strings_to_print_at_exit) Util::log_and_print("\n%s %s\n", text, key);
  });
  c.finish();
}

// The mode blocks, in their fixed order.
void blocks(Options& o, Load::game& g) {
  const Load::printer to_theout = [](const std::string& text) { output_theout(text); };
  if (!o.automate.empty()) Automate::automate(g, o.automate, o.automate_min, to_theout);
  if (o.forceify) Modes::forceify(*o.forceify, g);
  if (!o.make_tlk.empty()) Modes::make_tlk(o, g);
  if (o.traify_tlk) Modes::traify_tlk(o, g);
  // A kit that fails ends the run with code 1: no later mode, but the
  // closing steps still keep what the run did.
  if (o.extract_kits > 0 && !Kit::extract(g, to_theout, theout_folder(), o.extract_kits)) {
    Util::exit_code = 1;
    return;
  }
  if (o.cmp_from && o.cmp_to) Modes::cmp(*o.cmp_from, *o.cmp_to);
  if (o.dcmp_from && o.dcmp_to) Modes::dcmp(*o.dcmp_from, *o.dcmp_to, g);
  if (o.bcmp_from && o.bcmp_to) Modes::bcmp(*o.bcmp_from, *o.bcmp_to, g);
  if (o.bcmp_orig && o.bcmp_patch) Modes::bcmp_patch(*o.bcmp_orig, *o.bcmp_patch, g);
  if (o.tlkcmp_from && o.tlkcmp_to) Modes::tlkcmp(o);
  if (o.tcmp_from && o.tcmp_to) Modes::tcmp(*o.tcmp_from, *o.tcmp_to, g);
  if (!o.strings.empty()) Modes::strings(o, g);
  if (!o.strfind.empty()) Modes::strfind(o, g);
  if (o.list_biffs) Modes::list_biffs(g);
  if (o.list_files) Modes::list_files(g);
  if (!o.biff.empty()) Modes::list_biff_contents(o, g);
  if (o.list_languages) Modes::list_languages(*o.list_languages);
  if (o.list_components) Modes::list_components(g, *o.list_components, o.list_components_language);
  if (!o.biff_type.empty() || !o.biff_str.empty()) Modes::biff_type(o, g);
  if (!o.biff_get.empty()) Modes::biff_get(o, g);
  if (o.make_biff) Modes::make_biff(*o.make_biff, g);
  if (o.remove_biff) Modes::remove_biff(*o.remove_biff, g);
  if (!o.strapp.empty()) Modes::strapp(o, g);
  if (!o.dlg_list.empty()) Modes::dlg_files(o, g);
  // Strings in the sources read from here on resolve against the game.
  Modes::tra_files(o, g);
  if (o.testtrans) Modes::testtrans(g);
  if (o.trbify) Modes::trbify(*o.trbify);
  if (o.untraify_d && o.untraify_tra) Modes::untraify(*o.untraify_d, *o.untraify_tra);
  if (o.traify) Modes::traify(o);
  if (!o.baf_list.empty()) Modes::compile_baf_files(o, g);
  if (!o.d_list.empty()) Modes::compile_d_files(o, g);
  Dc::game_while_loading = nullptr;
  if (o.tlkout && Util::file_size(*o.tlkout) >= 0) check_tlkout(*o.tlkout);
  // An unreadable Varnu.log ends the run before any component.
  if (!o.tp2_list.empty() && !Modes::install_tp2_files(o, g)) return;
  if (!o.process_script.empty()) Modes::process_script(o.process_script, g);
  if (!o.change_log.empty()) Modes::change_log(o, g);
  if (!o.eff_list.empty()) Modes::list_eff(o, g);
  if (!o.bcs_list.empty()) Modes::decompile_bcs_files(o, g);
}

}  // namespace

namespace {

// Whether the run will rewrite the game's index, a string table or an
// archive. Such a run locks the game folder (and the working folder, where
// the archive modes write) before it reads them; read-only modes take no
// lock.
bool rewrites_game_files(const Options& o) {
  return o.make_biff || o.remove_biff || o.tlkout || o.ftlkout || !o.tp2_list.empty() || !o.process_script.empty();
}

}  // namespace

void run(Options& o) {
  // The emitter's switches; "from" lists are recorded while dialogues load.
  Dlg::emit_from = o.emit_from;
  Dlg::emit_comments = o.emit_comments;
  Dlg::emit_text = o.emit_text;
  Dlg::emit_tra_refs = o.transref;
  Dlg::emit_selected_states = o.select_states;
  Dlg::states_to_emit.insert(o.d_states.begin(), o.d_states.end());
  if (rewrites_game_files(o)) {
    Load::lock_for_writing = true;
    if (o.make_biff || o.remove_biff) Load::also_lock.push_back(".");
  }
  Load::game loaded = o.nogame ? Load::load_null_game() : Load::load_game();
  if (o.script_style) loaded.script_style = style_of(*o.script_style);
  Util::log_and_print("[%s] Using scripting style \"%s\"\n",
                      Util::command_line.empty() ? "varnu" : Util::command_line[0], style_name(loaded.script_style));
  Dc::next_strref = static_cast<int>(loaded.dialog.size());
  Load::current_game = std::move(loaded);
  Load::game& g = *Load::current_game;
  // MOD_IS_INSTALLED and UNINSTALL ask the installed log.
  Tpwork::log_lookup = &Tpwork::log_queries;
  Tpwork::uninstall_lookup = &Tpwork::log_queries;
  std::exception_ptr failed;
  try {
    blocks(o, g);
  } catch (...) {
    failed = std::current_exception();
  }
  try {
    closing_steps(o, g);
  } catch (...) {
    if (!failed) failed = std::current_exception();
    else Util::log_and_print("ERROR: %s\n", printed_current_error());
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace Main::Run
