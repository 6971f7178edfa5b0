#include "core/mos.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/cbif.h"
#include "core/errors.h"
#include "core/util.h"

namespace Mos {

namespace {

constexpr std::int64_t header_size = 24;
constexpr std::int64_t palette_size = 1024;   // 256 entries of 4 bytes
constexpr std::int64_t tile_overhead = 1028;  // palette and pixel-data offset
constexpr int block = 64;                     // the tile edge the writer uses
constexpr std::size_t max_colours = 256;
// zlib cannot expand data by more than about 1032 to 1; a MOSC file that
// claims more cannot be right, and is refused before the room is allocated.
constexpr std::int64_t max_inflate_ratio = 1032;

[[noreturn]] void out_of_range() { throw Invalid_argument("index out of bounds"); }

// The plain MOS bytes: the input itself, or the unpacked MOSC stream.
// `owned` receives unpacked bytes so that the view stays valid.
std::string_view plain_mos(std::string_view s, std::string& owned) {
  std::string_view sig = s.substr(0, std::min<std::size_t>(4, s.size()));
  if (sig == "MOS ") return s;
  if (sig != "MOSC") throw Failure(Util::sprintf("Not a MOS(C) file: header is %s", std::string(sig)));
  const std::int64_t ulen = Util::int32_of_str_off(s, 8);
  const std::int64_t clen = static_cast<std::int64_t>(s.size()) - 12;
  if (ulen < 0 || ulen > clen * max_inflate_ratio + 64) throw Cbif::Error("wrong uncompressed size");
  owned = Cbif::uncompress(s, 12, clen, ulen);
  return owned;
}

std::int64_t tile_extent(std::int64_t b, std::int64_t t, std::int64_t size) {
  return std::clamp<std::int64_t>(size - b * t, 0, b);
}

int component(colour c, int k) { return static_cast<int>((c >> (8 * k)) & 0xff); }

}  // namespace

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

  // Palettes, then the pixel data of every tile, then room for the whole
  // picture: all checked before the picture is allocated.
  const std::int64_t tiles = columns * rows;
  if (!Util::range_ok(header_size, tile_overhead * tiles, size)) out_of_range();
  const std::int64_t pixel_start = header_size + tile_overhead * tiles;
  std::int64_t area = 0;
  for (std::int64_t ty = 0; ty < rows; ++ty)
    for (std::int64_t tx = 0; tx < columns; ++tx)
      area += tile_extent(b, tx, width) * tile_extent(b, ty, height);
  if (!Util::range_ok(pixel_start, area, size)) out_of_range();
  if (static_cast<std::int64_t>(width) * height > size - pixel_start) out_of_range();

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

void reduce_palette(int ty, int tx, mos& image, colour_counts& counts, int tile_width, int tile_height) {
  if (counts.size() <= max_colours) return;
  colour_counts list = counts;
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });

  // The least used colour is always the first of the list; instead of
  // erasing it, the live list starts at `head`.
  std::vector<std::pair<colour, colour>> merges;  // (merged colour, its new colour)
  merges.reserve(list.size() - max_colours);
  std::size_t head = 0;
  while (list.size() - head > max_colours) {
    const auto [c0, k0] = list[head++];
    std::size_t best = head;
    int best_d = cmp(c0, list[head].first);
    for (std::size_t j = head + 1; j < list.size(); ++j) {
      int d = cmp(c0, list[j].first);
      if (d < best_d) {
        best_d = d;
        best = j;
      }
    }
    list[best].second += k0;
    // Stable re-sort: only the grown entry moves, to just before the first
    // later entry whose count is not smaller.
    const int k = list[best].second;
    std::size_t q = best + 1;
    while (q < list.size() && list[q].second < k) ++q;
    std::rotate(list.begin() + static_cast<std::ptrdiff_t>(best),
                list.begin() + static_cast<std::ptrdiff_t>(best) + 1,
                list.begin() + static_cast<std::ptrdiff_t>(q));
    merges.emplace_back(c0, list[q - 1].first);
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
  counts.assign(list.begin() + static_cast<std::ptrdiff_t>(head), list.end());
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
