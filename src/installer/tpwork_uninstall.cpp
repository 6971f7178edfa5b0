// Uninstalling: the walk through the log, the undo of one component, the
// STRING_SET undo and the uninstall-command walker.

#include "installer/tpwork_uninstall.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/errors.h"
#include "core/key.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "installer/tpwork_components.h"
#include "installer/tpwork_records.h"
#include "tp2/tp_options.h"
#include "tp2/tparser.h"

namespace Tpwork {

// Each candidate is tried as written and then by its base name before the next one is looked at.
// For "x/setup-x.tp2" that means the path itself, then "setup-x.tp2" in the current folder. A
// negative size means the file is not there.
std::string find_best_file(const std::vector<std::string>& candidates) {
  for (const auto& c : candidates) {
    if (Util::file_size(c) >= 0) return c;
    std::string base = Case_ins::filename_basename(c);
    if (Util::file_size(base) >= 0) return base;
  }
  throw Failure("TP2 not found!");
}

// Runs after a restored CHITIN.KEY and when the walker meets a BIFF action. If finding or loading
// the file throws, the old index and the open archives stay as they were.
void reload_key(Load::game& g) {
  const std::string path = Load::find_file_in_path(".", "^chitin.key$");
  g.key = Key::load_key(path, Util::load_file(path));
  // Archives opened under the old index may have another number in the new
  // one, or be gone: none is used again.
  g.loaded_biffs.clear();
}

// ---------------------------------------------------------------------------
// STRING_SET undo

void uninstall_strset(Load::game& g, const std::string& path) {
  // A missing record is a normal case, since a component without string changes writes none. It is
  // logged and not counted as an error.
  if (!Util::file_exists(path)) {
    Util::log_only("[%s] SET_STRING uninstall info not found\n", path);
    return;
  }
  try {
    const std::vector<Load::str_set> changes = read_strset_record(path);
    // Valid indexes run from 0 to n - 1. An entry outside that range is skipped and the remaining
    // ones are still applied.
    const std::int64_t n = static_cast<std::int64_t>(g.dialog.size());
    // Newest change first, so that an entry changed twice ends with its
    // oldest text.
    for (const auto& c : changes) {
      if (c.index < 0 || c.index >= n) {
        Util::log_only("WARNING: Cannot uninstall STRING_SET #%d, out of range 0 -- %d\n", c.index, n);
        continue;
      }
      const auto i = static_cast<std::size_t>(c.index);
      g.dialog[i] = c.male;
      g.dialog_mod = true;
      // The second string table may be absent or shorter than the first; the male text is put back
      // either way.
      if (g.dialogf && i < g.dialogf->size()) {
        (*g.dialogf)[i] = c.female;
        g.dialogf_mod = true;
      }
    }
  } catch (const Varnu_error& e) {
    Util::log_and_print("WARNING: Unable to uninstall STRING_SET references from [%s]: %s\n", path, e.printed());
    Util::set_errors_here();
  }
}

// ---------------------------------------------------------------------------
// The uninstall-command walker

Tp::list<Tp::tp_action> parse_included_tpa(const std::string& file) {
  return Tparser::parse_tpa_file(Util::File(file));
}

namespace {

// Parsed include files by expanded name, used when the hooks supply no table of their own. Entries
// last for the whole run, so an edited file is read again only through REINCLUDE.
std::unordered_map<std::string, Tp::list<Tp::tp_action>> own_images;
bool own_report_int_conversion_errors = true;

// The text after the last dot of the command's last path component,
// upper-cased.
std::string command_extension(const std::string& command) {
  // The base name is taken first so that a dot in a folder name is not mistaken for an extension:
  // "mods.v2/run" gives "". Arguments stay attached, so "x.tp2 --yes" gives "TP2 --YES" and does
  // not count as a TP2.
  std::string base = Case_ins::filename_basename(Util::uppercase(command));
  const auto dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

// Walks an action list in order and acts on the few kinds that matter to an uninstall, passing
// over the rest. Conditions and includes lead back into walk, so nested lists obey the same two
// switches, which decide whether plain and interactive uninstall commands are run.
struct Walker {
  Load::game& g;
  bool at_uninstall;
  bool at_interactive_uninstall;

  void command(const std::string& written) {
    const std::string cmd = Var::get_string(written);
    if (command_extension(cmd) == "TP2") {
      // A TP2 is handed to the queue hook instead of being run as a shell command; without a hook
      // the walk stops with an exception.
      if (!command_hooks.enqueue_tp2) throw Failure("cannot handle recursive\r\nTP2 invocation at this time");
      command_hooks.enqueue_tp2(cmd);
      return;
    }
    const std::string run = Arch::handle_view_command(cmd, Tp::skip_at_view);
    if (run.empty()) return;
    // Buffered output is flushed first so that it appears ahead of whatever the command prints.
    std::fflush(nullptr);
    // The exit status is ignored: a failing command does not stop the undo.
    [[maybe_unused]] int status = std::system(run.c_str());
    // The command may have changed any folder behind the name layer's back.
    Case_ins::forget_all();
  }

  // An error inside the chosen branch ends that branch but not the list around it. Commands the
  // branch had already run are not taken back.
  void branch(const Tp::action::ACTION_IF& a) {
    bool& report = command_hooks.report_int_conversion_errors ? *command_hooks.report_int_conversion_errors
                                                               : own_report_int_conversion_errors;
    // Reporting is off while the condition is tried and comes back as it
    // was however the branch ends.
    struct Restore {
      // Holds the setting by reference along with its value on entry. In nested conditions the
      // inner one saves and restores false, and the outer one brings back the original value.
      bool& cell;
      bool was;
      ~Restore() { cell = was; }
    } restore{report, report};
    report = false;
    try {
      if (!command_hooks.eval) throw Failure("conditions cannot be evaluated at this point");
      walk(command_hooks.eval(g, a.condition) != 0 ? a.then_actions : a.else_actions);
    } catch (const Varnu_error&) {
      // A branch that cannot be walked is skipped.
    }
  }

  // `again` skips the stored image, parses the file anew and replaces the image. Files that do not
  // exist are passed over silently.
  void include(const Tp::text_list& files, bool again) {
    auto& images = command_hooks.included_action_images ? *command_hooks.included_action_images : own_images;
    for (const std::string& written : files) {
      const std::string file = Var::get_string(written);
      if (Util::file_size(file) < 0) continue;
      Tp::list<Tp::tp_action> actions;
      auto it = images.find(file);
      if (!again && it != images.end()) {
        if (Util::debug_mode) Util::log_or_print("%s is already loaded, restoring the image...\n", file);
        // The list is held locally because walking it may REINCLUDE the same file, which assigns a
        // new list to this table entry.
        actions = it->second;
      } else {
        if (Util::debug_mode) Util::log_or_print("Loading %s...\n", file);
        if (!command_hooks.load_tpa) throw Failure("[" + file + "] cannot be read at this point");
        actions = command_hooks.load_tpa(file);
        images[file] = actions;
      }
      walk(actions);
    }
  }

  void walk(const Tp::list<Tp::tp_action>& actions) {
    for (const auto& action : actions) {
      if (const auto* c = action.get_if<Tp::action::AT_UNINSTALL>()) {
        if (at_uninstall) command(c->command);
      } else if (const auto* c = action.get_if<Tp::action::AT_INTERACTIVE_UNINSTALL>()) {
        if (at_interactive_uninstall) command(c->command);
      } else if (const auto* a = action.get_if<Tp::action::ACTION_IF>()) {
        branch(*a);
      } else if (const auto* i = action.get_if<Tp::action::INCLUDE>()) {
        include(i->files, false);
      } else if (const auto* r = action.get_if<Tp::action::REINCLUDE>()) {
        include(r->files, true);
      } else if (action.is<Tp::action::BIFF>()) {
        reload_key(g);
      }
    }
  }
};

}  // namespace

void handle_al(const Tp::list<Tp::tp_action>& actions, bool at_uninstall, bool at_interactive_uninstall,
               Load::game& g) {
  Walker{g, at_uninstall, at_interactive_uninstall}.walk(actions);
}

void handle_flag(const Tp::list<Tp::tp_flag>& flags, bool at_uninstall, bool at_interactive_uninstall,
                 Load::game& g) {
  for (const auto& flag : flags)
    if (const auto* a = flag.get_if<Tp::flag::ALWAYS>()) handle_al(a->actions, at_uninstall, at_interactive_uninstall, g);
}

// Actions of the file's ALWAYS flags come before the component's own, and both get the same
// switches.
void handle_at_uninstall(const Tp::tp_file& f, const Tp::tp_mod& m, bool at_uninstall, bool at_interactive_uninstall,
                         Load::game& g) {
  handle_flag(f.flags, at_uninstall, at_interactive_uninstall, g);
  handle_al(m.mod_parts, at_uninstall, at_interactive_uninstall, g);
}

// ---------------------------------------------------------------------------
// Undo of one component

namespace {

// A backup that could not be restored, in an uninstall: the undo stops.
struct Restore_failed {
  // Kept apart from Varnu_error so that undo can tell an aborted restore, which returns false at
  // once, from other errors.
  std::string error;
};

// No backup means the file did not exist before the component, so undoing deletes it. `restored`
// marks the copies that may be deleted afterwards.
struct undo_item {
  std::string file;
  std::optional<std::string> backup;
  bool restored = false;
};

// Empty lines are dropped and backslashes become slashes, so the names can be compared and opened
// alike.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) out.push_back(Case_ins::backslash_to_slash(std::string_view(text).substr(i, j - i)));
    i = j + 1;
  }
  return out;
}

// Where the backup of `file` lies in d when there is no MAPPINGS.n: under
// its base name, else under its path with every separator turned into a
// dot, as the copies were named. A copy claimed by an earlier file is
// another file's (two files of one base name: the first took the plain
// name).
std::optional<std::string> backup_by_name(const std::string& d, const std::string& file,
                                          std::unordered_set<std::string>& claimed) {
  std::string dotted = file;
  for (char& c : dotted)
    if (c == '/' || c == '\\') c = '.';
  // For "override/a.itm" the candidates are d/a.itm and d/override.a.itm. If "lang/a.itm" comes
  // later in the list, d/a.itm is already claimed and it gets d/lang.a.itm. The result therefore
  // depends on calling this in list order.
  for (std::string candidate : {d + "/" + Case_ins::filename_basename(file), d + "/" + dotted}) {
    if (Util::file_exists(candidate) && claimed.insert(mapping_key(candidate)).second) return candidate;
  }
  return std::nullopt;
}

// Whether `path` names something inside folder `d` (both normalised,
// compared without regard to case, no ".." step).
bool inside_folder(const std::string& path, const std::string& d) {
  const std::string p = mapping_key(path);
  const std::string f = mapping_key(d);
  // The character after the folder name must be a slash with something behind it. For the folder
  // b/1, "b/10/x" fails because a 0 stands there, and "b/1/" fails for being too short.
  if (p.size() <= f.size() + 1 || p.compare(0, f.size(), f) != 0 || p[f.size()] != '/') return false;
  std::size_t i = f.size() + 1;
  // Looks at each component after the folder, so "b/1/../x" is refused although its prefix
  // matches, while a name such as "..x" passes.
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (p.compare(i, j - i, "..") == 0 && j - i == 2) return false;
    i = j + 1;
  }
  return true;
}

