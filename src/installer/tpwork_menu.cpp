/*
 * Runs the dialogue that decides what happens to the components of one TP2 file. prepare surveys
 * what is installed, fills codes_ with a choice for each component number and lets the player
 * change it. run then walks the components, or searches them by name, and turns choices and typed
 * answers into calls of handle_letter, which passes the work to host_. The host is asked again at
 * each step, so later decisions see what earlier ones did, while groups_with_installed_ keeps the
 * state found by the survey. prepare must come before run, because run indexes codes_.
 */
#include "installer/tpwork_menu.h"

#include <algorithm>
#include <charconv>

#include "core/arch.h"
#include "core/errors.h"
#include "core/util.h"
#include "core/var.h"
#include "installer/tpwork_texts.h"
#include "scripts/dc.h"
#include "tp2/tp_options.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// Flags

const Tp::mod_flag::SUBCOMPONENT* subcomp_flag(const Tp::tp_mod& m) {
  for (const Tp::tp_mod_flag& f : m.mod_flags)
    if (const auto* s = f.get_if<Tp::mod_flag::SUBCOMPONENT>()) return s;
  return nullptr;
}

bool hasgroup(const Tp::tp_mod& m) { return findgroup(m).has_value(); }

// Gives the first GROUP label in flag order. group_menus builds its list from this one, while
// is_my_group accepts a match on any GROUP flag of the component.
std::optional<Dlg::tlk_string> findgroup(const Tp::tp_mod& m) {
  for (const Tp::tp_mod_flag& f : m.mod_flags)
    if (const auto* g = f.get_if<Tp::mod_flag::GROUP>()) return g->group;
  return std::nullopt;
}

bool is_my_group(const Tp::tp_mod& m, const Dlg::tlk_string& group) {
  for (const Tp::tp_mod_flag& f : m.mod_flags)
    if (const auto* g = f.get_if<Tp::mod_flag::GROUP>(); g && g->group == group) return true;
  return false;
}

namespace {

bool has_flag_deprecated(const Tp::tp_mod& m) {
  for (const Tp::tp_mod_flag& f : m.mod_flags)
    if (f.get_if<Tp::mod_flag::DEPRECATED>()) return true;
  return false;
}

bool forced_member(const Tp::tp_mod& m) {
  const auto* s = subcomp_flag(m);
  return s && s->forced;
}

// One answer, upper-cased.
std::string read_answer() { return Util::uppercase(Util::read_line()); }

}  // namespace

// Returns nullopt for empty text, trailing characters or a value outside int. "+12" gives 12, "3x"
// gives nullopt because parsing stops before the end.
std::optional<int> typed_number(const std::string& s) {
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over by hand. A lone
  // "+" then leaves b equal to e and is refused below.
  if (b != e && *b == '+') ++b;
  int v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || b == e) return std::nullopt;
  return v;
}

// ---------------------------------------------------------------------------
// The menus of one file

component_menus::component_menus(Load::game& g, const Tp::tp_file& f, std::string tp2, std::vector<int> numbers,
                                 menu_host& host)
    : game_(g), file_(f), tp2_(std::move(tp2)), numbers_(std::move(numbers)), host_(host) {
  // Keeps pointers into the list of the caller's file, so that file must outlive this object and
  // its module list must not change meanwhile. The same lifetime rule holds for the game and the
  // host, which are held by reference.
  for (const Tp::tp_mod& m : file_.module_list) modules_.push_back(&m);
  // last_ starts at 0, so it stays 0 for a file without components, and the loops up to last_ then
  // find nothing through nth.
  for (int n : numbers_) last_ = std::max(last_, n);
}

// Looks a number up by scanning in file order: when two components share a number, the first one
// wins. Numbers may have gaps, so callers that loop from 0 to last_ must expect nullptr.
const Tp::tp_mod* component_menus::nth(int n) const {
  for (std::size_t i = 0; i < numbers_.size() && i < modules_.size(); ++i)
    if (numbers_[i] == n) return modules_[i];
  return nullptr;
}

std::string component_menus::name_of(const Tp::tp_mod& m) const {
  return Dc::single_string_of_tlk_string_safe(game_, m.mod_name);
}

