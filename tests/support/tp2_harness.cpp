/*
 * Runs one installation, undo or uninstall in a forked child working in the game folder and
 * gathers what it printed, its exit code and its failure text into a Result. Each entry point
 * hands in_child a body that applies the options, loads the game, moves standard output to the
 * run's own file, points the installer's program-wide hooks at objects local to the body, does the
 * work and writes the string tables. Those cells and hooks change only in the child, so results
 * come back through files in a temporary folder and the exit status. The snapshot functions run in
 * the calling process and compare folder contents.
 */
#include "tp2_harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/errors.h"
#include "core/load.h"
#include "core/modder.h"
#include "core/stats.h"
#include "core/tlk.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "core/var.h"
#include "installer/main.h"
#include "installer/tpwork_components.h"
#include "installer/tpwork_log.h"
#include "installer/tpwork_records.h"
#include "installer/tpwork_uninstall.h"
#include "scripts/bcs.h"
#include "scripts/dc.h"
#include "scripts/dlexer.h"
#include "scripts/dparser.h"
#include "scripts/trb.h"
#include "test_support.h"
#include "tp2/tparser.h"

namespace fs = std::filesystem;

namespace Harness {

namespace {

// The callbacks a command-line driver would give, over the test's trees.
class Handlers : public Tpwork::handlers {
 public:
  // Reads the TP2 files an uninstall needs (none when unset).
  std::function<Tp::tp_file(const std::string&)> parse;
  Tp::tp_file parse_tp2(const std::string& file) override {
    // With no parser set the base class answers; child() sets one only when Options::log is on.
    return parse ? parse(file) : Tpwork::handlers::parse_tp2(file);
  }

  Tp::list<Tp::tp_action> parse_tpa(const std::string& file) override {
    return Tparser::parse_tpa_file(Util::File(file));
  }
  Tp::list<Tp::tp_patch> parse_tpp(const std::string& file) override {
    return Tparser::parse_tpp_file(Util::File(file));
  }

  std::vector<Dparser::tra_entry> tra_list(const std::string& file) override {
    // A missing file gives a message and an empty list, not an exception, and the built-in table
    // is asked first. Callers cannot tell a missing file from one without entries by the list
    // alone; load_tra repeats this test for that reason.
    if (!Util::find_builtin_file(file) && Util::file_size(file) < 0) {
      Util::log_or_print_modder("%s file not found. Skipping...\n", file);
      return {};
    }
    std::vector<Dparser::tra_entry> entries;
    // The extension is compared in upper case, so "x.trb" and "X.TRB" both go to the binary
    // loader; any other name is parsed as TRA text.
    if (Util::uppercase(Util::split(file).second) == "TRB") {
      entries = Stats::time("parsing .trb files", [&] { return Trb::load_trb(Arch::backslash_to_slash(file)); });
    } else {
      entries = Util::parse_file(true, Util::File(file), "parsing .tra files",
                                 [](Lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb); });
    }
    Util::log_or_print("[%s] has %d translation strings\n", file, static_cast<int>(entries.size()));
    return entries;
  }

  // The BAF, script and dialogue callbacks of the command-line driver,
  // over the real readers and compilers.
  void compile_baf(const std::string& file) override {
    try {
      const Bcs::script s = Main::handle_baf_filename(file);
      // The folder and extension of the source are dropped: "mod/scripts/guard.baf" gives
      // "override/guard.bcs". The path is relative, so it relies on the child already working in
      // the game folder.
      const std::string target =
          "override/" + Util::split(Case_ins::filename_basename(file)).first + ".bcs";
      Util::Out_channel out = Util::open_for_writing(target, true);
      Bcs::save_bcs(Load::the_game(), Bcs::output_target::ToChannel(out), s, target);
      out.close();
    } catch (...) {
      // The error is printed here with the file's name and then thrown on, so the caller still
      // sees the compile as failed.
      Util::log_and_print("ERROR: error compiling [%s]: %s\n", file, printed_current_error());
      throw;
    }
  }
  Bcs::script script_buffer(const std::string& file, const std::string& text) override {
    return Main::handle_script_buffer(file, text);
  }
  void load_d(const std::string& file) override { Main::handle_d_filename(file); }
  void emit_dlg_files(Load::game& g, const std::string& folder) override { Main::emit_dlg_files(g, folder); }
  std::string d_buffer(Load::game& g, const std::string& dlg, const std::string& text) override {
    return Main::handle_d_buffer(g, dlg, text);
  }
  std::string dlg_buffer(Load::game& g, const std::string& dlg, const std::string& bytes) override {
    return Main::handle_dlg_buffer(g, dlg, bytes);
  }
  // Another TP2 file is only noted: the harness handles one file.
  void enqueue_tp2(const std::string& file) override {
    Util::log_or_print("Enqueuing [%s] for TP2 processing.\n", file);
  }

