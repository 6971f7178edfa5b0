// Palette reduction of a 1024 x 1024 MOS picture: 256 tiles of 64 x 64
// pixels, each with far more than 256 colours, written with Mos::str_of_mos
// (which counts and reduces every tile) and read back.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "core/mos.h"

namespace {

// A smooth picture with noise: every tile holds several thousand colours.
Mos::mos make_picture(int size, std::uint32_t seed) {
  Mos::mos m(size, size);
  std::uint32_t r = seed;
  for (int x = 0; x < size; ++x)
    for (int y = 0; y < size; ++y) {
      // The generator wraps modulo 2^32 and depends on the seed alone, so equal seeds give equal
      // pictures and every run does the same work. Noise comes from the top byte because the low
      // bits of such a generator repeat after short periods.
      r = r * 1664525u + 1013904223u;
      std::uint32_t noise = r >> 24;
      // Red takes the low four bits of the noise and green the high four. At x = 1023 the slope
      // gives 255, and noise 15 makes 270, which the mask wraps to 14.
      std::uint32_t red = (static_cast<std::uint32_t>(x) / 4 + (noise & 15)) & 0xff;
      std::uint32_t green = (static_cast<std::uint32_t>(y) / 4 + (noise >> 4)) & 0xff;
      std::uint32_t blue = (static_cast<std::uint32_t>(x ^ y) & 0xff);
      m.at(x, y) = red | (green << 8) | (blue << 16);
    }
  return m;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
  const int size = 1024;
  const int runs = 3;
  {
    // Counts the distinct colours of each tile, so the printed average can be held against the 256
    // entries of a palette. The block frees the probe before timing starts.
    Mos::mos probe = make_picture(size, 1);
    std::size_t colours = 0;
    for (int ty = 0; ty < size / 64; ++ty)
      for (int tx = 0; tx < size / 64; ++tx) {
        std::unordered_set<Mos::colour> seen;
        for (int x = tx * 64; x < tx * 64 + 64; ++x)
          for (int y = ty * 64; y < ty * 64 + 64; ++y) seen.insert(probe.at(x, y));
        colours += seen.size();
      }
    std::printf("picture %dx%d, %d tiles, %.0f colours per tile on average\n", size, size,
                (size / 64) * (size / 64), static_cast<double>(colours) / ((size / 64) * (size / 64)));
  }
  double best = 1e30, total = 0;
  std::size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    // Built before the clock starts, so making the picture is not part of the figure.
    Mos::mos m = make_picture(size, 1);
    auto t = std::chrono::steady_clock::now();
    std::string out = Mos::str_of_mos(m);
    double s = seconds_since(t);
    bytes = out.size();
    best = std::min(best, s);
    total += s;
  }
  std::printf("str_of_mos with palette reduction: best %.3f s, mean %.3f s over %d runs (%zu bytes)\n",
              best, total / runs, runs, bytes);

  Mos::mos m = make_picture(size, 1);
  std::string out = Mos::str_of_mos(m);
  auto t = std::chrono::steady_clock::now();
  Mos::mos back = Mos::mos_of_str(out);
  std::printf("mos_of_str of the result: %.3f s\n", seconds_since(t));
  // Only the width decides the exit status. Reduction changes colours, so the pixels cannot be
  // expected to equal those of m.
  return back.width() == size ? 0 : 1;
}
