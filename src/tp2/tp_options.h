// Tp: the installer's program-wide run options. The command line sets them
// while it is parsed; the install driver and the TP2 interpreter read them.
// They sit with the TP2 unit so that the interpreter, which must not reach
// up into the command-line layer, can read them too.
#pragma once

#include <vector>

namespace Tp {

// --yes: every component question is answered with install.
inline bool always_yes = false;
// --uninstall: every component question is answered with uninstall.
inline bool always_uninstall = false;
// --reinstall: the installed components are installed again.
inline bool always_reinstall = false;
// --ask-every: every component is asked about.
inline bool ask_every = false;
// --language: the language number to choose; -1 for none.
inline int language_index = -1;
// The components to install and to uninstall without asking, newest first.
inline std::vector<int> force_install_list;
inline std::vector<int> force_uninstall_list;
// Set by every force-install and force-uninstall option.
inline bool forced_mode = false;
// --skip-at-view: an AT_* command that begins with a viewer word does nothing.
inline bool skip_at_view = false;
// --quick-log: component names are left out of the installed log.
inline bool quick_log = false;
// --debug-boiic: report files changed under BUT_ONLY_IF_IT_CHANGES.
inline bool debug_boiic = false;
// --debug-change: warn about game files copied without a change.
inline bool debug_change = false;
// Cleared for good by the first TP2 file with NO_IF_EVAL_BUG: while set, the
// patches' read pass of a copy runs before its conditions are tested.
inline bool if_eval_bug = true;
// --continue: an action's error becomes a warning.
inline bool continue_on_error = false;
// --debug-value: every evaluated value is printed.
inline bool debug_value = false;

}  // namespace Tp
