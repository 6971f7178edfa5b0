// What the option handlers record: list orders, replaced values, the shared
// --args counter and the positional argument lists.

#include <gtest/gtest.h>

#include <set>

#include "core/util.h"
#include "core/var.h"
#include "installer/main.h"
#include "installer/tpwork.h"
#include "tp2/tp_options.h"
#include "test_support.h"

namespace {

// The program-wide settings the options set, back at their start values.
void reset_run_options() {
  // These cells are shared by the whole process, so a value one test sets would still be there in
  // the next. An option that sets another such flag needs its cell in this list as well.
  for (bool* b : {&Tp::always_yes, &Tp::always_uninstall, &Tp::always_reinstall, &Tp::ask_every, &Tp::forced_mode,
                  &Tp::skip_at_view, &Tp::quick_log, &Tp::debug_boiic, &Tp::debug_change, &Tp::continue_on_error,
                  &Tp::debug_value, &Tpwork::clear_memory_flag, &Util::debug_mode, &Var::debug_assign})
    *b = false;
  // No language chosen; 0 would not do as the start value, since language numbers count from 0.
  Tp::language_index = -1;
}

// Positional arguments go to the run's options, so the parse fills those.
Main::Options parse(std::vector<std::string> words) {
  Main::Options& o = Main::options();
  // Assigned in place: the object that Main::options() refers to stays the same and only its
  // contents go back to the defaults.
  o = Main::Options{};
  reset_run_options();
  // Word 0 stands where the program name does on a real command line, so the words under test
  // start at 1.
  words.insert(words.begin(), "varnu");
  auto table = Main::option_table(o);
  // The position is kept outside the call, and this helper runs many times in one process, so each
  // parse sets it back first.
  Myarg::current = 0;
  Myarg::parse(words, table, Main::handleArg, Main::usage_header());
  // Needed before any order is checked: the newest-first lists the tests expect are those that
  // stand after this call.
  Main::put_newest_first(o);
  // Returned by value, so a later parse does not change what a test already holds. The Tp, Tpwork,
  // Util and Var cells are not part of the copy and keep their values until the next reset.
  return o;
}

TEST(OptionState, TableHasEveryOptionOnce) {
  Main::Options o;
  auto table = Main::option_table(o);
  // 104 options and 4 headings. A new option changes this number and the key count below.
  ASSERT_EQ(table.size(), 108u);
  std::set<std::string> keys;
  int headings = 0;
  for (const auto& e : table) {
    // A heading has help text but no key. For an option, insert reports false in second when the
    // key is already in the set.
    if (e.key.empty()) ++headings;
    else EXPECT_TRUE(keys.insert(e.key).second) << e.key;
  }
  EXPECT_EQ(headings, 4);
  EXPECT_EQ(keys.size(), 104u);
  EXPECT_EQ(table.front().key, "--game");
  // The table ends with a bare heading: the two help lines printed under it in the usage listing
  // have no entries here.
  EXPECT_EQ(table.back().help, "\nHelp Options:\n");
}

TEST(OptionState, CumulativeListsHoldTheNewestFirst) {
  auto o = parse({"--string", "5", "--string", "7", "--biff", "data\\a.bif", "--biff", "b.bif", "--strfind", "x",
                  "--strfind", "y", "--biff-get", "a", "--biff-get-list", "b", "c", "--biff-get-rest", "d", "e"});
  EXPECT_EQ(o.strings, (std::vector<int>{7, 5}));
  // Archive names are stored in upper case, while the --strfind texts keep the case they were
  // typed in.
  EXPECT_EQ(o.biff, (std::vector<std::string>{"B.BIF", "DATA\\A.BIF"}));
  EXPECT_EQ(o.strfind, (std::vector<std::string>{"y", "x"}));
  // Three options feed this one list: a, then b and c, then d and e, read back from the last to
  // the first.
  EXPECT_EQ(o.biff_get, (std::vector<std::string>{"e", "d", "c", "b", "a"}));
}

// Every value is added in constant time: 100,000 values inserted at the
// front of their list one by one took 11 s, and the 300,000 per list here
// would take minutes that way.
TEST(OptionState, LongListsAreBuiltInLinearTime) {
  const int n = 300000;
  std::vector<std::string> words = {"--biff-get-list"};
  for (int i = 0; i < n; ++i) words.push_back("R" + std::to_string(i) + ".ITM");
  words.push_back("--force-install-list");
  for (int i = 0; i < n; ++i) words.push_back(std::to_string(i));
  // An option has to end the integer list here, or the .d names would be taken as its values.
  // --strfind takes just the x, which leaves the names after it as positional arguments.
  words.push_back("--strfind");
  words.push_back("x");
  for (int i = 0; i < n; ++i) words.push_back("d" + std::to_string(i) + ".d");
  auto o = parse(words);
  // The size is asserted first because front() and back() must not be called on an empty vector.
  ASSERT_EQ(o.biff_get.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(o.biff_get.front(), "R" + std::to_string(n - 1) + ".ITM");
  EXPECT_EQ(o.biff_get.back(), "R0.ITM");
  ASSERT_EQ(o.force_install.size(), static_cast<std::size_t>(n));
  // Element 0 is the last value, 299999, so element 1 is 299998.
  EXPECT_EQ(o.force_install[1], n - 2);
  ASSERT_EQ(o.d_list.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(o.d_list.front(), "d" + std::to_string(n - 1) + ".d");
  EXPECT_EQ(o.strfind, (std::vector<std::string>{"x"}));
}

// --list-eff values come newest first, before the item and spell arguments
// in their command-line order; DLG and D arguments are newest first.
TEST(OptionState, EffectListsAndDialogueArguments) {
  auto o = parse({"a.itm", "--list-eff", "x", "b.SPL", "--list-eff", "y", "c.eff", "p.dlg", "q.D", "r.DLG", "s.d"});
  EXPECT_EQ(o.eff_list, (std::vector<std::string>{"y", "x", "a.itm", "b.SPL", "c.eff"}));
  // The option's own list ends up empty, its values having gone to the head of eff_list.
  EXPECT_TRUE(o.list_eff.empty());
  using P = std::pair<std::string, std::string>;
  // DLG arguments are split into name and extension, both in upper case; the D arguments below
  // stay whole and as typed.
  EXPECT_EQ(o.dlg_list, (std::vector<P>{{"R", "DLG"}, {"P", "DLG"}}));
  EXPECT_EQ(o.d_list, (std::vector<std::string>{"s.d", "q.D"}));
}

TEST(OptionState, MergeAndTranslationListsKeepCommandLineOrder) {
  auto o = parse({"--tlkmerge", "a.tlk", "--transin", "x.tra", "--tlkmerge", "b.tlk", "y.TRA", "z.trb"});
  EXPECT_EQ(o.tlkmerge, (std::vector<std::string>{"a.tlk", "b.tlk"}));
  // The value of --transin and the positional translation files share one list, in the order they
  // were met.
  EXPECT_EQ(o.tra_list, (std::vector<std::string>{"x.tra", "y.TRA", "z.trb"}));
}

TEST(OptionState, LaterValueReplacesEarlier) {
  // --list-components takes two words, a file and a language number. The second --min is
  // hexadecimal: 0x10 is 16.
  auto o = parse({"--tlkout", "x", "--tlkout", "y", "--min", "3", "--min", "0x10", "--list-components", "a.tp2", "2"});
  EXPECT_EQ(o.tlkout, "y");
  EXPECT_EQ(o.min, 16);
  EXPECT_FALSE(o.max);
  EXPECT_EQ(o.list_components, "a.tp2");
  EXPECT_EQ(o.list_components_language, 2);
}

TEST(OptionState, ForceListsAndArguments) {
  // The -rest form must come last, because it takes every word that follows, even one that looks
  // like an option.
  auto o = parse({"--force-install", "1", "--force-install-list", "3", "4", "--yes", "--args", "a", "--args-list", "b",
                  "", "--force-uninstall-rest", "9", "0x0a"});
  EXPECT_EQ(o.force_install, (std::vector<int>{4, 3, 1}));
  EXPECT_EQ(o.force_uninstall, (std::vector<int>{10, 9}));
  EXPECT_TRUE(Tp::forced_mode);
  EXPECT_TRUE(Tp::always_yes);
  // The lists reach the install driver's cells only when TP2 files run.
  EXPECT_TRUE(Tp::force_install_list.empty());
  using P = std::pair<std::string, std::string>;
  // One counter numbers the values of --args and --args-list, so b continues at 1 after a. The
  // empty word is a value too and uses up number 2.
  EXPECT_EQ(o.args, (std::vector<P>{{"argv[0]", "a"}, {"argv[1]", "b"}, {"argv[2]", ""}}));
}

TEST(OptionState, FlagsAndDefaults) {
  Main::Options d;
  EXPECT_TRUE(d.d_header);
  EXPECT_TRUE(d.emit_from);
  EXPECT_TRUE(d.emit_comments);
  EXPECT_EQ(d.automate_min, 62169);
  // The -4 is read as the number --traify# expects, not as another option.
  auto o = parse({"--noheader", "--nofrom", "--nocom", "--noselfupdatemsg", "--script-style", "iwd", "--traify#", "-4"});
  EXPECT_FALSE(o.d_header);
  EXPECT_FALSE(o.emit_from);
  EXPECT_FALSE(o.emit_comments);
  EXPECT_FALSE(o.selfupdate_messages);
  // The style is stored under its full name, not as the word that was typed.
  EXPECT_EQ(o.script_style, "IWD1");
  EXPECT_EQ(o.traify_num, -4);
}

TEST(OptionState, RunOptionsStartAtTheirDefaults) {
  reset_run_options();
  EXPECT_EQ(Tp::language_index, -1);
  // This one starts as true and is not among the cells that reset_run_options sets.
  EXPECT_TRUE(Tp::if_eval_bug);
  parse({"--language", "3"});
  EXPECT_EQ(Tp::language_index, 3);
  EXPECT_FALSE(Tp::forced_mode);
  // Component 0 is a real component, so forced mode must come on for the value 0 as well.
  parse({"--force-uninstall", "0"});
  EXPECT_TRUE(Tp::forced_mode);
  // parse resets before it reads, not after, so the test clears what its last parse left set.
  reset_run_options();
}

TEST(OptionState, FlagOptionsSetTheirProgramWideCells) {
  const std::vector<std::pair<std::string, bool*>> cases = {
      {"--yes", &Tp::always_yes},          {"--uninstall", &Tp::always_uninstall},
      {"--reinstall", &Tp::always_reinstall}, {"--ask-every", &Tp::ask_every},
      {"--skip-at-view", &Tp::skip_at_view}, {"--quick-log", &Tp::quick_log},
      {"--debug-boiic", &Tp::debug_boiic},  {"--debug-change", &Tp::debug_change},
      {"--continue", &Tp::continue_on_error}, {"--debug-value", &Tp::debug_value},
      {"--clear-memory", &Tpwork::clear_memory_flag}, {"--debug-kernel", &Util::debug_mode},
      {"--debug-assign", &Var::debug_assign}};
  for (const auto& [option, cell] : cases) {
    parse({option});
    // Each of the 13 options is checked against all 13 cells: its own must be true and the other
    // 12 false, which also shows two options wired to the same cell.
    for (const auto& [other, other_cell] : cases) EXPECT_EQ(*other_cell, other == option) << option << " " << other;
  }
  reset_run_options();
}

TEST(OptionState, PositionalArgumentsByExtension) {
  // s.spl is the value of --list-eff here, not a positional argument, so it comes before i.itm in
  // eff_list.
  auto o = parse({"a.baf", "b.bcs", "c.BS", "d1.d", "d2.d", "x.dlg", "y.Dlg", "i.itm", "--list-eff", "s.spl", "e.eff",
                  "m.tp2", "n.TP", "3-5", "9"});
  EXPECT_EQ(o.baf_list, (std::vector<std::string>{"a.baf"}));
  EXPECT_EQ(o.bcs_list, (std::vector<std::string>{"b.bcs", "c.BS"}));
  EXPECT_EQ(o.d_list, (std::vector<std::string>{"d2.d", "d1.d"}));
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(o.dlg_list, (std::vector<P>{{"Y", "DLG"}, {"X", "DLG"}}));
  EXPECT_EQ(o.tp2_list, (std::vector<std::string>{"m.tp2", "n.TP"}));
  // A range stands for each number in it, both ends included: 3-5 gives 3, 4 and 5.
  EXPECT_EQ(o.d_states, (std::vector<int>{3, 4, 5, 9}));
  EXPECT_EQ(o.eff_list, (std::vector<std::string>{"s.spl", "i.itm", "e.eff"}));
}

}  // namespace

namespace {

// Where a generated file goes: beside its input, into the --out folder, or
// into the --out file; a listed extension is dropped.
TEST(OptionState, GeneratedFileNames) {
  ::Test::Temp_dir d;
  // Extensions match in any case. This pair has to run before the first set_theout, whose setting
  // lasts for the rest of the test.
  EXPECT_EQ(Main::handle_out_boringness("src/a.baf", {"BAF"}), "src/a");
  EXPECT_EQ(Main::handle_out_boringness("src\\a.d", {"baf"}), "src\\a.d");
  Main::set_theout(false, d.path());
  EXPECT_EQ(Main::handle_out_boringness("src/a.baf", {"BAF"}), d.path() + "/a");
  // A backslash separates folders too, so src is dropped; the .d stays because only TRA is listed.
  EXPECT_EQ(Main::handle_out_boringness("src\\b.d", {"TRA"}), d.path() + "/b.d");
  // No folder has this name, so it is taken as the output file, and the folder set above stays in
  // force.
  Main::set_theout(false, d / "never.d");
  // A folder and a file both given: the input name.
  EXPECT_EQ(Main::handle_out_boringness("x.d", {"D"}), "x");
  Main::set_theout(false, ".");
  // With the folder back at the current one, the file decides the name: the input x.baf plays no
  // part, and never.d loses its listed extension.
  EXPECT_EQ(Main::handle_out_boringness("x.baf", {"D"}), d.path() + "/never");
  // Working out a name creates nothing on disk.
  EXPECT_FALSE(::Test::exists(d / "never.d"));
  EXPECT_EQ(Main::theout_file(), d.path() + "/never.d");
}

}  // namespace
