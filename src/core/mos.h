// Mos: tiled MOS pictures (plain "MOS " and zlib-wrapped "MOSC") decoded
// into a grid of colours, and written back as plain MOS files with every
// tile reduced to at most 256 colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Mos {

// The four bytes of a palette entry, the first byte in the lowest 8 bits;
// colours are compared as a whole.
using colour = std::uint32_t;

// A decoded picture: `width` columns of `height` colours each, indexed
// first by x (from the left) and then by y (from the top).
class mos {
 public:
  mos() = default;
  // A black picture; negative sizes raise Invalid_argument.
  mos(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  colour& at(int x, int y) { return pixels_[index(x, y)]; }
  colour at(int x, int y) const { return pixels_[index(x, y)]; }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) + static_cast<std::size_t>(y);
  }
  int width_ = 0;
  int height_ = 0;
  std::vector<colour> pixels_;  // column after column
};

// A tile's colours with the number of pixels of each, in the order in which
// they first appear in the tile (rows top to bottom, each left to right).
using colour_counts = std::vector<std::pair<colour, int>>;

struct sized_mos {
  std::string bytes;  // the plain MOS file (unpacked for MOSC)
  int width = 0;
  int height = 0;
};

// The plain MOS bytes of a MOS or MOSC file and the picture's size.
sized_mos size_of_str(std::string_view bytes);

// Decodes a MOS or MOSC file. A file whose counts reach past its end fails
// with Invalid_argument before the picture is allocated.
mos mos_of_str(std::string_view bytes);

// Writes a "MOS V1  " file of 64-pixel tiles; tiles with more than 256
// colours are reduced first (the picture's pixels in them change).
std::string str_of_mos(mos& image);

// Merges the least used colours of the tile in tile row `ty` and tile
// column `tx` into their nearest neighbours until 256 remain, changing the
// tile's pixels and its colour counts.
void reduce_palette(int ty, int tx, mos& image, colour_counts& counts, int tile_width, int tile_height);

// The distance between two colours: the sum of the squared differences of
// their four bytes.
int cmp(colour a, colour b);
inline int e(int x) { return x * x; }

}  // namespace Mos
