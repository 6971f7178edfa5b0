#include "core/var.h"

#include <gtest/gtest.h>

#include "core/arch2.h"
#include "core/errors.h"
#include "core/util.h"

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// Each test leaves the store as start-up made it.
struct Var_test : ::testing::Test {
  void TearDown() override {
    Var::debug_assign = false;
    Var::clear_var();
    Var::all_the_assoc();
    Arch2::associate_these();
  }
};

}  // namespace

TEST_F(Var_test, PlatformVariablesAfterStartUpAndAfterClearing) {
  // Nothing was set by the test: start-up alone bound these.
  EXPECT_EQ(Var::get_string("%VARNU_OS% %VARNU_ARCH% %VARNU_VER%"),
#if defined(__x86_64__)
            "unix amd64 20600"
#else
            "unix " + Var::get_string_exact("%VARNU_ARCH%") + " 20600"
#endif
  );
  std::string os = Var::get_string_exact("%VARNU_OS%"), arch = Var::get_string_exact("%VARNU_ARCH%");
  Var::clear_var();
  EXPECT_FALSE(Var::is_set("%VARNU_OS%"));
  EXPECT_THROW(Var::get_int32("AREA_CITY"), Not_found);
  Var::all_the_assoc();
  Arch2::associate_these();
  EXPECT_EQ(Var::get_string_exact("%VARNU_OS%"), os);
  EXPECT_EQ(Var::get_string_exact("%VARNU_ARCH%"), arch);
  EXPECT_EQ(Var::get_string_exact("%VARNU_VER%"), "20600");
}

TEST_F(Var_test, BuiltinConstants) {
  const auto& c = Var::builtin_constants();
  ASSERT_EQ(c.size(), 97u);
  EXPECT_STREQ(c.front().first, "AREA_CITY");
  EXPECT_STREQ(c.back().first, "UNHAPPY_BREAKING_POINT");
  for (const auto& [name, value] : c) EXPECT_EQ(Var::get_int32(name), value) << name;
  struct Row {
    const char* name;
    int value;
  } rows[] = {{"NAME1", 8},          {"NAME2", 12},         {"STORE_NAME", 12}, {"BIO", 460},
              {"EXISTANCE5", 460},   {"DIALOG", 716},       {"DEATHVAR", 640},  {"AREA_SCRIPT", 148},
              {"SCRIPT_AREA", 148},  {"UNIDENTIFIED_DESC", 80}, {"DESC", 84},  {"PORTRAIT_LARGE", 60}};
  for (const Row& r : rows) EXPECT_EQ(Var::get_int32(r.name), r.value) << r.name;
  // Bare keys only: %AREA_CITY% is an ordinary, unset variable.
  EXPECT_FALSE(Var::is_set("%AREA_CITY%"));
  EXPECT_EQ(Var::get_string("%AREA_CITY%"), "%AREA_CITY%");
}

TEST_F(Var_test, SubstitutionIsOnePassLeftToRight) {
  Var::set_string("a", "x");
  Var::set_string("p", "%b%");
  Var::set_string("b", "c");
  Var::set_int32("n", -5);
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"%a%%a%", "xx"},      {"%a%b%", "xb%"},      {"%%a%", "%x"},        {"100%", "100%"},
      {"100% %b%", "100% %b%"},  // "% %" is the first candidate, and unbound
      {"%p%", "%b%"},        {"%n%", "-5"},         {"%unset%", "%unset%"}, {"%", "%"},
      {"%%", "%%"},          {"a%", "a%"},          {"%a", "%a"},          {"", ""},
      {"%b%%b%%", "cc%"},    {"x%A%y", "x%A%y"},
  };
  for (const Row& r : rows) EXPECT_EQ(Var::get_string(r.in), r.out) << r.in;
  std::string with_nul("%a%\0%a%", 7);
  EXPECT_EQ(Var::get_string(with_nul), std::string("x\0x", 3));
}

