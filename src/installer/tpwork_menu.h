// Tpwork: the component menus of the install driver.
//
// Once a mod's language is chosen, every component of its TP2 file gets a
// choice code: install it (or install it again), uninstall it, leave it
// alone, or ask. The codes start from the run options (--yes, --uninstall,
// --reinstall, the force lists), may be changed wholesale by two global
// questions and by the GROUP menus, and are then carried out component by
// component in file order by the plain menu, which checks each component's
// preconditions, asks where it must and offers one menu per SUBCOMPONENT
// group; a search by name can replace the plain menu. Every decision ends in
// handle_letter, which installs, uninstalls, skips or quits.
//
// The menus read one line per question (Util::read_line). When standard
// input ends, the read fails with End_of_file, which no error handler of the
// menus catches: it ends the handling of the TP2 file, so no question is
// asked forever.
//
// What the menus need of the rest of the installer (the installed log, the
// interpreter's expressions and file tests, installing and uninstalling one
// component) comes through menu_host, which the install driver implements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/load.h"
#include "tp2/tp.h"

namespace Tpwork {

// The choice code of a component number.
enum class choice {
  install = 0,    // install without asking; an installed component is installed again
  uninstall = 1,  // uninstall without asking
  leave = 2,      // leave it alone (a temporarily uninstalled one is put back)
  ask = 3,
};

class menu_host {
 public:
  virtual ~menu_host() = default;
  // The installed-components log: the component counts as installed (a
  // temporarily uninstalled one too), is temporarily uninstalled.
  virtual bool already_installed(const std::string& tp2, int n) = 0;
  virtual bool temporarily_uninstalled(const std::string& tp2, int n) = 0;
  // The value of an expression evaluated with an empty buffer.
  virtual std::int32_t eval(const Tp::tp_pe& e) = 0;
  // Whether a file exists as REQUIRE_FILE and FORBID_FILE mean it (an
  // archive of the game is looked up in its index, any other name on disk).
  virtual bool file_exists(const std::string& name) = 0;
  // Installs component n of `f` (removing its old installation first when
  // `installed`); fails, after rolling the component back, when it fails.
  virtual void install(const Tp::tp_file& f, const std::string& tp2, const Tp::tp_mod& m, int n,
                       const std::string& name, bool installed) = 0;
  // Uninstalls a logged component (the later ones taken back first); false
  // when some step failed.
  virtual bool uninstall(const std::string& tp2, int n) = 0;
  // Sets up the chosen language again: the default texts, then its TRA files.
  virtual void lang_init() = 0;
};

// A number typed as an answer (a list number, a language): an optional sign
// and decimal digits, nothing else.
std::optional<int> typed_number(const std::string& s);

// The first SUBCOMPONENT or FORCED_SUBCOMPONENT flag of a component (only
// the first counts), or nullptr.
const Tp::mod_flag::SUBCOMPONENT* subcomp_flag(const Tp::tp_mod& m);
// The component carries a GROUP flag.
bool hasgroup(const Tp::tp_mod& m);
// The label of its first GROUP flag.
std::optional<Dlg::tlk_string> findgroup(const Tp::tp_mod& m);
// Some GROUP flag of the component names `group`.
bool is_my_group(const Tp::tp_mod& m, const Dlg::tlk_string& group);

// The menus of one TP2 file (or, for the re-install loop, the letters given
// to the components of one logged TP2 file).
class component_menus {
 public:
  // `numbers` holds each component's number, in file order.
  component_menus(Load::game& g, const Tp::tp_file& f, std::string tp2, std::vector<int> numbers, menu_host& host);

  // Survey, choice table, global questions, GROUP menus.
  void prepare();
  // The search mode when a global answer asked for it, else the plain menu.
  void run();

  // One decision about component n: "I" or "Y" install (unless another
  // member of its subcomponent group is installed), "R" install again, "U"
  // uninstall, "N" no change, "Q" leave every later component alone; any
  // other letter does nothing (and leaves `done` as it was).
  void handle_letter(const std::string& letter, bool installed, bool temp, const std::string& name,
                     const Tp::tp_mod& m, bool& done, int n);

  // Preconditions. The plain menu's step: DEPRECATED, REQUIRE_COMPONENT,
  // FORBID_COMPONENT and REQUIRE_PREDICATE, then REQUIRE_FILE and
  // FORBID_FILE among the component's own actions, may change the working
  // code, printing why.
  choice preconditions(const Tp::tp_mod& m, choice c, bool installed, const std::string& name);
  // Some precondition fails (temporarily uninstalled components count as
  // installed); prints nothing.
  bool fails_requirements(const Tp::tp_mod& m);
  // The re-install loop's check of logged component n with `label` (as
  // str_of_str_opt prints it): true, with a message for the first failing
  // condition, when it must not be put back.
  bool reinstall_check_fails(const Tp::tp_mod& m, int n, const std::string& label);

  // The failure of a component while the menus run: exit code 1, the ERROR
  // line, and the language set up again; with --yes or a force option the
  // component is given up ("Automatically Skipping").
  void handle_error_generic(bool yes, bool forced, bool& done, const std::string& name);

  const std::vector<choice>& codes() const { return codes_; }
  bool search_mode() const { return search_; }
  // The number of distinct optional components (a subcomponent group counts
  // once).
  int distinct_components() const { return distinct_; }

 private:
  const Tp::tp_mod* nth(int n) const;
  bool installed(int n) { return host_.already_installed(tp2_, n); }
  bool temp(int n) { return host_.temporarily_uninstalled(tp2_, n); }
  std::string name_of(const Tp::tp_mod& m) const;
  std::string label_of(const Dlg::tlk_string& label) const;
  bool subcomp_predicate(const Tp::tp_mod& m);
  bool any_member_of_subcomp_group_installed(const Dlg::tlk_string& group);
  bool group_marked(const Dlg::tlk_string& group) const;

  void survey();
  void initial_codes();
  void global_questions();
  void group_menus();
  void search();
  void original_menu_style();
  // After "Q": FORCED_SUBCOMPONENT members that pass their preconditions
  // are installed, everything else is left alone.
  void quit_codes();
  void ask_about_module(int n, const Tp::tp_mod& m, const std::string& name, bool yes, bool forced);
  void ask_about_module_with_subcomp(const Dlg::tlk_string& group, bool yes, bool forced, const std::string& name);

  Load::game& game_;
  const Tp::tp_file& file_;
  std::string tp2_;
  std::vector<int> numbers_;
  std::vector<const Tp::tp_mod*> modules_;  // file order
  menu_host& host_;
  int last_ = 0;
  std::vector<choice> codes_;
  int distinct_ = 0;
  bool some_installed_ = false, some_not_installed_ = false;
  std::vector<Dlg::tlk_string> groups_with_installed_;  // subcomponent groups, from the survey
  std::vector<Dlg::tlk_string> asked_;                  // subcomponent groups already asked about
  bool search_ = false;
};

}  // namespace Tpwork
