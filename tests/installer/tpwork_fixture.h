// The installer's log and uninstall tests: a working folder of their own,
// captured messages, TP2 files built as trees and handed out by a stand-in
// parser, and components "installed" by writing through the file layer's
// backup door as actions do.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/load_fixture.h"
#include "../core/log_capture.h"
#include "../scripts/dc_fixture.h"
#include "core/util_file.h"
#include "core/var.h"
#include "installer/tpwork_log.h"
#include "installer/tpwork_uninstall.h"
#include "test_support.h"
#include "tp2/tp.h"

namespace Test {

// A component: its name, flags and actions.
inline Tp::tp_mod component(const std::string& name, std::vector<Tp::tp_mod_flag> flags = {},
                            std::vector<Tp::tp_action> actions = {}) {
  return Tp::tp_mod{Tp::get_lse(name), Tp::list<Tp::tp_action>::from(actions),
                    Tp::list<Tp::tp_mod_flag>::from(flags)};
}

inline Tp::tp_file tp2_file(const std::string& name, const std::string& backup, std::vector<Tp::tp_mod> mods,
                            std::vector<Tp::tp_flag> flags = {}, std::vector<Tp::tp_lang> langs = {}) {
  Tp::tp_file f;
  f.tp_filename = name;
  f.backup = backup;
  f.author = "someone";
  f.flags = Tp::list<Tp::tp_flag>::from(flags);
  f.languages = Tp::list<Tp::tp_lang>::from(langs);
  f.module_list = Tp::list<Tp::tp_mod>::from(mods);
  return f;
}

inline Tp::tp_action at_uninstall(const std::string& cmd) { return Tp::action::AT_UNINSTALL{cmd}; }
inline Tp::tp_action at_interactive_uninstall(const std::string& cmd) {
  return Tp::action::AT_INTERACTIVE_UNINSTALL{cmd};
}

// Hands out the TP2 files it holds by upper-cased base name, counting the
// parses; any other name fails as a missing file does.
struct Stand_in_parser {
  std::map<std::string, Tp::tp_file> files;
  std::map<std::string, int> parses;
  void add(const Tp::tp_file& f) { files[key(f.tp_filename)] = f; }
  static std::string key(const std::string& name) {
    return Util::uppercase(std::filesystem::path(Case_ins::backslash_to_slash(name)).filename().string());
  }
  Tpwork::tp2_parser parser() {
    return [this](const std::string& name) {
      parses[key(name)]++;
      auto it = files.find(key(name));
      if (it == files.end() || Util::file_size(name) < 0) throw Sys_error(name + ": No such file or directory");
      Tp::tp_file f = it->second;
      f.tp_filename = name;
      return f;
    };
  }
};

inline Tpwork::tra_list_loader no_tra() {
  return [](const std::string& name) -> std::vector<Dparser::tra_entry> { throw Sys_error(name); };
}

// Resets the log, the backup state and the hooks around a test that runs in
// its own folder.
struct Installer_test : ::testing::Test {
  ::Test::Temp_dir dir;
  std::optional<Cwd> cwd;
  ::Test::Dc_state dc;
  Log_capture log;
  void SetUp() override {
    cwd.emplace(dir.path());
    reset();
  }
  void TearDown() override {
    reset();
    cwd.reset();
  }
  static void reset() {
    Tpwork::installed_log.clear();
    Tpwork::forget_log_state();
    Tpwork::command_hooks = Tpwork::Command_hooks{};
    Util::uninstall_channel.reset();
    Util::mappings_channel.reset();
    Util::backup_dir.reset();
    Util::forget_backed_up();
    Util::component_warnings = false;
    Tp::quick_log = false;
    Tp::skip_at_view = false;
  }
};

// The messages of a test without the file layer's notes of what it read
// and copied ("[x] loaded, N bytes", "x copied to y, N bytes"), and with
// the source position of every counted error left out: "Warning at
// src/x.cpp.12" becomes "Warning at X".
inline std::string counted(const std::string& text) {
  static const std::regex note("\\[.*\\] loaded, [0-9]+ bytes|.* copied to .*, [0-9]+ bytes");
  static const std::regex where("^Warning at .*\\.[0-9]+$");
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('\n', i);
    const bool ended = j != std::string::npos;
    if (!ended) j = text.size();
    std::string line = text.substr(i, j - i);
    i = j + 1;
    if (ended && std::regex_match(line, note)) continue;
    if (std::regex_match(line, where)) line = "Warning at X";
    out += line + (ended ? "\n" : "");
  }
  return out;
}

// Writes a game file as an action does: through the backup door.
inline void write_game_file(const std::string& name, const std::string& bytes) {
  Util::Out_channel oc = Util::open_for_writing(name);
  oc.write(bytes);
  oc.close();
}

// Installs component n of a mod whose backup folder is `backup`: opens the
// backup folder, runs the body, closes the lists as the installer does.
inline void install(const std::string& backup, int n, const std::function<void()>& body) {
  Util::set_backup_dir(backup, n);
  body();
  Util::uninstall_channel.reset();
  Util::mappings_channel.reset();
  Util::backup_dir.reset();
}

// Every file under `root` (relative path -> contents), folders as "/".
inline std::map<std::string, std::string> snapshot(const std::string& root,
                                                   const std::vector<std::string>& skip = {}) {
  std::map<std::string, std::string> m;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    bool skipped = false;
    for (const auto& s : skip)
      if (rel == s || rel.rfind(s + "/", 0) == 0) skipped = true;
    if (skipped) continue;
    m[rel] = e.is_directory() ? "/" : ::Test::read_file(e.path().string());
  }
  return m;
}

}  // namespace Test