// Why the backup cannot be restored, or "" when it can be tried.
std::string unrestorable(const std::string& backup, const std::string& d) {
  // This case prints and counts its own error, because the path comes from a record and would read
  // a file from elsewhere. The other two reasons are just returned for the caller to report.
  if (!inside_folder(backup, d)) {
    Util::log_and_print("WARNING: the backup [%s] does not lie inside the backup folder [%s]: it is not restored\n",
                        backup, d);
    Util::set_errors_here();
    return Util::sprintf("[%s] is not inside the backup folder [%s]", backup, d);
  }
  struct stat st;
  if (Case_ins::unix_stat(backup, &st) != 0) return Util::sprintf("[%s]: %s", backup, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Util::sprintf("[%s] is not a file", backup);
  return "";
}

void restore(Load::game& g, const std::string& backup, const std::string& target) {
  Util::log_or_print("  Restoring backed-up [%s]\n", backup);
  Util::copy_large_file(backup, target, "restoring a backup");
  // The index in memory must follow the file on disk. An error while reloading reaches undo as a
  // failed restore, even though the copy itself was made.
  if (mapping_key(target) == "CHITIN.KEY") reload_key(g);
}

void unlink_if_there(const std::string& path) {
  if (Util::file_exists(path)) Util::my_unlink(path);
}

// Works in stages: read the records, pair files with backups, restore, undo strings, delete
// created files, delete used backups and records, then run the uninstall commands. Deletions come
// after all restoring, so an uninstall that stops at a bad backup still has its backups and
// records for another try.
bool undo(Load::game& g, const Tp::tp_file& f, const std::string& tp2, int n, bool interactive, undo_mode mode) {
  const std::string d = Util::sprintf("%s/%d", f.backup, n);
  const std::string uninstall_list = Util::sprintf("%s/UNINSTALL.%d", d, n);
  const std::string mappings_list = Util::sprintf("%s/MAPPINGS.%d", d, n);
  const std::string strset_record = Util::sprintf("%s/UNSETSTR.%d", d, n);
  bool all_restored = true;
  try {
    std::vector<undo_item> items;
    for (std::string& file : lines_of(Util::load_file(uninstall_list))) items.push_back(undo_item{std::move(file), {}});

    // Each file's backup: from MAPPINGS.n, else by name as older records
    // were kept.
    std::optional<std::unordered_map<std::string, std::string>> table;
    if (Util::file_exists(mappings_list)) {
      try {
        std::vector<std::string> known;
        known.reserve(items.size());
        for (const auto& it : items) known.push_back(mapping_key(it.file));
        // An empty table differs from none. A readable MAPPINGS file without backups means that
        // all files were new, whereas a missing or unreadable one leads to the search by name.
        table.emplace();
        table->reserve(items.size());
        // The names from the uninstall list let file names with blanks be split correctly. When a
        // name occurs twice, emplace keeps the first backup.
        for (const auto& m : read_mappings(Util::load_file(mappings_list), known))
          if (m && m->backup) table->emplace(mapping_key(m->file), *m->backup);
      } catch (const Varnu_error&) {
        table.reset();
      }
    }
    std::unordered_set<std::string> claimed;
    for (auto& it : items) {
      if (table) {
        if (auto found = table->find(mapping_key(it.file)); found != table->end()) it.backup = found->second;
      } else {
        it.backup = backup_by_name(d, it.file, claimed);
      }
    }
    Util::log_and_print("Will uninstall %3d files for [%s] component %d.\n", items.size(), tp2, n);

    // Every backup first. In an uninstall each is checked before any is
    // restored, so that a backup that cannot be restored changes nothing.
    std::vector<std::string> problems(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].backup) continue;
      // Outside uninstall mode the reason is kept, and the next loop reports it while the other
      // files are still restored.
      problems[i] = unrestorable(*items[i].backup, d);
      if (!problems[i].empty() && mode == undo_mode::uninstall) throw Restore_failed{problems[i]};
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      undo_item& it = items[i];
      if (!it.backup) continue;
      if (problems[i].empty()) {
        try {
          restore(g, *it.backup, it.file);
          it.restored = true;
          continue;
        } catch (const Varnu_error& e) {
          // Files restored before this one stay restored. No backup has been deleted yet, so the
          // undo can be repeated.
          if (mode == undo_mode::uninstall) throw Restore_failed{e.printed()};
          problems[i] = e.printed();
        }
      }
      all_restored = false;
      Util::log_and_print("ERROR: [%s] was not restored from [%s]: %s\nThe backup and the records of [%s] component %d "
                          "are kept.\n",
                          it.file, *it.backup, problems[i], tp2, n);
      Util::set_errors_here();
    }

    uninstall_strset(g, strset_record);
    // Files without a backup were created by the component and are removed. This waits until
    // restoring is over, so an aborted uninstall deletes none of them.
    for (const auto& it : items)
      if (!it.backup) Util::my_unlink(it.file);

    for (const auto& it : items)
      if (it.restored) Util::my_unlink(*it.backup);
    // The two lists stay when a restore failed, since they are what ties the remaining backups to
    // their files.
    if (all_restored) {
      unlink_if_there(uninstall_list);
      unlink_if_there(mappings_list);
    }
    // The strings are put back whatever happened to the files: the record
    // must not be applied a second time.
    unlink_if_there(strset_record);

    // The commands run last and so see the restored files. `interactive` decides whether the
    // AT_INTERACTIVE_UNINSTALL ones run too.
    handle_at_uninstall(f, get_nth_module(f, n, true), true, interactive, g);
    Util::log_and_print("Uninstalled    %3d files for [%s] component %d.\n", items.size(), tp2, n);
  } catch (const Restore_failed& e) {
    Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2, n, e.error);
    Util::set_errors_here();
    return false;
  } catch (const Varnu_error& e) {
    // Errors other than a failed restore are printed and counted, but the result still depends on
    // the restores alone. The callers then go on to mark the component as uninstalled.
    Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2, n, e.printed());
    Util::set_errors_here();
  }
  return all_restored;
}

}  // namespace

