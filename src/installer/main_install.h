// Main: installing mods, the TP2 queue of a run, and the readers the install
// driver and the interpreter reach through Tpwork::handlers.
#pragma once

#include <string>

#include "core/load.h"
#include "installer/main.h"
#include "installer/main_tp2.h"
#include "interp/tpwork.h"
#include "tp2/tp.h"

namespace Main {

// A TPA or TPH file parsed (the silent LALR attempt, then the GLR grammar).
Tp::list<Tp::tp_action> handle_tph_filename(const std::string& file);
// A TPP file parsed.
Tp::list<Tp::tp_patch> handle_tpp_filename(const std::string& file);
// COMPILE of a BAF file: the script compiled into override/NAME.bcs, the
// file recorded and backed up for the component being installed; a failure
// prints "ERROR: error compiling [%s]: %s" and goes on.
void compile_baf_filename(Load::game& g, const std::string& file);

// Adds a TP2 file to the end of the run's TP2 queue (handled after the file
// in hand). Only while the queue runs; otherwise it fails.
void enqueue_tp2(const std::string& file);

// The driver's readers, as the install driver and the interpreter reach
// them (the twelve callbacks of every TP2 file's handling).
class Driver_handlers : public Tpwork::handlers {
 public:
  Tp::tp_file parse_tp2(const std::string& file) override { return handle_tp2_filename(file); }
  void load_tra(const std::string& file) override { handle_tra_filename(file); }
  void load_d(const std::string& file) override { handle_d_filename(file); }
  Tp::list<Tp::tp_action> parse_tpa(const std::string& file) override { return handle_tph_filename(file); }
  Tp::list<Tp::tp_patch> parse_tpp(const std::string& file) override { return handle_tpp_filename(file); }
  void compile_baf(const std::string& file) override { compile_baf_filename(Load::the_game(), file); }
  Bcs::script script_buffer(const std::string& file, const std::string& text) override {
    return handle_script_buffer(file, text);
  }
  std::string dlg_buffer(Load::game& g, const std::string& dlg, const std::string& bytes) override {
    return handle_dlg_buffer(g, dlg, bytes);
  }
  std::string d_buffer(Load::game& g, const std::string& dlg, const std::string& text) override {
    return handle_d_buffer(g, dlg, text);
  }
  std::vector<Dparser::tra_entry> tra_list(const std::string& file) override { return get_tra_list_filename(file); }
  void enqueue_tp2(const std::string& file) override { Main::enqueue_tp2(file); }
  void emit_dlg_files(Load::game& g, const std::string& folder) override { Main::emit_dlg_files(g, folder); }
};

// Forgets the hooks through which the install driver reached a queue's
// handlers: outside a queue, a TP2 file named by an AT_* command cannot be
// handled.
void forget_driver_hooks();

// Loads Varnu.log before TP2 files are handled. A log that exists but
// cannot be read stops all TP2 handling: an ERROR naming it, exit code 2,
// false.
bool load_log_for_installing();

}  // namespace Main

namespace Main::Modes {

// The TP2 queue: the command line's TP2 files, then those queued while they
// are handled, each installed through the install driver. False when
// Varnu.log cannot be read, so that no TP2 file may be handled in this run
// (it has printed why).
bool install_tp2_files(const Options& o, Load::game& g);

}  // namespace Main::Modes
