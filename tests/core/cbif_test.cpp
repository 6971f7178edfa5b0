/*
 * Puts data through zlib compression and back, from intact streams to cut and damaged ones. Seeded
 * pseudo-random text is compressed, in some tests altered byte by byte, then decompressed with a
 * stated result size and compared with the input. Failures are compared as printed exception text
 * and warnings as captured log text. Complete data is returned silently, a damaged stream gives
 * zero-filled data with a warning, and a wrong stated size is an error.
 */
#include "core/cbif.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <random>

#include "core/util.h"
#include "test_support.h"
#include "log_capture.h"

using namespace std::string_literals;

namespace {

using ::Test::error_of;

// Mixed text with some repetition, so that it compresses but not trivially.
std::string sample_bytes(std::size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n);
  while (s.size() < n) {
    // About one draw in four adds the 16-character phrase and the others add a single byte, which
    // mixes repetition with noise.
    if (rng() % 4 == 0)
      s += "repeated phrase ";
    else
      s += static_cast<char>(rng() % 256);
  }
  // The phrase can overshoot by up to 15 bytes, so the text is cut back to exactly n.
  s.resize(n);
  return s;
}


}  // namespace

TEST(Cbif, RoundTripsAtEveryLevelAndSize) {
  for (std::size_t n : {0u, 1u, 100u, 5000u, 70000u}) {
    std::string data = sample_bytes(n);
    for (int level = 0; level <= 9; level += 3) {
      std::string z = Cbif::compress(level, data, 0, static_cast<std::int64_t>(n));
      EXPECT_EQ(Cbif::uncompress(z, 0, static_cast<std::int64_t>(z.size()),
                                 static_cast<std::int64_t>(n)),
                data)
          << "size " << n << " level " << level;
    }
  }
}

TEST(Cbif, CompressesARangeAndReadsAStreamInsideABuffer) {
  std::string data = "xxxxHello, range!yyyy";
  // Offset 4 skips the four x's and length 13 stops before the y's. In the framed copy the stream
  // starts at 2, after "ab", and its length keeps "cd" out.
  std::string z = Cbif::compress(6, data, 4, 13);
  std::string framed = "ab" + z + "cd";
  EXPECT_EQ(Cbif::uncompress(framed, 2, static_cast<std::int64_t>(z.size()), 13), "Hello, range!");
}

TEST(Cbif, EmptyInputGivesACompleteStream) {
  std::string z = Cbif::compress(9, "", 0, 0);
  // zlib header, an empty final block and the Adler-32 of nothing (1).
  ASSERT_GE(z.size(), 6u);
  // zlib stores the Adler-32 high byte first, so the 1 comes last. The s suffix keeps the NULs at
  // which a plain literal would end.
  EXPECT_EQ(z.substr(z.size() - 4), "\0\0\0\1"s);
  EXPECT_EQ(Cbif::uncompress(z, 0, static_cast<std::int64_t>(z.size()), 0), "");
}

TEST(Cbif, IncompressibleDataGrowsTheBuffer) {
  // Random bytes at level 0 need more than the first estimate for small sizes.
  for (std::size_t n : {1u, 3u, 17u, 40000u}) {
    // Level 0 stores the bytes unpacked: a single byte needs a 2-byte zlib header, a 5-byte block
    // header, itself and a 4-byte checksum, 12 in all.
    std::string data = sample_bytes(n, 99);
    std::string z = Cbif::compress(0, data, 0, static_cast<std::int64_t>(n));
    EXPECT_EQ(Cbif::uncompress(z, 0, static_cast<std::int64_t>(z.size()),
                               static_cast<std::int64_t>(n)),
              data);
  }
}

