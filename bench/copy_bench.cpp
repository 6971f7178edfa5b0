// COPY speed: COPY_EXISTING_REGEXP over 10,000 resources of 4 KB held in
// one archive, each patched with one WRITE_BYTE and written into override
// with its uninstall record, beside `cp` of the same 10,000 files from a
// folder, in the same run.
//
// The COPY runs in this process through the interpreter, as an install
// would: the game is loaded, the component's backup folder opened, and the
// action run (pairs, per-file variables, load, read pass, patch, change
// test, record and write). The same COPY without a patch is timed too, to
// show what the patch costs.
//
//   copy_bench [files (10000)] [runs (3)]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_timing.h"
#include "core/biff.h"
#include "core/case_ins.h"
#include "core/key.h"
#include "core/load.h"
#include "core/tlk.h"
#include "core/util.h"
#include "core/util_file.h"
#include "interp/tpwork.h"
#include "tp2/tp.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void make_game(const std::string& dir, int n) {
  fs::create_directories(dir + "/src");
  fs::create_directories(dir + "/data");
  std::vector<std::string> files;
  std::string bytes(4096, '\0');
  for (int i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('A' + (i * 7 + k) % 26);
    char name[32];
    std::snprintf(name, sizeof name, "R%05d.ITM", i);
    const std::string path = dir + "/src/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) throw sys_error(path);
    std::fclose(f);
    files.push_back("src/" + std::string(name));
  }
  if (::chdir(dir.c_str()) != 0) throw sys_error(dir);
  Case_ins::forget_all();
  Key::key k = Biff::save_biff(Key::null_key(), "data/bench.bif", files);
  Key::save_key(k, std::string("CHITIN.KEY"));
  Util::write_file("dialog.tlk", Tlk::string_of_tlk(Tlk::tlk{}));
}

Tp::tp_action the_copy(bool patched) {
  Tp::copy_spec s;
  s.existing = true;
  s.regexp = true;
  s.files = {{"R[0-9]+\\.ITM", "override"}};
  if (patched) s.patches = {Tp::patch::WRITE_BYTE{Tp::get_pe_int("0"), Tp::get_pe_int("1")}};
  return Tp::action::COPY{s};
}

// One install of the COPY into a fresh override folder; its seconds.
double run_copy(bool patched) {
  fs::remove_all("override");
  fs::remove_all("backup");
  fs::create_directories("override");
  Case_ins::forget_all();
  const auto t0 = std::chrono::steady_clock::now();
  Load::game_paths = {"."};
  Load::current_game = Load::load_game();
  Util::set_backup_dir("backup", 0);
  Tpwork::handlers callbacks;
  Tpwork::context c(*Load::current_game, callbacks, Tp::tp_file{});
  c.process_action(the_copy(patched));
  Util::uninstall_channel.reset();
  Util::mappings_channel.reset();
  Util::backup_dir.reset();
  const double s = seconds_since(t0);
  Load::current_game.reset();
  // The patch really ran: the first byte of every copy is 1 ('A' otherwise).
  const std::string first = Util::load_file("override/R00000.ITM");
  if (first.empty() || first[0] != (patched ? '\1' : 'A')) throw Failure("the COPY did not give the expected bytes");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  char tmpl[] = "/tmp/varnu-copy-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  try {
    make_game(dir, n);
    Util::silent = true;

    double best_patched = 1e9, best_plain = 1e9, best_cp = 1e9;
    for (int r = 0; r < runs; ++r) {
      best_patched = std::min(best_patched, run_copy(true));
      best_plain = std::min(best_plain, run_copy(false));
      fs::remove_all(dir + "/cp-out");
      best_cp = std::min(best_cp, Bench::time_command("mkdir " + Bench::quoted(dir + "/cp-out") + " && cp " +
                                                      Bench::quoted(dir) + "/src/* " + Bench::quoted(dir + "/cp-out")));
    }
    std::printf("%d resources of 4096 bytes, best of %d runs\n", n, runs);
    std::printf("COPY_EXISTING_REGEXP with WRITE_BYTE into override: %.3f s\n", best_patched);
    std::printf("the same COPY without a patch:                     %.3f s\n", best_plain);
    std::printf("cp of the same files:                              %.3f s\n", best_cp);
    std::printf("ratio COPY with WRITE_BYTE / cp: %.2f\n", best_patched / best_cp);
    std::printf("ratio COPY without a patch / cp: %.2f\n", best_plain / best_cp);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "copy_bench: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  if (::chdir("/") != 0) return 1;
  fs::remove_all(dir);
  return 0;
}