std::string component_menus::label_of(const Dlg::tlk_string& label) const {
  return Dc::single_string_of_tlk_string_safe(game_, label);
}

// A component without a subcomponent flag yields false, and its condition is not evaluated. The
// value comes from the host on each call, so it can change after an install or uninstall.
bool component_menus::subcomp_predicate(const Tp::tp_mod& m) {
  const auto* s = subcomp_flag(m);
  return s && host_.eval(s->condition) != 0;
}

// Asks the host about each member anew, unlike group_marked, which answers from the survey.
// handle_letter relies on this to see a sibling that was removed a moment ago. numbers_ must be at
// least as long as modules_.
bool component_menus::any_member_of_subcomp_group_installed(const Dlg::tlk_string& group) {
  for (std::size_t i = 0; i < modules_.size(); ++i) {
    const auto* s = subcomp_flag(*modules_[i]);
    if (s && s->group == group && installed(numbers_[i])) return true;
  }
  return false;
}

// Answers from the survey's snapshot: a group stays marked even after its installed member has
// been removed.
bool component_menus::group_marked(const Dlg::tlk_string& group) const {
  return std::find(groups_with_installed_.begin(), groups_with_installed_.end(), group) !=
         groups_with_installed_.end();
}

// ---------------------------------------------------------------------------
// Before the menus

void component_menus::survey() {
  // Counts what the player can choose between: a plain component counts one, and a subcomponent
  // group counts one however many members it has. Two plain components and three members of one
  // group give distinct_ = 3.
  std::vector<Dlg::tlk_string> groups;
  distinct_ = 0;
  for (const Tp::tp_mod* m : modules_) {
    const auto* s = subcomp_flag(*m);
    if (!s) {
      ++distinct_;
    } else if (std::find(groups.begin(), groups.end(), s->group) == groups.end()) {
      groups.push_back(s->group);
      ++distinct_;
    }
  }
  for (int n = 0; n <= last_; ++n) {
    const Tp::tp_mod* m = nth(n);
    if (!m) continue;
    const auto* s = subcomp_flag(*m);
    if (installed(n)) {
      some_installed_ = true;
      if (s && !group_marked(s->group)) groups_with_installed_.push_back(s->group);
    } else if (!has_flag_deprecated(*m) && !(s && group_marked(s->group))) {
      // An absent component does not count here when it is deprecated or when its group is already
      // marked as having an installed member, since neither is a reason to ask about components
      // not yet installed.
      some_not_installed_ = true;
    }
  }
}

// Fills the table from the run options, the first matching rule winning. Forced installation beats
// forced uninstallation for a number in both lists. With only 3 in the install list and no other
// option set, component 3 gets install and all others get leave.
void component_menus::initial_codes() {
  const auto listed = [](const std::vector<int>& l, int n) { return std::find(l.begin(), l.end(), n) != l.end(); };
  // Two more than last_, so that the indices 0 to last_ + 1 exist. Numbers that no component bears
  // get a code as well, which lets later code index by number without checking for gaps.
  codes_.assign(static_cast<std::size_t>(last_) + 2, choice::ask);
  for (int n = 0; n <= last_ + 1; ++n) {
    const Tp::tp_mod* m = nth(n);
    const bool uninstall = Tp::always_uninstall || listed(Tp::force_uninstall_list, n);
    choice c;
    if (Tp::always_yes || listed(Tp::force_install_list, n)) c = choice::install;
    else if (uninstall && m && installed(n)) c = choice::uninstall;
    else if (uninstall) c = choice::leave;
    else if (Tp::always_reinstall && m && installed(n)) c = choice::install;
    else if (Tp::always_reinstall) c = choice::leave;
    else if (!Tp::force_install_list.empty() || !Tp::force_uninstall_list.empty()) c = choice::leave;
    else if (!m) c = choice::ask;
    else if (hasgroup(*m)) c = choice::leave;
    else c = choice::ask;
    codes_[static_cast<std::size_t>(n)] = c;
  }
}

