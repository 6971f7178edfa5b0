// EDIT_SAV_FILE without patches on a save archive of about 15 MB and 200
// members, beside the save codec's own reading and writing of the same
// archive in the same run, at the same compression level. Both sides are
// timed alternately; the best and the mean of each are printed with their
// ratio.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/sav.h"
#include "interp/tppatch_formats.h"

namespace {

// Member contents that compress about as well as areas and creatures do:
// runs of structure with noise in them.
std::string member_contents(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  std::uint32_t r = seed;
  for (std::size_t i = 0; i < n; ++i) {
    r = r * 1664525u + 1013904223u;
    s[i] = (i % 16 < 10) ? static_cast<char>(r >> 24) : static_cast<char>((i / 16) & 0x3f);
  }
  return s;
}

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
  const int members = 200, level = 1, runs = 5;
  Sav::sav queue;
  for (int i = 0; i < members; ++i) {
    const std::size_t n = 60000 + static_cast<std::size_t>((i * 7919) % 80000);
    queue.emplace_back("AR" + std::to_string(1000 + i) + ".ARE" + std::string(1, '\0'),
                       member_contents(n, static_cast<std::uint32_t>(i + 1)));
  }
  const std::string archive = Sav::str_of_sav(level, queue);
  std::printf("archive: %d members, %zu bytes\n", members, archive.size());

  double best_base = 1e30, best_edit = 1e30, total_base = 0, total_edit = 0;
  for (int i = 0; i < runs; ++i) {
    auto t = std::chrono::steady_clock::now();
    Sav::sav m = Sav::sav_of_str(archive);
    std::string again = Sav::str_of_sav(level, m);
    const double base = since(t);

    std::string buffer = archive;
    t = std::chrono::steady_clock::now();
    Tpwork::edit_sav_file("bench.sav", buffer, [](std::string&) {}, [] { return level; });
    const double edit = since(t);
    if (buffer != again) std::printf("(EDIT_SAV_FILE wrote other bytes than the codec)\n");

    best_base = std::min(best_base, base);
    best_edit = std::min(best_edit, edit);
    total_base += base;
    total_edit += edit;
  }
  std::printf("codec read + write:        best %.3f s, mean %.3f s\n", best_base, total_base / runs);
  std::printf("EDIT_SAV_FILE, no patches: best %.3f s, mean %.3f s\n", best_edit, total_edit / runs);
  std::printf("ratio (best): %.2f   ratio (mean): %.2f\n", best_edit / best_base, total_edit / total_base);
  return 0;
}
