// Undoing a component, and saving the installed log.
//
// Undo: a component replaced 5,000 files of 4 KB in override/ and created
// 5,000 more, all written through the backup door as actions write them.
// Timed, in one run, several rounds each:
//   - Tpwork::uninstall_tp2_component (restores, deletes, removes the
//     records);
//   - the same work as plain commands: `cp` of the backups over the files
//     plus `rm` of the created files, in one shell;
// and the ratio undo / (cp + rm). The component is installed again before
// every round.
//
//   uninstall_bench [files (5000)] [rounds (5)]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_timing.h"
#include "core/case_ins.h"
#include "core/util.h"
#include "core/util_file.h"
#include "installer/tpwork_uninstall.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void write_plain(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) throw Failure("cannot write " + path);
  std::fclose(f);
}

std::string contents(int i, char fill) {
  std::string s(4096, fill);
  std::snprintf(s.data(), 32, "%d", i);
  return s;
}

void write_game_file(const std::string& name, const std::string& bytes) {
  Util::Out_channel oc = Util::open_for_writing(name);
  oc.write(bytes);
  oc.close();
}

// The game folder before the component: `n` files of 4 KB.
void old_game(int n) {
  fs::remove_all("override");
  fs::remove_all("bak");
  fs::create_directory("override");
  for (int i = 0; i < n; ++i) write_plain("override/old" + std::to_string(i) + ".itm", contents(i, 'o'));
  Case_ins::forget_all();
}

// The component: replaces every old file, creates as many new ones.
void install(int n) {
  Util::set_backup_dir("bak", 0);
  for (int i = 0; i < n; ++i) write_game_file("override/old" + std::to_string(i) + ".itm", contents(i, 'n'));
  for (int i = 0; i < n; ++i) write_game_file("override/new" + std::to_string(i) + ".itm", contents(i, 'c'));
  Util::uninstall_channel.reset();
  Util::mappings_channel.reset();
  Util::backup_dir.reset();
}

void check_undone(int n) {
  std::size_t count = 0;
  for (auto& e : fs::directory_iterator("override")) {
    (void)e;
    ++count;
  }
  if (count != static_cast<std::size_t>(n)) throw Failure("the undo left " + std::to_string(count) + " files");
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path root = fs::temp_directory_path() / ("varnu-uninstall-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path start = fs::current_path();
  fs::current_path(root);
  // The messages go into a debug log, as in a run with one.
  Util::silent = true;
  Util::log_channel = std::make_unique<Util::Out_channel>(std::fopen("/dev/null", "w"), "/dev/null", true);
  try {
    Load::game g;
    Tp::tp_file f;
    f.tp_filename = "bench.tp2";
    f.backup = "bak";
    f.module_list = Tp::list<Tp::tp_mod>{Tp::tp_mod{Tp::get_lse("bench"), {}, {}}};
    std::vector<double> undo, plain;
    for (int r = 0; r < rounds; ++r) {
      old_game(n);
      install(n);
      auto t0 = std::chrono::steady_clock::now();
      if (!Tpwork::uninstall_tp2_component(g, f, "bench.tp2", 0, false)) throw Failure("the undo failed");
      undo.push_back(seconds_since(t0));
      check_undone(n);

      old_game(n);
      install(n);
      plain.push_back(Bench::time_command("cp bak/0/*.itm override/ && rm -f override/new*.itm"));
      check_undone(n);
    }
    std::sort(undo.begin(), undo.end());
    std::sort(plain.begin(), plain.end());
    std::printf("undo of %d replaced + %d created files of 4 KB, %d rounds\n", n, n, rounds);
    std::printf("  undo      best %.3f s  median %.3f s\n", undo.front(), undo[undo.size() / 2]);
    std::printf("  cp + rm   best %.3f s  median %.3f s\n", plain.front(), plain[plain.size() / 2]);
    std::printf("  ratio     best %.2f  median %.2f\n", undo.front() / plain.front(),
                undo[undo.size() / 2] / plain[plain.size() / 2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "uninstall_bench: %s\n", e.what());
    fs::current_path(start);
    fs::remove_all(root);
    return 1;
  }
  fs::current_path(start);
  fs::remove_all(root);
  return 0;
}
