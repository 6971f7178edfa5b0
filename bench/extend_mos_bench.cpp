// EXTEND_MOS TOP 2560 on a 2048 x 2048 MOS picture (1,024 tiles of 64 x 64
// pixels, each with its own 256 colours, as the games' area maps have),
// beside the codec's own decoding and encoding of the same picture in the
// same run. Both sides are timed alternately; the best and the mean of each
// are printed with their ratio.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/mos.h"
#include "interp/tppatch_formats.h"

namespace {

// Every tile takes its colours from 256 of its own: a smooth picture
// quantised per tile, with noise.
Mos::mos make_picture(int size) {
  Mos::mos m(size, size);
  std::uint32_t r = 12345;
  for (int x = 0; x < size; ++x)
    for (int y = 0; y < size; ++y) {
      r = r * 1664525u + 1013904223u;
      const std::uint32_t tile = static_cast<std::uint32_t>((x / 64) * 37 + (y / 64) * 11);
      const std::uint32_t index = (static_cast<std::uint32_t>(x % 64) / 4 + static_cast<std::uint32_t>(y % 64) / 4 * 16 +
                                   (r >> 29)) & 0xff;
      m.at(x, y) = 0xff000000u | ((tile * 2654435761u) & 0x00ff0000u) | (index << 8) | ((tile + index) & 0xff);
    }
  return m;
}

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
  const int size = 2048, amount = 2560, runs = 5;
  Mos::mos picture = make_picture(size);
  const std::string file = Mos::str_of_mos(picture);
  std::printf("picture %dx%d, %zu bytes\n", size, size, file.size());

  double best_base = 1e30, best_ext = 1e30, total_base = 0, total_ext = 0;
  std::size_t out_size = 0;
  for (int i = 0; i < runs; ++i) {
    auto t = std::chrono::steady_clock::now();
    Mos::mos m = Mos::mos_of_str(file);
    std::string again = Mos::str_of_mos(m);
    const double base = since(t);
    if (again != file) std::printf("(the codec's round trip changed the bytes)\n");

    std::string buffer = file;
    t = std::chrono::steady_clock::now();
    Tpwork::extend_mos("bench.mos", buffer, "TOP", amount);
    const double ext = since(t);
    out_size = buffer.size();

    best_base = std::min(best_base, base);
    best_ext = std::min(best_ext, ext);
    total_base += base;
    total_ext += ext;
  }
  std::printf("codec decode + encode %dx%d:  best %.3f s, mean %.3f s\n", size, size, best_base, total_base / runs);
  std::printf("EXTEND_MOS TOP %d:          best %.3f s, mean %.3f s (%zu bytes)\n", amount, best_ext,
              total_ext / runs, out_size);
  std::printf("ratio (best): %.2f   ratio (mean): %.2f\n", best_ext / best_base, total_ext / total_base);
  return 0;
}
