// EXTEND_MOS on pictures written by the MOS codec.

#include <gtest/gtest.h>

#include <functional>

#include "../core/capture.h"
#include "core/cbif.h"
#include "core/errors.h"
#include "core/mos.h"
#include "interp/tppatch_formats.h"
#include "test_support.h"

namespace {

// A colour that tells columns and rows apart; never black, and at most
// 128 of them, so no tile ever needs its colours reduced.
Mos::colour paint(int x, int y) { return 0x01000000u | static_cast<Mos::colour>((x * 5 + y * 11) % 127 + 1); }

Mos::mos picture(int w, int h) {
  Mos::mos m(w, h);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) m.at(x, y) = paint(x, y);
  return m;
}

std::string file_of(int w, int h) {
  Mos::mos m = picture(w, h);
  return Mos::str_of_mos(m);
}

// Checks every pixel of the extended picture against `want` (old position
// or nothing for black).
void expect_pixels(const std::string& bytes, int w, int h,
                   const std::function<std::optional<std::pair<int, int>>(int, int)>& want) {
  Mos::mos m = Mos::mos_of_str(bytes);
  ASSERT_EQ(m.width(), w);
  ASSERT_EQ(m.height(), h);
  int bad = 0;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      std::optional<std::pair<int, int>> from = want(x, y);
      const Mos::colour expected = from ? paint(from->first, from->second) : 0;
      if (m.at(x, y) != expected && ++bad < 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(bad, 0);
}

std::string extended(std::string bytes, const std::string& mode, int amount) {
  Tpwork::extend_mos("x.mos", bytes, mode, amount);
  return bytes;
}

using Pos = std::optional<std::pair<int, int>>;

TEST(ExtendMos, TheSameSizeReturnsTheFileByteForByte) {
  const std::string plain = file_of(70, 48);
  EXPECT_EQ(extended(plain, "top", 48), plain);
  const std::string z = Cbif::compress(9, plain, 0, static_cast<std::int64_t>(plain.size()));
  std::string mosc = "MOSCV1  " + Util::str_of_int(static_cast<std::int64_t>(plain.size())) + z;
  EXPECT_EQ(extended(mosc, "LEFT", 70), mosc);
  // Grown, a compressed picture comes back plain.
  const std::string grown = extended(mosc, "RIGHT", 71);
  EXPECT_EQ(grown.substr(0, 8), "MOS V1  ");
  expect_pixels(grown, 71, 48, [](int x, int y) { return x < 70 ? Pos({x, y}) : Pos(); });
}

TEST(ExtendMos, TopAndVcent) {
  const std::string f = file_of(640, 480);
  const std::string top = extended(f, "TOP", 600);
  EXPECT_EQ(top.size(), 24u + 1028u * 10 * 10 + 640u * 600);
  expect_pixels(top, 640, 600, [](int x, int y) { return y < 120 ? Pos() : Pos({x, y - 120}); });
  expect_pixels(extended(f, "vcent", 601), 640, 601,
                [](int x, int y) { return y >= 60 && y < 540 ? Pos({x, y - 60}) : Pos(); });
}

TEST(ExtendMos, TheOtherAnchors) {
  const std::string f = file_of(66, 40);
  expect_pixels(extended(f, "BOTTOM", 45), 66, 45, [](int x, int y) { return y < 40 ? Pos({x, y}) : Pos(); });
  expect_pixels(extended(f, "LEFT", 70), 70, 40, [](int x, int y) { return x >= 4 ? Pos({x - 4, y}) : Pos(); });
  expect_pixels(extended(f, "HCENT", 71), 71, 40,
                [](int x, int y) { return x >= 2 && x < 68 ? Pos({x - 2, y}) : Pos(); });
}

// H0 with 100 more columns: the whole picture moves right by 100 and the
// opened columns repeat its first 100.
TEST(ExtendMos, H0OpensAHundredColumnsFilledFromTheFirstHundred) {
  const std::string f = file_of(120, 20);
  expect_pixels(extended(f, "H0", 220), 220, 20, [](int x, int y) { return x < 100 ? Pos({x, y}) : Pos({x - 100, y}); });
}

// The fill covers the opened columns only: the first shifted column keeps
// its own pixels.
TEST(ExtendMos, TheFillSparesTheFirstShiftedColumn) {
  const std::string f = file_of(200, 10);
  expect_pixels(extended(f, "H5", 250), 250, 10, [](int x, int y) {
    if (x < 5) return Pos({x, y});
    if (x < 55) return Pos({5 + x % 100, y});
    return Pos({x - 50, y});
  });
  const std::string g = file_of(10, 200);
  expect_pixels(extended(g, "v0x10", 230), 10, 230, [](int x, int y) {
    if (y < 16) return Pos({x, y});
    if (y < 46) return Pos({x, 16 + y % 100});
    return Pos({x, y - 30});
  });
  // A split at or past the width moves nothing and opens black columns.
  expect_pixels(extended(file_of(30, 5), "H30", 40), 40, 5, [](int x, int y) { return x < 30 ? Pos({x, y}) : Pos(); });
  // The fill stops where its source leaves the picture: H10 from 30 to
  // 50 columns fills 10 to 19 from 20 to 29 and leaves 20 to 29 black.
  expect_pixels(extended(file_of(30, 5), "H10", 50), 50, 5, [](int x, int y) {
    if (x < 10) return Pos({x, y});
    if (x < 20) return Pos({10 + x, y});
    if (x < 30) return Pos();
    return Pos({x - 20, y});
  });
}

TEST(ExtendMos, UnknownModesShrinkingAndSizesTheFormatCannotHold) {
  const std::string f = file_of(64, 64);
  for (const char* mode : {"HX", "X100", "", "HCENTER", "V-"}) {
    std::string b = f;
    EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("x.mos", b, mode, 100); }),
              "Failure(\"Unknown EXTEND_MOS mode: " + Util::uppercase(mode) + "\")");
  }
  std::string b = f;
  EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("x.mos", b, "TOP", 63); }),
            "Failure(\"EXTEND_MOS can't shrink\")");
  EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("x.mos", b, "H10", 10); }),
            "Failure(\"EXTEND_MOS can't shrink\")");
  std::string nomos = "MOSX1234";
  EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("x.mos", nomos, "TOP", 100); }),
            "Failure(\"Not a MOS(C) file: header is MOSX\")");

  // Too large for the format: refused before the picture is decoded (its
  // pixel data is cut off, which decoding would find).
  std::string cut = f.substr(0, 2000);
  EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("c.mos", cut, "RIGHT", 65536); }),
            "Failure(\"EXTEND_MOS: a 65536x64 picture does not fit the 16-bit sizes of a MOS file (file [c.mos])\")");
  EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("c.mos", cut, "BOTTOM", 262144); }),
            "Failure(\"EXTEND_MOS: a 64x262144 picture does not fit the 16-bit sizes of a MOS file (file [c.mos])\")");
  std::string wide = file_of(4096, 1).substr(0, 100);
  EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("w.mos", wide, "BOTTOM", 4097); }),
            "Failure(\"EXTEND_MOS: a 4096x4097 picture needs a 21057816-byte MOS file, longer than 16777211 bytes "
            "(file [w.mos])\")");
  EXPECT_EQ(::Test::error_of([&] { Tpwork::extend_mos("c.mos", cut, "BOTTOM", 65); }),
            "Failure(\"EXTEND_MOS: the picture's tiles lie outside the 2000-byte file (file [c.mos])\")");
}

TEST(ExtendMos, TheDebugLine) {
  ::Test::reset_logger_state();
  Util::debug_mode = true;
  ::Test::Capture_stdout out;
  (void)extended(file_of(10, 10), "h3", 12);
  Util::debug_mode = false;
  EXPECT_EQ(out.text(), "Extend_mos H3 12 to a 10x10 (H true)\n");
}

}  // namespace
