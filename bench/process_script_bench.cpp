// An installation script against the force options, in the same run.
//
// Ten mods of 50 components each (a translated name, one small file copied
// into override/). Timed, several rounds each, best and median:
//   - varnu --process-script of a script of ten lines, one per mod, that
//     installs all 50 components of the mod: 500 pairs, each one handling
//     of its TP2 file with its own save of Varnu.log;
//   - ten runs of varnu --force-install-list with the same 50 numbers, one
//     per mod, in the same order (each run one handling and one save).
// A save renders the whole log, so the script's later saves cost more; the
// ratio shows whether they re-read every mod for it.
//
//   process_script_bench [rounds (5)] [keep: only make the folder]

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

constexpr int mods = 10;
constexpr int components = 50;

std::string numbers() {
  std::string s;
  for (int c = 0; c < components; ++c) s += " " + std::to_string(c);
  return s;
}

void make_game(const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir + "/override");
  Bench::write_plain(dir + "/dialog.tlk", Tlk::string_of_tlk({{0, "", 0, 0, "<NO TEXT>"}}));
  {
    Util::Out_channel oc = Util::open_for_writing_internal(false, dir + "/CHITIN.KEY", true);
    Key::save_key(Key::null_key(), oc);
  }
  std::string script;
  for (int m = 0; m < mods; ++m) {
    const std::string mod = Util::sprintf("mod%02d", m);
    std::string tp2 = Util::sprintf("BACKUP ~%s/backup~\nAUTHOR ~the benchmark~\nVERSION ~v1~\n", mod) +
                      Util::sprintf("LANGUAGE ~English~ ~english~ ~%s/english.tra~\n", mod);
    std::string tra;
    for (int c = 0; c < components; ++c) {
      tp2 += Util::sprintf("BEGIN @%d\nCOPY ~%s/f%02d.itm~ ~override/%s_%02d.itm~\n", c, mod, c, mod, c);
      tra += Util::sprintf("@%d = ~Component %d of %s~\n", c, c, mod);
      Bench::write_plain(Util::sprintf("%s/%s/f%02d.itm", dir, mod, c), std::string(512, static_cast<char>('a' + c % 26)));
    }
    Bench::write_plain(Util::sprintf("%s/%s/%s.tp2", dir, mod, mod), tp2);
    Bench::write_plain(Util::sprintf("%s/%s/english.tra", dir, mod), tra);
    script += Util::sprintf("%s/%s.tp2 0 I%s\n", mod, mod, numbers());
  }
  Bench::write_plain(dir + "/script.txt", script);
}

void reset(const std::string& dir) {
  fs::remove_all(dir + "/override");
  fs::create_directories(dir + "/override");
  for (int m = 0; m < mods; ++m) fs::remove_all(Util::sprintf("%s/mod%02d/backup", dir, m));
  fs::remove(dir + "/Varnu.log");
}

std::string in(const std::string& dir, const std::string& command) {
  return "cd " + Bench::quoted(dir) + " && (" + command + ") >/dev/null 2>&1 </dev/null";
}

// The log line count, so that both ways are seen to install everything.
std::size_t logged(const std::string& dir) {
  std::FILE* f = std::fopen((dir + "/Varnu.log").c_str(), "rb");
  if (!f) return 0;
  std::size_t n = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
  std::fclose(f);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string dir = (fs::temp_directory_path() / "varnu-process-script-bench").string();
  make_game(dir);
  if (argc > 2) return 0;  // leave the folder for a profiler
  const std::string varnu = Bench::quoted(Bench::varnu);
  std::string forced;
  for (int m = 0; m < mods; ++m)
    forced += (m ? " && " : "") + varnu + Util::sprintf(" mod%02d/mod%02d.tp2 --force-install-list", m, m) + numbers();
  Bench::Figures script, force;
  std::size_t script_lines = 0, force_lines = 0;
  for (int r = 0; r < rounds; ++r) {
    reset(dir);
    force.times.push_back(Bench::time_command(in(dir, forced)));
    force_lines = logged(dir);
    reset(dir);
    script.times.push_back(Bench::time_command(in(dir, varnu + " --process-script script.txt")));
    script_lines = logged(dir);
  }
  std::printf("%d mods of %d components (%d pairs), %d rounds, best / median seconds; log lines %zu / %zu\n", mods,
              components, mods * components, rounds, script_lines, force_lines);
  std::printf("%d runs of --force-install-list %7.3f / %7.3f\n", mods, force.best(), force.median());
  std::printf("--process-script              %7.3f / %7.3f   ratio %.2f / %.2f\n", script.best(), script.median(),
              script.best() / force.best(), script.median() / force.median());
  fs::remove_all(dir);
  return 0;
}
