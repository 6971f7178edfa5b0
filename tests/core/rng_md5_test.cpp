// The fixed random generator, the MD5 digest and the size probe of
// resources.

#include <gtest/gtest.h>

#include <set>

#include "core/load.h"
#include "core/md5.h"
#include "core/rng.h"
#include "load_fixture.h"

namespace {

// The generator is our own: a seed gives these numbers on every build.
TEST(Rng, ASeedGivesTheSameSequenceEverywhere) {
  Rng::seed(42);
  const std::uint32_t a = Rng::next(), b = Rng::next(), c = Rng::next();
  Rng::seed(42);
  EXPECT_EQ(Rng::next(), a);
  EXPECT_EQ(Rng::next(), b);
  EXPECT_EQ(Rng::next(), c);
  // Replaying a seed would still pass after a change of algorithm; these fixed values would not.
  EXPECT_EQ(a, 3270867926u);
  EXPECT_EQ(b, 1795671209u);
  EXPECT_EQ(c, 1924641435u);
  Rng::seed(43);
  EXPECT_NE(Rng::next(), a);
}

TEST(Rng, BelowCoversItsRangeUniformly) {
  Rng::seed(7);
  std::vector<int> hits(6, 0);
  for (int i = 0; i < 60000; ++i) ++hits[Rng::below(6)];
  for (int h : hits) {
    // 60000 draws over 6 values average 10000 each, so the bounds allow 5% either way. The fixed
    // seed keeps the counts the same from run to run.
    EXPECT_GT(h, 9500);
    EXPECT_LT(h, 10500);
  }
  EXPECT_EQ(Rng::below(1), 0u);
  std::set<std::uint32_t> big;
  // The bound 2^32 needs the 64-bit argument: cut to 32 bits it would be 0. Draws from the full
  // range hardly ever repeat within 100.
  for (int i = 0; i < 100; ++i) big.insert(Rng::below(std::uint64_t{1} << 32));
  EXPECT_GT(big.size(), 90u);
}

TEST(Md5, TheMemosTestSuite) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : rows) EXPECT_EQ(Md5::hex_digest(text), digest) << text;
  // Lengths around the padding boundary, and NUL bytes.
  EXPECT_EQ(Md5::hex_digest(std::string(55, 'x')).size(), 32u);
  // Padding adds at least 9 bytes: 55 + 9 fills one 64-byte block exactly, while 56 bytes spill
  // into a second.
  EXPECT_NE(Md5::hex_digest(std::string(56, 'x')), Md5::hex_digest(std::string(57, 'x')));
  // The explicit length keeps the bytes after the NUL; a digest that stopped there would equal
  // that of "a".
  EXPECT_NE(Md5::hex_digest(std::string("a\0b", 3)), Md5::hex_digest("a"));
}

TEST(ResourceSize, FollowsTheLookupOrderWithoutReading) {
  Load_state state;
  Game_dir game;
  // Each copy has its own length, so the size returned tells which one was found: 8 is "archived",
  // 2 is "bb".
  game.add_biff("data/base.bif", {{"A.ITM", "archived"}, {"B.ITM", "bb"}});
  game.basic();
  game.write("override/b.itm", "override!");
  game.write("c.itm", "working folder");
  Cwd here(game.path());
  Load::game_paths = {"."};
  Load::game g = Load::load_game();
  EXPECT_EQ(Load::resource_size(g, true, "A", "ITM"), std::optional<std::int64_t>(8));
  EXPECT_EQ(Load::resource_size(g, true, "B", "ITM"), std::optional<std::int64_t>(9));
  EXPECT_EQ(Load::resource_size(g, false, "B", "ITM"), std::optional<std::int64_t>(2));
  EXPECT_EQ(Load::resource_size(g, true, "C", "ITM"), std::optional<std::int64_t>(14));
  EXPECT_EQ(Load::resource_size(g, true, "D", "ITM"), std::nullopt);
  // The list is filled after g is loaded and still turns nullopt into 0, so it is consulted at
  // lookup.
  Load::allow_missing = {"D.ITM"};
  EXPECT_EQ(Load::resource_size(g, true, "D", "ITM"), std::optional<std::int64_t>(0));
}

}  // namespace
