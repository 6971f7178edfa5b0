#include <gtest/gtest.h>

#include "core/util.h"

using namespace std::string_literals;

TEST(Codec, ReadsSignedAndUnsigned) {
  EXPECT_EQ(Util::int32_of_str_off("\xff\xff\xff\xff"s, 0), -1);
  EXPECT_EQ(Util::int32_of_str_off("\x00\x00\x00\x80"s, 0), INT32_MIN);
  EXPECT_THROW(Util::int32_of_str_off("abc"s, 0), Invalid_argument);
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
  EXPECT_EQ(Util::get_string_of_size("AB\0CDEFG"s, 0, 8), "AB");
}