void component_menus::global_questions() {
  const bool ask_every_flag = std::any_of(file_.flags.begin(), file_.flags.end(), [](const Tp::tp_flag& f) {
    return f.get_if<Tp::flag::ASK_EVERY_COMPONENT>() != nullptr;
  });
  const bool any_group = std::any_of(modules_.begin(), modules_.end(), [](const Tp::tp_mod* m) { return hasgroup(*m); });
  // The wholesale questions need at least five distinct components and no option that already
  // settles the answers or demands single questions. A file with any GROUP flag skips them too and
  // relies on group_menus.
  if (distinct_ <= 4 || Tp::always_yes || Tp::always_uninstall || Tp::always_reinstall || Tp::ask_every ||
      ask_every_flag || Tp::forced_mode || any_group)
    return;
  Util::log_and_print("\n%s %d %s", Var::get_string(get_trans(game_, text::mod_has)), distinct_,
                      get_trans(game_, text::distinct_components));
  // Each component by its number, as every lookup finds it.
  const auto each = [&](auto&& f) {
    // Going through nth means that of two components sharing a number only the first is visited,
    // matching the one entry that number has in codes_.
    for (int n = 0; n <= last_; ++n)
      if (const Tp::tp_mod* m = nth(n)) f(n, *m, subcomp_flag(*m));
  };
  const auto set = [&](int n, choice c) { codes_[static_cast<std::size_t>(n)] = c; };
  if (some_not_installed_) {
    // An answer outside the accepted letters matches no branch and puts the question again. "A"
    // leaves the table as it is.
    for (;;) {
      Util::log_and_print("\n%s", get_trans(game_, text::ask_not_installed));
      const std::string a = read_answer();
      if (a == "A") break;
      if (a == "I" || a == "R") {
        // Installing everything cannot apply to subcomponents, because a group holds one installed
        // member at a time. Their members are set to ask instead, so the group's menu lets the
        // player pick.
        each([&](int n, const Tp::tp_mod&, const auto* s) {
          if (s) set(n, choice::ask);
          else if (!installed(n)) set(n, choice::install);
        });
        break;
      }
      if (a == "S" || a == "Q") {
        // Skipping still installs forced members whose requirements hold. Members of groups marked
        // by the survey are not touched here, because the question about installed components
        // deals with them.
        each([&](int n, const Tp::tp_mod& m, const auto* s) {
          if (s && s->forced && !fails_requirements(m)) set(n, choice::install);
          else if (s && !group_marked(s->group)) set(n, choice::leave);
          else if (!s && !installed(n)) set(n, choice::leave);
        });
        break;
      }
      if (a == "X") {
        // Only sets the mode that run looks at later. The codes stay unchanged, and the second
        // question is still put when something is installed.
        search_ = true;
        break;
      }
    }
  }
  // Asked second and writing to the same table, so its answers override those of the first
  // question where both touch a component.
  if (some_installed_) {
    for (;;) {
      Util::log_and_print("\n%s", get_trans(game_, text::ask_installed));
      const std::string a = read_answer();
      if (a == "A") break;
      if (a == "I" || a == "R") {
        each([&](int n, const Tp::tp_mod&, const auto* s) {
          if (s) set(n, choice::ask);
          else if (installed(n)) set(n, choice::install);
        });
        break;
      }
      if (a == "S" || a == "Q") {
        each([&](int n, const Tp::tp_mod& m, const auto* s) {
          if (s && s->forced && !fails_requirements(m)) set(n, choice::install);
          else if (s && group_marked(s->group)) set(n, choice::leave);
          else if (!s && installed(n)) set(n, choice::leave);
        });
        break;
      }
      if (a == "U") {
        // The order of the two passes matters: the first sets every member of a marked group to
        // leave, the second raises the installed ones to uninstall. The siblings stay at leave, so
        // removing a member does not bring up the menu of its group.
        each([&](int n, const Tp::tp_mod&, const auto* s) {
          if (s && group_marked(s->group)) set(n, choice::leave);
        });
        each([&](int n, const Tp::tp_mod&, const auto*) {
          if (installed(n)) set(n, choice::uninstall);
        });
        break;
      }
      if (a == "X") {
        search_ = true;
        break;
      }
    }
  }
}