  void load_tra(const std::string& file) override {
    const std::vector<Dparser::tra_entry> entries = tra_list(file);
    // Only a missing file returns early and leaves strings_from_setup_tra as it was. A file that
    // exists but holds no entries still clears it and adds nothing.
    if (entries.empty() && !Util::find_builtin_file(file) && Util::file_size(file) < 0) return;
    Dc::strings_from_setup_tra = false;
    Stats::time("adding translation strings", [&] { Dc::add_trans_strings(entries); });
  }

 private:
};

// An in-memory list of installed components, filled from Options::installed. child() makes it
// answer both the "is it installed" questions and the uninstall requests, unless Options::log puts
// the installer's own log in its place.
class Log : public Tpwork::installed_log_queries, public Tpwork::uninstaller {
 public:
  Log(std::vector<std::pair<std::string, int>> entries, bool uninstall_fails)
      : entries_(std::move(entries)), uninstall_fails_(uninstall_fails) {}
  bool already_installed(const std::string& tp2_file, int component) const override {
    return find(tp2_file, component) != entries_.end();
  }
  // An entry here is either in the list or erased; there is no state in between to report.
  bool temporarily_uninstalled(const std::string&, int) const override { return false; }

  // Stands for the installer's uninstall: it says what it does, works in a
  // backup folder of its own (as putting back later components would), and
  // forgets the entry.
  bool uninstall(Load::game&, Tpwork::handlers&, const std::string& tp2_file, int component) override {
    Util::log_and_print("[harness] uninstalling %s component #%d\n", tp2_file, component);
    // This comes before the failure test, so the program-wide backup folder has moved to
    // other-backup/n after a failed uninstall too.
    Util::set_backup_dir("other-backup", component);
    if (uninstall_fails_) return false;
    // Only the first match is erased, so a component listed twice still counts as installed after
    // one uninstall.
    entries_.erase(find(tp2_file, component));
    return true;
  }

 private:
  // The mod a TP2 file name denotes: its base name, upper-cased, without
  // a leading "SETUP-".
  static std::string base(const std::string& f) {
    // Example: "mods/setup-foo.tp2" becomes "SETUP-FOO.TP2" and then "FOO.TP2". The extension
    // stays, so "foo.tp2" matches it and "foo.tp" does not.
    std::string b = Util::uppercase(Case_ins::filename_basename(f));
    if (b.rfind("SETUP-", 0) == 0) b = b.substr(6);
    return b;
  }
  std::vector<std::pair<std::string, int>>::const_iterator find(const std::string& tp2_file, int component) const {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second == component && Util::equal_ci(base(it->first), base(tp2_file))) return it;
    return entries_.end();
  }
  std::vector<std::pair<std::string, int>> entries_;
  bool uninstall_fails_;
};

// Finds the component numbered n, or nullptr. Numbers count up from 0, and a DESIGNATED flag sets
// the count for its component and those after it: three components with DESIGNATED 10 on the
// second are 0, 10 and 11. With duplicate numbers the first wins. The pointer leads into `f` and
// is good only as long as `f` is.
const Tp::tp_mod* nth_component(const Tp::tp_file& f, int n) {
  int number = 0;
  for (const Tp::tp_mod& m : f.module_list) {
    for (const Tp::tp_mod_flag& fl : m.mod_flags)
      if (const auto* d = fl.get_if<Tp::mod_flag::DESIGNATED>()) number = d->number;
    if (number == n) return &m;
    ++number;
  }
  return nullptr;
}

// The READLN answers in the installer's record, oldest first.
void save_answers(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> answers;
  for (auto it = Tpwork::readln_answers.rbegin(); it != Tpwork::readln_answers.rend(); ++it)
    answers.emplace_back(it->variable, it->answer);
  Tpwork::write_readln_record(path, answers);
}

// A record that cannot be read is warned about and counted there.
void load_answers(const std::string& path) {
  // Clearing first means an unreadable record leaves no answers behind. The loaded list has the
  // oldest answer in front, the reverse of the order save_answers expects to find.
  Tpwork::readln_answers.clear();
  if (auto answers = Tpwork::read_readln_record(path))
    for (auto& [variable, answer] : *answers) Tpwork::readln_answers.push_back({variable, answer});
}

