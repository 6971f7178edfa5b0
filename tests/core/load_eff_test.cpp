/*
 * Checks how effects are read out of item, spell and effect files, and how archived resources are
 * searched by content. The effect tests build their input in memory, with block values that depend
 * on the block's index, and compare whole records. A bad item or spell file prints a message and
 * gives an empty list, so stdout_of collects the output; a bad effect file throws instead. The
 * search test needs a real folder: it writes an archive, a string table and an index, loads them
 * as a game and gathers the printed lines through a callback.
 */
#include <gtest/gtest.h>

#include "load_fixture.h"
#include "log_capture.h"

using namespace std::string_literals;

namespace {

// An item or spell header of 114 bytes with `blocks` effect blocks at 114.
std::string with_effects(const std::string& sig, int blocks, std::int32_t at = 114) {
  // Eight signature bytes and 106 zeros make the 114-byte header. The number at 106 says where the
  // blocks start; passing another `at` makes the header point somewhere else than the real blocks.
  std::string b = sig + std::string(106, '\0');
  Util::write_int(b, 106, at);
  for (int i = 0; i < blocks; ++i) {
    std::string e(48, '\0');
    // Fields differ from each other and mostly from block to block, so a read at a wrong offset
    // shows. Block 2 holds 102, 1, -2, 1002 and 3.
    Util::write_short(e, 0, 100 + i);
    Util::write_byte(e, 2, 1);
    Util::write_int(e, 4, -i);
    Util::write_int(e, 8, 1000 + i);
    Util::write_byte(e, 13, 3);
    b += e;
  }
  return b;
}

// Runs f with standard output sent to a file; gives what it printed.
template <class F>
std::string stdout_of(F f) {
  // Text still waiting in the buffer would otherwise land in the capture and count as output of f.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(LoadEff, BlocksOfItemsAndSpells) {
  for (const std::string sig : {"ITM V1  ", "ITM V2.0", "SPL V1  "}) {
    std::string f = with_effects(sig, 3);
    // 114 + 3 * 48 = 258, so the blocks start at 114, 162 and 210.
    ASSERT_EQ(f.size(), 258u);
    std::vector<Load::eff> e = Load::eff_of_spl_itm(f);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], (Load::eff{100, 1, 0, 1000, 3, 114}));
    EXPECT_EQ(e[1].offset, 162);
    EXPECT_EQ(e[2], (Load::eff{102, 1, -2, 1002, 3, 210}));
    EXPECT_EQ(Load::eff_of_spl_itm(f + "x").size(), 3u);  // the division rounds down
  }
}

TEST(LoadEff, BadFilesGiveAMessageAndNoEffects) {
  struct Case {
    std::string bytes;
    std::string error;  // printed form
  };
  const std::string good = with_effects("ITM V1  ", 2);
  // Offset 1000 lies far beyond a 114-byte file. With -48, the 210-byte file would seem to hold
  // (210 + 48) / 48 = 5 blocks, the first starting before the file. The last case has 13 bytes and
  // ends before the offset field at 106.
  const Case cases[] = {
      {with_effects("ITM V1.1", 1),
       "Failure(\"not a valid SPL/ITM file (unknown signature [ITM V1.1])\")"},
      {with_effects("ITM V1  ", 0, 1000), "Invalid_argument(\"index out of bounds\")"},
      // A negative offset would describe millions of blocks in a tiny file.
      {with_effects("ITM V1  ", 2, INT32_MIN), "Invalid_argument(\"index out of bounds\")"},
      {with_effects("ITM V1  ", 2, -48), "Invalid_argument(\"index out of bounds\")"},
      {"ITM V1  short"s, "Invalid_argument(\"index out of bounds\")"},
  };
  for (const Case& c : cases) {
    // Starts with one record, so the list is empty afterwards only if the call returned an empty
    // one.
    std::vector<Load::eff> e{Load::eff{1, 1, 1, 1, 1, 1}};
    std::string out = stdout_of([&] { e = Load::eff_of_spl_itm(c.bytes); });
    EXPECT_TRUE(e.empty());
    EXPECT_EQ(out, "ERROR: " + c.error +
                       "\nERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n");
  }
  // Up to 47 bytes past the end: no effects and no message.
  std::string near = with_effects("SPL V1  ", 0, 114 + 47);
  // The offset is 161 in a 114-byte file. That leaves -47 bytes, and -47 / 48 is 0 in C++, hence
  // no blocks rather than an error.
  std::string out = stdout_of([&] { EXPECT_TRUE(Load::eff_of_spl_itm(near).empty()); });
  EXPECT_EQ(out, "");
}

