// The two doors for a program started without a mode: setup-name mode,
// which turns setup-<mod> into the installer of that mod, and the argument
// prompt of a program started bare.

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/load.h"
#include "core/util_file.h"
#include "core/version.h"
#include "installer/autoupdate.h"
#include "installer/main.h"

namespace Main {

std::string program_base_name() {
  const std::string argv0 = Util::command_line.empty() ? "varnu" : Util::command_line[0];
  std::string base = Case_ins::filename_basename(Case_ins::backslash_to_slash(argv0));
  return Util::uppercase(Util::split(base).first);
}

namespace {

// The second field of the base name split at every "-": a "-" at the very
// start is ignored, adjacent ones give an empty field, a trailing one gives
// no field. SETUP-MYMOD gives MYMOD, SETUP-MY-MOD gives MY.
std::string mod_name(const std::string& base) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t dash = base.find('-', start);
    fields.push_back(base.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (!fields.empty() && fields.front().empty()) fields.erase(fields.begin());
  if (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields.size() >= 2 ? fields[1] : "";
}

bool names_a_tp2_file(const std::string& word) { return Util::uppercase(Util::split(word).second) == "TP2"; }

// The path the process was started with, for the shell: a name without a
// folder was found on PATH, and the program itself is what must run again.
std::string own_path() {
  const std::string argv0 = Util::command_line.empty() ? "" : Util::command_line[0];
  if (argv0.find('/') != std::string::npos) return argv0;
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0;
}

}  // namespace

std::vector<std::string> tp2_candidates(const std::string& base) {
  const std::string mod = mod_name(base);
  std::vector<std::string> candidates = {base + ".TP2", mod + ".TP2"};
  // A folder named after the mod; without a mod name these would name files
  // at the root of the file system, outside the game.
  if (!mod.empty()) {
    candidates.push_back(mod + "/" + base + ".TP2");
    candidates.push_back(mod + "/" + mod + ".TP2");
  }
  return candidates;
}

void try_it(const std::vector<std::string>& candidates) {
  Options& o = options();
  for (const std::string& c : candidates) {
    if (Util::file_size(c) >= 0) {
      o.tp2_list.insert(o.tp2_list.begin(), c);
      return;
    }
  }
  Util::log_and_print(
      "\n\n** ERROR ** [%s.TP2] not found.\nMake sure that you have unpacked the archive correctly and\nthat you "
      "are not trying to run this file from inside an archive.",
      program_base_name());
}

void auto_() {
  Options& o = options();
  pause_at_exit = true;
  // The string tables are read from, and written back to, the working folder.
  o.tlkout = "dialog.tlk";
  o.ftlkout = "dialogf.tlk";
  Load::set_dialog_tlk_path("dialog.tlk");
  Load::set_dialogf_tlk_path("dialogf.tlk");
  const std::string base = program_base_name();
  Util::init_log(Version::version, base + ".DEBUG");
  if (!o.noautoupdate) {
    try {
      Autoupdate::messages_on = o.selfupdate_messages;
      Autoupdate::verify_latest(true);
    } catch (...) {
      Util::log_and_print("ERROR: Cannot perform auto-update, going ahead anyway!\n\t%s\n", printed_current_error());
    }
  }
  // A TP2 file named on the command line is already on the list.
  for (const std::string& w : Util::command_line)
    if (names_a_tp2_file(w)) return;
  try_it(tp2_candidates(base));
}

void argument_prompt() {
  Myarg::usage(option_table(options()), usage_header());
  std::fflush(nullptr);
  Util::log_and_print("\nEnter arguments: ");
  std::string line;
  if (!std::getline(std::cin, line)) throw End_of_file();
  if (line.empty()) {
    Util::close_log();
    std::fflush(nullptr);
    std::exit(4);
  }
  // The program's path is one word whatever it holds; the line is the
  // user's, split and quoted by the shell's own rules.
  const std::string command = Arch::shell_quoted(own_path()) + " " + line;
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  Case_ins::forget_all();
  if (status == -1) throw sys_error("/bin/sh");
  Util::close_log();
  std::fflush(nullptr);
  std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace Main