void component_menus::group_menus() {
  if (Tp::always_yes || Tp::always_uninstall || Tp::always_reinstall || Tp::forced_mode) return;
  // Each group where the last component whose first label names it stands.
  std::vector<Dlg::tlk_string> groups;
  for (const Tp::tp_mod* m : modules_) {
    const std::optional<Dlg::tlk_string> g = findgroup(*m);
    if (!g) continue;
    // Removing the label before adding it again moves it to its latest position: components
    // labelled A, B, A give the order B, A.
    groups.erase(std::remove(groups.begin(), groups.end(), *g), groups.end());
    groups.push_back(*g);
  }
  for (const Dlg::tlk_string& g : groups) {
    for (;;) {
      Util::log_and_print("\n%s%s%s", Var::get_string(get_trans(game_, text::display_group)), label_of(g),
                          get_trans(game_, text::display_group_answers));
      const std::string a = read_answer();
      if (a == "Y") {
        // One Y is enough for a component with several GROUP flags. A later N for another of its
        // groups does not take the ask code back.
        for (int n = 0; n <= last_; ++n)
          if (const Tp::tp_mod* m = nth(n); m && is_my_group(*m, g)) codes_[static_cast<std::size_t>(n)] = choice::ask;
        break;
      }
      if (a == "N") break;
    }
  }
}

void component_menus::prepare() {
  // The order is fixed. The questions need the survey's counts and marks, and initial_codes
  // overwrites the whole table, so it must run before anything the player changes. At most one of
  // the last two steps asks anything, since global_questions returns at once when a GROUP flag
  // exists and group_menus has nothing to show without one.
  survey();
  initial_codes();
  global_questions();
  group_menus();
}

// ---------------------------------------------------------------------------
// The menus

void component_menus::run() {
  if (search_) search();
  else original_menu_style();
}

// Repeats until an empty line is entered. The match ignores case and accepts any part of the name,
// and each hit is asked about in file order. Members of a subcomponent group are asked about
// singly here, with handle_letter refusing to add a second member on "I" or "Y".
void component_menus::search() {
  for (;;) {
    Util::log_and_print("\n%s", get_trans(game_, text::search_prompt));
    const std::string part = Util::read_line();
    if (part.empty()) return;
    const std::string wanted = Util::uppercase(part);
    for (std::size_t i = 0; i < modules_.size(); ++i) {
      const std::string name = name_of(*modules_[i]);
      if (Util::uppercase(name).find(wanted) == std::string::npos) continue;
      ask_about_module(numbers_[i], *modules_[i], name, false, false);
    }
  }
}

void component_menus::original_menu_style() {
  int counter = -1;
  for (const Tp::tp_mod* m : modules_) {
    ++counter;
    for (const Tp::tp_mod_flag& f : m->mod_flags)
      if (const auto* d = f.get_if<Tp::mod_flag::DESIGNATED>()) counter = d->number;
    const int n = counter;
    // A working copy: defaults and preconditions alter c but not the table. It is read afresh for
    // each component, so a "Q" typed earlier takes effect on the ones that follow.
    choice c = codes_[static_cast<std::size_t>(n)];
    const bool is_installed = installed(n);
    const bool is_temp = temp(n);
    for (const Tp::tp_mod_flag& f : m->mod_flags)
      if (f.get_if<Tp::mod_flag::INSTALL_BY_DEFAULT>() && c == choice::ask && !is_installed) c = choice::install;
    const std::string name = name_of(*m);
    // Comes after the install-by-default step, so a component chosen by default can still be
    // turned down by its preconditions.
    c = preconditions(*m, c, is_installed, name);
    Dc::clear_state();
    bool done = false;
    const auto guarded = [&](const char* letter) {
      try {
        handle_letter(letter, is_installed, is_temp, name, *m, done, n);
      } catch (const End_of_file&) {
        // End of input must pass through ahead of the general handler, which would otherwise
        // report it as a component error and carry on.
        throw;
      } catch (...) {
        bool handler_done = false;
        handle_error_generic(Tp::always_yes, Tp::forced_mode, handler_done, name);
      }
    };
    const Tp::mod_flag::SUBCOMPONENT* s = subcomp_flag(*m);
    switch (c) {
      case choice::install: guarded("Y"); break;
      case choice::uninstall: guarded("U"); break;
      case choice::leave:
        // A temporarily uninstalled component still counts as installed, so "I" passes the group
        // check in handle_letter and puts it back.
        if (is_temp) handle_letter("I", is_installed, is_temp, name, *m, done, n);
        // Marks the group as dealt with, so a later member whose code is ask does not open the
        // group's menu.
        if (s && std::find(asked_.begin(), asked_.end(), s->group) == asked_.end()) asked_.push_back(s->group);
        break;
      case choice::ask:
        // The first member that reaches this point opens one menu for the whole group. Later
        // members with the code ask find the group in asked_ and return at once.
        if (s) ask_about_module_with_subcomp(s->group, Tp::always_yes, Tp::forced_mode, name);
        else ask_about_module(n, *m, name, Tp::always_yes, Tp::forced_mode);
        break;
    }
  }
}

