/*
 * Checks that Stats charges each timed step with its own time only, and how the table of totals is
 * printed. The fixture swaps in a clock that moves only when a test adds to fake_now, so the
 * expected seconds are exact. Clock and totals are shared by the whole program, so the fixture
 * resets both around each test; the plain tests at the end run without it.
 */
#include "core/stats.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "core/util.h"

namespace {

// A fake processor clock that the tests advance by hand.
double fake_now = 0.0;
double fake_clock() { return fake_now; }

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_now = 100.0;
    Stats::set_clock(fake_clock);
    Stats::clear_totals();
  }
  void TearDown() override {
    Stats::set_clock(nullptr);
    Stats::clear_totals();
  }
  static std::map<std::string, double> table() {
    // Both iterators must come from the same container, hence the local variable.
    auto v = Stats::totals();
    return {v.begin(), v.end()};
  }
  static std::string printed(const std::string& title) {
    std::FILE* f = std::tmpfile();
    {
      // The FILE is still read after this block, so the channel must leave it open, and its
      // buffered text must be flushed before the rewind.
      Util::Out_channel out(f, "<tmp>", false);
      Stats::print(out, title);
      out.flush();
    }
    std::rewind(f);
    std::string s;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
};

TEST_F(StatsTest, NestedStepChargesOnlyItsOwnTime) {
  int r = Stats::time("outer", [] {
    fake_now += 1.0;
    Stats::time("inner", [] { fake_now += 1.0; });
    fake_now += 1.0;
    return 7;
  });
  EXPECT_EQ(r, 7);
  auto t = table();
  EXPECT_DOUBLE_EQ(t["outer"], 2.0);
  EXPECT_DOUBLE_EQ(t["inner"], 1.0);
  // The total is the 3 seconds that really passed: 2 for outer and 1 for inner. Charging outer
  // with inner's second as well would give 4.
  EXPECT_NE(printed("").find("TOTAL                            3.000\n"), std::string::npos);
}

TEST_F(StatsTest, RecursionIsNeverCountedTwice) {
  // A std::function, because the lambda has to call itself by name.
  std::function<void(int)> step = [&](int depth) {
    Stats::time("walk", [&] {
      fake_now += 0.5;
      if (depth > 0) step(depth - 1);
      fake_now += 0.5;
    });
  };
  step(3);  // four nested steps of one second each
  // Depths 3, 2, 1 and 0 each own 0.5 + 0.5 seconds. Charging nested time to every level would
  // give 4 + 3 + 2 + 1 = 10.
  EXPECT_DOUBLE_EQ(table()["walk"], 4.0);
}

TEST_F(StatsTest, FailingStepIsChargedAndTheErrorPassesUnchanged) {
  try {
    Stats::time("outer", [] {
      fake_now += 1.0;
      Stats::time("bad", [] {
        fake_now += 2.0;
        throw Failure("boom");
      });
    });
    FAIL() << "no exception";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "boom");
  }
  auto t = table();
  EXPECT_DOUBLE_EQ(t["bad"], 2.0);
  EXPECT_DOUBLE_EQ(t["outer"], 1.0);
  // The frame stack is back at its base: a new step starts clean.
  Stats::time("after", [] { fake_now += 0.25; });
  EXPECT_DOUBLE_EQ(table()["after"], 0.25);
}

TEST_F(StatsTest, TableIsAscendingWithTotalLast) {
  Stats::update_record("loading files", 2.5);
  Stats::update_record("marshal DLG", 0.125);
  Stats::update_record("a label that is much longer than thirty", 1.0);
  Stats::update_record("marshal DLG", 0.125);
  // Rows are ordered by seconds, not by label or insertion; the two 0.125 records merge into
  // 0.250. An overlong label is printed whole and pushes its number to the right.
  EXPECT_EQ(printed("\n\t\tVarnu Timings\n"),
            "\n\t\tVarnu Timings\n"
            "marshal DLG                      0.250\n"
            "a label that is much longer than thirty   1.000\n"
            "loading files                    2.500\n"
            "TOTAL                            3.750\n");
}

TEST_F(StatsTest, EmptyTableHasTitleAndZeroTotal) {
  EXPECT_EQ(printed("T\n"), "T\nTOTAL                            0.000\n");
}

TEST(StatsClock, UserTimeAdvancesWithWork) {
  double t0 = Stats::user_time();
  // volatile keeps the compiler from removing the work that uses up processor time.
  volatile double x = 0;
  while (Stats::user_time() - t0 < 0.02)
    for (int i = 0; i < 100000; ++i) x = x + i;
  EXPECT_GE(Stats::user_time(), t0 + 0.02);
}

}  // namespace

namespace {
TEST(StatsTable, PrintWritesTheTableText) {
  // Without the fixture, the test has to clear the shared totals itself, before and after.
  Stats::clear_totals();
  Stats::update_record("x", 1.0);
  std::FILE* f = std::tmpfile();
  {
    Util::Out_channel out(f, "<tmp>", false);
    Stats::print(out, "T\n");
    out.flush();
  }
  std::rewind(f);
  char buf[256] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), Stats::table("T\n"));
  Stats::clear_totals();
}
}  // namespace
