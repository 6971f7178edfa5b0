// The TP2 harness: installs one component of a TP2 file into a small game
// folder, the way the install driver does, and gives back what a user
// would see.
//
//   Game_dir game;                     // tests/core/load_fixture.h
//   game.basic();                      // CHITIN.KEY and dialog.tlk
//   Harness::Result r = Harness::run(game.path(), tp2, 0);
//   EXPECT_EQ(r.out, "\nhello\n");
//   EXPECT_EQ(r.code, 0);
//
// The component runs in a forked child, in the game folder: the program's
// state starts as the test process left it (each test case is a process of
// its own, and the harness changes nothing in it), and the output and the
// exit code are those of a process. The child loads the game, sets up the
// TP2 file as the install driver does for its handling (the ALLOW_MISSING
// and SCRIPT_STYLE flags, TP2_AUTHOR, TP2_FILE_NAME, the language and its
// TRA files), then does the installation of component n: the backup folder
// BACKUP/n (Util::set_backup_dir), COMPONENT_NUMBER and INTERACTIVE, the
// file's flags (NO_IF_EVAL_BUG, ALWAYS, the macro definitions, LOAD), the
// READLN answers recorded earlier when not interactive, the component's
// actions, and the answers typed when interactive. A failure that escapes
// the component goes into Result::failure (its printed form) and gives exit
// code 1. At the end the new strings are appended and the string tables
// that changed are written, as --tlkout dialog.tlk would.
//
// Input: the text of a TP2 file (parsed in the child by the TP2 parse
// driver, as the installer does; a file that does not parse gives exit code
// 2 with the parse error as the failure), or a tree built with the builders
// or struct literals. Included TPA, TPH and TPP files are parsed by the
// harness's callbacks with the same driver (the built-in file table first,
// so inlined files count); TRA files are read as the driver's TRA loader
// reads them.
//
// The BAF, script and dialogue callbacks run the real readers and
// compilers of the command-line driver (Main::handle_baf_filename,
// handle_script_buffer, handle_d_filename, emit_dlg_files,
// handle_d_buffer); compile_baf writes override/NAME.bcs through the
// backup door. enqueue_tp2 only prints "Enqueuing [%s] for TP2
// processing.\n".
//
// After the component (also after a failure) its STRING_SET undo record
// UNSETSTR.n is written as the installer writes it. With Options::log the
// run reads Varnu.log first, and a component that installed is appended to
// it and the log saved, as the install driver does; MOD_IS_INSTALLED then
// asks that log and UNINSTALL uninstalls through it.
//
// undo() undoes a component from its records the way the installer does
// (Tpwork::uninstall_tp2_component: backups restored, created files
// deleted, strings put back, its AT_UNINSTALL commands run), uninstall()
// uninstalls a logged component with everything installed after it
// (Tpwork::uninstall), and restore() is undo() for a file known only by its
// BACKUP folder. snapshot() with differences() tell whether the folder is
// as it was.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interp/tpwork.h"
#include "tp2/tp.h"

namespace Harness {

struct Options {
  // The TP2 file's name (TP2_FILE_NAME; the installed log's name for it).
  std::string tp2_name = "setup-test.tp2";
  // False: the component is put back without asking (READLN replays).
  bool interactive = true;
  // Standard input of the child (the typed answers).
  std::string input;
  // The language chosen, when the file has any.
  int language = 0;
  // Run options (the program-wide cells the command line would set).
  bool continue_on_error = false;  // --continue
  bool debug_value = false;        // --debug-value
  bool clear_memory = false;       // --clear-memory
  bool debug_kernel = false;       // --debug-kernel
  bool modder = false;             // modder mode (every check at WARN)
  // Anything else to set in the child before the component runs.
  std::function<void()> before;
  // Runs as part of the component, just before its actions (on the
  // interpreter's thread): what an action of a later kind would do.
  std::function<void(Tpwork::context&)> inside;
  // Runs in the child after the component (its output is part of the
  // result), e.g. to print variables; before its STRING_SET record and the
  // log are written.
  std::function<void()> after;
  // Installed components, as MOD_IS_INSTALLED and UNINSTALL ask: (TP2
  // file, component). UNINSTALL of one prints "[harness] uninstalling %s
  // component #%d\n", opens a backup folder of its own (other-backup/n, as
  // the installer's putting back of later components would) and forgets
  // it; with uninstall_fails it reports failure instead.
  std::vector<std::pair<std::string, int>> installed;
  bool uninstall_fails = false;
  // Reads Varnu.log before and records the component in it after (the log
  // then answers MOD_IS_INSTALLED instead of `installed`, and UNINSTALL
  // runs the installer's uninstall, reading TP2 files from `mods`).
  bool log = false;
  // TP2 files the installer may have to read (for the log's component
  // names and an uninstall's walk), found by their names as logged; the
  // files must also exist on disk, as the installer looks for them there.
  std::vector<Tp::tp_file> mods;
};

struct Result {
  std::string startup;  // what loading the game printed
  std::string out;      // what the component printed
  std::string err;
  int code = -1;        // the exit code; 128 + the signal when killed
  std::string failure;  // the printed form of a failure that escaped the component
  bool warnings = false;  // an error was counted: INSTALLED WITH WARNINGS
};

// Installs component n of the TP2 file in the game folder `game_dir`.
Result run(const std::string& game_dir, const std::string& tp2_text, int n, const Options& o = {});
Result run(const std::string& game_dir, const Tp::tp_file& file, int n, const Options& o = {});

// The same for a file with one component made of `actions` (BACKUP "backup").
Tp::tp_file one_component(Tp::list<Tp::tp_action> actions, Tp::list<Tp::tp_flag> flags = {},
                          Tp::list<Tp::tp_lang> languages = {});

// Every file under `dir` (relative path -> bytes), folders as "path/",
// leaving out the paths that begin with one of `skip`.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& dir, const std::vector<std::string>& skip = {});
// Undoes component n of `file` in the game folder from its records (with
// `rollback`, as after a failed installation). Exit code 0, or 1 when a
// backup could not be restored.
Result undo(const std::string& game_dir, const Tp::tp_file& file, int n, const Options& o = {},
            bool rollback = false);
// Uninstalls component n of the logged TP2 file `tp2` and every component
// logged after it (interactive as o.interactive), then saves the log. Exit
// code 0, or 1 when the uninstall reported a failure.
Result uninstall(const std::string& game_dir, const std::string& tp2, int n, const Options& o = {});
// Undoes component n of the game in `game_dir` from BACKUP/n (`backup`
// relative to the game folder); the test fails when it cannot.
void restore(const std::string& game_dir, const std::string& backup, int n);
// What differs between two snapshots, one line per path; "" when equal.
std::string differences(const Snapshot& before, const Snapshot& after);

}  // namespace Harness
