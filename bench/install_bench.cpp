// Installing and uninstalling a mod through varnu, against cp of the same
// files in the same run.
//
// The mod has 50 components, each copying 100 new files of 4 KB into
// override/ (5,000 files). Timed, several rounds each, best and median:
//   - varnu --yes into an override folder without those files, against
//     `cp` of the 5,000 files into an empty override folder;
//   - varnu --yes over existing targets (each is backed up first);
//   - varnu --uninstall of all 50 components (each takes back the later
//     ones first, so every component is undone once).
//
//   install_bench [rounds (5)]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_timing.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util.h"
#include "core/util_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int components = 50;
constexpr int files_per_component = 100;

std::string contents(int i, char fill) {
  std::string s(4096, fill);
  std::snprintf(s.data(), 32, "%d", i);
  return s;
}

std::string file_name(int c, int i) { return Util::sprintf("b%02d_%03d.itm", c, i); }

// The game folder, the mod's files and its TP2 file.
void make_game(const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir + "/override");
  Bench::write_plain(dir + "/dialog.tlk", Tlk::string_of_tlk({{0, "", 0, 0, "<NO TEXT>"}}));
  {
    Util::Out_channel oc = Util::open_for_writing_internal(false, dir + "/CHITIN.KEY", true);
    Key::save_key(Key::null_key(), oc);
  }
  std::string tp2 = "BACKUP ~bench/backup~\nAUTHOR ~the benchmark~\n";
  for (int c = 0; c < components; ++c) {
    tp2 += Util::sprintf("BEGIN ~Part %d~\nCOPY ~bench/c%02d~ ~override~\n", c, c);
    for (int i = 0; i < files_per_component; ++i)
      Bench::write_plain(Util::sprintf("%s/bench/c%02d/%s", dir, c, file_name(c, i)), contents(c * 1000 + i, 'n'));
  }
  Bench::write_plain(dir + "/bench/bench.tp2", tp2);
}

// override/ empty or holding an older copy of every file, no installation.
void reset(const std::string& dir, bool existing) {
  fs::remove_all(dir + "/override");
  fs::remove_all(dir + "/bench/backup");
  fs::remove(dir + "/Varnu.log");
  fs::create_directories(dir + "/override");
  if (!existing) return;
  for (int c = 0; c < components; ++c)
    for (int i = 0; i < files_per_component; ++i)
      Bench::write_plain(dir + "/override/" + file_name(c, i), contents(i, 'o'));
}

std::string in(const std::string& dir, const std::string& command) {
  return "cd " + Bench::quoted(dir) + " && " + command + " >/dev/null 2>&1 </dev/null";
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string dir = (fs::temp_directory_path() / "varnu-install-bench").string();
  make_game(dir);
  const std::string varnu = Bench::quoted(Bench::varnu);
  Bench::Figures cp, install, over, uninstall;
  for (int r = 0; r < rounds; ++r) {
    reset(dir, false);
    cp.times.push_back(Bench::time_command(in(dir, "cp bench/c*/* override/")));
    reset(dir, false);
    install.times.push_back(Bench::time_command(in(dir, varnu + " --yes bench/bench.tp2")));
    uninstall.times.push_back(Bench::time_command(in(dir, varnu + " --uninstall bench/bench.tp2")));
    reset(dir, true);
    over.times.push_back(Bench::time_command(in(dir, varnu + " --yes bench/bench.tp2")));
  }
  std::printf("%d components of %d new 4 KB files (%d files), %d rounds, best / median seconds\n", components,
              files_per_component, components * files_per_component, rounds);
  std::printf("cp of the files            %7.3f / %7.3f\n", cp.best(), cp.median());
  std::printf("varnu --yes (new files)    %7.3f / %7.3f   ratio %.2f / %.2f\n", install.best(), install.median(),
              install.best() / cp.best(), install.median() / cp.median());
  std::printf("varnu --yes (over old)     %7.3f / %7.3f   ratio %.2f / %.2f\n", over.best(), over.median(),
              over.best() / cp.best(), over.median() / cp.median());
  std::printf("varnu --uninstall          %7.3f / %7.3f   ratio %.2f / %.2f\n", uninstall.best(), uninstall.median(),
              uninstall.best() / cp.best(), uninstall.median() / cp.median());
  fs::remove_all(dir);
  return 0;
}
