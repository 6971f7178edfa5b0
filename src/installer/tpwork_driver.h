// Tpwork: the install driver for one TP2 file.
//
// handle_tp installs, re-installs and uninstalls the components of one
// parsed TP2 file against the loaded game: it chooses the mod's language,
// offers its readme, runs the component menus (tpwork_menu.h), which hand
// every decision to the per-component step, puts back every component that
// an uninstall took back on the way, and writes Varnu.log.
//
// Installing one component opens its backup folder BACKUP/n, records or
// replays the command-line arguments (ARGS.n) and the READLN answers
// (READLN.n), runs the file's ALWAYS actions and the component's actions
// through the interpreter, records what undoes its STRING_SET changes
// (UNSETSTR.n) and logs it. A component that fails is rolled back from its
// records and not logged; its result at the end of the run says so.
//
// However the driver ends, before a failure goes on it puts back what an
// uninstall took back, saves the log and restores the allowed-missing list
// and the script style it changed, so that Varnu.log always says what is
// installed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/load.h"
#include "interp/tpwork.h"
#include "installer/tpwork_log.h"
#include "installer/tpwork_menu.h"
#include "tp2/tp.h"

namespace Tpwork {

// The result of a component shown at the end of the run, replacing an
// earlier one of the same component.
void append_to_strings_to_print_at_exit(const std::string& text, const std::string& name);

// The driver of one TP2 file. handle_tp below is the whole of it; the test
// harness installs single components through `letter`.
class install_driver : public menu_host {
 public:
  install_driver(Load::game& g, handlers& h, std::string tp2, const Tp::tp_file& f);
  ~install_driver() override;
  install_driver(const install_driver&) = delete;
  install_driver& operator=(const install_driver&) = delete;

  // Every step, in order.
  void handle_tp();

  // Language set-up: the default texts, then the chosen language's TRA
  // files (later entries shadow earlier ones).
  void lang_init() override;
  // Chooses language `index` of the file (none when out of range).
  void choose_language(int index);
  // One decision (letter) about component n of the file, as a menu gives it.
  void letter(const std::string& letter, int n);
  // Whether the menus run (READLN asks) or components are put back.
  void set_interactive(bool interactive);

  // menu_host
  bool already_installed(const std::string& tp2, int n) override;
  bool temporarily_uninstalled(const std::string& tp2, int n) override;
  std::int32_t eval(const Tp::tp_pe& e) override;
  bool file_exists(const std::string& name) override;
  void install(const Tp::tp_file& f, const std::string& tp2, const Tp::tp_mod& m, int n, const std::string& name,
               bool installed) override;
  bool uninstall(const std::string& tp2, int n) override;

 private:
  void choose_language();
  void offer_readmes();
  // The re-install loop over `entries`, oldest first.
  std::vector<log_entry> process(const std::vector<log_entry>& entries);
  std::vector<log_entry> reinstall_queue_;
  // The body of one installation, in the context of the file it belongs to.
  void install_body(context& c, const Tp::tp_mod& m, int n, const std::string& readln);
  Tp::tp_file parse(const std::string& tp2);

  Load::game& game_;
  handlers& handlers_;
  std::string tp2_;
  Tp::tp_file file_;
  context context_;
  // The context of the file being installed: file_'s own, or during the
  // re-install loop the logged file's.
  context* current_;
  std::vector<int> numbers_;
};

// Installs, re-installs and uninstalls the components of `f`, the parsed
// TP2 file `tp2`.
void handle_tp(Load::game& g, handlers& h, const std::string& tp2, const Tp::tp_file& f);

}  // namespace Tpwork