TEST(Cbif, ArgumentFailures) {
  // Six bytes that are no zlib stream, so the uncompress rows show that arguments are checked
  // before inflating. Offset 3 with length 4 ends one byte too far, and the INT64_MAX rows would
  // overflow if offset and length were simply added.
  std::string d = "abcdef";
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* printed;
  } cases[] = {
      {"level 10", [&] { Cbif::compress(10, d, 0, 1); }, "Invalid_argument(\"Gz.compress\")"},
      {"level -1", [&] { Cbif::compress(-1, d, 0, 1); }, "Invalid_argument(\"Gz.compress\")"},
      {"negative offset", [&] { Cbif::compress(5, d, -1, 1); }, "Invalid_argument(\"Gz.compress\")"},
      {"negative length", [&] { Cbif::compress(5, d, 0, -1); }, "Invalid_argument(\"Gz.compress\")"},
      {"past the end", [&] { Cbif::compress(5, d, 3, 4); }, "Invalid_argument(\"Gz.compress\")"},
      {"huge offset", [&] { Cbif::compress(5, d, INT64_MAX, 1); }, "Invalid_argument(\"Gz.compress\")"},
      {"u negative offset", [&] { Cbif::uncompress(d, -1, 1, 1); }, "Invalid_argument(\"Gz.uncompress\")"},
      {"u negative length", [&] { Cbif::uncompress(d, 0, -2, 1); }, "Invalid_argument(\"Gz.uncompress\")"},
      {"u negative size", [&] { Cbif::uncompress(d, 0, 2, -1); }, "Invalid_argument(\"Gz.uncompress\")"},
      {"u past the end", [&] { Cbif::uncompress(d, 5, 2, 1); }, "Invalid_argument(\"Gz.uncompress\")"},
      {"u overflowing range", [&] { Cbif::uncompress(d, 2, INT64_MAX, 1); },
       "Invalid_argument(\"Gz.uncompress\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.printed) << c.what;
}

TEST(Cbif, SizeFailures) {
  std::string data = sample_bytes(1000);
  std::string z = Cbif::compress(6, data, 0, 1000);
  auto zl = static_cast<std::int64_t>(z.size());
  EXPECT_EQ(error_of([&] { Cbif::uncompress(z, 0, zl, 999); }), "Cbif.Error(\"uncompress\")");
  EXPECT_EQ(error_of([&] { Cbif::uncompress(z, 0, zl, 0); }), "Cbif.Error(\"uncompress\")");
  EXPECT_EQ(error_of([&] { Cbif::uncompress(z, 0, zl, 1001); }),
            "Cbif.Error(\"wrong uncompressed size\")");
  // A stated size far beyond what the stream could hold is answered without
  // allocating it.
  EXPECT_EQ(error_of([&] { Cbif::uncompress(z, 0, zl, std::int64_t{1} << 40); }),
            "Cbif.Error(\"wrong uncompressed size\")");
}

TEST(Cbif, WrongChecksumWithCompleteDataIsAccepted) {
  std::string data = sample_bytes(3000);
  std::string z = Cbif::compress(6, data, 0, 3000);
  // XOR with a nonzero value is sure to change the byte, which is the last of the four checksum
  // bytes.
  z.back() = static_cast<char>(z.back() ^ 0x5A);
  Log_capture log;
  EXPECT_EQ(Cbif::uncompress(z, 0, static_cast<std::int64_t>(z.size()), 3000, "X.MOS"), data);
  EXPECT_EQ(log.text(), "");
  // The checksum missing altogether: the data is still complete.
  z.resize(z.size() - 4);
  EXPECT_EQ(Cbif::uncompress(z, 0, static_cast<std::int64_t>(z.size()), 3000, "X.MOS"), data);
  EXPECT_EQ(log.text(), "");
}

TEST(Cbif, DamagedStreamsGiveZeroFilledResultsWithAWarning) {
  std::string data = sample_bytes(20000, 3);
  std::string z = Cbif::compress(6, data, 0, 20000);
  struct Case {
    const char* what;
    std::string stream;
    bool cut;  // a true prefix then zeros (a damaged stream may emit some garbage first)
  } cases[] = {
      {"cut in half", z.substr(0, z.size() / 2), true},
      {"only the header", z.substr(0, 2), true},
      {"empty", "", true},
      {"bad header", "\x01\x02garbage garbage"s, true},
      {"damaged middle", [&] {
         // Forty bytes from one third in become 0xFF. Inflate may still decode some wrong bytes
         // there before it gives up, so this row is not marked as cut.
         std::string d = z;
         for (std::size_t i = d.size() / 3; i < d.size() / 3 + 40; ++i) d[i] = static_cast<char>(0xFF);
         return d;
       }(), false},
  };
  for (const auto& c : cases) {
    Log_capture log;
    std::string r = Cbif::uncompress(c.stream, 0, static_cast<std::int64_t>(c.stream.size()),
                                     20000, "DATA/AREA.BIF");
    ASSERT_EQ(r.size(), 20000u) << c.what;
    // A prefix of the true data, then nothing but zero bytes.
    std::size_t good = 0;
    while (good < r.size() && r[good] == data[good]) ++good;
    // A full match would mean that the stream was not really damaged and the row proved nothing.
    EXPECT_LT(good, r.size()) << c.what;
    if (c.cut)
      EXPECT_EQ(r.find_first_not_of('\0', good), std::string::npos) << c.what;
    else
      EXPECT_EQ(r.substr(r.size() - 1000), std::string(1000, '\0')) << c.what;
    std::string w = log.text();
    EXPECT_EQ(w.rfind("WARNING: ", 0), 0u) << c.what << ": " << w;
    EXPECT_NE(w.find("[DATA/AREA.BIF]"), std::string::npos) << c.what;
  }
}

TEST(Cbif, DamagedStreamWithAnImpossibleSizeIsAnError) {
  // 0x78 0x9c is a valid zlib header, but the next bits name the block type that deflate reserves.
  // With 64 GiB stated, the outcome is an error and not a zero-filled result as for 20000 bytes.
  std::string bad = "\x78\x9c\xff\xff\xff"s;
  EXPECT_EQ(error_of([&] { Cbif::uncompress(bad, 0, 5, std::int64_t{1} << 36); }),
            "Cbif.Error(\"invalid or incomplete deflate data\")");
}

TEST(Cbif, DebugLines) {
  Log_capture log;
  // The flag is global, so it is switched back before the test ends; otherwise later tests would
  // log these lines too.
  Util::debug_mode = true;
  std::string z = Cbif::compress(1, "abc", 0, 3);
  Cbif::uncompress(z, 0, static_cast<std::int64_t>(z.size()), 3);
  Util::debug_mode = false;
  EXPECT_EQ(log.text(), "Begin compress\nBegin uncompress\n");
}

TEST(Cbif, ZlibCodesMapToErrors) {
  EXPECT_EQ(error_of([] { Cbif::zerr(-6); }), "Cbif.Error(\"zlib version mismatch!\")");
  EXPECT_EQ(error_of([] { Cbif::zerr(-3); }), "Cbif.Error(\"invalid or incomplete deflate data\")");
  EXPECT_EQ(error_of([] { Cbif::zerr(-2); }), "Cbif.Error(\"invalid compression level\")");
  EXPECT_EQ(error_of([] { Cbif::zerr(-4); }), "Out_of_memory");
  // Z_BUF_ERROR raises nothing, just like Z_OK (0) and Z_STREAM_END (1), which leaves that case to
  // the caller.
  EXPECT_EQ(error_of([] { Cbif::zerr(-5); }), "");
  EXPECT_EQ(error_of([] { Cbif::zerr(0); }), "");
  EXPECT_EQ(error_of([] { Cbif::zerr(1); }), "");
  // Z_ERRNO becomes a system error whose text depends on errno, so the prefix alone is compared.
  EXPECT_EQ(error_of([] { Cbif::zerr(-1); }).rfind("Sys_error(", 0), 0u);
}
