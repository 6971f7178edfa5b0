// Tpwork: uninstalling components.
//
// Undoing one component puts back what it changed, from the records in its
// backup folder: every file it replaced gets its old contents back, every
// file it created goes, every string it overwrote with STRING_SET gets its
// old entry, and its AT_UNINSTALL commands run. Uninstalling a logged
// component first takes back, newest first, every component installed
// after it (they become Temporarily_Uninstalled, and the install driver
// puts them back before it saves the log).
//
// A player's files are at stake, so the undo is careful about order: every
// backup is restored first (each copied beside its target and renamed over
// it), then the strings are put back, then the created files deleted, and
// only then the records and backups removed. When a backup cannot be
// restored nothing more is changed, so that the undo can be done again once
// the cause is mended; the component then stays installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/load.h"
#include "installer/tpwork_log.h"
#include "interp/tpwork.h"
#include "tp2/tp.h"

namespace Tpwork {

// A TPA/TPH file read by the TP2 parse driver.
Tp::list<Tp::tp_action> parse_included_tpa(const std::string& file);

// What the uninstall-command walker needs of the interpreter and the
// driver: by default the interpreter's own expressions, include cache and
// conversion-report cell, and the parse driver for included files. Until
// the install driver gives its TP2 queue, a command naming a TP2 file is
// refused as outside the install driver.
struct Command_hooks {
  // The value of a condition, evaluated with an empty buffer.
  std::function<std::int32_t(Load::game&, const Tp::tp_pe&)> eval = [](Load::game& g, const Tp::tp_pe& e) {
    return eval_pe("", g, e);
  };
  // Parses a TPA/TPH file.
  std::function<Tp::list<Tp::tp_action>(const std::string&)> load_tpa = parse_included_tpa;
  // Queues a TP2 file for handling after the current one.
  std::function<void(const std::string&)> enqueue_tp2;
  // Included files parsed so far, by name (shared with the interpreter's
  // INCLUDE); the walker's own table when null.
  std::unordered_map<std::string, Tp::list<Tp::tp_action>>* included_action_images =
      &Tpwork::included_action_images;
  // Whether the interpreter reports values that are not integers; the
  // walker's own cell when null.
  bool* report_int_conversion_errors = &Tpwork::report_int_conversion_errors;
};
inline Command_hooks command_hooks;

// The installed log as the interpreter asks it: MOD_IS_INSTALLED, and the
// UNINSTALL action (through uninstall, not interactive, reading TP2 files
// by the driver's callback).
class Log_queries final : public installed_log_queries, public uninstaller {
 public:
  bool already_installed(const std::string& tp2_file, int component) const override;
  bool temporarily_uninstalled(const std::string& tp2_file, int component) const override;
  bool uninstall(Load::game& g, handlers& callbacks, const std::string& tp2_file, int component) override;
};
inline Log_queries log_queries;

// The first candidate that exists as a file; else, for that candidate, its
// base name when the working folder holds it; else the next. Failure "TP2
// not found!" when none is left.
std::string find_best_file(const std::vector<std::string>& candidates);

// Uninstalls a logged component and everything installed after it; false
// when some step failed (the log then says what was really done).
bool uninstall(Load::game& g, const tp2_parser& parse, const std::string& tp2, int component, bool interactive);

// How an undo treats a backup it cannot restore: an uninstall stops there
// (nothing more is changed, the records are kept); the rollback of a failed
// install restores and deletes everything else, keeps the records and the
// backups it could not restore, and names each in an ERROR line.
enum class undo_mode { uninstall, rollback };

// Undoes component n of a parsed TP2 file from its records. Never fails:
// an error is reported ("Error Uninstalling [%s] component %d:\n%s\n") and
// counted. False when a backup could not be restored.
bool uninstall_tp2_component(Load::game& g, const Tp::tp_file& f, const std::string& tp2, int n, bool interactive,
                             undo_mode mode = undo_mode::uninstall);

// Makes the oldest temporarily uninstalled entry of the component
// permanently uninstalled, running its AT_INTERACTIVE_UNINSTALL commands
// (its files were restored when it was taken back).
void temp_to_perm_uninstalled(const std::string& tp2, int component, const tp2_parser& parse, Load::game& g);

// Undoes the STRING_SET changes of an UNSETSTR record (the file is left in
// place). A missing file is normal; a damaged one gets "WARNING: Unable to
// uninstall STRING_SET references from [%s]: %s\n" and a counted error.
void uninstall_strset(Load::game& g, const std::string& path);

// The uninstall commands of a component: the actions of every ALWAYS flag
// of the file, then the component's own, each list walked by handle_al.
void handle_at_uninstall(const Tp::tp_file& f, const Tp::tp_mod& m, bool at_uninstall, bool at_interactive_uninstall,
                         Load::game& g);
// Runs AT_UNINSTALL commands (when `at_uninstall`) and
// AT_INTERACTIVE_UNINSTALL commands (when `at_interactive_uninstall`) of
// the list, following ACTION_IF, INCLUDE and REINCLUDE; a BIFF action
// reloads the resource index; every other action is ignored.
void handle_al(const Tp::list<Tp::tp_action>& actions, bool at_uninstall, bool at_interactive_uninstall,
               Load::game& g);
void handle_flag(const Tp::list<Tp::tp_flag>& flags, bool at_uninstall, bool at_interactive_uninstall,
                 Load::game& g);

// Reads CHITIN.KEY of the working folder again as the game's index and
// closes the archives opened under the old one.
void reload_key(Load::game& g);

}  // namespace Tpwork