TEST(LoadEff, EffectFiles) {
  std::string f = "EFF V2.0" + std::string(264, '\0');
  Util::write_int(f, 16, 12);
  Util::write_int(f, 20, 2);
  Util::write_int(f, 28, -5);
  Util::write_int(f, 32, 7);
  EXPECT_EQ(Load::eff_of_eff(f), std::vector<Load::eff>{(Load::eff{12, 2, -5, 7, 0, 0})});
  try {
    Load::eff_of_eff("EFF V1  " + std::string(40, '\0'));
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()), "not a valid EFF v2.0 file (wrong sig)");
  }
  EXPECT_THROW(Load::eff_of_eff("EFF"), Invalid_argument);
  // The signature is right, but the 28 bytes end just where the field at 28 would begin.
  EXPECT_THROW(Load::eff_of_eff("EFF V2.0" + std::string(20, '\0')), Invalid_argument);
}

TEST(LoadSearch, LinesForMatchingResources) {
  Load_state st;
  Game_dir dir;
  std::string sword = "ITM V1  " + std::string(8, '\0') + "a Sword here";
  Util::write_int(sword, 8, 1);  // string index at offset 8
  dir.add_biff("data/items.bif", {{"SWORD1.ITM", sword},
                                  {"AXE.ITM", "ITM V1  an axe"},
                                  {"SHORT.ITM", "SWORD"},
                                  {"SWORD.SPL", "sword spell"}});
  dir.save_tlk("dialog.tlk", {{0, "", 0, 0, "zero"}, {0, "SND", 0, 0, "Long Sword"}});
  dir.save_key();
  Load::game_paths = {dir.path()};
  Log_capture cap;
  Load::game g = Load::load_game();
  std::vector<std::string> lines;
  auto print = [&](const std::string& s) { lines.push_back(s); };

  // The archive writer lists the newest files first.
  Load::search_biff_contents(g, print, {"ITM"}, {"sword"});
  // Case is ignored, names are right-aligned to twelve characters, and SWORD.SPL is left out
  // because only ITM was asked for.
  EXPECT_EQ(lines, (std::vector<std::string>{"   SHORT.ITM in [DATA\\ITEMS.BIF] matches\n",
                                             "  SWORD1.ITM in [DATA\\ITEMS.BIF] matches\n"}));
  lines.clear();
  Load::biff_strref_offset = 8;
  // One matching pattern is enough, and extensions may be in lower case. SWORD1.ITM holds index 1
  // at offset 8, so its line also shows that string and its sound.
  Load::search_biff_contents(g, print, {"itm", "spl"}, {"nothing", "SWORD"});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "   SWORD.SPL in [DATA\\ITEMS.BIF] matches\n",  // 11 bytes: no room
                       "   SHORT.ITM in [DATA\\ITEMS.BIF] matches\n",
                       "  SWORD1.ITM in [DATA\\ITEMS.BIF] matches [~Long Sword~ [SND]]\n"}));
  lines.clear();
  Load::biff_strref_offset.reset();
  Load::search_biff_contents_fun(g, print, {"ITM"},
                                 [](const std::string& c) { return c.size() == 5; });
  EXPECT_EQ(lines, std::vector<std::string>{"   SHORT.ITM in [DATA\\ITEMS.BIF] matches\n"});

  EXPECT_THROW(Load::search_biff_contents(g, print, {"ITM", "XYZ"}, {"("}), Not_found);
  EXPECT_NE(cap.text().find("ERROR: unknown resource extension [XYZ]\n"), std::string::npos);
}