void component_menus::ask_about_module(int n, const Tp::tp_mod& m, const std::string& name, bool yes, bool forced) {
  bool done = false;
  // The table is checked as well as done, so a component already set to leave is not asked about,
  // notably in search mode after "Q". A letter that handle_letter does not know leaves done false,
  // and the question comes back.
  while (!done && codes_[static_cast<std::size_t>(n)] != choice::leave) {
    // Read again on each round, because a failed attempt in the previous round may have changed
    // what is installed.
    const bool is_installed = installed(n);
    try {
      Util::log_and_print("\n%s%s%s", get_trans(game_, text::install_component), name,
                          get_trans(game_, is_installed ? text::question_installed : text::question_not_installed));
    } catch (const End_of_file&) {
      throw;
    } catch (...) {
      bool handler_done = false;
      handle_error_generic(yes, forced, handler_done, name);
    }
    const std::string a = read_answer();
    try {
      handle_letter(a, is_installed, temp(n), name, m, done, n);
      Dc::clear_state();
    } catch (const End_of_file&) {
      throw;
    } catch (...) {
      bool handler_done = false;
      handle_error_generic(yes, forced, handler_done, name);
    }
  }
}

void component_menus::ask_about_module_with_subcomp(const Dlg::tlk_string& group, bool yes, bool forced,
                                                    const std::string& caller_name) {
  const std::string label = label_of(group);
  if (std::find(asked_.begin(), asked_.end(), group) != asked_.end()) {
    Util::log_or_print("Already Asked About [%s]\n", label);
    return;
  }
  // Recorded before the menu starts, so the group counts as asked about whatever the outcome.
  asked_.push_back(group);
  // Taken before the loop below can uninstall a member, so it tells whether the group had an
  // installed member when the menu was opened.
  const bool was_installed = any_member_of_subcomp_group_installed(group);
  // A member whose uninstall failed once is not tried again in this menu,
  // so a failing uninstall cannot make the menu come back for ever.
  std::unordered_set<int> given_up;
  bool settled = false;
  while (!settled) {
    try {
      struct member {
        int n;
        const Tp::tp_mod* m;
        std::string name;
        bool installed;
      };
      std::vector<member> listed;
      bool any_forced = false, uninstalled_one = false;
      for (int n = 0; n <= last_; ++n) {
        const Tp::tp_mod* m = nth(n);
        const Tp::mod_flag::SUBCOMPONENT* s = m ? subcomp_flag(*m) : nullptr;
        if (!s || !(s->group == group)) continue;
        const bool predicate = subcomp_predicate(*m);
        if (!predicate && installed(n) && !given_up.count(n)) {
          const std::string name = name_of(*m);
          Util::log_and_print("Uninstalling the component %s because its predicate is no longer true.\n", name);
          given_up.insert(n);
          bool d = false;
          handle_letter("U", true, temp(n), name, *m, d, n);
          // Reached only when the uninstall succeeded. A throw from handle_letter skips it, which
          // keeps the number in the set for the next round.
          given_up.erase(n);
          uninstalled_one = true;
          continue;
        }
        // A member whose condition fails is not listed, but its forced flag still counts for the
        // group.
        any_forced = any_forced || s->forced;
        if (predicate) listed.push_back({n, m, name_of(*m), installed(n)});
      }
      // No member's condition holds, so there is nothing to offer and the group is finished
      // without a question.
      if (listed.empty()) {
        settled = true;
        break;
      }
      const bool group_installed = was_installed && !uninstalled_one;
      const int tail = group_installed ? (any_forced ? text::sub_forced_installed : text::sub_installed)
                                       : (any_forced ? text::sub_forced_not_installed : text::sub_not_installed);
      Util::log_and_print("\n%s%s%s\n", get_trans(game_, text::install_component), label, get_trans(game_, tail));
      const member* current = nullptr;
      int i = 0;
      for (const member& x : listed) {
        Util::log_and_print("%2d] %s", ++i, x.name);
        if (x.installed) {
          Util::log_and_print("%s\n", get_trans(game_, text::currently_installed));
          // Points into listed, which is not changed after this, so the pointer stays valid for
          // the rest of the round.
          current = &x;
        } else {
          Util::log_and_print("\n");
        }
      }
      std::string a = read_answer();
      // Declining a temporarily uninstalled member means keeping it, so "N" becomes a re-install.
      // handle_letter does the same for single components.
      if (current && temp(current->n) && a == "N") a = "R";
      // "N" is refused for a forced group with nothing installed: no branch accepts it and the
      // menu is shown again, so the player has to pick a member or quit.
      if (a == "N" && (group_installed || !any_forced)) {
        settled = true;
      } else if (a == "Q") {
        quit_codes();
        settled = true;
      } else if (a == "R" && current) {
        bool d = false;
        handle_letter("R", current->installed, temp(current->n), current->name, *current->m, d, current->n);
        settled = true;
      } else if (a == "U" && current && !any_forced) {
        bool d = false;
        handle_letter("U", current->installed, temp(current->n), current->name, *current->m, d, current->n);
        settled = true;
      } else if (const std::optional<int> k = typed_number(a);
                 k && *k >= 1 && *k <= static_cast<int>(listed.size())) {
        // The typed number is a position in the printed menu, not a component number. With three
        // members listed, "2" picks listed[1], whatever its component number.
        const member& chosen = listed[static_cast<std::size_t>(*k - 1)];
        if (chosen.installed) {
          handle_letter("I", true, temp(chosen.n), chosen.name, *chosen.m, settled, chosen.n);
        } else {
          // The other members go first because handle_letter turns down "Y" while a sibling is
          // installed. If the first is installed and "2" is typed, the first gets "U" and then the
          // second gets "Y". A failed uninstall throws, so the new member is not installed on top.
          Util::log_or_print("Uninstalling All Other Subcomponents of [%s]\n", label);
          for (const member& x : listed) {
            if (!x.installed) continue;
            bool d = false;
            handle_letter("U", true, temp(x.n), x.name, *x.m, d, x.n);
          }
          Util::log_or_print("Done Uninstalling All Other Subcomponents of [%s]\n", label);
          bool d = false;
          handle_letter("Y", false, false, chosen.name, *chosen.m, d, chosen.n);
          settled = true;
        }
      }
    } catch (const End_of_file&) {
      throw;
    } catch (...) {
      bool handler_done = false;
      handle_error_generic(yes, forced, handler_done, caller_name);
    }
  }
}

