/*
 * Checks MD5 digests of strings, files and input given in pieces against fixed hex values and
 * against the system's md5sum command, which must be installed. Test data comes from a seeded
 * generator, so a failing length fails again on the next run.
 */
#include "core/md5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "core/errors.h"
#include "test_support.h"

namespace {

// What md5sum says of a file.
std::string md5sum(const std::string& path) {
  std::string cmd = "md5sum '" + path + "'";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  char buf[128] = {0};
  std::string out = std::fgets(buf, sizeof buf, p) ? buf : "";
  ::pclose(p);
  // The digest is the first 32 characters of the line, ahead of the file name. Without output this
  // stays empty, which callers can tell by its size.
  return out.substr(0, 32);
}

// Bytes that repeat nowhere within a block (a plain generator).
std::string noise(std::size_t n, std::uint64_t seed) {
  std::string s(n, '\0');
  // A zero state would stay zero through the shifts below, so the lowest bit is forced on. Seeds
  // 62 and 63 therefore give the same bytes.
  std::uint64_t x = seed | 1;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace

TEST(Md5, StandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  ::Test::Temp_dir t;
  for (const auto& [text, hex] : vectors) {
    EXPECT_EQ(Md5::to_hex(Md5::of_string(text)), hex) << text;
    ::Test::write_file(t / "v", text);
    EXPECT_EQ(Md5::to_hex(Md5::of_file(t / "v")), hex) << text;
    // Also tests the md5sum helper itself, on which the tests below rely.
    EXPECT_EQ(md5sum(t / "v"), hex) << text;
  }
}

TEST(Md5, FilesAroundThePaddingBoundariesMatchMd5sum) {
  ::Test::Temp_dir t;
  // Padding adds at least 9 bytes (a marker and an 8-byte length) to fill blocks of 64: 55 fits
  // exactly, 56 needs another block, and so do 119 and 120 one block later.
  for (std::size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
    const std::string bytes = noise(n, n + 7);
    ::Test::write_file(t / "f", bytes);
    const std::string want = md5sum(t / "f");
    ASSERT_EQ(want.size(), 32u);
    EXPECT_EQ(Md5::to_hex(Md5::of_file(t / "f")), want) << n;
    EXPECT_EQ(Md5::to_hex(Md5::of_string(bytes)), want) << n;
    // Given piece by piece, split anywhere, the digest is the same.
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{63}, std::size_t{64}, std::size_t{65}}) {
      Md5::context c;
      // The last piece may be shorter: 65 bytes cut by 64 go in as 64 and 1. For n = 0 update is
      // not called at all.
      for (std::size_t p = 0; p < n; p += cut) c.update(std::string_view(bytes).substr(p, cut));
      EXPECT_EQ(Md5::to_hex(c.finish()), want) << n << " in pieces of " << cut;
    }
  }
}

TEST(Md5, HundredMegabyteFileMatchesMd5sum) {
  ::Test::Temp_dir t;
  const std::string block = noise(1 << 20, 99);
  {
    // The inner scope closes the stream, so the whole file is written before it is read back.
    std::ofstream f(t / "big", std::ios::binary);
    for (int i = 0; i < 100; ++i) {
      // Every megabyte differs a little from the others.
      std::string b = block;
      // The largest index is 99 * 4099 = 405801, inside the block, and i + 1 is not zero, so the
      // byte does change.
      b[static_cast<std::size_t>(i) * 4099] ^= static_cast<char>(i + 1);
      f.write(b.data(), static_cast<std::streamsize>(b.size()));
    }
  }
  EXPECT_EQ(Md5::to_hex(Md5::of_file(t / "big")), md5sum(t / "big"));
}

TEST(Md5, MissingFileIsASystemError) {
  ::Test::Temp_dir t;
  EXPECT_THROW(Md5::of_file(t / "absent"), Sys_error);
  EXPECT_THROW(Md5::of_file(t.path()), Sys_error);  // a folder cannot be read
}
