// The actions that touch files or the world outside the game's resources:
// MAKE_BIFF (a new archive of the mod's files, entered in CHITIN.KEY),
// MKDIR, REQUIRE_FILE and FORBID_FILE, the AT_* commands, and UNINSTALL of
// a component of another mod.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "core/arch.h"
#include "core/biff.h"
#include "core/case_ins.h"
#include "core/key.h"
#include "core/regexp.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/dc.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// MAKE_BIFF

namespace {

bool regular_file(const std::string& path) {
  struct stat st;
  return Case_ins::unix_stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void debug_line(const char* text) {
  if (Util::debug_mode) Util::log_and_print("%s", text);
}

// The index is recorded for uninstall (the old one backed up) the first
// time the component writes it, and replaced whole, never torn.
void write_index(const Key::key& k) {
  Util::backup_if_extant("CHITIN.KEY");
  Key::save_key(k, std::string("CHITIN.KEY"));
}

}  // namespace

void act(context& c, const Tp::action::BIFF& a) {
  const std::string archive = Var::get_string(a.name);
  c.game.key_mod = true;
  std::vector<std::string> files;
  for (const Tp::str_reg& t : a.folders) {
    // A triple that fails (a folder that cannot be read, a bad pattern)
    // contributes what it found so far, silently.
    try {
      const std::string folder = Var::get_string(t.folder);
      const std::string pattern = Var::get_string(t.pattern);
      Regexp::tester test(t.exact_match.value_or(false) ? cached_literal(pattern, true)
                                                         : cached_regexp(pattern, true));
      for (const std::string& e : sorted_listing(folder)) {
        const std::string path = folder + "/" + e;
        if (regular_file(path) && test.matches_at_start(e)) files.push_back(Util::uppercase(path));
      }
    } catch (const Varnu_error&) {
    }
  }
  std::reverse(files.begin(), files.end());
  debug_line("MAKE_BIFF: got file list\n");
  if (files.empty()) return;

  const std::string path = c.game.script_style == Load::script_style::PST ? archive + ".bif" : "data/" + archive + ".bif";
  // When the index already lists an archive of that path, save_biff has the
  // index without it written before the new archive replaces it.
  const Key::key k = Biff::save_biff(c.game.key, path, files, write_index);
  debug_line("MAKE_BIFF: Calculated new key\n");
  write_index(k);
  debug_line("MAKE_BIFF: Saved the key\n");
  const std::string bytes = Util::load_file("chitin.key");
  debug_line("MAKE_BIFF: Loaded the key file\n");
  c.game.key = Key::load_key("chitin.key", bytes);
  // The archives opened under the old index are closed: their numbers have
  // changed, and one of them may have just been replaced.
  for (auto& [name, b] : c.game.loaded_biffs) Biff::close(b);
  c.game.loaded_biffs.clear();
  debug_line("Unmarshaled the key\n");
}

// ---------------------------------------------------------------------------
// MKDIR

void act(context&, const Tp::action::MKDIR& a) {
  std::vector<std::string> names;
  for (const std::string& f : a.folders) names.push_back(Arch::backslash_to_slash(f));
  Util::log_and_print("Creating %d director%s\n", static_cast<int>(names.size()), names.size() == 1 ? "y" : "ies");
  for (const std::string& n : names) {
    try {
      Util::recursive_mkdir(Var::get_string(n), 0777);
    } catch (...) {
      Util::log_and_print("Problem %s on %s : tp\n", printed_current_error(), n);
    }
  }
}

// ---------------------------------------------------------------------------
// REQUIRE_FILE, FORBID_FILE

void act(context& c, const Tp::action::REQUIRE_FILE& a) {
  Util::log_and_print("Checking for required files ...\n");
  const std::string file = Arch::backslash_to_slash(a.file);
  const std::int64_t size = Util::file_size(file);
  if (dorv_file_exists(file, c.game.key)) {
    Util::log_or_print("[%s] found: %d bytes\n", file, size);
    return;
  }
  Util::log_and_print("[%s] not found\n", file);
  Util::log_and_print("\n%s\n", Dc::single_string_of_tlk_string(c.game, a.message));
  throw Failure(file);
}

void act(context& c, const Tp::action::FORBID_FILE& a) {
  Util::log_and_print("Checking for forbidden files ...\n");
  const std::string file = Arch::backslash_to_slash(a.file);
  const std::int64_t size = Util::file_size(file);
  if (!dorv_file_exists(file, c.game.key)) {
    Util::log_or_print("[%s] not found (as desired)\n", file);
    return;
  }
  Util::log_and_print("[%s] found: %d bytes\n", file, size);
  Util::log_and_print("\n%s\n", Dc::single_string_of_tlk_string(c.game, a.message));
  throw Failure(file);
}

// ---------------------------------------------------------------------------
// AT_* commands

namespace {

void at_command(context& c, const std::string& written, bool at_exit) {
  const std::string command = Var::get_string(written);
  if (Util::split(Util::uppercase(command)).second == "TP2") {
    c.callbacks.enqueue_tp2(command);
    return;
  }
  const std::string run = Arch::handle_view_command(command, Tp::skip_at_view);
  if (at_exit) {
    if (std::find(Util::exit_commands.begin(), Util::exit_commands.end(), run) == Util::exit_commands.end())
      Util::exit_commands.push_front(run);
    return;
  }
  if (run.empty()) return;
  // The mod's own command, run by the shell as the mod wrote it; whatever
  // it does or returns, the installation goes on.
  std::fflush(nullptr);
  [[maybe_unused]] const int status = std::system(run.c_str());
  // It may have changed any folder behind the file layer's back.
  Case_ins::forget_all();
}

}  // namespace

void act(context& c, const Tp::action::AT_EXIT& a) { at_command(c, a.command, true); }
void act(context& c, const Tp::action::AT_NOW& a) { at_command(c, a.command, false); }
void act(context& c, const Tp::action::AT_INTERACTIVE_EXIT& a) {
  if (c.interactive) at_command(c, a.command, true);
}
void act(context& c, const Tp::action::AT_INTERACTIVE_NOW& a) {
  if (c.interactive) at_command(c, a.command, false);
}
// The install driver runs these when the component is uninstalled.
void act(context&, const Tp::action::AT_UNINSTALL&) {}
void act(context&, const Tp::action::AT_INTERACTIVE_UNINSTALL&) {}

// ---------------------------------------------------------------------------
// UNINSTALL

namespace {

// The current component's backup state, kept aside while another
// component is uninstalled (which opens and closes backup folders of its
// own) and put back afterwards: files the component writes later are still
// recorded in its own lists and backed up into its own folder.
class Backup_state_kept {
 public:
  Backup_state_kept()
      : dir_(std::move(Util::backup_dir)),
        uninstall_(std::move(Util::uninstall_channel)),
        mappings_(std::move(Util::mappings_channel)),
        names_(std::move(Util::backed_up_names)) {
    Util::backup_dir.reset();
    Util::backed_up_names.clear();
  }
  ~Backup_state_kept() {
    Util::backup_dir = std::move(dir_);
    Util::uninstall_channel = std::move(uninstall_);
    Util::mappings_channel = std::move(mappings_);
    Util::backed_up_names = std::move(names_);
  }
  Backup_state_kept(const Backup_state_kept&) = delete;
  Backup_state_kept& operator=(const Backup_state_kept&) = delete;

 private:
  std::optional<std::string> dir_;
  std::unique_ptr<Util::Out_channel> uninstall_, mappings_;
  std::unordered_set<std::string> names_;
};

}  // namespace

void act(context& c, const Tp::action::UNINSTALL& a) {
  const std::int32_t n = eval_pe("", c.game, a.component);
  const std::string tp2 = Var::get_string(a.tp2_file);
  if (!log_lookup || !log_lookup->already_installed(tp2, n)) {
    Util::log_or_print("%s component #%d not present, good.\n", tp2, n);
    return;
  }
  bool done = false;
  if (uninstall_lookup) {
    Backup_state_kept kept;
    done = uninstall_lookup->uninstall(c.game, c.callbacks, tp2, n);
  }
  if (!done) throw Failure(Util::sprintf("unable to uninstall %s component #%d", tp2, n));
}

}  // namespace Tpwork
