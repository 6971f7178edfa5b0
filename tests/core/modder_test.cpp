/*
 * Checks how Modder maps each option to a level and how that level steers reports: NONE drops
 * them, WARN prints them, and FAIL makes handle_deb print and then throw. set_modder turns on
 * Util::modder_mode and stores the levels, get reads them, and handle_deb and handle_msg act on
 * them. These settings and Util::component_warnings outlive a single call, so they are reset
 * around each test.
 */
#include "core/modder.h"

#include <gtest/gtest.h>

#include "capture.h"
#include "core/util.h"

namespace {

class ModderTest : public ::testing::Test {
 protected:
  void SetUp() override { ::Test::reset_logger_state(); }
  // Reset afterwards too, so that modder mode does not stay on for other tests in the same
  // process.
  void TearDown() override { ::Test::reset_logger_state(); }
};

TEST_F(ModderTest, OffMeansSilentEverywhere) {
  for (const auto& o : Modder::options()) EXPECT_EQ(Modder::get(o), Modder::level::NONE);
  ::Test::Capture_stdout cap;
  Modder::handle_deb("MISSING_RESREF", "finding\n");
  Modder::handle_msg("MISSING_RESREF", "explanation\n");
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(Util::component_warnings);
}

TEST_F(ModderTest, LevelsAndOptions) {
  // An empty list still turns the mode on, with WARN for every option.
  Modder::set_modder({});
  for (const auto& o : Modder::options()) EXPECT_EQ(Modder::get(o), Modder::level::WARN);
  // Option names and levels are matched without regard to case, and pairs are applied in order.
  Modder::set_modder({{"missing_resref", "fail"}, {"SETUP_TRA", "None"}, {"setup_tra", "warn"}});
  EXPECT_EQ(Modder::get("MISSING_RESREF"), Modder::level::FAIL);
  EXPECT_EQ(Modder::get("Missing_Resref"), Modder::level::FAIL);
  EXPECT_EQ(Modder::get("SETUP_TRA"), Modder::level::WARN);  // the later pair wins
  // get answers WARN for an unknown name, while set_modder throws on one.
  EXPECT_EQ(Modder::get("NOT_AN_OPTION"), Modder::level::WARN);
  // A later call starts again from WARN everywhere.
  Modder::set_modder({{"ICT2_ACTIONS", "NONE"}});
  EXPECT_EQ(Modder::get("MISSING_RESREF"), Modder::level::WARN);
  EXPECT_EQ(Modder::get("ICT2_ACTIONS"), Modder::level::NONE);
}

TEST_F(ModderTest, ModeOnWithoutSettingsIsWarn) {
  // Turns the mode on without set_modder, so no levels have been stored and get must fall back to
  // WARN.
  Util::modder_mode = true;
  EXPECT_EQ(Modder::get("AREA_VARIABLES"), Modder::level::WARN);
}

TEST_F(ModderTest, UnknownNamesFailWithTheirMessages) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string message;
  };
  // The messages show an unknown option in capitals but an unknown level as it was typed.
  const Case cases[] = {
      {{{"foo", "warn"}}, "Unknown MODDER option: FOO"},
      {{{"foo", "bad"}}, "Unknown MODDER mode: bad"},  // the level is tested first
      {{{"SETUP_TRA", "Sometimes"}}, "Unknown MODDER mode: Sometimes"},
      {{{"area_variables", "fail"}, {"icT2_actionS", "nope"}}, "Unknown MODDER mode: nope"},
  };
  for (const auto& c : cases) {
    try {
      Modder::set_modder(c.pairs);
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.printed(), "Failure(\"" + c.message + "\")");
    }
    // The mode is already on when the exception leaves set_modder; the first round proves it,
    // starting from the reset state.
    EXPECT_TRUE(Util::modder_mode);
  }
  // Pairs before the failing one stay applied.
  EXPECT_EQ(Modder::get("AREA_VARIABLES"), Modder::level::FAIL);
}

TEST_F(ModderTest, ReportingByLevel) {
  Modder::set_modder({{"MISSING_EXTERN", "NONE"}, {"MISSING_RESREF", "FAIL"}});
  {
    ::Test::Capture_stdout cap;
    Modder::handle_deb("MISSING_EXTERN", "quiet\n");
    Modder::handle_msg("MISSING_EXTERN", "quiet too\n");
    EXPECT_EQ(cap.text(), "");
    EXPECT_FALSE(Util::component_warnings);
  }
  {
    ::Test::Capture_stdout cap;
    // ICT2_ACTIONS is not in the list above, so it stands at WARN.
    Modder::handle_msg("ICT2_ACTIONS", "explained\n");
    EXPECT_EQ(cap.text(), "explained\n");
    EXPECT_FALSE(Util::component_warnings);  // explanations never count
  }
  {
    ::Test::Capture_stdout cap;
    Modder::handle_deb("ICT2_ACTIONS", "suspicious\n");
    std::string out = cap.text();
    // The line number after the dot is left out of the comparison, so edits to modder.cpp do not
    // break the test.
    EXPECT_TRUE(out.starts_with("suspicious\nWarning at src/core/modder.cpp.")) << out;
    EXPECT_TRUE(out.ends_with("\n"));
    EXPECT_TRUE(Util::component_warnings);
  }
  // Cleared by hand, because the flag set in the block above would hide whether the FAIL case sets
  // it.
  Util::component_warnings = false;
  {
    ::Test::Capture_stdout cap;
    try {
      // At FAIL the finding is thrown and not counted as a warning; the lower-case name is found
      // here as well.
      Modder::handle_deb("missing_resref", "POSSIBLE ERROR: file X.CRE is not found in action 3.\n");
      ADD_FAILURE() << "no error";
    } catch (const Modder::Modder_error& e) {
      EXPECT_EQ(e.message(), "POSSIBLE ERROR: file X.CRE is not found in action 3.\n");
    }
    // The message is written before the error is raised.
    EXPECT_EQ(cap.text(), "POSSIBLE ERROR: file X.CRE is not found in action 3.\n");
    EXPECT_FALSE(Util::component_warnings);
  }
}

}  // namespace
