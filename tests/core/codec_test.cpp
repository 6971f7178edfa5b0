/*
 * Checks the little-endian readers and writers that work on byte strings at 64-bit offsets, and a
 * few text helpers. Plain values are converted first, then both ends of the allowed values and
 * offsets are tried, including sums that would overflow. A refused write throws Invalid_argument
 * and leaves the buffer as it was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/util.h"

using namespace std::string_literals;

TEST(Codec, ReadsSignedAndUnsigned) {
  EXPECT_EQ(Util::int32_of_str_off("\xff\xff\xff\xff"s, 0), -1);
  // The low byte comes first, so the 0x80 at the end is the top byte and gives 0x80000000.
  EXPECT_EQ(Util::int32_of_str_off("\x00\x00\x00\x80"s, 0), INT32_MIN);
  EXPECT_THROW(Util::int32_of_str_off("abc"s, 0), Invalid_argument);
  // Shorts are read unsigned; signed_short_of then turns 65535 into 65535 - 65536 = -1.
  EXPECT_EQ(Util::short_of_str_off("\xff\xff"s, 0), 65535);
  EXPECT_EQ(Util::signed_short_of(65535), -1);
  EXPECT_EQ(Util::signed_byte_of(128), -128);
}

TEST(Codec, Encodes) {
  EXPECT_EQ(Util::str_of_int(-1), "\xff\xff\xff\xff"s);
  EXPECT_EQ(Util::str_of_int(258), "\x02\x01\x00\x00"s);
  EXPECT_EQ(Util::str_of_short(65537), "\x01\x00"s);
  EXPECT_EQ(Util::str_of_short(-1), "\xff\xff"s);
  EXPECT_EQ(Util::str_to_exact_size("AB", 4), "AB\0\0"s);
  EXPECT_EQ(Util::str_to_exact_size("0123456789", 8), "01234567");
  // Reading stops at the first NUL, so the bytes after it are dropped although they lie within the
  // size.
  EXPECT_EQ(Util::get_string_of_size("AB\0CDEFG"s, 0, 8), "AB");
}

TEST(Codec, WriteByteRange) {
  struct Case {
    std::int64_t value;
    int stored;  // -1: fails
  };
  // Values from -256 to 255 are taken and keep their low 8 bits: -1 gives 255, -256 gives 0. The
  // nearest values outside, 256 and -257, fail.
  const Case cases[] = {{0, 0}, {255, 255}, {-1, 255}, {-256, 0}, {-128, 128},
                        {256, -1}, {-257, -1}, {INT64_MAX, -1}, {INT64_MIN, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string buf = "xyz";
    if (c.stored < 0) {
      EXPECT_THROW(Util::write_byte(buf, 1, c.value), Invalid_argument);
      EXPECT_EQ(buf, "xyz");
    } else {
      Util::write_byte(buf, 1, c.value);
      // The cast is needed where char is signed: 255 would read back as -1.
      EXPECT_EQ(static_cast<unsigned char>(buf[1]), c.stored);
      EXPECT_EQ(buf[0], 'x');
      EXPECT_EQ(buf[2], 'z');
    }
  }
  // The offset is checked before the value.
  std::string buf = "a";
  try {
    Util::write_byte(buf, 5, 1000);
    ADD_FAILURE();
  } catch (const Invalid_argument& e) {
    EXPECT_EQ(e.message(), "index out of bounds");
  }
}

TEST(Codec, ShortsKeepTheLowBits) {
  std::string buf(4, '\0');
  Util::write_short(buf, 1, 65537);
  EXPECT_EQ(buf, "\0\x01\x00\0"s);
  // -2 is 0xFFFE in 16 bits, stored as fe ff; it replaces byte 2 and leaves the 01 before it.
  Util::write_short(buf, 2, -2);
  EXPECT_EQ(buf, "\0\x01\xfe\xff"s);
  EXPECT_EQ(Util::short_of_str_off(buf, 2), 65534);
  EXPECT_EQ(Util::signed_short_of(Util::short_of_str_off(buf, 2)), -2);
  Util::write_int(buf, 0, 0x1'0000'0002LL);  // the low 32 bits
  EXPECT_EQ(buf, "\x02\0\0\0"s);
  Util::write_int32(buf, 0, -1);
  EXPECT_EQ(buf, "\xff\xff\xff\xff"s);
}

// Every reader and writer at the last offsets that fit, the first that do
// not, negative offsets, and offsets whose sum with the width would
// overflow a 32-bit or 64-bit integer.
TEST(Codec, OffsetsNearTheEndAndBeyond) {
  const std::string s = "\x01\x02\x03\x04\x05\x06"s;  // 6 bytes
  struct Case {
    const char* what;
    int width;
    std::function<void(std::int64_t)> read;
    std::function<void(std::string&, std::int64_t)> write;
  };
  const Case cases[] = {
      {"int", 4, [&](std::int64_t o) { Util::int32_of_str_off(s, o); },
       [](std::string& b, std::int64_t o) { Util::write_int(b, o, 7); }},
      {"short", 2, [&](std::int64_t o) { Util::short_of_str_off(s, o); },
       [](std::string& b, std::int64_t o) { Util::write_short(b, o, 7); }},
      {"byte", 1, [&](std::int64_t o) { Util::byte_of_str_off(s, o); },
       [](std::string& b, std::int64_t o) { Util::write_byte(b, o, 7); }},
      {"resref", 8, [&](std::int64_t o) { Util::get_string_of_size(s, o, 8); },
       [](std::string& b, std::int64_t o) { Util::write_resref(b, o, "AB"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For the 4-byte int this is 6 - 4 = 2, so offset 3 is the first refused. For the 8-byte
    // resref it is -2: no offset fits, and the block that expects success is skipped.
    const std::int64_t last = static_cast<std::int64_t>(s.size()) - c.width;
    for (std::int64_t off : {last + 1, std::int64_t{-1}, std::int64_t{INT32_MAX}, std::int64_t{INT32_MAX} - 1,
                             std::int64_t{INT32_MIN}, INT64_MAX, INT64_MAX - 2, INT64_MIN}) {
      SCOPED_TRACE(off);
      EXPECT_THROW(c.read(off), Invalid_argument);
      std::string buf = s;
      EXPECT_THROW(c.write(buf, off), Invalid_argument);
      EXPECT_EQ(buf, s);  // unchanged
    }
    if (last >= 0) {
      EXPECT_NO_THROW(c.read(last));
      std::string buf = s;
      EXPECT_NO_THROW(c.write(buf, last));
      EXPECT_EQ(buf.size(), s.size());
    }
  }
  EXPECT_EQ(Util::int32_of_str_off(s, 2), 0x06050403);
  EXPECT_EQ(Util::byte_of_str_off(s, 5), 6);
  EXPECT_THROW(Util::byte_of_str_off("", 0), Invalid_argument);
  // A zero-length read may start right at the end.
  EXPECT_EQ(Util::get_string_of_size(s, 6, 0), "");
  EXPECT_THROW(Util::get_string_of_size(s, 0, -1), Invalid_argument);
  EXPECT_THROW(Util::get_string_of_size(s, 1, INT64_MAX), Invalid_argument);
}

TEST(Codec, RangeCheckNeverOverflows) {
  EXPECT_TRUE(Util::range_ok(0, 0, 0));
  EXPECT_TRUE(Util::range_ok(10, 0, 10));
  EXPECT_FALSE(Util::range_ok(11, 0, 10));
  // INT64_MAX + 1 would wrap to a negative sum and seem to fit in 10.
  EXPECT_FALSE(Util::range_ok(INT64_MAX, 1, 10));
  EXPECT_FALSE(Util::range_ok(1, INT64_MAX, 10));
  // This sum, 4294967294, is beyond 32 bits but well within the 64-bit limit.
  EXPECT_TRUE(Util::range_ok(INT32_MAX, INT32_MAX, INT64_MAX - 1));
}

TEST(Codec, TextUtilities) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Util::split("a\\b.tp2"), (P{"a/b", "tp2"}));
  // A dot before the last slash belongs to the folder, so there is no extension.
  EXPECT_EQ(Util::split("dir.x/file"), (P{"dir.x/file", ""}));
  EXPECT_EQ(Util::split("a.b.c"), (P{"a.b", "c"}));
  EXPECT_EQ(Util::split("name."), (P{"name", ""}));
  // Without an extension the backslash stays; with one, as in the next row, it becomes a slash.
  EXPECT_EQ(Util::split("a\\b"), (P{"a\\b", ""}));
  EXPECT_EQ(Util::split("Dir\\File.Tp2"), (P{"Dir/File", "Tp2"}));
  EXPECT_EQ(Util::strip("~ab~"), "ab");
  EXPECT_EQ(Util::strip("~~"), "");
  // One character cannot hold a delimiter at both ends.
  EXPECT_THROW(Util::strip("~"), Invalid_argument);
  EXPECT_EQ(Util::collapse_cr("a\r\r\r\nb\rc\r\r"), "a\r\nb\rc\r");
  // 0xF7 is the Latin-1 division sign and 0xFF has no capital in Latin-1, so both stay.
  EXPECT_EQ(Util::uppercase("ab\xe9\xf7\xff"), "AB\xc9\xf7\xff");
  EXPECT_EQ(Util::lowercase("AB\xc9\xd7\xdf"), "ab\xe9\xd7\xdf");
  EXPECT_TRUE(Util::equal_ci("sw1h01.itm", "SW1H01.ITM"));
  EXPECT_FALSE(Util::equal_ci("a", "ab"));
  EXPECT_EQ(Util::value_of_option(std::optional<int>(3)), 3);
  EXPECT_THROW(Util::value_of_option(std::optional<int>()), Failure);
  EXPECT_TRUE(Util::bool_xor(true, false));
  EXPECT_FALSE(Util::bool_xor(true, true));
}