bool uninstall_tp2_component(Load::game& g, const Tp::tp_file& f, const std::string& tp2, int n, bool interactive,
                             undo_mode mode) {
  return Stats::time("tp2 uninstall", [&] { return undo(g, f, tp2, n, interactive, mode); });
}

// ---------------------------------------------------------------------------
// The walk through the log

void temp_to_perm_uninstalled(const std::string& tp2, int component, const tp2_parser& parse, Load::game& g) {
  // The files were already put back when the component was temporarily uninstalled. What remains
  // are its interactive commands, withheld at that time, hence the switches false and true below.
  // The status changes after they have run, so an exception leaves the entry temporary.
  for (std::size_t i = 0; i < installed_log.size(); ++i) {
    const log_entry e = installed_log[i];
    if (!log_match(e.tp2_file, tp2) || e.component != component ||
        e.status != log_status::Temporarily_Uninstalled)
      continue;
    const Tp::tp_file f = parse(e.tp2_file);
    Var::set_string("TP2_AUTHOR", f.author);
    std::string language;
    // The stored language is a zero-based position: 1 takes the second language's folder. A
    // negative or too large value leaves LANGUAGE empty.
    if (e.language >= 0) {
      int k = 0;
      for (const auto& l : f.languages)
        if (k++ == e.language) language = l.lang_dir_name;
    }
    Var::set_string("LANGUAGE", language);
    Var::set_string("TP2_FILE_NAME", f.tp_filename);
    Util::log_only("Running AT_INTERACTIVE_EXITs in ~%s~ %d %d %s\n", Util::uppercase(e.tp2_file), e.language,
                   e.component, str_of_str_opt(e.label));
    handle_at_uninstall(f, get_nth_module(f, component, true), false, true, g);
    installed_log[i].status = log_status::Permanently_Uninstalled;
    return;
  }
}

