/*
 * Fixes the behaviour of Util::sprintf, which returns a string and looks at the real type of each
 * argument. Text is counted in bytes and may hold zeros, and a format that does not match its
 * arguments still gives a defined result instead of an error.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/util.h"

using namespace std::string_literals;

namespace {

TEST(Format, TextsAreBytes) {
  // The s suffix keeps the bytes after the embedded zero, so the length is 3 and %5s adds two
  // spaces.
  const std::string nul = "a\0b"s;
  EXPECT_EQ(Util::sprintf("[%s]", nul), "[a\0b]"s);
  EXPECT_EQ(Util::sprintf("%5s|", nul), "  a\0b|"s);
  EXPECT_EQ(Util::sprintf("%.2s|", nul), "a\0|"s);
  // Widths and precisions count bytes, whatever the bytes look like.
  EXPECT_EQ(Util::sprintf("%5s|", "\xc3\xa9"s), "   \xc3\xa9|");
  EXPECT_EQ(Util::sprintf("%.1s|", "\xc3\xa9"s), "\xc3|");
  EXPECT_EQ(Util::sprintf("%-4s|", "\xe9"s), "\xe9   |");
  EXPECT_EQ(Util::sprintf("%.10s...", "0123456789abc"s), "0123456789...");
  EXPECT_EQ(Util::sprintf("%s", std::string_view("xy")), "xy");
  EXPECT_EQ(Util::sprintf("%s", "lit"), "lit");
  EXPECT_EQ(Util::sprintf("%s", static_cast<const char*>(nullptr)), "(null)");
}

struct Case {
  std::string got;
  std::string want;
};

TEST(Format, Conversions) {
  // -1.25 lies exactly between -1.2 and -1.3 and the tie goes to the even digit. For %*d the width
  // comes before the value in the arguments: 4, 1 gives three spaces and a 1.
  const Case cases[] = {
      {Util::sprintf("%d|%5d|%-5d|%05d", 42, 42, 42, 42), "42|   42|42   |00042"},
      {Util::sprintf("%d %i", -7, INT32_MIN), "-7 -2147483648"},
      {Util::sprintf("%ld", std::int32_t{-1}), "-1"},
      {Util::sprintf("%ld", std::int64_t{1} << 40), "1099511627776"},
      {Util::sprintf("%x %X %08x", 255, 255, 0xbeef), "ff FF 0000beef"},
      {Util::sprintf("%x", -1), "ffffffff"},  // the value's own width
      {Util::sprintf("%x", std::int64_t{-1}), "ffffffffffffffff"},
      {Util::sprintf("%c%c", 'o', 107), "ok"},
      {Util::sprintf("%3c|%-3c|", 'a', 'b'), "  a|b  |"},
      {Util::sprintf("%c", '\0'), "\0"s},
      {Util::sprintf("%f %.2f %7.3f %-8.1f|", 1.5, 2.0 / 3, 3.14159, -1.25), "1.500000 0.67   3.142 -1.2    |"},
      {Util::sprintf("%-30s %7.3f", "TOTAL", 0.0), "TOTAL                            0.000"},
      {Util::sprintf("100%% %s", "done"), "100% done"},
      {Util::sprintf("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "abc"), "   1|2  |ab"},
      {Util::sprintf("%u", 4000000000u), "4000000000"},
      {Util::sprintf("%+d % d", 5, 5), "+5  5"},
      {Util::sprintf("no conversions"), "no conversions"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, MismatchesNeverFail) {
  // The argument's type wins over the conversion letter, a missing argument prints as nothing and
  // a surplus one is ignored. An unknown conversion is copied as it stands and uses up no
  // argument, so %q%s with "x" gives %qx.
  const Case cases[] = {
      {Util::sprintf("%s", 12), "12"},
      {Util::sprintf("%d", "twelve"), "twelve"},
      {Util::sprintf("[%s][%d]", "only"), "[only][]"},
      {Util::sprintf("%s", "a", "extra"), "a"},
      {Util::sprintf("%q%s", "x"), "%qx"},
      {Util::sprintf("tail %", 1), "tail %"},
      {Util::sprintf("%d", true), "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