TEST_F(Var_test, ExactReads) {
  Var::set_string("s", "0x10");
  EXPECT_EQ(Var::get_string_exact("%s%"), "0x10");
  EXPECT_EQ(Var::get_int32("%s%"), 16);
  EXPECT_THROW(Var::get_string_exact("s"), Not_found);
  EXPECT_THROW(Var::get_int32("%nothing%"), Not_found);
  Var::set_string("word", "12a");
  try {
    Var::get_int32("%word%");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "int_of_string");
  }
  Var::set_int32("i", -2147483647 - 1);
  EXPECT_EQ(Var::get_string_exact("%i%"), "-2147483648");
  // Keys differ by case.
  Var::set_int32("k", 1);
  Var::set_int32("K", 2);
  EXPECT_EQ(Var::get_int32("%k%"), 1);
  EXPECT_EQ(Var::get_int32("%K%"), 2);
}

TEST_F(Var_test, IntegerLiterals) {
  struct Row {
    const char* text;
    int value;
  } good[] = {{"0x10", 16},         {"-0x1", -1},       {"1_000", 1000},   {"0b101", 5},
              {"2147483648", -2147483647 - 1},          {"0xFFFFFFFF", -1}, {"0o17", 15},
              {"-2147483648", -2147483647 - 1},         {"0", 0},           {"0X1f", 31}};
  for (const Row& r : good) {
    auto v = Var::int32_of_literal(r.text);
    ASSERT_TRUE(v.has_value()) << r.text;
    EXPECT_EQ(*v, r.value) << r.text;
  }
  for (const char* bad : {"+1", " 1", "1 ", "", "_1", "4294967296", "2147483649", "0x", "-", "0x100000000",
                          "0b2", "1e3", "0x_1"})
    EXPECT_FALSE(Var::int32_of_literal(bad).has_value()) << bad;
}

TEST_F(Var_test, Shadowing) {
  Var::set_int32("x", 1);
  Var::add_local_int32("x", 2);
  Var::set_int32("x", 3);
  EXPECT_EQ(Var::get_int32("%x%"), 3);
  Var::remove_local("x");
  EXPECT_EQ(Var::get_int32("%x%"), 1);

  Var::set_string("y", "base");
  Var::add_local_string("y", "one");
  Var::add_local_string("y", "two");
  EXPECT_EQ(Var::get_string("%y%"), "two");
  Var::remove_local("y");
  EXPECT_EQ(Var::get_string("%y%"), "one");
  Var::remove_local("y");
  EXPECT_EQ(Var::get_string("%y%"), "base");
  Var::remove_local("y");
  EXPECT_FALSE(Var::is_set("%y%"));
  Var::remove_local("y");  // nothing left: nothing happens
  EXPECT_FALSE(Var::is_set("%y%"));
}

TEST_F(Var_test, TraceLines) {
  Var::debug_assign = true;
  CaptureStdout();
  Var::set_int32("n", 7);
  Var::set_string("s", "t");
  Var::add_local_int32("n", 8);
  Var::add_local_string("s", "u");
  Var::remove_local("s");
  Var::get_string("[%s%]");
  EXPECT_EQ(GetCapturedStdout(),
            "SET %n% = 7\nSET %s% = ~t~\nSET %n% = 8\nLOCAL_SET %s% = ~u~\nGET ~[%s%]~ = ~[t]~\n");
}

TEST_F(Var_test, ArraysRecordEachIndexOnceNewestFirst) {
  Var::record_array_index("kits", {"0"});
  Var::record_array_index("kits", {"1"});
  Var::record_array_index("kits", {"0"});
  Var::record_array_index("m", {"a", "b"});
  EXPECT_EQ(Var::arrays().at("kits"), (std::list<Var::index_tuple>{{"1"}, {"0"}}));
  Var::clear_var();
  EXPECT_EQ(Var::arrays().at("m"), (std::list<Var::index_tuple>{{"a", "b"}}));
  Var::clear_arrays();
  EXPECT_TRUE(Var::arrays().empty());
  // Forgotten tuples are recorded again.
  Var::record_array_index("kits", {"0"});
  EXPECT_EQ(Var::arrays().at("kits"), (std::list<Var::index_tuple>{{"0"}}));
  Var::clear_arrays();
}

