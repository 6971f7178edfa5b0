// The parts of the driver that work on the game: the candidate game folders,
// loading, the mode blocks in their fixed order and the closing steps.
#pragma once

#include <optional>
#include <string>

#include "core/load.h"
#include "installer/main.h"

namespace Main::Run {

// Replaces the candidate game folders by the platform's defaults.
void start_game_paths();
// Loads the game, runs the mode blocks and the closing steps.
void run(Options& o);

}  // namespace Main::Run

// The workbench modes (main_modes.cpp), in the order the driver runs them.
namespace Main::Modes {
void make_tlk(const Options& o, Load::game& g);
void traify_tlk(Options& o, Load::game& g);
void forceify(const std::string& file, Load::game& g);
void cmp(const std::string& from, const std::string& to);
void dcmp(const std::string& from, const std::string& to, Load::game& g);
void bcmp(const std::string& from, const std::string& to, Load::game& g);
void bcmp_patch(const std::string& orig, const std::string& patch, Load::game& g);
void tlkcmp(const Options& o);
void tcmp(const std::string& from, const std::string& to, Load::game& g);
void strings(const Options& o, const Load::game& g);
void strfind(const Options& o, const Load::game& g);
void list_biffs(const Load::game& g);
void list_files(const Load::game& g);
void list_biff_contents(const Options& o, const Load::game& g);
void biff_type(const Options& o, Load::game& g);
void biff_get(const Options& o, Load::game& g);
void make_biff(const std::string& folder, Load::game& g);
void remove_biff(const std::string& biff, Load::game& g);
void strapp(const Options& o, Load::game& g);
// DLG arguments written as D sources (and translation files).
void dlg_files(const Options& o, Load::game& g);
// The translation files of the command line loaded; strings of later
// sources resolve against the game from here on.
void tra_files(const Options& o, Load::game& g);
void testtrans(Load::game& g);
void trbify(const std::string& file);
void untraify(const std::string& d_file, const std::string& tra_file);
void traify(const Options& o);
// --process-script: every line of the installation script handled in turn
// (its components installed and uninstalled without questions, the log
// saved after each), and the shell commands each line queued run after it.
void process_script(const std::string& file, Load::game& g);
// --change-log: for each resource, the installed components that changed
// override/R, oldest first, each with a copy of R as it was before it.
void change_log(const Options& o, Load::game& g);
void list_eff(const Options& o, Load::game& g);
// BAF files compiled into the output folder as NAME.bcs.
void compile_baf_files(const Options& o, Load::game& g);
// D files compiled against the game's dialogues into the output folder.
void compile_d_files(const Options& o, Load::game& g);
// BCS files (or resources) printed into the output folder as NAME.baf.
void decompile_bcs_files(const Options& o, Load::game& g);
// A closing step: --tlkmerge files merged into dialog.tlk.
void tlkmerge(const Options& o, Load::game& g);
}  // namespace Main::Modes
