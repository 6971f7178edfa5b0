#include <gtest/gtest.h>

#include "core/xor.h"

using namespace std::string_literals;

TEST(Xor, RecognisesTheMarker) {
  EXPECT_TRUE(Xor::is_encrypted("\xff\xff" "a"s));
  EXPECT_FALSE(Xor::is_encrypted("\xff\xff"s));  // too short to hold any text
  EXPECT_FALSE(Xor::is_encrypted("\xff" "ab"s));
  EXPECT_FALSE(Xor::is_encrypted(""s));
}

TEST(Xor, DecryptsWithTheKeyByPosition) {
  // First key bytes are 88 a8 8f; a zero text reveals the key itself.
  std::string enc = "\xff\xff"s + std::string(3, '\0');
  EXPECT_EQ(Xor::decrypt(enc), "\x88\xa8\x8f"s);
  // Position 64 uses the first key byte again, position 63 the last.
  std::string zeros = "\xff\xff"s + std::string(65, '\0');
  std::string key = Xor::decrypt(zeros);
  ASSERT_EQ(key.size(), 65u);
  EXPECT_EQ(key[64], key[0]);
  EXPECT_EQ(static_cast<unsigned char>(key[63]), 0xcau);
  EXPECT_EQ(Xor::decrypt("\xff\xff"s), "");
}

TEST(Xor, EncryptIsTheInverse) {
  std::string plain = "IDS V1.0\r\n0 NONE\r\n1 ANYONE\r\n" + std::string(100, 'x');
  std::string enc = Xor::encrypt(plain);
  EXPECT_EQ(enc.size(), plain.size() + 2);
  EXPECT_TRUE(Xor::is_encrypted(enc));
  EXPECT_EQ(Xor::decrypt(enc), plain);
}
