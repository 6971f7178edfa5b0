// Small synthetic game folders for the tests of game loading and resource
// lookup, built with the program's own archive, index and table writers.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/biff.h"
#include "core/case_ins.h"
#include "core/cbif.h"
#include "core/key.h"
#include "core/load.h"
#include "core/tlk.h"
#include "core/util_file.h"
#include "test_support.h"

// Runs in another working folder while alive.
class Cwd {
 public:
  explicit Cwd(const std::string& dir) {
    char buf[4096];
    old_ = getcwd(buf, sizeof buf) ? buf : ".";
    if (chdir(dir.c_str()) != 0) throw sys_error(dir);
    Case_ins::forget_all();
  }
  ~Cwd() {
    if (chdir(old_.c_str()) != 0) std::perror("chdir");
    Case_ins::forget_all();
  }

 private:
  std::string old_;
};

// Resets the unit state of Load around a test.
struct Load_state {
  Load_state() { reset(); }
  ~Load_state() { reset(); }
  static void reset() {
    Load::game_paths.clear();
    Load::extra_override_paths.clear();
    Load::dialog_tlk_path.reset();
    Load::dialogf_tlk_path.reset();
    Load::current_game.reset();
    Load::allow_missing.clear();
    Load::cache_files.clear();
    Load::skip_next_load_error = false;
    Load::biff_strref_offset.reset();
  }
};

using Files = std::vector<std::pair<std::string, std::string>>;  // name.ext, bytes

class Game_dir {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }

  // Builds an archive (relative to the game folder) holding these files.
  void add_biff(const std::string& archive, const Files& files) {
    std::vector<std::string> sources;
    const std::string src = dir_ / ("src" + std::to_string(++sources_));
    for (const auto& [name, bytes] : files) {
      ::Test::write_file(src + "/" + name, bytes);
      sources.push_back(src + "/" + name);
    }
    std::filesystem::create_directories(std::filesystem::path(dir_ / archive).parent_path());
    Cwd here(dir_.path());
    key = Biff::save_biff(key, archive, sources);
  }

  void write(const std::string& rel, const std::string& bytes) {
    ::Test::write_file(dir_ / rel, bytes);
    Case_ins::forget_all();
  }

  void save_key(const std::string& name = "CHITIN.KEY") {
    Util::Out_channel oc = Util::open_for_writing_internal(false, dir_ / name, true);
    Key::save_key(key, oc);
    Case_ins::forget_all();
  }

  void save_tlk(const std::string& name, const Tlk::tlk& t) {
    write(name, Tlk::string_of_tlk(t));
  }

  // A complete small game: index, dialog.tlk of `n` entries.
  void basic(int n = 3) {
    Tlk::tlk t;
    for (int i = 0; i < n; ++i) t.push_back({0, "", 0, 0, "text " + std::to_string(i)});
    save_tlk("dialog.tlk", t);
    save_key();
  }

  Key::key key = Key::null_key();

 private:
  ::Test::Temp_dir dir_;
  int sources_ = 0;
};

// The bytes of a block-compressed ("BIFCV1.0") form of a plain archive.
inline std::string bifc_of(const std::string& plain, std::size_t block = 64) {
  std::string r = "BIFCV1.0" + Util::str_of_int(static_cast<std::int64_t>(plain.size()));
  for (std::size_t p = 0; p < plain.size(); p += block) {
    std::size_t n = std::min(block, plain.size() - p);
    std::string z = Cbif::compress(9, plain, static_cast<std::int64_t>(p), static_cast<std::int64_t>(n));
    r += Util::str_of_int(static_cast<std::int64_t>(n)) +
         Util::str_of_int(static_cast<std::int64_t>(z.size())) + z;
  }
  return r;
}

// The bytes of a CBF ("BIF V1.0") form of a plain archive.
inline std::string cbf_of(const std::string& plain, const std::string& name = "X.BIF") {
  std::string z = Cbif::compress(9, plain, 0, static_cast<std::int64_t>(plain.size()));
  return "BIF V1.0" + Util::str_of_int(static_cast<std::int64_t>(name.size() + 1)) + name +
         std::string(1, '\0') + Util::str_of_int(static_cast<std::int64_t>(plain.size())) +
         Util::str_of_int(static_cast<std::int64_t>(z.size())) + z;
}
