// The closing steps of a run, driven in-process so that new strings can be
// queued the way the compilers queue them.

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/case_ins.h"
#include "core/key.h"
#include "core/load.h"
#include "core/tlk.h"
#include "core/util.h"
#include "installer/main_run.h"
#include "installer/tpwork.h"
#include "scripts/dc.h"
#include "test_support.h"

namespace {

Tlk::tlk_entry entry(const std::string& text) {
  Tlk::tlk_entry e;
  e.flags = 1;
  e.text = text;
  return e;
}

// Sets up a two-entry game in a temporary folder and makes that folder the working directory, so
// bare names such as "out.tlk" resolve there. It changes process-wide state, so each test keeps
// one alive until its last check.
struct Game_here {
  ::Test::Temp_dir dir;
  std::string old_cwd;
  Game_here() {
    Key::save_key(Key::null_key(), dir / "CHITIN.KEY");
    ::Test::write_file(dir / "dialog.tlk", Tlk::string_of_tlk({entry("<NO TEXT>"), entry("Old")}));
    char buf[4096];
    old_cwd = ::getcwd(buf, sizeof buf);
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    Case_ins::forget_all();
    Load::game_paths = {"."};
  }
  ~Game_here() {
    // These queues are globals shared by the whole test binary; anything left in them would leak
    // into the next test's run.
    Dc::strings_to_add.clear();
    Tpwork::strings_to_print_at_exit.clear();
    Load::current_game.reset();
    // The destructor body runs before the dir member is destroyed, so the process has left the
    // folder by then.
    if (::chdir(old_cwd.c_str()) != 0) ADD_FAILURE();
    Case_ins::forget_all();
  }
};

Tlk::lse lse(const std::string& text) {
  Tlk::lse s;
  s.lse_male = s.lse_female = text;
  return s;
}

}  // namespace

TEST(Closing, QueuedStringsReachTheTlkoutTable) {
  Game_here g;
  // The loaded table has entries 0 and 1, so the two queued strings must land at 2 and 3, in queue
  // order.
  Dc::strings_to_add = {lse("New one"), lse("New two")};
  Main::Options o;
  o.tlkout = "out.tlk";
  testing::internal::CaptureStdout();
  Main::Run::run(o);
  testing::internal::GetCapturedStdout();
  Tlk::tlk out = Tlk::load_tlk("out.tlk");
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2].text, "New one");
  EXPECT_EQ(out[3].text, "New two");
  EXPECT_TRUE(Dc::strings_to_add.empty());
}

TEST(Closing, QueuedStringsWithoutTlkoutAreReportedAndResultsPrinted) {
  Game_here g;
  Dc::strings_to_add = {lse("Lost")};
  Tpwork::strings_to_print_at_exit = {{"SUCCESSFULLY INSTALLED", "Component 0"}};
  Main::Options o;
  testing::internal::CaptureStdout();
  Main::Run::run(o);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\nSUCCESSFULLY INSTALLED Component 0\n"), std::string::npos);
  // Without tlkout the queued string is only counted in the message; the game's own table keeps
  // its two entries.
  EXPECT_EQ(Tlk::load_tlk("dialog.tlk").size(), 2u);
}

TEST(Closing, QueuedStringsReachTheTlkoutTableAfterAFailedMode) {
  Game_here g;
  Dc::strings_to_add = {lse("Installed before the failure")};
  Main::Options o;
  o.tlkout = "out.tlk";
  // No such file exists in the game, so this mode throws. The string queued beforehand must still
  // be saved, as entry 2 of 3.
  o.remove_biff = "data\\nothere.bif";
  testing::internal::CaptureStdout();
  EXPECT_THROW(Main::Run::run(o), Failure);
  // The capture has to be ended even though its text is dropped, because only one stdout capture
  // can be active at a time.
  testing::internal::GetCapturedStdout();
  Tlk::tlk out = Tlk::load_tlk("out.tlk");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].text, "Installed before the failure");
}

TEST(Closing, NextNewStringFollowsTheLoadedTable) {
  Game_here g;
  // Starts from a value the run cannot leave by accident: 2 can only come from the size of the
  // loaded table.
  Dc::next_strref = -1;
  Main::Options o;
  testing::internal::CaptureStdout();
  Main::Run::run(o);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Dc::next_strref, 2);
}
