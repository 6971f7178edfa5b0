/*
 * Runs the TP2 files of a run one after another and supplies the readers for TPA, TPP and BAF
 * files that handling them calls on. install_tp2_files copies the run options, loads the log, then
 * fills a queue from the command line and passes each parsed file to Tpwork::handle_tp. While that
 * loop runs, the_queue points at its local queue, which is how enqueue_tp2 can add files from
 * inside the handling of another.
 */
#include "installer/main_install.h"

#include <deque>
#include <utility>

#include "core/case_ins.h"
#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "installer/tpwork_driver.h"
#include "installer/main_tp2.h"
#include "installer/tpwork_log.h"
#include "installer/tpwork_uninstall.h"
#include "interp/tpwork.h"
#include "scripts/bcs.h"
#include "tp2/tp_options.h"
#include "tp2/tparser.h"

namespace Main {

Tp::list<Tp::tp_action> handle_tph_filename(const std::string& file) {
  return Tparser::parse_tpa_file(Util::File(file));
}

Tp::list<Tp::tp_patch> handle_tpp_filename(const std::string& file) {
  return Tparser::parse_tpp_file(Util::File(file));
}

void compile_baf_filename(Load::game& g, const std::string& file) {
  try {
    const Bcs::script s = handle_baf_filename(file);
    std::string bcs;
    // Compiled into memory first, so a script that fails to compile leaves the file in override
    // untouched. Folders are dropped from the target: a/b/foo.baf becomes override/foo.bcs.
    Bcs::save_bcs(g, Bcs::output_target::ToBuffer(bcs), s, file);
    const std::string base = Util::split(Case_ins::filename_basename(file)).first;
    Util::write_backed_up_file("override/" + base + ".bcs", bcs);
  } catch (...) {
    Util::log_and_print("ERROR: error compiling [%s]: %s\n", file, printed_current_error());
    throw;
  }
}

namespace {

// One file of the queue, and whether the command line named it.
struct queued {
  std::string file;
  bool named = false;
};
// The queue while it runs.
std::deque<queued>* the_queue = nullptr;

}  // namespace

void forget_driver_hooks() {
  // Left as a callable that does nothing, whereas the two hooks below become null.
  Tpwork::tra_loader = [](const std::string&) {};
  Tpwork::command_hooks.load_tpa = nullptr;
  Tpwork::command_hooks.enqueue_tp2 = nullptr;
}

bool load_log_for_installing() {
  Tpwork::load_log();
  // The log on disk says what is installed: without it no component can be
  // installed or uninstalled safely, and saving would lose its entries.
  if (const std::optional<std::string>& why = Tpwork::unreadable_log()) {
    Util::log_and_print("ERROR: [%s] cannot be read, so no TP2 file is handled: %s\n", Tpwork::log_file_name, *why);
    Util::exit_code = 2;
    return false;
  }
  return true;
}

void enqueue_tp2(const std::string& file) {
  if (!the_queue) throw Failure("cannot handle recursive\r\nTP2 invocation at this time");
  Util::log_only("Enqueuing [%s] for TP2 processing.\n", file);
  the_queue->push_back({file, false});
}

}  // namespace Main

namespace Main::Modes {

bool install_tp2_files(const Options& o, Load::game& g) {
  pause_at_exit = !(Tp::always_uninstall || Tp::always_yes || Tp::always_reinstall);
  Tp::force_install_list = o.force_install;
  Tp::force_uninstall_list = o.force_uninstall;
  if (!o.force_install.empty() || !o.force_uninstall.empty()) pause_at_exit = false;
  if (!load_log_for_installing()) return false;
  std::deque<queued> queue;
  for (const std::string& f : o.tp2_list) queue.push_back({f, true});
  Driver_handlers handlers;
  the_queue = &queue;
  // Declared after queue and handlers, so it is destroyed before them: the pointer and the hooks
  // are cleared while both still exist, also when an exception leaves the loop.
  struct End {
    ~End() {
      the_queue = nullptr;
      forget_driver_hooks();
    }
  } end;
  while (!queue.empty()) {
    // Copied because pop_front destroys the element. Handling may append to the queue, so the loop
    // tests for empty again each time.
    const queued q = queue.front();
    queue.pop_front();
    // A negative size marks a missing file. One named on the command line sets exit code 1 and the
    // loop goes on; an enqueued one is skipped silently.
    if (Util::file_size(q.file) < 0) {
      if (q.named) {
        Util::log_and_print("ERROR: the TP2 file [%s] does not exist\n", q.file);
        Util::exit_code = 1;
      }
      continue;
    }
    try {
      const Tp::tp_file f = handlers.parse_tp2(q.file);
      Tpwork::handle_tp(g, handlers, q.file, f);
    } catch (...) {
      Util::log_and_print("ERROR: problem parsing TP file [%s]: %s\n", q.file, printed_current_error());
      // Handling failures arrive here as well as parse errors, and rethrowing abandons the files
      // still queued.
      throw;
    }
  }
  return true;
}

}  // namespace Main::Modes
