#include "core/mos.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "core/cbif.h"
#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"

namespace Mos {

namespace {

constexpr std::int64_t header_size = 24;
constexpr std::int64_t palette_size = 1024;   // 256 entries of 4 bytes
constexpr std::int64_t tile_overhead = 1028;  // palette and pixel-data offset
constexpr int block = 64;                     // the tile edge the writer uses
constexpr std::size_t max_colours = 256;

[[noreturn]] void out_of_range() { throw Invalid_argument("index out of bounds"); }

// The plain MOS bytes: the input itself, or the unpacked MOSC stream.
// `owned` receives unpacked bytes so that the view stays valid.
std::string_view plain_mos(std::string_view s, std::string& owned) {
  std::string_view sig = s.substr(0, std::min<std::size_t>(4, s.size()));
  if (sig == "MOS ") return s;
  if (sig != "MOSC") throw Failure(Util::sprintf("Not a MOS(C) file: header is %s", std::string(sig)));
  const std::int64_t ulen = Util::int32_of_str_off(s, 8);
  const std::int64_t clen = static_cast<std::int64_t>(s.size()) - 12;
  owned = Cbif::uncompress(s, 12, clen, ulen);
  return owned;
}

std::int64_t tile_extent(std::int64_t b, std::int64_t t, std::int64_t size) {
  return std::clamp<std::int64_t>(size - b * t, 0, b);
}

int component(colour c, int k) { return static_cast<int>((c >> (8 * k)) & 0xff); }

}  // namespace

mos::mos(int width, int height) : width_(width), height_(height) {
  if (width < 0 || height < 0) throw Invalid_argument(Util::sprintf("Mos.mos %dx%d", width, height));
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

int cmp(colour a, colour b) {
  return e(component(a, 0) - component(b, 0)) + e(component(a, 1) - component(b, 1)) +
         e(component(a, 2) - component(b, 2)) + e(component(a, 3) - component(b, 3));
}

sized_mos size_of_str(std::string_view bytes) {
  std::string owned;
  std::string_view plain = plain_mos(bytes, owned);
  sized_mos r;
  r.width = Util::short_of_str_off(plain, 8);
  r.height = Util::short_of_str_off(plain, 10);
  r.bytes = owned.empty() && plain.data() == bytes.data() ? std::string(bytes) : std::move(owned);
  return r;
}

mos mos_of_str(std::string_view bytes) {
  std::string owned;
  std::string_view s = plain_mos(bytes, owned);
  const std::int64_t size = static_cast<std::int64_t>(s.size());
  if (size < header_size) out_of_range();
  const int width = Util::short_of_str_off(s, 8);
  const int height = Util::short_of_str_off(s, 10);
  const std::int64_t columns = Util::short_of_str_off(s, 12);
  const std::int64_t rows = Util::short_of_str_off(s, 14);
  const std::int64_t b = static_cast<std::uint32_t>(Util::int32_of_str_off(s, 16));
  (void)Util::int32_of_str_off(s, 20);  // palette offset: the palettes follow the header

  // Palettes and the pixel data of every tile must lie in the file, and the
  // picture must be one the program can write out again: all checked
  // before the picture is allocated. Tiles need not cover the picture (what
  // they leave is black), so the header's sizes alone bound the picture: by
  // the longest byte string, which its MOS file must fit.
  const std::int64_t tiles = columns * rows;
  if (!Util::range_ok(header_size, tile_overhead * tiles, size)) out_of_range();
  const std::int64_t pixel_start = header_size + tile_overhead * tiles;
  std::int64_t area = 0;
  for (std::int64_t ty = 0; ty < rows; ++ty)
    for (std::int64_t tx = 0; tx < columns; ++tx)
      area += tile_extent(b, tx, width) * tile_extent(b, ty, height);
  if (!Util::range_ok(pixel_start, area, size)) out_of_range();
  const std::int64_t written_tiles = ((width + block - 1) / block) * ((height + block - 1) / block);
  if (header_size + tile_overhead * written_tiles + static_cast<std::int64_t>(width) * height > Util::max_file_size)
    out_of_range();

  mos image(width, height);
  std::int64_t pal = header_size;
  std::int64_t pix = pixel_start;
  std::array<colour, max_colours> palette;
  for (std::int64_t ty = 0; ty < rows; ++ty)
    for (std::int64_t tx = 0; tx < columns; ++tx) {
      for (std::size_t k = 0; k < max_colours; ++k)
        palette[k] = static_cast<colour>(Util::int32_of_str_off(s, pal + 4 * static_cast<std::int64_t>(k)));
      pal += palette_size;
      const std::int64_t tw = tile_extent(b, tx, width);
      const std::int64_t th = tile_extent(b, ty, height);
      for (std::int64_t y = 0; y < th; ++y)
        for (std::int64_t x = 0; x < tw; ++x)
          image.at(static_cast<int>(b * tx + x), static_cast<int>(b * ty + y)) =
              palette[static_cast<unsigned char>(s[static_cast<std::size_t>(pix++)])];
    }
  return image;
}

namespace {

// The live colour list of a reduction, kept as parallel arrays so that the
// nearest-colour search runs over plain arrays of small integers (the
// compiler vectorises it).
struct Colour_list {
  std::vector<colour> colours;
  std::vector<int> counts;
  std::array<std::vector<std::int16_t>, 4> parts;  // the colours' four bytes
  std::vector<std::int32_t> distance;

  explicit Colour_list(const colour_counts& sorted) {
    const std::size_t n = sorted.size();
    colours.reserve(n);
    counts.reserve(n);
    for (auto& p : parts) p.reserve(n);
    for (const auto& [c, k] : sorted) {
      colours.push_back(c);
      counts.push_back(k);
      for (int b = 0; b < 4; ++b) parts[static_cast<std::size_t>(b)].push_back(static_cast<std::int16_t>(component(c, b)));
    }
    distance.resize(n);
  }
  std::size_t size() const { return colours.size(); }

  // The first entry from `from` on whose distance to `c` is smallest.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
  __attribute__((target_clones("avx2", "default")))
#endif
  std::size_t nearest(colour c, std::size_t from) {
    const std::int16_t c0 = static_cast<std::int16_t>(component(c, 0));
    const std::int16_t c1 = static_cast<std::int16_t>(component(c, 1));
    const std::int16_t c2 = static_cast<std::int16_t>(component(c, 2));
    const std::int16_t c3 = static_cast<std::int16_t>(component(c, 3));
    const std::int16_t* p0 = parts[0].data();
    const std::int16_t* p1 = parts[1].data();
    const std::int16_t* p2 = parts[2].data();
    const std::int16_t* p3 = parts[3].data();
    std::int32_t* d = distance.data();
    const std::size_t n = size();
    // Squares of byte differences fit in 16 bits; their sum needs 32. The
    // minimum is kept per block, so that finding its first place scans one
    // block only.
    constexpr std::size_t span = 128;
    std::int32_t best = INT32_MAX;
    std::size_t best_block = from;
    for (std::size_t start = from; start < n; start += span) {
      const std::size_t end = std::min(n, start + span);
      std::int32_t m = INT32_MAX;
      for (std::size_t j = start; j < end; ++j) {
        const auto sq = [](int v) { return static_cast<std::uint16_t>(v * v); };
        d[j] = static_cast<std::int32_t>(sq(p0[j] - c0)) + sq(p1[j] - c1) + sq(p2[j] - c2) + sq(p3[j] - c3);
        m = std::min(m, d[j]);
      }
      if (m < best) {
        best = m;
        best_block = start;
      }
    }
    std::size_t j = best_block;
    while (d[j] != best) ++j;
    return j;
  }

  // Moves entry `from` to position `to - 1`, shifting the entries between.
  void move_forward(std::size_t from, std::size_t to) {
    auto rot = [&](auto& v) {
      std::rotate(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                  v.begin() + static_cast<std::ptrdiff_t>(to));
    };
    rot(colours);
    rot(counts);
    for (auto& p : parts) rot(p);
  }
};

}  // namespace

void reduce_palette(int ty, int tx, mos& image, colour_counts& counts, int tile_width, int tile_height) {
  if (counts.size() <= max_colours) return;
  colour_counts sorted = counts;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  Colour_list list(sorted);

  // The least used colour is always the first of the list; instead of
  // erasing it, the live list starts at `head`.
  std::vector<std::pair<colour, colour>> merges;  // (merged colour, its new colour)
  merges.reserve(list.size() - max_colours);
  std::size_t head = 0;
  while (list.size() - head > max_colours) {
    const colour c0 = list.colours[head];
    const int k0 = list.counts[head];
    ++head;
    // Nearest remaining colour; of equally near ones the first in the list.
    const std::size_t best = list.nearest(c0, head);
    const int k = list.counts[best] += k0;
    // Stable re-sort by count: only the grown entry moves, to just before
    // the first later entry whose count is not smaller.
    const std::size_t q = static_cast<std::size_t>(
        std::lower_bound(list.counts.begin() + static_cast<std::ptrdiff_t>(best) + 1, list.counts.end(), k) -
        list.counts.begin());
    list.move_forward(best, q);
    merges.emplace_back(c0, list.colours[q - 1]);
  }

  // A colour that received merged pixels can itself be merged later; walk
  // the merges backwards so that every merged colour maps to a survivor.
  std::unordered_map<colour, colour> final_colour;
  final_colour.reserve(merges.size());
  for (auto it = merges.rbegin(); it != merges.rend(); ++it) {
    auto f = final_colour.find(it->second);
    final_colour[it->first] = f == final_colour.end() ? it->second : f->second;
  }
  const int x0 = block * tx, y0 = block * ty;
  for (int x = x0; x < x0 + tile_width; ++x)
    for (int y = y0; y < y0 + tile_height; ++y) {
      auto f = final_colour.find(image.at(x, y));
      if (f != final_colour.end()) image.at(x, y) = f->second;
    }
  counts.clear();
  for (std::size_t j = head; j < list.size(); ++j) counts.emplace_back(list.colours[j], list.counts[j]);
}

std::string str_of_mos(mos& image) {
  const int width = image.width();
  const int height = image.height();
  if (width == 0) throw Failure("str_of_mos: the picture has no columns");
  // The header holds 16-bit sizes; a larger picture would be written wrong.
  if (width > 0xFFFF || height > 0xFFFF)
    throw Failure(Util::sprintf("str_of_mos: a %dx%d picture does not fit in a MOS file", width, height));
  const int columns = (width + block - 1) / block;
  const int rows = (height + block - 1) / block;
  const std::int64_t tiles = static_cast<std::int64_t>(columns) * rows;
  const std::int64_t pixel_start = header_size + tile_overhead * tiles;
  std::string out(static_cast<std::size_t>(pixel_start + static_cast<std::int64_t>(width) * height), '\0');

  out.replace(0, 8, "MOS V1  ");
  Util::write_short(out, 8, width);
  Util::write_short(out, 10, height);
  Util::write_short(out, 12, columns);
  Util::write_short(out, 14, rows);
  Util::write_int(out, 16, block);
  Util::write_int(out, 20, header_size);

  std::int64_t pal = header_size;
  std::int64_t offsets = header_size + palette_size * tiles;
  std::int64_t pix = pixel_start;
  colour_counts counts;
  std::unordered_map<colour, int> index;
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < columns; ++tx) {
      const int x0 = block * tx, y0 = block * ty;
      const int tw = std::min(block, width - x0);
      const int th = std::min(block, height - y0);
      counts.clear();
      index.clear();
      for (int y = y0; y < y0 + th; ++y)
        for (int x = x0; x < x0 + tw; ++x) {
          auto [it, fresh] = index.try_emplace(image.at(x, y), static_cast<int>(counts.size()));
          if (fresh) counts.emplace_back(image.at(x, y), 0);
          ++counts[static_cast<std::size_t>(it->second)].second;
        }
      Util::write_int(out, offsets, pix - pixel_start);
      offsets += 4;
      if (counts.size() > max_colours) reduce_palette(ty, tx, image, counts, tw, th);

      index.clear();
      for (std::size_t k = 0; k < counts.size(); ++k) {
        index.emplace(counts[k].first, static_cast<int>(k));
        Util::write_int(out, pal + 4 * static_cast<std::int64_t>(k), counts[k].first);
      }
      pal += palette_size;
      for (int y = y0; y < y0 + th; ++y)
        for (int x = x0; x < x0 + tw; ++x)
          out[static_cast<std::size_t>(pix++)] = static_cast<char>(index.find(image.at(x, y))->second);
    }
  return out;
}

}  // namespace Mos
