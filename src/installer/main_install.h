// Main: installing mods, the TP2 queue of a run, and the readers the install
// driver and the interpreter reach through Tpwork::handlers.
#pragma once

#include <string>

#include "core/load.h"
#include "installer/main.h"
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

}  // namespace Main

namespace Main::Modes {

// The TP2 queue: the command line's TP2 files, then those queued while they
// are handled, each installed through the install driver. False when
// Varnu.log cannot be read, so that no TP2 file may be handled in this run
// (it has printed why).
bool install_tp2_files(const Options& o, Load::game& g);

}  // namespace Main::Modes