// ---------------------------------------------------------------------------
// One decision

void component_menus::quit_codes() {
  // Rewrites the code of every component, including those already handled. That is harmless for
  // the plain menu, which moves forward only and does not read earlier entries again.
  for (int n = 0; n <= last_; ++n) {
    const Tp::tp_mod* m = nth(n);
    if (!m) continue;
    const choice c = forced_member(*m) && !fails_requirements(*m) ? choice::install : choice::leave;
    codes_[static_cast<std::size_t>(n)] = c;
    if (Util::debug_mode) Util::log_or_print("component %d is %s\n", n, c == choice::install ? "Install" : "Skip");
  }
}

// Carries out one decision. done becomes true once the decision is complete; a failure leaves by
// exception before that, so a caller that loops on done asks again.
void component_menus::handle_letter(const std::string& letter_in, bool is_installed, bool is_temp,
                                    const std::string& name, const Tp::tp_mod& m, bool& done, int n) {
  const Tp::mod_flag::SUBCOMPONENT* s = subcomp_flag(m);
  // Looks at the whole group, including this component. That is why the check below also tests
  // is_installed: an installed member may be installed again, while an absent one is refused if a
  // sibling is there.
  const bool group_taken = s && any_member_of_subcomp_group_installed(s->group);
  const std::string letter = is_temp && letter_in == "N" ? "R" : letter_in;
  const auto install = [&] {
    host_.install(file_, tp2_, m, n, name, is_installed);
    done = true;
  };
  if (letter == "U") {
    if (!is_installed) {
      Util::log_and_print("\nYou can't uninstall the non-installed component [%s] (component #%d)\n", name, n);
      // Nothing was decided, so ask_about_module puts its question again.
      done = false;
      return;
    }
    Util::log_and_print("\n%s%s%s%d%s\n", get_trans(game_, text::removing), name,
                        get_trans(game_, text::component_number), n, get_trans(game_, text::close_parenthesis));
    // Turns the host's false into an exception, so a failed uninstall reaches the same handlers as
    // a failed install and the "removed" message is not printed.
    if (!host_.uninstall(tp2_, n)) throw Failure("uninstallation error");
    Util::log_and_print("\n\n%s%s%s%d%s\n", get_trans(game_, text::removed), name,
                        get_trans(game_, text::component_number), n, get_trans(game_, text::close_parenthesis));
    done = true;
  } else if (letter == "N") {
    Util::log_and_print("\n%s [%s]\n", get_trans(game_, text::skipping), name);
    done = true;
  } else if (letter == "Q") {
    quit_codes();
    done = true;
  } else if (letter == "I" || letter == "Y") {
    if (group_taken && !is_installed) {
      Util::log_or_print("Skipping [%s] because another subcomponent of [%s] is already installed.\n", name,
                         label_of(s->group));
      done = true;
      return;
    }
    install();
  } else if (letter == "R") {
    // Unlike "I" and "Y", this goes ahead without the group check.
    install();
  }
}