// Each element is recorded in constant time: a list walk per element made
// 50,000 elements take seconds, and the 200,000 here would take many
// minutes that way.
TEST_F(Var_test, RecordingManyArrayElementsIsLinear) {
  const int n = 100000;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < n; ++i) Var::record_array_index("big", {std::to_string(i), pass ? "x" : "y"});
  for (int i = 0; i < n; i += 7) Var::record_array_index("big", {std::to_string(i), "y"});
  const auto& l = Var::arrays().at("big");
  ASSERT_EQ(l.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(l.front(), (Var::index_tuple{std::to_string(n - 1), "x"}));
  EXPECT_EQ(l.back(), (Var::index_tuple{"0", "y"}));
  // Tuples that join to the same text are still different tuples.
  Var::record_array_index("j", {"a_b"});
  Var::record_array_index("j", {"a", "b"});
  Var::record_array_index("j", {"a", "b"});
  EXPECT_EQ(Var::arrays().at("j").size(), 2u);
  Var::clear_arrays();
}

// Many keys bound, shadowed and dropped in a mixed order: every key keeps
// its own bindings while the store grows and fills the holes others leave.
TEST_F(Var_test, ManyKeysKeepTheirBindingsThroughGrowthAndRemoval) {
  const int n = 20000;
  auto name = [](int i) { return "k" + std::to_string(i); };
  Var::reserve(100);  // a hint only: the store grows past it
  for (int i = 0; i < n; ++i) {
    Var::prefetch_variable(name(i + 8));  // a hint for a key not bound yet
    Var::set_int32(name(i), i);
  }
  for (int i = 0; i < n; i += 3) Var::add_local_string(name(i), "local");
  for (int i = 0; i < n; i += 2) Var::remove_local(name(i));  // a third back to their first binding
  for (int i = 0; i < n; ++i) {
    const std::string key = "%" + name(i) + "%";
    const bool shadowed = i % 3 == 0, dropped = i % 2 == 0;
    if (dropped && !shadowed) {
      EXPECT_FALSE(Var::is_set(key)) << key;
      EXPECT_EQ(Var::find(key), nullptr) << key;
    } else if (shadowed && !dropped) {
      EXPECT_EQ(Var::get_string_exact(key), "local") << key;
    } else {
      EXPECT_EQ(Var::get_int32(key), i) << key;
      ASSERT_NE(Var::find_variable(name(i)), nullptr) << key;
      EXPECT_EQ(Var::text_of(*Var::find_variable(name(i))), std::to_string(i)) << key;
    }
  }
  // Dropped keys can be bound again; the constants are where they were.
  for (int i = 0; i < n; i += 2) Var::set_string(name(i), "again");
  EXPECT_EQ(Var::get_string("%k0% %k4% %k1% %k3%"), "again again 1 local");
  EXPECT_EQ(Var::get_int32("NAME1"), 8);
  // Room made for many more keys: a large index, filled again from the keys.
  Var::reserve(300000);
  EXPECT_EQ(Var::get_string("%k0% %k4% %k1% %k3% %k19999%"), "again again 1 local 19999");
  EXPECT_EQ(Var::get_int32("NAME1"), 8);
}

// A text set from a view of another variable's value is copied before the
// store makes room for a new key.
TEST_F(Var_test, SettingFromAViewOfTheStore) {
  Var::set_string("source", std::string(40, 'v'));
  for (int i = 0; i < 2000; ++i) {
    const auto* v = Var::find_variable("source");
    ASSERT_NE(v, nullptr);
    Var::set_string("copy" + std::to_string(i), std::get<std::string>(*v));
  }
  EXPECT_EQ(Var::get_string_exact("%copy1999%"), std::string(40, 'v'));
  const auto* v = Var::find_variable("source");
  Var::set_string("source", std::string_view(std::get<std::string>(*v)).substr(30));
  EXPECT_EQ(Var::get_string_exact("%source%"), std::string(10, 'v'));
}