// The TP2 files of Options::mods (and `also`) by the names they are logged
// under; a file missing on disk cannot be read.
Tpwork::tp2_parser mods_parser(const Options& o, const Tp::tp_file* also = nullptr) {
  // The parser keeps a reference to the options and the pointer `also`, so both must outlive it.
  // The file behind `also` is looked at on each call, so a later change of its name counts.
  return [&o, also](const std::string& name) -> Tp::tp_file {
    if (Util::file_size(name) >= 0) {
      // `also` is tried before Options::mods, so it wins when both match. The copy returned
      // carries the name that was asked for, not the one it was built with.
      if (also && Tpwork::log_match(also->tp_filename, name)) {
        Tp::tp_file f = *also;
        f.tp_filename = name;
        return f;
      }
      for (const Tp::tp_file& m : o.mods) {
        if (!Tpwork::log_match(m.tp_filename, name)) continue;
        Tp::tp_file f = m;
        f.tp_filename = name;
        return f;
      }
    }
    // A file that exists on disk but matches no known tree ends here too, with the same message as
    // a missing one.
    throw Sys_error(name + ": No such file or directory");
  };
}

// The installation of component n (the body of the install driver's step).
void install(Tpwork::context& c, int n, const Options& o) {
  const Tp::tp_mod* m = nth_component(c.file, n);
  // Thrown before the backup folder is set, so a wrong number opens no folder for the component.
  if (!m) throw Failure(Util::sprintf("the TP2 file has no component %d", n));
  Util::set_backup_dir(c.file.backup, n);
  // With BACKUP "backup" and n = 3 this is "backup/3/READLN.3".
  const std::string readln = Util::sprintf("%s/%d/READLN.%d", c.file.backup, n, n);
  Var::set_int32("COMPONENT_NUMBER", n);
  Var::set_int32("INTERACTIVE", c.interactive ? 1 : 0);
  Tpwork::apply_file_flags(c);
  if (!c.interactive && Util::file_size(readln) >= 0) load_answers(readln);
  if (o.inside) o.inside(c);
  c.process_actions(m->mod_parts);
  // Reached only when the actions return normally: a failing component leaves no new record of its
  // answers.
  if (c.interactive) save_answers(readln);
  Tpwork::readln_answers.clear();
  // An exception skips this line and the clearing above, so child() repeats both when it catches
  // one.
  Util::silent = false;
}

// Sets the program-wide cells a command line would set. The `before` hook comes last and can
// override them, but it runs ahead of load_game, so it cannot count on this run's game being
// loaded.
void apply_options(const Options& o) {
  Tp::continue_on_error = o.continue_on_error;
  Tp::debug_value = o.debug_value;
  Tpwork::clear_memory_flag = o.clear_memory;
  Util::debug_mode = o.debug_kernel;
  if (o.modder) Modder::set_modder({});
  if (o.before) o.before();
}

// The game of the folder, loaded as the driver loads it; nullptr (after an
// ERROR line) when it cannot be.
Load::game* load_game() {
  try {
    // "." is the game folder because in_child changes directory before it runs the body.
    Load::game_paths = {"."};
    Load::current_game = Load::load_game();
  } catch (...) {
    Util::log_and_print("ERROR: the harness cannot load the game: %s\n", printed_current_error());
    return nullptr;
  }
  Load::game& g = *Load::current_game;
  // New strings are numbered after the existing ones: a table of 100 strings holds 0 to 99, so the
  // first new one gets 100.
  Dc::next_strref = static_cast<int>(g.dialog.size());
  return &g;
}

// What loading and parsing printed is the start-up's; the run's own output
// goes to `out_fd` from here on.
bool own_output(int out_fd) {
  // Text still in the buffer belongs to the start-up. Without the flush it would be written after
  // the switch and turn up in Result::out.
  std::fflush(stdout);
  return ::dup2(out_fd, 1) >= 0;
}