// ---------------------------------------------------------------------------
// Failures

void component_menus::handle_error_generic(bool yes, bool forced, bool& done, const std::string& name) {
  // Each call in these menus comes from inside a catch block, as the error text is taken from the
  // exception being handled.
  const std::string error = printed_current_error();
  Util::exit_code = 1;
  Util::log_and_print("ERROR: %s\n", error);
  Dc::clear_state();
  if (!Util::log_file_name.empty())
    Util::log_and_print("%s %s %s %s\n", get_trans(game_, text::please_email), Util::log_file_name,
                        get_trans(game_, text::email_to), file_.author);
  if (yes || forced) {
    Util::log_and_print("Automatically Skipping [%s] because of error.\n", name);
    done = true;
  }
  // Done last, after the messages, so the next question starts from the chosen language's texts
  // again even if the failed component had changed them.
  host_.lang_init();
}

// ---------------------------------------------------------------------------
// Preconditions

choice component_menus::preconditions(const Tp::tp_mod& m, choice c, bool is_installed, const std::string& name) {
  // The failure rule: a component that is not installed is skipped with the
  // message of its first failing condition; an installed one is asked about
  // (`ask`) or uninstalled.
  const auto fail = [&](const Dlg::tlk_string& message, bool ask) {
    // Once c is leave or uninstall, later failures change nothing and print nothing, so at most
    // one skip message appears. The code ask is not final: an installed component moved to ask by
    // one condition is still uninstalled if a later one fails with ask false.
    if (c == choice::uninstall || c == choice::leave) return;
    if (is_installed) {
      c = ask ? choice::ask : choice::uninstall;
      return;
    }
    Util::log_and_print("\n%s: [%s]\n\t%s\n", "SKIPPING", name, Dc::single_string_of_tlk_string(game_, message));
    c = choice::leave;
  };
  const auto present = [&](const std::string& tp2, int n) {
    // A temporarily uninstalled component counts as absent here, whereas first_failing counts it
    // as present.
    return host_.already_installed(tp2, n) && !host_.temporarily_uninstalled(tp2, n);
  };
  for (const Tp::tp_mod_flag& f : m.mod_flags) {
    f.visit(Tp::overloaded{
        [&](const Tp::mod_flag::DEPRECATED& d) {
          // Sets the code directly instead of going through fail, so it also overrides leave: an
          // installed deprecated component is uninstalled even when the table said to leave it
          // alone. An absent one is skipped without a message.
          if (is_installed) {
            Util::log_and_print("\nNOTE: [%s] is deprecated. Uninstalling!\n\t%s\n", name,
                                Dc::single_string_of_tlk_string(game_, d.message));
            c = choice::uninstall;
          } else {
            c = choice::leave;
          }
        },
        [&](const Tp::mod_flag::REQUIRE_COMPONENT& r) {
          if (!present(r.tp2_file, r.component)) fail(r.message, false);
        },
        [&](const Tp::mod_flag::FORBID_COMPONENT& r) {
          if (present(r.tp2_file, r.component)) fail(r.message, true);
        },
        [&](const Tp::mod_flag::REQUIRE_PREDICATE& r) {
          if (host_.eval(r.condition) == 0) fail(r.message, true);
        },
        [](const auto&) {},
    });
  }
  // Runs after all flags, so a failing flag decides the message before any file test. Only the
  // component's direct actions are looked at, not actions nested inside others.
  for (const Tp::tp_action& a : m.mod_parts) {
    if (const auto* f = a.get_if<Tp::action::FORBID_FILE>()) {
      if (host_.file_exists(Arch::backslash_to_slash(f->file))) fail(f->message, true);
    } else if (const auto* r = a.get_if<Tp::action::REQUIRE_FILE>()) {
      if (!host_.file_exists(Arch::backslash_to_slash(r->file))) fail(r->message, false);
    }
  }
  return c;
}

