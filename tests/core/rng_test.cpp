// The fixed random generator and the size probe of resources.

#include <gtest/gtest.h>

#include <set>

#include "core/load.h"
#include "core/rng.h"
#include "load_fixture.h"

namespace {

// The generator is our own: a seed gives these numbers on every build.
TEST(Rng, ASeedGivesTheSameSequenceEverywhere) {
  Rng::seed(42);
  const std::uint32_t a = Rng::next(), b = Rng::next(), c = Rng::next();
  // Seeding again must restart the sequence, so the next three draws repeat a, b and c in order.
  Rng::seed(42);
  EXPECT_EQ(Rng::next(), a);
  EXPECT_EQ(Rng::next(), b);
  EXPECT_EQ(Rng::next(), c);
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
    // An even spread puts 60000 / 6 = 10000 draws in each slot; a skewed reduction to the range
    // would leave the 500 margin.
    EXPECT_GT(h, 9500);
    EXPECT_LT(h, 10500);
  }
  EXPECT_EQ(Rng::below(1), 0u);
  std::set<std::uint32_t> big;
  for (int i = 0; i < 100; ++i) big.insert(Rng::below(std::uint64_t{1} << 32));
  EXPECT_GT(big.size(), 90u);
}

TEST(ResourceSize, FollowsTheLookupOrderWithoutReading) {
  Load_state state;
  Game_dir game;
  game.add_biff("data/base.bif", {{"A.ITM", "archived"}, {"B.ITM", "bb"}});
  game.basic();
  // This 9-byte copy shadows the 2 archived bytes of B, but only when the second argument of
  // resource_size is true; with false the answer is 2.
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
  // D is in neither the archive nor the folders. Once listed here it counts as an empty resource
  // of size 0 instead of an absent one.
  Load::allow_missing = {"D.ITM"};
  EXPECT_EQ(Load::resource_size(g, true, "D", "ITM"), std::optional<std::int64_t>(0));
}

}  // namespace