// The closing steps of a run with --tlkout dialog.tlk.
void closing_steps(Load::game& g) {
  try {
    // The records and the backup folder of the component are let go first, so the string tables
    // below are written with no backup folder set.
    Util::uninstall_channel.reset();
    Util::mappings_channel.reset();
    Util::backup_dir.reset();
    // New strings have to be in the tables before the tables are saved; a table not marked as
    // changed is not written.
    if (!Dc::strings_to_add.empty()) Load::append_strings(g, Dc::strings_to_add);
    if (g.dialog_mod) Tlk::save_tlk("dialog.tlk", g.dialog);
    if (g.dialogf && g.dialogf_mod) Tlk::save_tlk("dialogf.tlk", *g.dialogf);
  } catch (...) {
    Util::log_and_print("ERROR: %s\n", printed_current_error());
    // This replaces the 1 a failed component left, so exit code 2 tells that the closing itself
    // failed.
    Util::exit_code = 2;
  }
}

// The child's side of run(): start-up, the component, the closing steps, then the result files.
// `parsed` is called after the game is loaded and before own_output, so whatever parsing prints
// counts as start-up. The early returns give code 2, and only a failed parse among them leaves a
// failure text.
int child(const std::function<Tp::tp_file()>& parsed, int n, const Options& o, const std::string& failure_path,
          int out_fd) {
  apply_options(o);
  Load::game* loaded = load_game();
  if (!loaded) return 2;
  Load::game& g = *loaded;
  Tp::tp_file f;
  try {
    f = parsed();
  } catch (...) {
    Test::write_file(failure_path, printed_current_error());
    return 2;
  }
  if (!own_output(out_fd)) return 2;

  Handlers h;
  Log log(o.installed, o.uninstall_fails);
  // The hooks point at locals of this function. That holds because in_child ends the process soon
  // after it returns.
  Tpwork::log_lookup = &log;
  Tpwork::uninstall_lookup = &log;
  if (o.log) {
    Tpwork::load_log();
    Tpwork::log_lookup = &Tpwork::log_queries;
    Tpwork::uninstall_lookup = &Tpwork::log_queries;
    // `f` is passed by address, so the parser sees the name given to it below from
    // Options::tp2_name.
    h.parse = mods_parser(o, &f);
  }
  Tpwork::tra_loader = [&h](const std::string& f) { h.load_tra(f); };

  f.tp_filename = o.tp2_name;
  // What the install driver does for the whole file: the resources allowed
  // to be missing (a later flag's names first), the script style, the
  // author and file name, the language.
  std::vector<std::string> missing;
  for (const Tp::tp_flag& fl : f.flags) {
    if (const auto* x = fl.get_if<Tp::flag::ALLOW_MISSING>()) {
      std::vector<std::string> names = x->files.to_vector();
      // Each flag's names go in front as a block and keep their own order: ALLOW_MISSING a b
      // followed by ALLOW_MISSING c gives c, a, b.
      missing.insert(missing.begin(), names.begin(), names.end());
    }
    if (const auto* x = fl.get_if<Tp::flag::SCRIPT_STYLE>()) g.script_style = x->style;
  }
  Load::allow_missing = missing;

  Tpwork::context c(g, h, f);
  c.interactive = o.interactive;
  std::string failure;
  try {
    Tpwork::run_on_interpreter_stack([&] {
      Var::set_string("TP2_AUTHOR", f.author);
      Var::set_string("TP2_FILE_NAME", f.tp_filename);
      const std::vector<Tp::tp_lang> languages = f.languages.to_vector();
      // An index outside the list chooses nothing: with two languages, -1 or 2 leaves LANGUAGE
      // unset and loads no TRA file. The language comes before install() so that the component's
      // actions can use its strings.
      if (o.language >= 0 && o.language < static_cast<int>(languages.size())) {
        const Tp::tp_lang& l = languages[static_cast<std::size_t>(o.language)];
        c.language = l;
        c.language_index = o.language;
        Var::set_string("LANGUAGE", l.lang_dir_name);
        Util::log_and_print("Using Language [%s]\n", l.lang_name);
        for (const std::string& tra : l.lang_tra_files) h.load_tra(Arch::backslash_to_slash(tra));
      }
      install(c, n, o);
    });
  } catch (...) {
    // The failure is kept as text and the run goes on, so the tables, the `after` hook and the
    // STRING_SET record still get their turn.
    failure = printed_current_error();
    Util::silent = false;
    Util::exit_code = 1;
    Tpwork::readln_answers.clear();
  }
  closing_steps(g);
  // The string tables are already saved here. An exception from the hook is not caught in this
  // function; in_child turns it into exit code 3 and no failure file is written.
  if (o.after) o.after();
  // The STRING_SET undo record, also after a failure.
  if (Tpwork::find_nth_module(f, n))
    Tpwork::record_strset_uninstall_info(g, Util::sprintf("%s/%d/UNSETSTR.%d", f.backup, n, n));
  // Only an escaped failure keeps the component out of the log; one that merely counted warnings
  // is recorded as installed.
  if (o.log && failure.empty()) {
    const Tp::tp_mod* m = Tpwork::find_nth_module(f, n);
    Tpwork::installed_log.push_back(Tpwork::log_entry{Util::uppercase(f.tp_filename), c.language_index, n,
                                                      Dc::single_string_of_tlk_string_safe(g, m->mod_name),
                                                      Tpwork::log_status::Installed});
    try {
      Tpwork::save_log(g, mods_parser(o, &f), [&h](const std::string& t) { return h.tra_list(t); });
    } catch (...) {
      Util::log_and_print("ERROR: %s\n", printed_current_error());
      Util::exit_code = 2;
    }
  }
  // Written on success too, as an empty text. The warnings go into a file of their own because the
  // exit code does not carry them.
  Test::write_file(failure_path, failure);
  Test::write_file(failure_path + ".warnings", Util::component_warnings ? "1" : "0");
  return Util::exit_code;
}

