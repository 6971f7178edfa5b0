#include "installer/autoupdate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unordered_map>

#include "core/arch.h"
#include "core/case_ins.h"
#include "core/errors.h"
#include "core/md5.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/version.h"
#include "installer/myarg.h"

namespace Autoupdate {

namespace {

const char* const marker = "varnuautoupdate";
const char* const silent_marker = "varnuautoupdatesilent";

int own_version() { return std::atoi(Version::version); }

// The first command-line word: the program as it was started.
std::string first_word() { return Util::command_line.empty() ? std::string("varnu") : Util::command_line[0]; }

// The program's own file name in the working folder.
std::string own_file_name() { return Case_ins::filename_basename(Case_ins::backslash_to_slash(first_word())); }

// A whole program file (programs are larger than the files load_file takes).
std::string read_program(const std::string& name) {
  std::string bytes;
  Util::read_file_chunks(name, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// Writes a program over a sibling. The complete copy is made beside it;
// the sibling is recorded (and backed up when a backup folder is set), then
// the copy is renamed over it. It is never deleted first, so a copy that
// fails leaves it as it was, and a sibling that is running is replaced,
// not changed.
void write_program(const std::string& bytes, const std::string& target) {
  Util::Atomic_file f(target);
  f.write(bytes);
  if (std::string_view(Arch::view_command) != "start") f.set_permissions(0755);
  Util::commit_backed_up(f);
}

std::string digest_of(const std::string& name) { return Md5::to_hex(Md5::of_file(name)); }

// The run is over: the caller is told to start the program again itself.
[[noreturn]] void rerun_and_exit(const std::string& program, bool show) {
  if (show) {
    Util::log_and_print(
        "\n\n\t***********************************************************\n\tVarnu has finished auto-updating all "
        "copies of itself\n\tin this directory. Please RE-RUN %s\n\tto actually install the mod.\n\t(sorry, I "
        "can't do it for you, Windows won't let me)\n",
        program);
    if (Myarg::term() != "xterm") {
      std::fflush(nullptr);
      std::string line;
      std::getline(std::cin, line);
    }
  }
  Util::close_log();
  std::fflush(nullptr);
  std::exit(3);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Why the marker value cannot be the program to finish ("" when it can).
// Only an older setup program of the working folder, named plainly, is
// ever written: the value comes from the environment, which anyone who
// starts the program chooses.
std::string refusal(const std::string& c) {
  if (c.empty() || c.find_first_of("/\\") != std::string::npos || c.find("..") != std::string::npos)
    return "not a plain file name";
  if (!Arch::is_varnu_executable(c)) return "not a setup program of this folder";
  const std::string fixed = Case_ins::fix(c);
  if (c == own_file_name() || same_file(fixed, Case_ins::fix(first_word())) || same_file(fixed, "/proc/self/exe"))
    return "this program itself";
  int v;
  try {
    v = Arch::get_version(c);
  } catch (const std::exception&) {
    v = -1;
  }
  Util::log_and_print(" version = %d\n", v);
  if (v == -1) return "it gives no version";
  if (v >= own_version()) return Util::sprintf("its version %d is not older than this one", v);
  return "";
}

}  // namespace

version_list get_version_list() {
  const int own = own_version();
  const std::string e = own_file_name();
  std::unordered_map<std::string, int> known(255);
  known[digest_of(e)] = own;
  version_list list;
  // The folder scan below finds this program when it is named as a setup
  // program; otherwise it is listed here.
  if (!Arch::is_varnu_executable(e)) list.emplace_back(e, own);
  try {
    for (const std::string& name : Case_ins::unix_readdir(".")) {
      if (!Arch::is_varnu_executable(name)) continue;
      if (name == e) {
        list.insert(list.begin(), {name, own});
        continue;
      }
      const std::string key = digest_of(name);
      int v;
      if (auto it = known.find(key); it != known.end()) {
        v = it->second;
      } else {
        try {
          v = Arch::get_version(name);
        } catch (const std::exception&) {
          v = -1;
        }
        Util::log_and_print(" version = %d\n", v);
        known.emplace(key, v);
      }
      // A copy that does not say its version is neither overwritten nor
      // taken as the newest.
      if (v == -1) continue;
      list.insert(list.begin(), {name, v});
    }
  } catch (const Varnu_error&) {
  }
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return list;
}

void verify_latest(bool hand_over) {
  const version_list list = get_version_list();
  if (Util::debug_mode)
    for (const auto& [name, v] : list) Util::log_and_print("%s %d\n", name, v);
  if (list.size() <= 1 || list.front().second == list.back().second) return;
  const auto& [newest, top] = list.front();
  Util::log_and_print("Newest Varnu is version %d, updating!\n", top);
  Util::log_and_print("Varnu files in version order:\n");
  for (const auto& [name, v] : list) Util::log_and_print("  [%s] version %d\n", name, v);
  const std::string bytes = read_program(newest);
  const std::string own = own_file_name();
  for (const auto& [name, v] : list) {
    if (name == own || v == top) continue;
    Util::log_and_print("\tCopying [%s] -> [%s]: ", newest, name);
    bool ok = true;
    try {
      write_program(bytes, name);
    } catch (const std::exception&) {
      ok = false;
    }
    Util::log_and_print("%s\n", ok ? "true" : "false");
  }
  if (top == own_version()) return;
  std::string next;
  for (const auto& entry : list)
    if (entry.first != own) {
      next = entry.first;
      break;
    }
  std::vector<std::string> words = Util::command_line;
  if (words.empty()) words.emplace_back();
  words[0] = next;
  std::vector<std::string> env = Arch::environment_without(marker);
  env.push_back(std::string(marker) + "=" + own);
  env.push_back(std::string(silent_marker) + "=" + (messages_on ? "1" : "0"));
  if (hand_over) Arch::replace_process("./" + Case_ins::fix(next), words, env);
}

void self() {
  const char* value = std::getenv(marker);
  if (!value) return;
  const std::string c = value;
  const char* s = std::getenv(silent_marker);
  const bool silent = s && std::string_view(s) != "0";
  if (Util::debug_mode) {
    if (s) Util::log_and_print("varnuautoupdatesilent = %s\n", s);
    else Util::log_and_print("varnuautoupdatesilent is not set\n");
  }
  Util::log_and_print("Auto-Updating on behalf of [%s]\n", c);
  if (std::string why = refusal(c); !why.empty()) {
    // Going on would run with the arguments meant for the other program.
    Util::log_and_print("WARNING: varnuautoupdate names [%s], which is not updated: %s\n", c, why);
    ::unsetenv(marker);
    ::unsetenv(silent_marker);
    rerun_and_exit(c, true);
  }
  const std::string own = first_word();
  Util::log_and_print("\tCopying [%s] -> [%s]: ", own, c);
  try {
    write_program(read_program(own), c);
  } catch (const std::exception&) {
    // Starting the old program again would hand over to this one for ever.
    Util::log_and_print("\nERROR: cannot write [%s]: %s\n", c, printed_current_error());
    rerun_and_exit(c, !silent);
  }
  Util::log_and_print("\nAuto-Updating on behalf of [%s] (done)\n", c);
  std::vector<std::string> words = Util::command_line;
  if (words.empty()) words.emplace_back();
  words[0] = c;
  try {
    Arch::replace_process("./" + Case_ins::fix(c), words, Arch::environment_without(marker));
  } catch (const std::exception&) {
    rerun_and_exit(c, !silent);
  }
}

}  // namespace Autoupdate
