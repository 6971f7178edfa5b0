// TP2 generation speed.
//
// Writes a folder of 10,000 game files (half items with a few effects, half
// creatures) whose string references mostly name entries of a 2,000-entry
// dialog.tlk, then times, in one run with a warm page cache:
//   - `cat` of every file of the folder to /dev/null,
//   - the --automate mode over the folder (minimum 0), its text written to
//     /dev/null,
// and prints the ratio of the two. The fixture lives in a temporary folder
// that is deleted at the end.
//
//   automate_bench [files (10000)]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/case_ins.h"
#include "core/load.h"
#include "core/util.h"
#include "core/util_file.h"
#include "installer/automate.h"

namespace fs = std::filesystem;

namespace {

constexpr int entries = 2000;

std::uint32_t next(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

std::string effect_block(int opcode, int param1) {
  std::string b;
  Util::add_short(b, opcode);
  Util::add_short(b, 1);
  Util::add_int(b, param1);
  b.resize(48, '\0');
  return b;
}

std::string item(std::uint32_t& s) {
  std::string b(114, '\0');
  b.replace(0, 8, "ITM V1  ");
  for (int at : {8, 12, 80, 84}) Util::write_int(b, at, static_cast<int>(next(s) % (entries + 200)));
  Util::write_int(b, 106, 114);
  const int n = static_cast<int>(next(s) % 6);
  for (int i = 0; i < n; ++i) b += effect_block(i % 2 ? 139 : 12, static_cast<int>(next(s) % entries));
  return b;
}

std::string creature(std::uint32_t& s) {
  std::string b(724 + 80, '\0');
  b.replace(0, 8, "CRE V1.0");
  Util::write_int(b, 8, static_cast<int>(next(s) % entries));
  Util::write_int(b, 12, static_cast<int>(next(s) % entries));
  // About a third of the sound slots are used, the others hold -1.
  for (int at = 164; at <= 560; at += 4)
    Util::write_int(b, at, next(s) % 3 == 0 ? static_cast<int>(next(s) % entries) : -1);
  return b;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  char tmpl[] = "/tmp/varnu-automate-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  const std::string folder = dir + "/mod";
  int rc = 0;
  try {
    fs::create_directories(folder);
    std::uint32_t seed = 0x2545F491u;
    std::int64_t bytes = 0;
    for (int i = 0; i < files; ++i) {
      const bool is_item = i % 2 == 0;
      const std::string b = is_item ? item(seed) : creature(seed);
      bytes += static_cast<std::int64_t>(b.size());
      Util::write_file(folder + Util::sprintf("/F%05d.%s", i, is_item ? "ITM" : "CRE"), b);
    }
    Load::game g;
    for (int i = 0; i < entries; ++i) {
      Tlk::tlk_entry e;
      e.text = "A string of the benchmark's table, number " + std::to_string(i);
      if (i % 7 == 0) e.sound = "SND" + std::to_string(i);
      g.dialog.push_back(e);
    }
    Case_ins::forget_all();
    std::printf("fixture: %d files, %.1f MiB, dialog.tlk of %d entries\n", files, bytes / 1048576.0, entries);

    // The listing of the folder, expanded by the shell like a user's cat.
    const std::string cat = "cd '" + folder + "' && cat -- * > /dev/null";
    Util::Out_channel sink(std::fopen("/dev/null", "wb"), "/dev/null");
    std::int64_t written = 0;
    const Load::printer out = [&](const std::string& text) {
      written += static_cast<std::int64_t>(text.size());
      sink.write(text);
    };

    if (std::system(cat.c_str()) != 0) throw Failure("cat failed");  // warm the cache
    const int rounds = 5;
    double t_cat = 1e9, t_automate = 1e9;
    for (int round = 0; round < rounds; ++round) {
      auto t = std::chrono::steady_clock::now();
      if (std::system(cat.c_str()) != 0) throw Failure("cat failed");
      t_cat = std::min(t_cat, seconds_since(t));

      t = std::chrono::steady_clock::now();
      written = 0;
      Automate::automate(g, {folder}, 0, out);
      sink.flush();
      t_automate = std::min(t_automate, seconds_since(t));
    }
    std::printf("best of %d rounds (seconds):\n", rounds);
    std::printf("  cat of every file to /dev/null   %8.3f\n", t_cat);
    std::printf("  --automate over the folder       %8.3f   ratio to cat %.2f (%.1f MiB of text)\n", t_automate,
                t_automate / t_cat, written / 1048576.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERROR: %s\n", printed_error(e).c_str());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
