// The install driver in this process: what it leaves in the program-wide
// state once a TP2 file is handled, however its handling ends.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../core/capture.h"
#include "../core/load_fixture.h"
#include "core/errors.h"
#include "core/util.h"
#include "installer/main.h"
#include "installer/main_tp2.h"
#include "installer/tpwork_driver.h"
#include "test_support.h"
#include "tp2/tp_options.h"

namespace {

// The readers the driver uses, over the working folder.
struct Readers : Tpwork::handlers {
  Tp::tp_file parse_tp2(const std::string& f) override { return Main::handle_tp2_filename(f); }
  void load_tra(const std::string& f) override { Main::handle_tra_filename(f); }
  std::vector<Dparser::tra_entry> tra_list(const std::string& f) override { return Main::get_tra_list_filename(f); }
};

struct Driver_run {
  ::Test::Temp_dir dir;
  Load_state load;
  Load::game g;
  std::string out;

  // Handles the TP2 text with `input` typed; the printed form of what
  // escaped, or "".
  std::string handle(const std::string& tp2, const std::string& input = "") {
    ::Test::write_file(dir / "mod.tp2", tp2);
    Cwd here(dir.path());
    std::istringstream in(input);
    std::streambuf* old = std::cin.rdbuf(in.rdbuf());
    std::string error;
    {
      Test::Capture_stdout cap;
      try {
        Readers r;
        Tpwork::handle_tp(g, r, "mod.tp2", Main::handle_tp2_filename("mod.tp2"));
      } catch (...) {
        error = printed_current_error();
      }
      out = cap.text();
    }
    std::cin.rdbuf(old);
    std::cin.clear();
    return error;
  }
};

TEST(Driver, TheSettingsOfAFileArePutBackAlsoAfterAFailure) {
  Driver_run d;
  Load::allow_missing = {"KEEP.ITM"};
  d.g.script_style = Load::script_style::BG;
  const std::string tp2 = "BACKUP ~b~ AUTHOR ~me~\nALLOW_MISSING ~x.itm~\nSCRIPT_STYLE IWD2\nBEGIN ~A~\n";
  // The input ends at the question.
  EXPECT_EQ(d.handle(tp2), "End_of_file");
  EXPECT_EQ(Load::allow_missing, std::vector<std::string>{"KEEP.ITM"});
  EXPECT_EQ(d.g.script_style, Load::script_style::BG);
  EXPECT_TRUE(::Test::exists(d.dir / "Varnu.log"));
  EXPECT_EQ(d.handle(tp2, "n\n"), "");
  EXPECT_EQ(Load::allow_missing, std::vector<std::string>{"KEEP.ITM"});
  EXPECT_EQ(d.g.script_style, Load::script_style::BG);
}

TEST(Driver, EachFileStartsWithTheIfEvalBugSet) {
  Driver_run d;
  Tp::always_yes = true;
  EXPECT_EQ(d.handle("BACKUP ~b~ AUTHOR ~me~\nNO_IF_EVAL_BUG\nBEGIN ~A~\n"), "");
  EXPECT_FALSE(Tp::if_eval_bug);
  // A later file without the flag copies as every file does.
  EXPECT_EQ(d.handle("BACKUP ~b~ AUTHOR ~me~\nBEGIN ~B~\n"), "");
  EXPECT_TRUE(Tp::if_eval_bug);
  Tp::always_yes = false;
}

}  // namespace
