/*
 * Checks reading, writing and colour reduction of MOS pictures. hand_built lays out file bytes
 * without using the writer, and expected_pixel computes the same colours by formula, so the reader
 * is tested on its own; gradient pictures then go through writer and reader together. For tiles
 * with more than 256 colours, reduce_palette is compared with worked examples and with a slow,
 * simple reduction. Both the writer and reduce_palette may change the picture they are given, so
 * tests copy it first.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/cbif.h"
#include "core/errors.h"
#include "core/mos.h"
#include "core/util.h"

namespace {

Mos::colour rgba(int a, int b, int c, int d) {
  // The first component takes the lowest byte: (1, 2, 3, 4) gives 0x04030201. The last is cast
  // before the shift, since 128 or more shifted by 24 would not fit a signed int.
  return static_cast<Mos::colour>(a | (b << 8) | (c << 16)) | (static_cast<Mos::colour>(d) << 24);
}

// A hand-built MOS file of tile edge `block`, each tile with its own
// palette: palette entry k of tile t is the colour (t, k, 7, 9), and the
// pixel (x, y) of the picture has index (x + 3 * y) % 256 in its tile.
std::string hand_built(int width, int height, int block) {
  // Rounds up, so a partly filled tile counts: width 65 with block 64 gives (65 + 63) / 64 = 2
  // columns.
  const int columns = (width + block - 1) / block, rows = (height + block - 1) / block;
  const int tiles = columns * rows;
  std::string out = "MOS V1  ";
  Util::add_short(out, width);
  Util::add_short(out, height);
  Util::add_short(out, columns);
  Util::add_short(out, rows);
  Util::add_int(out, block);
  // Where the palettes start: straight after the header of 8 signature bytes, four shorts and two
  // ints.
  Util::add_int(out, 24);
  for (int t = 0; t < tiles; ++t)
    for (int k = 0; k < 256; ++k) Util::add_int(out, rgba(t, k, 7, 9));
  // Gathered apart, because the table of tile offsets comes before the pixels in the file.
  std::string pixels;
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < columns; ++tx) {
      // Offsets count from the start of the pixel data. Edge tiles store only the pixels inside
      // the picture: at 65 x 3 with block 64, tile 0 holds 192 bytes and tile 1 starts at 192 with
      // 3.
      Util::add_int(out, static_cast<std::int64_t>(pixels.size()));
      for (int y = ty * block; y < std::min(height, (ty + 1) * block); ++y)
        for (int x = tx * block; x < std::min(width, (tx + 1) * block); ++x)
          Util::add_byte(pixels, (x + 3 * y) % 256);
    }
  return out + pixels;
}

Mos::colour expected_pixel(int x, int y, int width, int block) {
  const int columns = (width + block - 1) / block;
  // Tiles are numbered row by row. In a picture 65 wide with block 64, pixel (64, 2) lies in tile
  // 1 at index 64 + 6 = 70, so the colour is (1, 70, 7, 9).
  return rgba((y / block) * columns + x / block, (x + 3 * y) % 256, 7, 9);
}

TEST(Mos, DecodesHandBuiltTiles) {
  struct Case {
    int width, height, block;
  };
  // Sizes that leave the last column, the last row or both partly filled; 3 x 3 with block 2 makes
  // four tiles, three of them clipped.
  for (const Case& k : {Case{3, 3, 2}, Case{65, 3, 64}, Case{5, 70, 64}, Case{1, 1, 64}}) {
    Mos::mos m = Mos::mos_of_str(hand_built(k.width, k.height, k.block));
    ASSERT_EQ(m.width(), k.width);
    ASSERT_EQ(m.height(), k.height);
    for (int x = 0; x < k.width; ++x)
      for (int y = 0; y < k.height; ++y)
        ASSERT_EQ(m.at(x, y), expected_pixel(x, y, k.width, k.block)) << x << "," << y;
  }
}

// Tiles that do not reach the picture's edges leave the rest of it black.
TEST(Mos, PixelsNoTileCoversAreBlack) {
  std::string bytes = hand_built(64, 64, 64);
  // Only width and height change; the tile counts at offsets 12 and 14 still say one by one.
  Util::write_short(bytes, 8, 100);  // the one tile covers 64 of 100 columns
  Util::write_short(bytes, 10, 90);  // and 64 of 90 rows
  Mos::mos m = Mos::mos_of_str(bytes);
  ASSERT_EQ(m.width(), 100);
  ASSERT_EQ(m.height(), 90);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 90; ++y)
      ASSERT_EQ(m.at(x, y), x < 64 && y < 64 ? expected_pixel(x, y, 64, 64) : 0u) << x << "," << y;
  // No tiles at all: a black picture.
  std::string empty = "MOS V1  ";
  for (int v : {300, 200, 0, 0}) Util::add_short(empty, v);
  Util::add_int(empty, 64);
  Util::add_int(empty, 24);
  Mos::mos black = Mos::mos_of_str(empty);
  ASSERT_EQ(black.width(), 300);
  EXPECT_EQ(black.at(299, 199), 0u);
  // The picture must fit a MOS file the program can write: the header
  // alone bounds what is allocated. 4000 x 3000 does, 4096 x 4096 not.
  Util::write_short(empty, 8, 4000);
  Util::write_short(empty, 10, 3000);
  EXPECT_EQ(Mos::mos_of_str(empty).height(), 3000);
  Util::write_short(empty, 8, 4096);
  Util::write_short(empty, 10, 4096);
  EXPECT_THROW(Mos::mos_of_str(empty), Invalid_argument);
}

TEST(Mos, CompressedFileIsReadLikeTheFileItHolds) {
  std::string plain = hand_built(65, 3, 64);
  std::string packed = "MOSCwhat";
  // Overwrites the four bytes after the signature. The unpacked size follows at offset 8 and the
  // compressed data at 12.
  Util::write_int(packed, 4, 0x12345678);  // never examined
  Util::add_int(packed, static_cast<std::int64_t>(plain.size()));
  packed += Cbif::compress(9, plain, 0, static_cast<std::int64_t>(plain.size()));

  Mos::mos m = Mos::mos_of_str(packed);
  ASSERT_EQ(m.width(), 65);
  // This pixel is in the second tile, which is one column wide.
  EXPECT_EQ(m.at(64, 2), expected_pixel(64, 2, 65, 64));
  Mos::sized_mos s = Mos::size_of_str(packed);
  // For a compressed file, bytes holds the unpacked file and not the input.
  EXPECT_EQ(s.bytes, plain);
  EXPECT_EQ(s.width, 65);
  EXPECT_EQ(s.height, 3);
}

TEST(Mos, SizeOfPlainFileReturnsTheInput) {
  std::string plain = hand_built(3, 3, 2);
  Mos::sized_mos s = Mos::size_of_str(plain);
  EXPECT_EQ(s.bytes, plain);
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.height, 3);
}

TEST(Mos, OtherSignaturesFail) {
  // The signature is matched by exact case. For "MOS" the message quotes all three characters, as
  // there is no fourth.
  for (std::string bad : {"BAM V1  xxxxxxxxxxxxxxxx", "MOS", "mos V1  "}) {
    try {
      Mos::mos_of_str(bad);
      ADD_FAILURE() << bad;
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), "Not a MOS(C) file: header is " + bad.substr(0, 4));
    }
  }
}

// Counts that no file could hold fail before the picture is allocated.
TEST(Mos, BadCountsFailBeforeAllocating) {
  // Two tiles: 24 header bytes, 2 * 1028 for palettes and offsets and 195 pixels, 2275 bytes in
  // all.
  std::string good = hand_built(65, 3, 64);
  struct Case {
    int field, width, value;
  };
  const Case cases[] = {
      {12, 2, 0xFFFF},  // tile columns
      {14, 2, 0xFFFF},  // tile rows
      {8, 2, 0xFFFF},   // width: more pixels than the file holds
      {10, 2, 0xFFFF},  // height
  };
  for (const Case& k : cases) {
    std::string bad = good;
    Util::write_short(bad, k.field, k.value);
    EXPECT_THROW(Mos::mos_of_str(bad), Invalid_argument) << k.field;
  }
  // With zero tiles there is no tile data to run short of, so the 65535 x 65535 size itself must
  // be refused.
  std::string huge = "MOS V1  ";
  Util::add_short(huge, 0xFFFF);
  Util::add_short(huge, 0xFFFF);
  Util::add_short(huge, 0);
  Util::add_short(huge, 0);
  Util::add_int(huge, 64);
  Util::add_int(huge, 24);
  EXPECT_THROW(Mos::mos_of_str(huge), Invalid_argument);
  // One pixel byte short, then cut inside the 24-byte header.
  EXPECT_THROW(Mos::mos_of_str(good.substr(0, good.size() - 1)), Invalid_argument);
  EXPECT_THROW(Mos::mos_of_str(good.substr(0, 20)), Invalid_argument);

  // A compressed file claiming an impossible unpacked size.
  std::string packed = "MOSC    ";
  Util::add_int(packed, 0x7FFFFFFF);
  packed += Cbif::compress(9, good, 0, static_cast<std::int64_t>(good.size()));
  EXPECT_THROW(Mos::mos_of_str(packed), Cbif::Error);
  // A negative size is refused with another exception type than a size that is merely too large.
  Util::write_int(packed, 8, -1);
  EXPECT_THROW(Mos::mos_of_str(packed), Invalid_argument);
  EXPECT_THROW(Mos::mos_of_str("MOSC\0\0\0\0"), Invalid_argument);
}

Mos::mos gradient(int width, int height) {
  Mos::mos m(width, height);
  // At most 16 * 16 = 256 colours occur, so each tile fits its palette and the writer has nothing
  // to merge.
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) m.at(x, y) = rgba(x % 16, y % 16, 1, 0);
  return m;
}

bool same(const Mos::mos& a, const Mos::mos& b) {
  // Sizes are compared first, so the loops read both pictures only within their bounds.
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int x = 0; x < a.width(); ++x)
    for (int y = 0; y < a.height(); ++y)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

TEST(Mos, WrittenAndReadBack) {
  struct Case {
    int width, height, tiles;
  };
  for (const Case& k : {Case{64, 64, 1}, Case{65, 64, 2}, Case{130, 1, 3}, Case{1, 129, 3}}) {
    Mos::mos m = gradient(k.width, k.height);
    Mos::mos copy = m;
    std::string bytes = Mos::str_of_mos(m);
    EXPECT_TRUE(same(m, copy)) << "at most 256 colours a tile: nothing changes";
    // Each tile costs 1024 palette bytes and a 4-byte offset, each pixel one byte: 65 x 64 gives
    // 24 + 2 * 1028 + 4160 = 6240.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(24 + 1028 * k.tiles + k.width * k.height));
    EXPECT_EQ(bytes.substr(0, 8), "MOS V1  ");
    EXPECT_EQ(Util::int32_of_str_off(bytes, 16), 64);
    EXPECT_EQ(Util::int32_of_str_off(bytes, 20), 24);
    EXPECT_TRUE(same(Mos::mos_of_str(bytes), copy)) << k.width << "x" << k.height;
  }
}

TEST(Mos, TileOffsetsTablePointsAtEachTile) {
  Mos::mos m = gradient(65, 65);
  std::string bytes = Mos::str_of_mos(m);
  // The offset table follows the header and the four palettes.
  const int offsets = 24 + 1024 * 4;
  // The tiles measure 64 x 64, 1 x 64, 64 x 1 and 1 x 1, so they start at 0, 4096, 4160 and 4224.
  const int expected[] = {0, 64 * 64, 64 * 64 + 64, 64 * 64 + 64 + 64};
  for (int t = 0; t < 4; ++t) EXPECT_EQ(Util::int32_of_str_off(bytes, offsets + 4 * t), expected[t]);
}

TEST(Mos, PicturesThatCannotBeWrittenFail) {
  Mos::mos none;
  EXPECT_THROW(Mos::str_of_mos(none), Failure);
  // The file stores the width in 16 bits, so 65536 is the first that does not fit.
  Mos::mos wide(65536, 1);
  EXPECT_THROW(Mos::str_of_mos(wide), Failure);
}

TEST(Mos, NegativeSizeIsRefused) {
  EXPECT_THROW(Mos::mos(-1, 5), Invalid_argument);
  EXPECT_THROW(Mos::mos(5, -1), Invalid_argument);
}

TEST(Mos, DistanceIsSumOfSquares) {
  EXPECT_EQ(Mos::cmp(rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)), 0);
  // The fourth component counts like the others: 65025 + 1 + 4 + 9 = 65039.
  EXPECT_EQ(Mos::cmp(rgba(0, 0, 0, 0), rgba(255, 1, 2, 3)), 255 * 255 + 1 + 4 + 9);
  EXPECT_EQ(Mos::e(-7), 49);
}

// One 64x64 tile: 256 well separated colours, each used often, and the
// extra colours given; their counts and nearest colours leave no ties.
Mos::mos one_tile(const std::vector<std::pair<Mos::colour, int>>& extra) {
  std::vector<Mos::colour> pixels;
  // The extra colours go first and so fill the top row from x = 0; tests rely on these positions.
  for (const auto& [c, n] : extra) pixels.insert(pixels.end(), static_cast<std::size_t>(n), c);
  // Cycles through a 16 x 16 grid of colours 16 apart. With one extra pixel 4095 remain, so each
  // grid colour gets 15 or 16 uses, more than the extras have.
  for (std::size_t i = 0; pixels.size() < 4096; ++i)
    pixels.push_back(rgba(static_cast<int>(i % 256 % 16) * 16, static_cast<int>(i % 256 / 16) * 16, 0, 0));
  Mos::mos m(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) m.at(x, y) = pixels[static_cast<std::size_t>(y * 64 + x)];
  return m;
}

TEST(Mos, TileWith257ColoursLosesItsLeastUsedColour) {
  const Mos::colour odd = rgba(99, 98, 0, 0);  // nearest: (96, 96), distance 9 + 4
  Mos::mos m = one_tile({{odd, 1}});
  Mos::mos expected = m;
  expected.at(0, 0) = rgba(96, 96, 0, 0);
  std::string bytes = Mos::str_of_mos(m);
  // The writer merges colours in the picture it is given, so the picture in memory must match what
  // the file holds.
  EXPECT_TRUE(same(m, expected));
  EXPECT_TRUE(same(Mos::mos_of_str(bytes), expected));
}

TEST(Mos, MergedColourCanItselfBeMergedLater) {
  const Mos::colour c0 = rgba(99, 99, 0, 0);  // nearest: c1 (4 + 1)
  const Mos::colour c1 = rgba(97, 98, 0, 0);  // nearest: (96, 96) (1 + 4)
  Mos::mos m = one_tile({{c0, 1}, {c1, 2}});
  Mos::colour_counts counts;
  std::set<Mos::colour> seen;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      Mos::colour c = m.at(x, y);
      // Colours are listed in order of first appearance, starting from zero; the loop below then
      // counts this pixel as well.
      if (seen.insert(c).second) counts.emplace_back(c, 0);
      for (auto& [cc, n] : counts)
        if (cc == c) ++n;
    }
  ASSERT_EQ(counts.size(), 258u);
  int before = 0;
  for (const auto& [c, n] : counts)
    if (c == rgba(96, 96, 0, 0)) before = n;

  // c0 (1 use) merges into c1, which then has 3 and is still the least used, so it goes into (96,
  // 96) with all 3.
  Mos::reduce_palette(0, 0, m, counts, 64, 64);
  ASSERT_EQ(counts.size(), 256u);
  for (const auto& [c, n] : counts) {
    EXPECT_NE(c, c0);
    EXPECT_NE(c, c1);
    if (c == rgba(96, 96, 0, 0)) {
      EXPECT_EQ(n, before + 3);
    }
  }
  // These pixels began as c0, c1, c1, so the first must follow both merges.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.at(i, 0), rgba(96, 96, 0, 0)) << i;
  EXPECT_EQ(m.at(3, 0), rgba(0, 0, 0, 0));
}

}  // namespace

namespace {

// The reduction done the plain way: a full stable sort and a pass over the
// tile's pixels after every merge.
void reduce_plainly(Mos::mos& m, Mos::colour_counts& counts, int w, int h) {
  // Compares counts only; with a stable sort, colours of equal count keep their earlier order.
  auto by_count = [](const auto& a, const auto& b) { return a.second < b.second; };
  std::stable_sort(counts.begin(), counts.end(), by_count);
  while (counts.size() > 256) {
    // Copies the entry, since the erase below removes it from the list.
    auto [c0, k0] = counts.front();
    counts.erase(counts.begin());
    std::size_t best = 0;
    // Strictly less, so of several equally near colours the first in the list wins, which is the
    // one with the lowest count.
    for (std::size_t j = 1; j < counts.size(); ++j)
      if (Mos::cmp(c0, counts[j].first) < Mos::cmp(c0, counts[best].first)) best = j;
    counts[best].second += k0;
    // Read before the sort, after which index best may point at another colour.
    Mos::colour c1 = counts[best].first;
    // A colour grown from 2 uses to 5 lands ahead of those that already had 5, because it stood
    // before them.
    std::stable_sort(counts.begin(), counts.end(), by_count);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (m.at(x, y) == c0) m.at(x, y) = c1;
  }
}

// Colours drawn from a few values, so that equal counts and equally near
// colours abound: the fast reduction must break every tie the same way.
TEST(Mos, ReductionAgreesWithThePlainWayUnderTies) {
  std::uint32_t r = 12345;
  // A generator with a fixed seed, so the pictures are the same in every run; it yields the 15
  // bits above the low 16.
  auto next = [&] { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7fff; };
  for (int round = 0; round < 6; ++round) {
    const int w = round % 2 ? 64 : 50, h = round % 3 ? 64 : 37;
    // Up to 12 * 10 * 5 = 600 colours per round, spread over at most 4096 pixels, so many counts
    // are equal.
    Mos::mos m(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        m.at(x, y) = rgba(static_cast<int>(next() % 12) * 20, static_cast<int>(next() % 10) * 3,
                          static_cast<int>(next() % 5), round);
    Mos::colour_counts counts;
    // Maps a colour to its place in counts, which keeps the order of first appearance that decides
    // ties.
    std::map<Mos::colour, std::size_t> at;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto [it, fresh] = at.try_emplace(m.at(x, y), counts.size());
        if (fresh) counts.emplace_back(m.at(x, y), 0);
        ++counts[it->second].second;
      }
    // Makes sure that each round needs at least 45 merges to get down to 256.
    ASSERT_GT(counts.size(), 300u);
    Mos::mos plain = m;
    Mos::colour_counts plain_counts = counts;
    reduce_plainly(plain, plain_counts, w, h);
    Mos::reduce_palette(0, 0, m, counts, w, h);
    EXPECT_TRUE(same(m, plain)) << round;
    // Compares the order of the entries too, not just the colours and their counts.
    EXPECT_EQ(counts, plain_counts) << round;
  }
}

}  // namespace
