// Main: the command-line driver.
//
// Start-up (banner, game folders, options, --exit, game loading, scripting
// style), the mode blocks in their fixed order, the closing steps of a run
// and the ending with its exit code. Options only record values while the
// command line is parsed; all work happens afterwards in the mode blocks, so
// the order of options on the command line never changes what runs first.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/load.h"
#include "core/util.h"
#include "installer/myarg.h"
#include "scripts/bcs.h"
#include "scripts/dparser.h"

namespace Main {

// The value of every option. Lists marked "newest first" hold the value
// given last on the command line in front once put_newest_first has run.
struct Options {
  // General input
  std::vector<std::string> game_paths;      // --game, newest first
  bool nogame = false;
  std::vector<std::string> search_paths;    // --search, command-line order
  std::optional<std::string> tlkin, ftlkin;
  std::vector<std::string> tlkmerge;        // command-line order
  // --yes, --uninstall, --reinstall, --language, --ask-every, --skip-at-view,
  // --quick-log, --debug-boiic, --debug-change, --continue, --debug-value and
  // the forced mode set the run options of Tp (tp2/tp_options.h) directly.
  std::vector<int> force_install, force_uninstall;  // newest first
  std::string process_script;
  std::optional<std::string> list_languages;
  std::optional<std::string> list_components;
  int list_components_language = 0;
  std::vector<std::string> change_log;      // newest first
  bool noautoupdate = false;
  bool selfupdate_messages = true;
  bool update_all = false;
  int args_counter = 0;
  std::vector<std::pair<std::string, std::string>> args;  // (argv[N], value), in order
  std::optional<std::string> script_style;  // "BG", "IWD1", "IWD2" or "PST"
  // General output
  std::optional<std::string> tlkout, ftlkout;
  std::vector<std::string> tra_list;        // --transin, TRA and TRB files; command-line order
  bool testtrans = false;
  // D
  bool d_header = true, emit_from = true, full_from = false, emit_comments = true;
  bool transitive = false, toplevel = false, emit_text = false;
  std::optional<std::string> traify, traify_old_tra, trbify, untraify_d, untraify_tra, forceify;
  int traify_num = 0;
  bool traify_comment = false;
  int extract_kits = 0;
  bool transref = false, trans = false;
  // TLK strings
  bool traify_tlk = false;
  std::vector<std::string> make_tlk;        // newest first
  std::vector<int> strings;                 // newest first
  std::vector<std::string> strfind, strapp; // newest first
  // BIFF
  bool exit = false, list_biffs = false, list_files = false;
  std::vector<std::string> biff, biff_type, biff_str, biff_get;  // newest first
  std::optional<int> biff_name;
  int biff_value = 0;
  std::optional<int> biff_value_at;
  std::optional<std::string> make_biff, remove_biff;
  // ARE/ITM/SPL/CRE
  std::vector<std::string> automate;        // newest first
  int automate_min = 62169;
  std::vector<std::string> eff_list;        // --list-eff in front, EFF/ITM/SPL arguments appended
  std::vector<std::string> list_eff;        // --list-eff while the words are read
  // Comparison
  std::optional<std::string> cmp_from, cmp_to, dcmp_from, dcmp_to, tcmp_from, tcmp_to;
  std::optional<std::string> bcmp_from, bcmp_to, bcmp_orig, bcmp_patch, tlkcmp_from, tlkcmp_to;
  bool tlkcmp_use_strings = false;
  std::optional<int> min, max;
  // Positional arguments
  std::vector<std::string> baf_list, bcs_list;  // command-line order
  std::vector<std::string> d_list;              // newest first
  std::vector<std::pair<std::string, std::string>> dlg_list;  // (NAME, "DLG"), newest first
  std::vector<std::string> tp2_list;            // command-line order
  std::vector<int> d_states;                    // states marked for D output
  bool select_states = false;                   // a state argument was given (even an empty range)
  std::optional<std::string> tlk_argument;      // a .TLK argument: dialog.tlk is read from it
};

// The run's options (filled while the command line is parsed).
Options& options();

// The option table, in the order of the usage listing, with handlers that
// fill `o`.
Myarg::entries option_table(Options& o);
// The header of the usage listing.
std::string usage_header();
// Run once the command line is read: the handlers append every value, and
// this turns the lists kept newest first round (and puts the --list-eff
// values before the EFF/ITM/SPL arguments).
void put_newest_first(Options& o);

// Set by setup-name mode, a failed --tlkout check and TP2 runs; read at the end.
inline bool pause_at_exit = false;

// The program's entry: runs the driver and the ending; never returns.
[[noreturn]] void entry(int argc, char** argv);
// The driver: start-up, the mode blocks and the closing steps.
void main();
// Classifies one positional argument.
void handleArg(const std::string& arg);
// The usage listing, then exit code 4.
[[noreturn]] void give_help();

// The output destination of listings and generated files (--out, --append).
void set_theout(bool append, const std::string& name);
void output_theout(std::string_view text);
void output_buffer_theout(std::string_view buffer);
void flush_theout();
template <typename... A>
void print_theout(const char* format, const A&... args) {
  output_theout(Util::sprintf(format, args...));
}
// The output folder ("." unless --out/--append named a folder) and file.
const std::string& theout_folder();
const std::string& theout_file();
// Where a mode writes a file generated from `name`.
std::string handle_out_boringness(const std::string& name, const std::vector<std::string>& exts);
// Whether generated sources go to the shared channel of --append.
bool theout_appends();
// The file's name without its folders and its extension.
std::string file_base_name(const std::string& file);

// The program's base name: the base name of the first command-line word,
// upper-cased, without its extension (SETUP-MYMOD for ./setup-mymod).
std::string program_base_name();
// Setup-name mode, for a program whose base name holds "setup": string
// tables written back to the working folder, a debug log named after the
// program, a pause at the end, the sibling setup programs brought up to
// date, and the mod's TP2 file looked up from the name.
void auto_();
// The TP2 files setup-name mode looks for, in order, for a program's base
// name B whose mod name (the second field between dashes) is M: B.TP2,
// M.TP2, M/B.TP2 and M/M.TP2 (the last two only when M is not empty).
std::vector<std::string> tp2_candidates(const std::string& base);
// Puts the first of the candidate files that exists in front of the TP2
// list; prints the not-found message when none does.
void try_it(const std::vector<std::string>& candidates);
// For a program started without arguments: the usage listing, then one
// line read at "Enter arguments: " and the program run again with it.
// Ends the process (exit code 4 for an empty line, else that of the re-run).
[[noreturn]] void argument_prompt();

// Readers of scripts that the workbench modes and the install driver share.
// A BAF file parsed whole (errors reported with their position).
Bcs::script handle_baf_filename(const std::string& file);
// A script text read as BAF source when the file's extension is BAF, else
// as compiled-script text; a failure is reported ("ERROR: parsing [file]")
// and passed on.
Bcs::script handle_script_buffer(const std::string& file, const std::string& text);
// An action text of a dialogue parsed as BAF actions and printed back for
// the current game (no comments, `strref` writing string references); the
// text unchanged when it cannot be parsed or printed.
std::string reprint_d_action(const std::string& text, const Bcs::strref_printer* strref);

// Translation files. A TRA file parsed whole (errors reported).
std::vector<Dparser::tra_entry> parse_tra_file(const std::string& file);
// A TRA or TRB file (TRB by its extension) loaded into the top translation
// frame; nothing for a file that exists neither on disk nor among the
// built-in files.
void handle_tra_filename(const std::string& file);
// The same file's entries, read without loading them (none for a missing
// file).
std::vector<Dparser::tra_entry> get_tra_list_filename(const std::string& file);

// A dialogue's bytes as D text: no comments, "// from:" lists or texts,
// action and trigger texts as stored.
std::string handle_dlg_buffer(Load::game& g, const std::string& name, const std::string& bytes);

// D files for the D compiler (the command line's D files and TP2 COMPILE).
// Parses a D file and puts its actions in front of those waiting
// (Dc::pending_d_actions); on failure the compiler's job is reset.
void handle_d_filename(const std::string& file);
// Compiles the waiting actions and writes every dialogue the compiler built
// or loaded to folder/NAME.dlg (recorded and backed up when a component is
// being installed); the compiler's job is reset however this ends.
void emit_dlg_files(Load::game& g, const std::string& folder);
// A D text that defines exactly one dialogue (one BEGIN), compiled into
// that dialogue's DLG bytes.
std::string handle_d_buffer(Load::game& g, const std::string& name, const std::string& text);

// Runs the deferred shell commands (Util::exit_commands) in list order,
// each after "Executing: [%s]\n" in the debug log (on the screen without
// one); their exit status is ignored.
void run_exit_commands();

}  // namespace Main