namespace {

const char* const too_old =
    "ERROR: This Mod is too old (or too new) to uninstall that component for you.\nUpgrade to the newest versions "
    "of this mod and that one and try again.\n";

}  // namespace

// Undoes newer components before the target because their backups may hold files as the target
// left them. With A, B and C installed in that order, removing B first undoes C and marks it
// temporary, then undoes B and marks it permanent; A is not reached.
bool uninstall(Load::game& g, const tp2_parser& parse, const std::string& tp2, int component, bool interactive) {
  Util::log_or_print("uninstall: %s %d\n", tp2, component);
  if (!already_installed(tp2, component)) {
    Util::log_and_print("Internal Error: trying to uninstall non-installed mod component [%s] %d\n", tp2, component);
    Util::set_errors_here();
    return false;
  }
  if (temporarily_uninstalled(tp2, component)) {
    Util::log_or_print("uninstall: %s %d already temporarily uninstalled\n", tp2, component);
    temp_to_perm_uninstalled(tp2, component, parse, g);
    return true;
  }
  // Newest first; statuses change in place, so the order never changes.
  for (std::size_t k = installed_log.size(); k-- > 0;) {
    const log_entry e = installed_log[k];
    const bool target = log_match(e.tp2_file, tp2) && e.component == component;
    if (!target) {
      // Entries that are already uninstalled, for now or for good, have nothing left to undo.
      if (e.status != log_status::Installed) continue;
      Util::log_or_print("We must temporarily uninstall [%s] component %d\n", e.tp2_file, e.component);
      Tp::tp_file f;
      try {
        f = parse(find_best_file({e.tp2_file}));
      } catch (const Varnu_error& err) {
        Util::log_and_print("%s[%s]\n", too_old, err.printed());
        Util::set_errors_here();
        return false;
      }
      // Interactive commands are held back because this component may be installed again;
      // temp_to_perm_uninstalled runs them if its removal becomes final. On failure the walk
      // stops, and components undone so far keep their temporary status.
      if (!uninstall_tp2_component(g, f, e.tp2_file, e.component, false)) return false;
      installed_log[k].status = log_status::Temporarily_Uninstalled;
      continue;
    }
    if (e.status == log_status::Permanently_Uninstalled) {
      Util::log_and_print("Internal Error: mod component [%s] %d already uninstalled\n", tp2, component);
      Util::set_errors_here();
      return true;
    }
    if (e.status != log_status::Installed) continue;
    Tp::tp_file f;
    try {
      // The logged path and its base name are tried before the path the caller gave, which helps
      // when the mod has been moved.
      f = parse(find_best_file({e.tp2_file, tp2}));
    } catch (const Varnu_error&) {
      Util::log_and_print("%s", too_old);
      Util::set_errors_here();
      return false;
    }
    if (!uninstall_tp2_component(g, f, tp2, component, interactive)) return false;
    installed_log[k].status = log_status::Permanently_Uninstalled;
    return true;
  }
  return true;
}

// The qualified name reaches the free function; unqualified, the member would call itself.
bool Log_queries::already_installed(const std::string& tp2_file, int component) const {
  return Tpwork::already_installed(tp2_file, component);
}

bool Log_queries::temporarily_uninstalled(const std::string& tp2_file, int component) const {
  return Tpwork::temporarily_uninstalled(tp2_file, component);
}

// The lambda may hold `callbacks` by reference because the parser is used only during this call.
// Interactive commands are switched off here.
bool Log_queries::uninstall(Load::game& g, handlers& callbacks, const std::string& tp2_file, int component) {
  return Tpwork::uninstall(
      g, [&callbacks](const std::string& f) { return callbacks.parse_tp2(f); }, tp2_file, component, false);
}

}  // namespace Tpwork
