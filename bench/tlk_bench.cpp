// Loads a 100,000-entry dialog.tlk (about 12 MB), builds its text search
// table and looks up 10,000 texts through it, and compares the load with
// reading the same file with cat. Then times the whole command that reads
// the table and writes it back (varnu --tlkmerge ... --tlkout, as a process)
// beside cat of the file and a copy that also waits for the disk. Prints the
// figures; not a test.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_timing.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util_file.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string text_of(int i) {
  // Texts of varied length around 100 bytes, some repeated.
  int k = (i % 97 == 0) ? i / 97 : i;
  std::string t = "Entry " + std::to_string(k) + ": ";
  int len = 60 + (k * 37) % 80;
  while (static_cast<int>(t.size()) < len) t += "the quick brown fox jumps over the lazy dog ";
  t.resize(static_cast<std::size_t>(len));
  return t;
}

}  // namespace

int main() {
  Util::silent = true;
  const std::string dir = std::filesystem::temp_directory_path() / "varnu_tlk_bench";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/dialog.tlk";

  Tlk::tlk t;
  t.reserve(100000);
  for (int i = 0; i < 100000; ++i)
    t.push_back(Tlk::tlk_entry{1, i % 3 ? "" : "SND" + std::to_string(i % 1000), 0, 0, text_of(i)});
  Tlk::save_tlk(file, t);
  const auto size = Util::file_size(file);

  double best_cat = 1e9, best_load = 1e9, best_lookup = 1e9;
  int found = 0;
  const std::string cat = "cat '" + file + "' > /dev/null";
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cat.c_str());
    best_cat = std::min(best_cat, seconds_since(t0));
    if (rc != 0) std::fprintf(stderr, "cat failed\n");

    t0 = std::chrono::steady_clock::now();
    Tlk::tlk loaded = Tlk::load_tlk(file);
    Tlk::search_table st(loaded);
    best_load = std::min(best_load, seconds_since(t0));

    std::vector<Tlk::lse> queries;
    for (int q = 0; q < 10000; ++q) {
      const Tlk::tlk_entry& e = loaded[static_cast<std::size_t>((q * 7919) % 100000)];
      queries.push_back(Tlk::lse{e.text, e.sound, "", ""});
    }
    t0 = std::chrono::steady_clock::now();
    found = 0;
    for (const Tlk::lse& s : queries) {
      try {
        Tlk::find_string_fast(s, loaded, nullptr, st);
        ++found;
      } catch (const Not_found&) {
      }
    }
    best_lookup = std::min(best_lookup, seconds_since(t0));
  }
  std::printf("dialog.tlk: %lld bytes, 100000 entries\n", static_cast<long long>(size));
  std::printf("cat of the file:              %8.3f ms\n", best_cat * 1e3);
  std::printf("load + search table:          %8.3f ms\n", best_load * 1e3);
  std::printf("10000 lookups (%d found):   %8.3f ms\n", found, best_lookup * 1e3);
  std::printf("ratio load / cat:             %8.2f\n", best_load / best_cat);

  // The whole command: read dialog.tlk, merge a one-entry table into it,
  // write the result (through a temporary, synced to the disk, renamed).
  Key::save_key(Key::null_key(), dir + "/CHITIN.KEY");
  Tlk::save_tlk(dir + "/one.tlk", Tlk::tlk{Tlk::tlk_entry{1, "", 0, 0, "Merged"}});
  using Bench::quoted;
  const std::string in_dir = "cd " + quoted(dir) + " && ";
  const std::string commands[] = {
      in_dir + "cat dialog.tlk > copy.tlk",
      in_dir + "dd if=dialog.tlk of=copy.tlk conv=fsync status=none",
      in_dir + quoted(Bench::varnu) + " --tlkmerge one.tlk --tlkout new.tlk > /dev/null",
  };
  double best[3] = {1e9, 1e9, 1e9};
  for (int round = 0; round < 5; ++round)
    for (int i = 0; i < 3; ++i) best[i] = std::min(best[i], Bench::time_command(commands[i]));
  std::printf("whole commands, best of 5:\n");
  std::printf("cat of the file to a file:    %8.3f ms\n", best[0] * 1e3);
  std::printf("copy synced to the disk (dd): %8.3f ms\n", best[1] * 1e3);
  std::printf("varnu --tlkmerge --tlkout:    %8.3f ms   ratio to cat %.2f, to the synced copy %.2f\n",
              best[2] * 1e3, best[2] / best[0], best[2] / best[1]);
  std::filesystem::remove_all(dir);
  return 0;
}