// Runs `body` (given the descriptor for the run's own output and the path
// for the failure text; it returns the exit code) in a forked child working
// in the game folder.
Result in_child(const std::string& game_dir, const Options& o,
                const std::function<int(int out_fd, const std::string& failure_path)>& body) {
  Test::Temp_dir io;
  const std::string in = io / "stdin", startup = io / "startup", out = io / "stdout", err = io / "stderr",
                    failure = io / "failure";
  Test::write_file(in, o.input);
  // The child inherits unflushed buffers and flushes them itself before it ends, so text left here
  // would be written twice.
  std::fflush(nullptr);
  std::cout.flush();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // 2 stands when a stream cannot be redirected or the folder cannot be entered; the body does
    // not run then.
    int code = 2;
    const int fi = ::open(in.c_str(), O_RDONLY);
    const int fs_ = ::open(startup.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard output starts on the start-up file. The descriptor `fo` is only handed to the body,
    // which switches to it through own_output.
    if (fi >= 0 && fs_ >= 0 && fo >= 0 && fe >= 0 && ::dup2(fi, 0) >= 0 && ::dup2(fs_, 1) >= 0 &&
        ::dup2(fe, 2) >= 0 &&
        ::chdir(game_dir.c_str()) == 0) {
      Case_ins::forget_all();
      try {
        code = body(fo, failure);
      } catch (...) {
        std::fprintf(stderr, "harness: %s\n", printed_current_error().c_str());
        // 3 marks an exception that escaped the body; its text is found in Result::err.
        code = 3;
      }
    }
    // The _exit below runs no destructors and flushes nothing. The child's copy of `io` therefore
    // does not delete the folder the parent has yet to read, and the buffers have to be emptied by
    // hand.
    std::cout.flush();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  // A signal can interrupt waitpid, so it is asked again until it reports the child.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  Result r;
  r.startup = Test::read_file(startup);
  r.out = Test::read_file(out);
  r.err = Test::read_file(err);
  // A body that wrote no failure file, as undo() never does, leaves the text empty and warnings
  // false.
  if (Test::exists(failure)) r.failure = Test::read_file(failure);
  if (Test::exists(failure + ".warnings")) r.warnings = Test::read_file(failure + ".warnings") == "1";
  // A child that dies of signal 6 (SIGABRT) gives 128 + 6 = 134.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace

Result run(const std::string& game_dir, const Tp::tp_file& file, int n, const Options& o) {
  // The tree is copied inside the child, so the renaming in child() does not touch the caller's
  // file.
  return in_child(game_dir, o, [&](int out_fd, const std::string& failure) {
    return child([&file] { return file; }, n, o, failure, out_fd);
  });
}

Result run(const std::string& game_dir, const std::string& tp2_text, int n, const Options& o) {
  return in_child(game_dir, o, [&](int out_fd, const std::string& failure) {
    // Parsing waits until the child runs, so a syntax error comes back as Result::failure with
    // code 2 and does not throw in the test.
    return child([&] { return Tparser::parse_tp2_file(Util::String(o.tp2_name, tp2_text)); }, n, o, failure, out_fd);
  });
}

Result undo(const std::string& game_dir, const Tp::tp_file& file, int n, const Options& o, bool rollback) {
  return in_child(game_dir, o, [&](int out_fd, const std::string&) {
    apply_options(o);
    Load::game* g = load_game();
    if (!g || !own_output(out_fd)) return 2;
    Tp::tp_file f = file;
    f.tp_filename = o.tp2_name;
    const bool ok = Tpwork::uninstall_tp2_component(
        *g, f, o.tp2_name, n, o.interactive, rollback ? Tpwork::undo_mode::rollback : Tpwork::undo_mode::uninstall);
    closing_steps(*g);
    if (o.after) o.after();
    // A failed undo gives 1 even when the closing steps set 2; a successful one passes on whatever
    // they left in exit_code.
    return ok ? Util::exit_code : 1;
  });
}

Result uninstall(const std::string& game_dir, const std::string& tp2, int n, const Options& o) {
  return in_child(game_dir, o, [&](int out_fd, const std::string& failure_path) {
    apply_options(o);
    Load::game* g = load_game();
    if (!g || !own_output(out_fd)) return 2;
    Tpwork::load_log();
    Tpwork::log_lookup = &Tpwork::log_queries;
    Handlers h;
    const Tpwork::tp2_parser parse = mods_parser(o);
    bool ok = false;
    std::string failure;
    try {
      ok = Tpwork::uninstall(*g, parse, tp2, n, o.interactive);
    } catch (...) {
      // The exception is held back so that the log and the string tables are still saved; its text
      // is written at the end and makes the exit code 1.
      failure = printed_current_error();
    }
    try {
      Tpwork::save_log(*g, parse, [&h](const std::string& t) { return h.tra_list(t); });
    } catch (...) {
      Util::log_and_print("ERROR: %s\n", printed_current_error());
      Util::exit_code = 2;
    }
    closing_steps(*g);
    if (o.after) o.after();
    Test::write_file(failure_path, failure);
    return ok && failure.empty() ? Util::exit_code : 1;
  });
}

// The single component has no DESIGNATED flag, so its number is 0 and it has to be run and undone
// with n = 0.
Tp::tp_file one_component(Tp::list<Tp::tp_action> actions, Tp::list<Tp::tp_flag> flags,
                          Tp::list<Tp::tp_lang> languages) {
  Tp::tp_file f;
  f.tp_filename = "setup-test.tp2";
  f.backup = "backup";
  f.author = "the tests";
  f.flags = std::move(flags);
  f.languages = std::move(languages);
  f.module_list = {Tp::tp_mod{Dlg::local_string("Test component"), std::move(actions), {}}};
  return f;
}

Snapshot snapshot(const std::string& dir, const std::vector<std::string>& skip) {
  Snapshot s;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), dir).string();
    if (it->is_directory()) rel += "/";
    bool skipped = false;
    // This is a plain prefix test: "backup" also leaves out "backup2/" and "backup.txt", while
    // "backup/" leaves out just that folder and what is in it.
    for (const std::string& k : skip) skipped = skipped || rel.rfind(k, 0) == 0;
    if (skipped) {
      // A skipped folder is not entered at all, so nothing below it is listed or read.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // Folders hold an empty text, so they can show up as missing or new but never as changed.
    s[rel] = it->is_directory() ? "" : Test::read_file(it->path().string());
  }
  return s;
}

void restore(const std::string& game_dir, const std::string& backup, int n) {
  // A file of that BACKUP folder whose component n has no actions.
  Tp::tp_file f = one_component({});
  f.backup = backup;
  // DESIGNATED gives the only component the number n, so undo() finds it whatever n is.
  f.module_list = {Tp::tp_mod{Dlg::local_string("restored"), {}, {Tp::mod_flag::DESIGNATED{n}}}};
  const Result r = undo(game_dir, f, n);
  // The failure does not stop the test; the statements after restore() still run.
  if (r.code != 0) ADD_FAILURE() << "the undo of component " << n << " failed:\n" << r.out << r.err;
}

// Missing and changed paths come first and new ones after them, each group in the order of the
// map's keys, so the text is the same for the same pair of snapshots. A renamed file shows as one
// missing and one new path.
std::string differences(const Snapshot& before, const Snapshot& after) {
  std::string d;
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    if (it == after.end())
      d += "missing: " + path + "\n";
    else if (it->second != bytes)
      d += "changed: " + path + "\n";
  }
  for (const auto& [path, bytes] : after)
    if (!before.count(path)) d += "new: " + path + "\n";
  return d;
}

}  // namespace Harness