namespace {

// The first precondition of a component that fails: 0 none, 1 DEPRECATED,
// 2 any other.
template <class Host>
int first_failing(const Tp::tp_mod& m, Host& host) {
  // Stops at the first failure in flag order, so the result depends on that order: a failing
  // REQUIRE_COMPONENT ahead of DEPRECATED gives 2, the reverse gives 1. File tests are reached
  // only when no flag fails.
  for (const Tp::tp_mod_flag& f : m.mod_flags) {
    const int r = f.visit(Tp::overloaded{
        [](const Tp::mod_flag::DEPRECATED&) { return 1; },
        [&](const Tp::mod_flag::REQUIRE_COMPONENT& x) { return host.already_installed(x.tp2_file, x.component) ? 0 : 2; },
        [&](const Tp::mod_flag::FORBID_COMPONENT& x) { return host.already_installed(x.tp2_file, x.component) ? 2 : 0; },
        [&](const Tp::mod_flag::REQUIRE_PREDICATE& x) { return host.eval(x.condition) == 0 ? 2 : 0; },
        [](const auto&) { return 0; },
    });
    if (r) return r;
  }
  for (const Tp::tp_action& a : m.mod_parts) {
    if (const auto* f = a.get_if<Tp::action::FORBID_FILE>()) {
      if (host.file_exists(Arch::backslash_to_slash(f->file))) return 2;
    } else if (const auto* r = a.get_if<Tp::action::REQUIRE_FILE>()) {
      if (!host.file_exists(Arch::backslash_to_slash(r->file))) return 2;
    }
  }
  return 0;
}

}  // namespace

bool component_menus::fails_requirements(const Tp::tp_mod& m) { return first_failing(m, host_) != 0; }

bool component_menus::reinstall_check_fails(const Tp::tp_mod& m, int n, const std::string& label) {
  // The kind of failure only selects the message; both kinds keep the component from being put
  // back.
  switch (first_failing(m, host_)) {
    case 0: return false;
    case 1:
      Util::log_and_print("\n[%s] component %d %s is deprecated, *not* Re-Installing.\n", tp2_, n, label);
      return true;
    default:
      Util::log_and_print("\n[%s] component %d %s fails component requirements, *not* Re-Installing.\n", tp2_, n,
                          label);
      return true;
  }
}

}  // namespace Tpwork
