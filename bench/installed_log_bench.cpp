// Saving the installed log.
//
// 20 mods of 100 components each (every component a COPY with a patch and
// a name from the mod's TRA file of 100 entries), all installed: a log of
// 2,000 entries. Timed in one run, several rounds each:
//   - Tpwork::save_log, nothing reused from an earlier save (each mod is
//     parsed once, its TRA file read once, 2,000 names worked out and the
//     log written through a temporary);
//   - the 20 parses alone (Main::handle_tp2_filename of each mod);
// and the ratio save / parses.
//
//   installed_log_bench [rounds (5)]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util.h"
#include "installer/main.h"
#include "installer/main_tp2.h"
#include "installer/tpwork_log.h"

namespace fs = std::filesystem;

namespace {

constexpr int mods = 20;
constexpr int components = 100;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Relative paths land in the current folder, which main has moved to the scratch root. The parent
// is made first, so a mod's first file also creates its folder. A failed open or short write
// throws.
void write_plain(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) throw Failure("cannot write " + path.string());
  std::fclose(f);
}

std::string mod_name(int m) { return "mod" + std::to_string(m); }

// TRA numbers start at 1 while components count from 0, so component c takes its name from @(c +
// 1): component 0 is @1 and component 99 is @100.
void write_mod(int m) {
  const std::string name = mod_name(m);
  std::string tp2 = "BACKUP ~" + name + "/backup~\nAUTHOR ~bench~\nVERSION ~v1.0~\n";
  tp2 += "LANGUAGE ~English~ ~english~ ~" + name + "/english.tra~\n\n";
  std::string tra;
  for (int c = 0; c < components; ++c) {
    tp2 += "BEGIN @" + std::to_string(c + 1) + "\n";
    // Components 1, 11, 21 and so on also carry a SUBCOMPONENT labelled with the string before
    // their own: component 11 gets BEGIN @12 and SUBCOMPONENT @11, which reads "Component 10".
    if (c % 10 == 1) tp2 += "SUBCOMPONENT @" + std::to_string(c) + "\n";
    tp2 += "COPY_EXISTING ~sw1h0" + std::to_string(c % 10) + ".itm~ ~override~\n"
           "  READ_LONG 0x64 abil_off\n"
           "  PATCH_IF abil_off > 0 THEN BEGIN\n"
           "    WRITE_SHORT (abil_off + 0x16) 3\n"
           "  END\n"
           "BUT_ONLY_IF_IT_CHANGES\n\n";
    tra += "@" + std::to_string(c + 1) + " = ~Component " + std::to_string(c) + " of " + name + "~\n";
  }
  write_plain(name + "/setup-" + name + ".tp2", tp2);
  write_plain(name + "/english.tra", tra);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const fs::path root = fs::temp_directory_path() / ("varnu-log-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path start = fs::current_path();
  // Mod paths and Varnu.log are relative from here on, so this must come before write_mod and
  // save_log.
  fs::current_path(root);
  Util::silent = true;
  Util::log_channel = std::make_unique<Util::Out_channel>(std::fopen("/dev/null", "w"), "/dev/null", true);
  int rc = 0;
  try {
    for (int m = 0; m < mods; ++m) write_mod(m);
    Tpwork::installed_log.clear();
    // The entries are made by hand; no component is installed. With the mods in the inner loop,
    // neighbouring entries belong to different mods, and mod0 comes back only at entry 20. A save
    // that kept just the last parsed TP2 would parse 2,000 times instead of 20.
    for (int c = 0; c < components; ++c)
      for (int m = 0; m < mods; ++m)
        Tpwork::installed_log.push_back(Tpwork::log_entry{Util::uppercase(mod_name(m) + "/setup-" + mod_name(m) + ".tp2"),
                                                          0, c, std::nullopt, Tpwork::log_status::Installed});
    Load::game g;
    std::vector<double> save, parses;
    for (int r = 0; r < rounds; ++r) {
      // Done before the clock starts. Without it, rounds after the first could reuse what the
      // previous save kept and would no longer measure a full save.
      Tpwork::forget_log_state();
      auto t0 = std::chrono::steady_clock::now();
      Tpwork::save_log(g, Main::handle_tp2_filename, Main::get_tra_list_filename);
      save.push_back(seconds_since(t0));
      t0 = std::chrono::steady_clock::now();
      std::size_t seen = 0;
      for (int m = 0; m < mods; ++m)
        seen += Main::handle_tp2_filename(mod_name(m) + "/setup-" + mod_name(m) + ".tp2").module_list.size();
      parses.push_back(seconds_since(t0));
      if (seen != static_cast<std::size_t>(mods * components)) throw Failure("the parses lost components");
    }
    // The log names every component.
    const std::string text = [] {
      std::FILE* f = std::fopen("Varnu.log", "rb");
      std::string s;
      char buf[65536];
      for (std::size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
      if (f) std::fclose(f);
      return s;
    }();
    // This is the last entry pushed, m = 19 and c = 99. Its line needs both TRA string @100 and
    // the VERSION text, so finding it shows that both were looked up.
    if (text.find("// Component 99 of mod19: v1.0\n") == std::string::npos) throw Failure("the log lacks names");
    // Once sorted, front() is the fastest round and index size / 2 the median; an even count takes
    // the upper middle value, such as index 2 of 4.
    std::sort(save.begin(), save.end());
    std::sort(parses.begin(), parses.end());
    std::printf("saving a log of %d entries of %d TP2 files, %d rounds\n", mods * components, mods, rounds);
    std::printf("  save_log   best %.3f s  median %.3f s\n", save.front(), save[save.size() / 2]);
    std::printf("  %d parses  best %.3f s  median %.3f s\n", mods, parses.front(), parses[parses.size() / 2]);
    std::printf("  ratio      best %.2f  median %.2f\n", save.front() / parses.front(),
                save[save.size() / 2] / parses[parses.size() / 2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "installed_log_bench: %s\n", e.what());
    rc = 1;
  }
  // Reached after success and after a caught failure alike. The process leaves the scratch folder
  // before deleting it.
  fs::current_path(start);
  fs::remove_all(root);
  return rc;
}
