// The install driver of one TP2 file: its steps, the language, the readme,
// the re-install loop, and installing one component.

#include "installer/tpwork_driver.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "installer/tpwork.h"
#include "installer/tpwork_components.h"
#include "installer/tpwork_records.h"
#include "installer/tpwork_texts.h"
#include "installer/tpwork_uninstall.h"
#include "scripts/dc.h"
#include "tp2/tp_options.h"

namespace Tpwork {

// Carries one TP2 file from the choice of language to the saved log. handle_tp installs the hooks,
// prepares language and readme, and runs the component menus, which call back into this driver to
// install or uninstall. Afterwards process puts back the components marked temporarily
// uninstalled, and the log is saved. install backs up, runs the component's actions through
// install_body and rolls back on failure. These steps share installed_log, readln_answers and
// current_, the context that callbacks work in.
void append_to_strings_to_print_at_exit(const std::string& text, const std::string& name) {
  // A component has one result line, its latest: one that failed and was then installed shows only
  // the second result, at the end of the list. Components with the same name share that line.
  std::erase_if(strings_to_print_at_exit, [&](const auto& p) { return p.second == name; });
  strings_to_print_at_exit.emplace_back(text, name);
}

namespace {

// The names of a file's ALLOW_MISSING flags, a later flag's names first.
std::vector<std::string> allowed_missing(const Tp::tp_file& f) {
  std::vector<std::string> names;
  for (const Tp::tp_flag& fl : f.flags)
    if (const auto* x = fl.get_if<Tp::flag::ALLOW_MISSING>()) {
      std::vector<std::string> these = x->files.to_vector();
      names.insert(names.begin(), these.begin(), these.end());
    }
  return names;
}

// The numbers run parallel to module_list, so position i in one belongs to position i in the
// other. The first match wins, as in find_nth_module.
const Tp::tp_mod* nth_module(const Tp::tp_file& f, const std::vector<int>& numbers, int n) {
  std::size_t i = 0;
  for (const Tp::tp_mod& m : f.module_list) {
    if (i < numbers.size() && numbers[i] == n) return &m;
    ++i;
  }
  return nullptr;
}

bool has_no_log_record(const Tp::tp_mod& m) {
  for (const Tp::tp_mod_flag& f : m.mod_flags)
    if (f.get_if<Tp::mod_flag::NO_LOG_RECORD>()) return true;
  return false;
}

}  // namespace

install_driver::install_driver(Load::game& g, handlers& h, std::string tp2, const Tp::tp_file& f)
    : game_(g), handlers_(h), tp2_(std::move(tp2)), file_(f), context_(g, h, f), current_(&context_),
      numbers_(component_numbers(f)) {}

install_driver::~install_driver() = default;

Tp::tp_file install_driver::parse(const std::string& tp2) { return handlers_.parse_tp2(tp2); }

void install_driver::set_interactive(bool interactive) { context_.interactive = interactive; }

// ---------------------------------------------------------------------------
// What the menus ask

bool install_driver::already_installed(const std::string& tp2, int n) { return Tpwork::already_installed(tp2, n); }

bool install_driver::temporarily_uninstalled(const std::string& tp2, int n) {
  return Tpwork::temporarily_uninstalled(tp2, n);
}

std::int32_t install_driver::eval(const Tp::tp_pe& e) {
  // The value leaves the callable through this captured variable, since the evaluation runs on the
  // interpreter's stack.
  std::int32_t v = 0;
  run_on_interpreter_stack([&] { v = eval_pe("", game_, e); });
  return v;
}

bool install_driver::file_exists(const std::string& name) { return dorv_file_exists(name, game_.key); }

bool install_driver::uninstall(const std::string& tp2, int n) {
  // The interactive setting comes from current_, so an uninstallation during the re-install loop
  // uses that loop's non-interactive context.
  return Tpwork::uninstall(game_, [this](const std::string& f) { return parse(f); }, tp2, n, current_->interactive);
}

// ---------------------------------------------------------------------------
// The language

void install_driver::choose_language(int index) {
  const std::vector<Tp::tp_lang> languages = file_.languages.to_vector();
  // Any index out of range, -1 included, means no language. The stored index is then 0 as well, so
  // only the empty language tells this case from the first language.
  if (index >= 0 && index < static_cast<int>(languages.size())) {
    context_.language = languages[static_cast<std::size_t>(index)];
    context_.language_index = index;
  } else {
    context_.language.reset();
    context_.language_index = 0;
  }
}

void install_driver::choose_language() {
  const std::vector<Tp::tp_lang> languages = file_.languages.to_vector();
  const int n = static_cast<int>(languages.size());
  if (n == 0) return choose_language(-1);
  if (n == 1) return choose_language(0);
  std::optional<int> chosen;
  const auto valid = [n](int i) { return i >= 0 && i < n; };
  // Runs that decide for the user take the language recorded in the log. Forced uninstallation
  // counts only when nothing is to be force-installed. A logged index the file does not have is
  // ignored, and the question is asked.
  if (Tp::always_uninstall || Tp::always_yes || Tp::always_reinstall ||
      (!Tp::force_uninstall_list.empty() && Tp::force_install_list.empty())) {
    if (const std::optional<int> logged = installed_lang_index(tp2_); logged && valid(*logged)) chosen = logged;
  }
  // A language given for the whole run overrides the logged one, but only when this file has it:
  // with two languages, 5 is ignored.
  if (valid(Tp::language_index)) chosen = Tp::language_index;
  while (!chosen) {
    Util::log_and_print("\nChoose your language:\n");
    for (int i = 0; i < n; ++i) Util::log_and_print("%2d [%s]\n", i, languages[static_cast<std::size_t>(i)].lang_name);
    if (const std::optional<int> k = typed_number(Util::read_line()); k && valid(*k)) chosen = k;
  }
  choose_language(*chosen);
}

void install_driver::lang_init() {
  init_default_strings();
  // A file without languages works with the default strings alone; everything below needs a chosen
  // language.
  if (!context_.language) return;
  const Tp::tp_lang& l = *context_.language;
  Var::set_string("LANGUAGE", l.lang_dir_name);
  Util::log_and_print("Using Language [%s]\n", l.lang_name);
  Var::set_string("TP2_FILE_NAME", file_.tp_filename);
  Util::log_or_print("[%s] has %d top-level TRA files\n", l.lang_name, static_cast<int>(l.lang_tra_files.size()));
  for (const std::string& tra : l.lang_tra_files) handlers_.load_tra(Arch::backslash_to_slash(tra));
}

// ---------------------------------------------------------------------------
// The readme

void install_driver::offer_readmes() {
  for (const Tp::tp_flag& fl : file_.flags) {
    const auto* r = fl.get_if<Tp::flag::README>();
    if (!r) continue;
    // The file's name is one word for the shell, whatever it holds.
    const std::string command =
        Arch::handle_view_command("VIEW " + Arch::shell_quoted(Var::get_string(r->file)), Tp::skip_at_view);
    std::string answer;
    // Skipping views is tested first, so it wins over the switches that would answer Y.
    if (Tp::skip_at_view) answer = "N";
    else if (Tp::always_yes || Tp::always_uninstall || Tp::always_reinstall || !Tp::force_install_list.empty() ||
             !Tp::force_uninstall_list.empty())
      answer = "Y";
    while (answer != "Y" && answer != "N") {
      Util::log_and_print("\nWould you like to display the readme? [Y]es [N]o\n");
      answer = Util::uppercase(Util::read_line());
    }
    if (answer == "Y" && !command.empty()) {
      // Buffered output is written before the viewer starts, so that it does not appear after the
      // viewer's own.
      std::fflush(nullptr);
      [[maybe_unused]] const int status = std::system(command.c_str());
      Case_ins::forget_all();
    }
  }
}

// ---------------------------------------------------------------------------
// The steps

void install_driver::handle_tp() {
  // One mod's NO_IF_EVAL_BUG says nothing of how another copies its files.
  Tp::if_eval_bug = true;
  // The hooks capture the address of the handlers, not the driver, and stay set when this method
  // returns. The handlers must therefore outlive any later use of the hooks.
  handlers* h = &handlers_;
  tra_loader = [h](const std::string& f) { h->load_tra(f); };
  command_hooks.load_tpa = [h](const std::string& f) { return h->parse_tpa(f); };
  command_hooks.enqueue_tp2 = [h](const std::string& f) { h->enqueue_tp2(f); };

  // The settings this file changes are put back however the driver ends.
  struct Settings {
    Load::game& g;
    // The member initialisers take the old values before the assignments below change them. Names
    // that process adds to the list later are dropped by the same destructor.
    std::vector<std::string> missing = Load::allow_missing;
    Load::script_style style = g.script_style;
    ~Settings() {
      Load::allow_missing = std::move(missing);
      g.script_style = style;
    }
  } settings{game_};
  Load::allow_missing = allowed_missing(file_);
  // With several SCRIPT_STYLE flags the last one holds.
  for (const Tp::tp_flag& fl : file_.flags)
    if (const auto* s = fl.get_if<Tp::flag::SCRIPT_STYLE>()) game_.script_style = s->style;

  context_.interactive = true;
  // Starts from no language, so the context is defined even if the choice below fails and finish
  // runs at once.
  choose_language(-1);
  // What ends the handling of the file before its end: components put back
  // and the log saved first, so the log says what is installed.
  const auto finish = [this] {
    context_.interactive = false;
    // The installations of the loop append to the log as they go: the loop
    // walks the log as it was.
    const std::vector<log_entry> before = installed_log;
    // Entries that stay keep their order, and the re-installed ones follow in the order they were
    // put back.
    std::vector<log_entry> log = process(before);
    log.insert(log.end(), reinstall_queue_.begin(), reinstall_queue_.end());
    reinstall_queue_.clear();
    // Replaces what install appended during the loop, which would otherwise be listed twice. With
    // A installed and B temporarily uninstalled, process returns A, the queue holds B, and the log
    // becomes A, B.
    installed_log = std::move(log);
    save_log(game_, [this](const std::string& f) { return parse(f); },
             [this](const std::string& f) { return handlers_.tra_list(f); });
  };
  try {
    choose_language();
    Var::set_string("TP2_AUTHOR", file_.author);
    // Set here as well as in lang_init, which returns early for a file without languages.
    Var::set_string("TP2_FILE_NAME", file_.tp_filename);
    lang_init();
    offer_readmes();
    component_menus menus(game_, file_, tp2_, numbers_, *this);
    menus.prepare();
    print_log();
    menus.run();
  } catch (...) {
    // The first failure is kept, because finish may raise and handle another. The caller gets the
    // first; one from finish is only printed. After a run without failure, an error in finish
    // reaches the caller.
    const std::exception_ptr failure = std::current_exception();
    try {
      finish();
    } catch (...) {
      Util::log_and_print("ERROR: %s\n", printed_current_error());
    }
    std::rethrow_exception(failure);
  }
  finish();
}

// ---------------------------------------------------------------------------
// The re-install loop

std::vector<log_entry> install_driver::process(const std::vector<log_entry>& entries) {
  std::vector<log_entry> kept;
  for (const log_entry& e : entries) {
    if (e.status != log_status::Temporarily_Uninstalled) {
      kept.push_back(e);
      continue;
    }
    const std::string label = str_of_str_opt(e.label);
    // Tells the handler below whether a push_trans is still waiting for its pop_trans.
    bool pushed = false;
    try {
      Util::log_and_print("\n%s%s%s %d %s\n", get_trans(game_, text::reinstalling), e.tp2_file,
                          get_trans(game_, text::reinstalling_component), e.component, label);
      const Tp::tp_file f = parse(e.tp2_file);
      std::vector<std::string> missing = allowed_missing(f);
      // The file's own names go before those already in force. The list grows from entry to entry
      // until handle_tp restores it.
      missing.insert(missing.end(), Load::allow_missing.begin(), Load::allow_missing.end());
      Load::allow_missing = std::move(missing);
      Dc::clear_state();
      Dc::push_trans();
      pushed = true;
      init_default_strings();
      Var::set_string("TP2_AUTHOR", f.author);
      Var::set_string("TP2_FILE_NAME", f.tp_filename);
      context c(game_, handlers_, f);
      // Makes install take arguments and answers from the component's saved records instead of
      // asking for them or writing new ones.
      c.interactive = false;
      try {
        const std::vector<Tp::tp_lang> languages = f.languages.to_vector();
        // The TP2 file may have changed since the log was written: a logged language 3 in a file
        // that now has two leaves the context without a language.
        if (e.language >= 0 && e.language < static_cast<int>(languages.size())) {
          const Tp::tp_lang& l = languages[static_cast<std::size_t>(e.language)];
          c.language = l;
          c.language_index = e.language;
          for (const std::string& tra : l.lang_tra_files) handlers_.load_tra(Arch::backslash_to_slash(tra));
          Util::log_and_print("%s [%s]\n", get_trans(game_, text::reinstalling_language), l.lang_name);
          Var::set_string("LANGUAGE", l.lang_dir_name);
          Var::set_string("TP2_FILE_NAME", f.tp_filename);
        }
      } catch (const Varnu_error&) {
        // A variable error while the language is set up does not stop the re-installation; it goes
        // on without a language.
        c.language.reset();
        c.language_index = 0;
      }
      // A component no longer in the file raises Not_found, and the handler below marks its entry
      // permanently uninstalled.
      const Tp::tp_mod& m = get_nth_module(f, e.component, true);
      const std::string name = Dc::single_string_of_tlk_string_safe(game_, m.mod_name);
      component_menus menus(game_, f, e.tp2_file, component_numbers(f), *this);
      struct Current {
        // A reference to the driver's pointer, so the destructor puts the former context back even
        // when the menus throw. Without it current_ would point to the destroyed c.
        context*& cur;
        context* saved;
        ~Current() { cur = saved; }
      } current{current_, current_};
      // Must come before handle_letter, which reaches install and uninstall through this driver,
      // and both read current_.
      current_ = &c;
      bool done = false;
      log_entry again = e;
      // A component that fails its check now is removed for good instead of installed again.
      if (menus.reinstall_check_fails(m, e.component, label)) {
        menus.handle_letter("U", false, false, name, m, done, e.component);
        again.status = log_status::Permanently_Uninstalled;
      } else {
        menus.handle_letter("R", false, false, name, m, done, e.component);
        again.status = log_status::Installed;
      }
      // Queued rather than kept, so that handle_tp can place it after the entries that were not
      // touched.
      reinstall_queue_.push_back(std::move(again));
      Dc::clear_state();
      // Cleared before the pop, so that a failure inside pop_trans does not lead to a second pop.
      pushed = false;
      Dc::pop_trans();
    } catch (...) {
      Util::set_errors_here();
      Util::log_and_print("ERROR Re-Installing [%s] component %d %s\nTry to re-install it manually.\n%s\n",
                          e.tp2_file, e.component, label, printed_current_error());
      Util::exit_code = 1;
      if (pushed) Dc::pop_trans();
      // The entry keeps its place in the log but no longer counts as installed. The loop goes on
      // with the next one, so one failure does not hold up the others.
      log_entry gone = e;
      gone.status = log_status::Permanently_Uninstalled;
      kept.push_back(std::move(gone));
    }
  }
  return kept;
}

// ---------------------------------------------------------------------------
// One component

void install_driver::letter(const std::string& l, int n) {
  const Tp::tp_mod* m = nth_module(file_, numbers_, n);
  if (!m) throw Failure(Util::sprintf("%s has no component %d", tp2_, n));
  component_menus menus(game_, file_, tp2_, numbers_, *this);
  // handle_letter needs this flag to write to; with a single component there is no menu loop to
  // end, so it is not read.
  bool done = false;
  menus.handle_letter(l, already_installed(tp2_, n), temporarily_uninstalled(tp2_, n),
                      Dc::single_string_of_tlk_string_safe(game_, m->mod_name), *m, done, n);
}

void install_driver::install(const Tp::tp_file& f, const std::string& tp2, const Tp::tp_mod& m, int n,
                             const std::string& name, bool installed) {
  context& c = *current_;
  // The result says whether this installation counted warnings, not
  // whether something before it did (a component put back after another
  // failed to be).
  Util::component_warnings = false;
  const auto failed = [&] {
    append_to_strings_to_print_at_exit(get_trans(game_, text::not_installed), name);
    Util::exit_code = 1;
  };
  if (installed) {
    Util::log_and_print("\n%s%s%s\n", get_trans(game_, text::removing_old), name,
                        get_trans(game_, text::removing_old_first));
    // The new installation would back up the old one's files as if they
    // were the game's own: when the old one cannot be removed, it stays.
    bool removed = false;
    // This reason stands when uninstall returns false without raising anything; an exception
    // replaces it with its own text.
    std::string why = "its files could not be restored";
    try {
      removed = uninstall(tp2, n);
    } catch (...) {
      why = printed_current_error();
    }
    if (!removed) {
      failed();
      throw Failure(Util::sprintf("[%s] component %d stays as it was installed: its old installation could not be "
                                  "removed (%s)",
                                  tp2, n, why));
    }
    Util::log_and_print("\n%s [%s]\n\n", get_trans(game_, text::removed_old), name);
  }
  try {
    Util::set_backup_dir(f.backup, n);
  } catch (...) {
    // Nothing was written: the records in the folder are not this
    // installation's, so nothing is undone from them.
    Util::uninstall_channel.reset();
    Util::mappings_channel.reset();
    Util::backup_dir.reset();
    failed();
    throw;
  }
  // Each component has its own folder under the backup directory: for component 3 the record is
  // BACKUP/3/ARGS.3, BACKUP being the file's backup text.
  const std::string args = Util::sprintf("%s/%d/ARGS.%d", f.backup, n, n);
  const std::string readln = Util::sprintf("%s/%d/READLN.%d", f.backup, n, n);
  const std::string unsetstr = Util::sprintf("%s/%d/UNSETSTR.%d", f.backup, n, n);
  // The arguments are collected once and reused by later interactive installations, because the
  // code below removes and resets the variables themselves.
  if (c.interactive && !Var::recorded_argv) {
    std::vector<std::string> values;
    for (int i = 0;; ++i) {
      const std::string ref = Util::sprintf("%%argv[%d]%%", i);
      const std::string value = Var::get_string(ref);
      // A reference that comes back unchanged is not set, which marks the end of the arguments.
      if (value == ref) break;
      if (Util::debug_mode) Util::log_or_print("%%argv[%d]%% = %s\n", i, value);
      values.push_back(value);
    }
    Var::recorded_argv = std::move(values);
  }
  if (c.interactive) write_args_record(args, *Var::recorded_argv);
  if (Util::file_exists(args)) {
    // All old arguments go before the recorded ones are set. If three were set and the record
    // holds one, the second and third would otherwise still be visible to the component. If the
    // record cannot be read, none remain.
    for (int i = 0; Var::is_set(Util::sprintf("%%argv[%d]%%", i)); ++i) {
      if (Util::debug_mode)
        Util::log_or_print("removing the pair %%argv[%d]%% = %s\n", i,
                           Var::get_string(Util::sprintf("%%argv[%d]%%", i)));
      Var::remove_local(Util::sprintf("argv[%d]", i));
    }
    if (const auto values = read_args_record(args)) {
      int i = 0;
      for (const std::string& v : *values) Var::set_string(Util::sprintf("argv[%d]", i++), v);
    }
  }
  Util::log_and_print("\n%s [%s]\n", get_trans(game_, text::installing), name);
  try {
    install_body(c, m, n, readln);
  } catch (...) {
    // Saved first because the steps below have handlers of their own; the caller must get the
    // failure of the installation, not one of the rollback.
    const std::exception_ptr failure = std::current_exception();
    // Each step of the rollback runs whatever the one before did.
    const auto step = [](const auto& f) {
      try {
        f();
      } catch (...) {
        Util::log_and_print("ERROR: %s\n", printed_current_error());
      }
    };
    // The failed actions may have left output silenced, since install_body lifts that only at its
    // end.
    Util::silent = false;
    step([&] { failed(); });
    step([&] {
      Util::log_and_print("\n%s%s%s\n", get_trans(game_, text::error_installing), name,
                          get_trans(game_, text::rolling_back));
    });
    step([] { Dc::clear_state(); });
    // Written after a failure as after a success, and here before uninstall_tp2_component runs.
    step([&] { record_strset_uninstall_info(game_, unsetstr); });
    step([] {
      // Both records are closed before the undo, so that nothing of them is still buffered when it
      // starts.
      if (Util::uninstall_channel) Util::uninstall_channel->close();
      Util::uninstall_channel.reset();
      if (Util::mappings_channel) Util::mappings_channel->close();
      Util::mappings_channel.reset();
    });
    step([&] { uninstall_tp2_component(game_, f, tp2, n, false, undo_mode::rollback); });
    // install_body did not reach its own clearing, and left-over answers would pass to the next
    // component.
    readln_answers.clear();
    step([] { print_log(); });
    std::rethrow_exception(failure);
  }
  Util::log_and_print("\n\n");
  record_strset_uninstall_info(game_, unsetstr);
  int result = text::installed;
  if (Util::component_warnings) {
    // Lowered once read, so that these warnings do not count for the next component.
    Util::component_warnings = false;
    result = text::installed_with_warnings;
  }
  append_to_strings_to_print_at_exit(get_trans(game_, result), name);
  // A component with NO_LOG_RECORD is installed and reported like the others but leaves no entry,
  // so the log cannot tell later that it is there.
  if (!has_no_log_record(m))
    installed_log.push_back({Util::uppercase(tp2), c.language_index, n, name, log_status::Installed});
}

void install_driver::install_body(context& c, const Tp::tp_mod& m, int n, const std::string& readln) {
  run_on_interpreter_stack([&] {
    Var::set_int32("COMPONENT_NUMBER", n);
    Var::set_int32("INTERACTIVE", c.interactive ? 1 : 0);
    // The file's flags are applied before any action of the component runs.
    apply_file_flags(c);
    // Answers recorded earlier are loaded before the actions that ask for them. They stand in the
    // order they were typed, the reverse of how an interactive run keeps them.
    if (!c.interactive && Util::file_exists(readln)) {
      if (const auto answers = read_readln_record(readln)) {
        readln_answers.clear();
        for (const auto& [variable, answer] : *answers) readln_answers.push_back({variable, answer});
      }
    }
    c.process_actions(m.mod_parts);
    if (c.interactive) {
      // Typed answers are kept newest first; the record holds them as typed.
      std::vector<std::pair<std::string, std::string>> typed;
      for (auto it = readln_answers.rbegin(); it != readln_answers.rend(); ++it) typed.emplace_back(it->variable, it->answer);
      write_readln_record(readln, typed);
    }
    // Answers belong to one component and must not be offered to the next.
    readln_answers.clear();
    Util::silent = false;
  });
}

void handle_tp(Load::game& g, handlers& h, const std::string& tp2, const Tp::tp_file& f) {
  // The driver lives for this one file; what must outlast it is in the namespace-wide log and
  // result list.
  install_driver d(g, h, tp2, f);
  d.handle_tp();
}

}  // namespace Tpwork
