// Installing mods as a player meets it: varnu run on a TP2 file in a small
// game folder, answers typed on standard input, and the whole output, the
// exit code and Varnu.log compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../core/load_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The expected output of a run is put together from the text pieces below and compared with what
// varnu printed. A test makes its own Mod_game, writes one or more TP2 files, runs varnu with all
// its answers given up front, and passes the result through after_startup, which cuts the start-up
// lines. Later runs in the same test see the folder and the Varnu.log that earlier ones left, so
// the order of runs matters. The spaces and blank lines in these pieces count, since many tests
// compare the output whole.
const std::string exe = VARNU_EXE;
const std::string banner = "[" + exe + "] Varnu version 20600\n";
const std::string style = "[" + exe + "] Using scripting style \"BG\"\n";
// Expected first when the folder has no Varnu.log yet. Once a log exists, its entries are listed
// instead, as "MYMOD.TP2  0  0  Installed".
const std::string no_log = "WARNING: parsing log [Varnu.log]: Sys_error(\"Varnu.log: No such file or directory\")\n";
// Closes the runs without --yes; the whole outputs expected under --yes end without it.
const std::string press_enter = "\nPress ENTER to exit.\n";
// Heads the log that a run saves, even when no entry follows. A log that a test writes by hand
// without these lines gains them when varnu saves it again.
const std::string log_header =
    "// Log of Currently Installed Varnu Mods\n// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n";

// A game folder to install mods into.
struct Mod_game {
  Game_dir game;
  Mod_game() { game.basic(); }
  void write(const std::string& rel, const std::string& text) { game.write(rel, text); }
  ::Test::Run_result run(const std::vector<std::string>& args, const std::string& input = "",
                         const std::vector<std::string>& env = {}) const {
    // The whole input is handed over at the start, so a prompt that comes after the last answer
    // meets the end of input instead of waiting.
    return ::Test::run_varnu(args, game.path(), input, env);
  }
  // A log that was not written reads as empty text, so a comparison with it fails with a readable
  // difference.
  std::string log() const { return ::Test::exists(game / "Varnu.log") ? ::Test::read_file(game / "Varnu.log") : ""; }
  bool exists(const std::string& rel) const { return ::Test::exists(game / rel); }
};

// What the run printed after loading the game.
std::string after_startup(const ::Test::Run_result& r) {
  const auto k = r.out.find(style);
  // With 0 as its start position, rfind can match only at the very beginning, so this demands that
  // the banner be the first thing printed.
  if (r.out.rfind(banner, 0) != 0 || k == std::string::npos) {
    // ADD_FAILURE marks the test as failed but lets it go on; the full output is returned so that
    // the later comparisons show it too.
    ADD_FAILURE() << "no start-up lines in:\n" << r.out;
    return r.out;
  }
  return r.out.substr(k + style.size());
}

// Both endings begin with the closing bracket of the component's name, because question() writes
// the opening one.
const std::string q_not_installed = "]?\n[I]nstall, or [N]ot Install or [Q]uit? ";
const std::string q_installed = "]?\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ";

// The `installed` flag picks the answers offered: question("A") ends in Install, Not Install or
// Quit, question("A", true) in Re-Install, No Change, Uninstall or Quit.
std::string question(const std::string& name, bool installed = false) {
  return "\nInstall Component [" + name + (installed ? q_installed : q_not_installed);
}
// A component that prints `line` installed with the default texts.
std::string installing(const std::string& name, const std::string& printed = "") {
  // Printed text gets a blank line before it: installing("A", "A here") gives "\nInstalling
  // [A]\n\nA here\n\n\n", while a component that prints nothing gives "\nInstalling [A]\n\n\n".
  return "\nInstalling [" + name + "]\n" + (printed.empty() ? "" : "\n" + printed + "\n") + "\n\n";
}
// With empty `lines` this is the bare heading, which is what a run prints when no component ends
// up installed.
std::string saving(const std::string& lines) { return "Saving This Log:\n" + lines; }
// The default text is padded with five spaces to 27 characters, the length of "NOT INSTALLED DUE
// TO ERRORS", so the names line up. A text redefined by a mod is not padded: result("Gruss",
// "FERTIG") is "\nFERTIG Gruss\n".
std::string result(const std::string& name, const std::string& text = "SUCCESSFULLY INSTALLED     ") {
  return "\n" + text + " " + name + "\n";
}

// The backup folder named here is where tests below plant or check the records of component 0, as
// mymod/backup/0/UNINSTALL.0.
const std::string mod_header = "BACKUP ~mymod/backup~\nAUTHOR ~tester~\n";

// ---------------------------------------------------------------------------
// Languages

const std::string two_languages = mod_header +
                                  "LANGUAGE ~English~ ~english~ ~mymod/english.tra~\n"
                                  "LANGUAGE ~Deutsch~ ~german~ ~mymod/german.tra~\n"
                                  "BEGIN @1\nPRINT @2\n";

// The component's name and its printed line are both translated, so either shows which language
// was taken. German has a third string, @-1019, which replaces the text of a successful result.
void write_languages(Mod_game& m) {
  m.write("mymod.tp2", two_languages);
  m.write("mymod/english.tra", "@1 = ~Greeting~\n@2 = ~Hello~\n");
  m.write("mymod/german.tra", "@1 = ~Gruss~\n@2 = ~Hallo~\n@-1019 = ~FERTIG~\n");
}

// Languages are numbered from 0 in the order of their LANGUAGE lines, and the same number goes
// into the log.
const std::string language_menu = "\nChoose your language:\n 0 [English]\n 1 [Deutsch]\n";

// Follows one language choice through everything that depends on it: the translated question, the
// printed line, the result text and the language number in the log.
TEST(Install, TheLanguageMenuAsksUntilAValidNumber) {
  Mod_game m;
  write_languages(m);
  // "abc", "7" and "-1" are each refused, so the menu appears four times before "1" picks Deutsch;
  // "i" then answers the question about the component.
  const auto r = m.run({"mymod.tp2"}, "abc\n7\n-1\n1\ni\n");
  // The line about 3 translation strings (@1, @2 and @-1019) is expected twice: when the language
  // is chosen, and again after the log is saved, just before the results.
  EXPECT_EQ(after_startup(r), no_log + language_menu + language_menu + language_menu + language_menu +
                                  "Using Language [Deutsch]\n[Deutsch] has 1 top-level TRA files\n"
                                  "[mymod/german.tra] has 3 translation strings\n" +
                                  question("Gruss") + installing("Gruss", "Hallo") +
                                  saving("MYMOD.TP2  1  0 ~Gruss~ Installed\n") +
                                  "[mymod/german.tra] has 3 translation strings\n" + result("Gruss", "FERTIG") +
                                  press_enter);
  EXPECT_EQ(r.code, 0);
  // The first number is the language and the second the component, so #1 #0 is the first component
  // in Deutsch, named as that language names it.
  EXPECT_EQ(m.log(), log_header + "~MYMOD.TP2~ #1 #0 // Gruss\n");
}

// Starts from a hand-written log, so varnu has a language to take over although no earlier run
// made the installation.
TEST(Install, YesTakesTheLoggedLanguageUnlessOneIsGiven) {
  Mod_game m;
  write_languages(m);
  m.write("Varnu.log", "~MYMOD.TP2~ #1 #0 // Gruss\n");
  // Without --language: the language the mod was installed in, no question.
  auto r = m.run({"--yes", "mymod.tp2"});
  const std::string out = after_startup(r);
  EXPECT_EQ(out.find("Choose your language"), std::string::npos) << out;
  EXPECT_NE(out.find("Using Language [Deutsch]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nRemoving old installation of [Gruss] first ...\n"), std::string::npos) << out;
  EXPECT_EQ(r.code, 0);
  // A re-installation leaves two lines: the old entry turned into a comment, and a new active
  // entry after it.
  EXPECT_EQ(m.log(), log_header + "// Recently Uninstalled: ~MYMOD.TP2~ #1 #0 // Gruss\n~MYMOD.TP2~ #1 #0 // Gruss\n");
  // --language 0 chooses English.
  m.write("Varnu.log", "~MYMOD.TP2~ #1 #0 // Gruss\n");
  // The language on the command line wins over the #1 in the log.
  r = m.run({"--yes", "--language", "0", "mymod.tp2"});
  EXPECT_NE(after_startup(r).find("Using Language [English]\n"), std::string::npos) << r.out;
  // The commented entry keeps the old language number and name (#1, Gruss) while the new one has
  // #0 and Greeting.
  EXPECT_EQ(m.log(), log_header + "// Recently Uninstalled: ~MYMOD.TP2~ #1 #0 // Gruss\n~MYMOD.TP2~ #0 #0 // Greeting\n");
}

// Results for all files are printed together at the end of the run, so a text redefined by the
// first mod could leak into the second one's line if it were not kept per mod.
TEST(Install, ARedefinedResultTextHoldsForItsModOnly) {
  Mod_game m;
  write_languages(m);
  m.write("other.tp2", mod_header + "BEGIN ~Other~\n");
  // --language 1: both files see it; the second has no language and keeps
  // the default result text.
  const auto r = m.run({"--yes", "--language", "1", "mymod.tp2", "other.tp2"});
  const std::string out = after_startup(r);
  // Only the end of the output is compared: the two result lines, the first with the German text
  // and the second with the default.
  const std::string tail = result("Gruss", "FERTIG") + result("Other") + press_enter.substr(0, 0);
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
}

// ---------------------------------------------------------------------------
// The menus

std::string components(const std::vector<std::string>& names, const std::string& flags = "") {
  // Components are numbered by position from 0, so in {"A", "B"} B is #1. The flags go on each
  // BEGIN line, and each component prints its name with "here", which shows in the output that its
  // actions ran.
  std::string s = mod_header;
  for (const auto& n : names) s += "BEGIN ~" + n + "~ " + flags + "\nPRINT ~" + n + " here~\n";
  return s;
}

// The first run goes through install, refusal, skip and quit; the second depends on A being left
// in the log by the first.
TEST(Install, AnswersInstallSkipUninstallAndQuit) {
  Mod_game m;
  m.write("mymod.tp2", components({"A", "B", "C", "D"}));
  // U for a component not installed is refused and asked again; Q leaves
  // the rest alone.
  auto r = m.run({"mymod.tp2"}, "i\nu\nn\nq\n");
  EXPECT_EQ(after_startup(r), no_log + question("A") + installing("A", "A here") + question("B") +
                                  "\nYou can't uninstall the non-installed component [B] (component #1)\n" +
                                  question("B") + "\nSkipping [B]\n" + question("C") +
                                  saving("MYMOD.TP2  0  0 ~A~ Installed\n") + result("A") + press_enter);
  EXPECT_EQ(r.code, 0);
  // The installed one offers re-install and uninstall.
  r = m.run({"mymod.tp2"}, "u\nq\n");
  // The log is listed first, now with A in it. The uninstallation reports 0 files because A only
  // printed, and "q" at B then ends the run.
  EXPECT_EQ(after_startup(r), "MYMOD.TP2  0  0  Installed\n" + question("A", true) +
                                  "\nRemoving [A] (component #0)\nuninstall: mymod.tp2 0\n"
                                  "Will uninstall   0 files for [mymod.tp2] component 0.\n"
                                  "Uninstalled      0 files for [mymod.tp2] component 0.\n"
                                  "\n\nSUCCESSFULLY REMOVED [A] (component #0)\n" +
                                  question("B") + saving("MYMOD.TP2  0  0  Permanently_Uninstalled\n") +
                                  press_enter);
  // The uninstalled component stays in the log as a comment. The text shown while saving says
  // Permanently_Uninstalled instead.
  EXPECT_EQ(m.log(), log_header + "// Recently Uninstalled: ~MYMOD.TP2~ #0 #0 // A\n");
}

// The file name and the number 5 are part of the text, so this fits only a mymod.tp2 with five
// components.
const std::string five = "\nThe mymod.tp2 mod has 5 distinct optional components.\nTo save time, you can choose what "
                         "to do with them at a high level rather\nthan being asked about each one.\n";
// Asked once the mod is large enough. The prompt does not mention it, but "x" is accepted here too
// and opens the search by name.
const std::string first_global =
    "\nWhat should be done with all components that are NOT YET installed?\n[I]nstall them, [S]kip them, [A]sk about "
    "each one? ";
// Expected only when the log already holds a component of the mod; the search test, which has no
// log, goes without it.
const std::string second_global =
    "\nWhat should be done with all components that are ALREADY installed?\n[R]e-install them, [U]ninstall them, "
    "[S]kip them, [A]sk about each one? ";

// Pins the border from both sides: four components go straight to the single questions, five bring
// the global ones.
TEST(Install, FiveComponentsGetTheGlobalQuestionsFourDoNot) {
  Mod_game m;
  m.write("four.tp2", components({"A", "B", "C", "D"}));
  auto r = m.run({"four.tp2"}, "n\nn\nn\nn\n");
  EXPECT_EQ(after_startup(r).find("distinct optional"), std::string::npos);
  m.write("mymod.tp2", components({"A", "B", "C", "D", "E"}));
  // Numbers count from 0, so #1 and #3 make B and D the installed components.
  m.write("Varnu.log", "~MYMOD.TP2~ #0 #1\n~MYMOD.TP2~ #0 #3\n");
  // S for those not installed, A for the installed ones: only B and D are
  // asked about.
  r = m.run({"mymod.tp2"}, "s\na\nn\nn\n");
  // With a log present the global questions come before the listing of its entries. Both entries
  // are saved again unchanged.
  EXPECT_EQ(after_startup(r), five + first_global + second_global +
                                  "MYMOD.TP2  0  1  Installed\nMYMOD.TP2  0  3  Installed\n" + question("B", true) + "\nSkipping [B]\n" + question("D", true) +
                                  "\nSkipping [D]\n" +
                                  saving("MYMOD.TP2  0  1  Installed\nMYMOD.TP2  0  3  Installed\n") + press_enter);
}

TEST(Install, SearchOffersTheComponentsNamedWithTheText) {
  Mod_game m;
  m.write("mymod.tp2", components({"Improved ARMOR", "Armory fixes", "Weapons", "Spells", "Stores"}));
  // "x" opens the search and "armor" finds two names; the two "n" skip them, and the empty line at
  // the repeated prompt ends the search.
  const auto r = m.run({"mymod.tp2"}, "x\narmor\nn\nn\n\n");
  const std::string prompt = "\nEnter part of a module name: ";
  // The match ignores case and accepts part of a word, so "armor" finds both "Improved ARMOR" and
  // "Armory fixes". Weapons, Spells and Stores are not asked about.
  EXPECT_EQ(after_startup(r), no_log + five + first_global + prompt + question("Improved ARMOR") +
                                  "\nSkipping [Improved ARMOR]\n" + question("Armory fixes") +
                                  "\nSkipping [Armory fixes]\n" + prompt + saving("") + press_enter);
}

TEST(Install, GroupMenusShowOrLeaveTheirComponents) {
  Mod_game m;
  m.write("mymod.tp2", mod_header + "BEGIN ~Tweak~ GROUP ~Tweaks~\nBEGIN ~Fix~ GROUP ~Fixes~\nBEGIN ~Plain~\n");
  // The first two answers go to the groups, because both group questions come before any
  // component. "y" shows Tweaks and "n" leaves out Fixes; the last two skip Tweak and Plain.
  const auto r = m.run({"mymod.tp2"}, "y\nn\nn\nn\n");
  // Fix is missing with its group, while Plain, which has no GROUP, is asked about whatever the
  // group answers were.
  EXPECT_EQ(after_startup(r), no_log +
                                  "\nWould you like to display the components from [Tweaks]?\n[Y]es, [N]o? "
                                  "\nWould you like to display the components from [Fixes]?\n[Y]es, [N]o? " +
                                  question("Tweak") + "\nSkipping [Tweak]\n" + question("Plain") +
                                  "\nSkipping [Plain]\n" + saving("") + press_enter);
}

// Three members of one group. The condition (0) after Large is false, which keeps it out of the
// menu but not out of the component numbering.
const std::string sizes = mod_header +
                          "BEGIN ~Small~ SUBCOMPONENT ~Size~\nPRINT ~small~\n"
                          "BEGIN ~Medium~ SUBCOMPONENT ~Size~\nPRINT ~medium~\n"
                          "BEGIN ~Large~ SUBCOMPONENT ~Size~ (0)\nPRINT ~large~\n";

// At most one member of a group is installed at a time, so the second run has to remove Small
// before it installs Medium.
TEST(Install, ChoosingAnotherMemberUninstallsTheInstalledOne) {
  Mod_game m;
  m.write("mymod.tp2", sizes);
  // Menu numbers start at 1 and component numbers at 0: answer "1" installs component #0.
  auto r = m.run({"mymod.tp2"}, "1\n");
  const std::string menu = "\nInstall Component [Size]?\n[N]o, [Q]uit or choose one:\n 1] Small\n 2] Medium\n";
  // The notices about the other members are printed even with nothing to remove. One menu settles
  // the whole group, so Medium and Large each bring an "Already Asked About" line, Large although
  // it was not offered.
  EXPECT_EQ(after_startup(r), no_log + menu + "Uninstalling All Other Subcomponents of [Size]\n"
                                              "Done Uninstalling All Other Subcomponents of [Size]\n" +
                                  installing("Small", "small") + "Already Asked About [Size]\n"
                                  "Already Asked About [Size]\n" +
                                  saving("MYMOD.TP2  0  0 ~Small~ Installed\n") + result("Small") +
                                  press_enter);
  // The log names a member as group and component, "Size -> Small"; the listing printed while
  // saving shows only Small.
  EXPECT_EQ(m.log(), log_header + "~MYMOD.TP2~ #0 #0 // Size -> Small\n");
  r = m.run({"mymod.tp2"}, "2\n");
  const std::string out = after_startup(r);
  // With a member installed, the menu marks it and offers re-install and uninstall as well.
  // Small's removal is printed right after the "Uninstalling" notice.
  EXPECT_NE(out.find("\nInstall Component [Size]?\n[R]e-install, [N]o Change, [U]ninstall, [Q]uit or choose one:\n"
                     " 1] Small (currently installed)\n 2] Medium\n"
                     "Uninstalling All Other Subcomponents of [Size]\n\nRemoving [Small] (component #0)\n"),
            std::string::npos)
      << out;
  // Medium begins after the removal is reported as done, so the two members do not overlap.
  EXPECT_NE(out.find("Done Uninstalling All Other Subcomponents of [Size]\n\nInstalling [Medium]\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(m.log(), log_header + "// Recently Uninstalled: ~MYMOD.TP2~ #0 #0 // Size -> Small\n"
                                  "~MYMOD.TP2~ #0 #1 // Size -> Medium\n");
}

// FORCED_SUBCOMPONENT means that some member has to be chosen, so answers that would leave the
// group without one just bring the menu back.
TEST(Install, AForcedGroupRefusesNoAndUninstall) {
  Mod_game m;
  m.write("mymod.tp2", mod_header + "BEGIN ~Small~ FORCED_SUBCOMPONENT ~Size~\nBEGIN ~Medium~ FORCED_SUBCOMPONENT ~Size~\n");
  // "n" and "u" are both refused, which gives three menus in all; "2" then takes Medium.
  const auto r = m.run({"mymod.tp2"}, "n\nu\n2\n");
  // Unlike the menu of an ordinary group, this one offers neither No nor Quit.
  const std::string menu = "\nInstall Component [Size]?\nchoose one:\n 1] Small\n 2] Medium\n";
  EXPECT_EQ(after_startup(r), no_log + menu + menu + menu + "Uninstalling All Other Subcomponents of [Size]\n" +
                                  "Done Uninstalling All Other Subcomponents of [Size]\n" + installing("Medium") +
                                  "Already Asked About [Size]\n" +
                                  saving("MYMOD.TP2  0  1 ~Medium~ Installed\n") + result("Medium") +
                                  press_enter);
}

// Under --yes no menu is shown: the members are tried in file order until one is installed.
TEST(Install, YesTakesTheFirstMemberWhoseRequirementsHold) {
  Mod_game m;
  // Small fails because missing.itm is not in the game. Medium's (0), which would keep it out of a
  // menu, does not stop --yes from taking it.
  m.write("mymod.tp2", mod_header +
                           "BEGIN ~Small~ SUBCOMPONENT ~Size~\nREQUIRE_FILE ~missing.itm~ ~needs missing.itm~\n"
                           "BEGIN ~Medium~ SUBCOMPONENT ~Size~ (0)\nBEGIN ~Large~ SUBCOMPONENT ~Size~\n");
  const auto r = m.run({"--yes", "mymod.tp2"});
  // Large meets its requirements too but is skipped, since Medium already fills the group. The
  // skipped members do not change the exit code, which stays 0.
  EXPECT_EQ(after_startup(r), no_log + "\nSKIPPING: [Small]\n\tneeds missing.itm\n" + installing("Medium") +
                                  "Skipping [Large] because another subcomponent of [Size] is already installed.\n" +
                                  saving("MYMOD.TP2  0  1 ~Medium~ Installed\n") + result("Medium"));
  EXPECT_EQ(r.code, 0);
}

// Each component carries a different flag, so each takes its own path through the same run.
TEST(Install, FlagsOfComponents) {
  Mod_game m;
  m.write("mymod.tp2", mod_header +
                           "BEGIN ~Default~ INSTALL_BY_DEFAULT\n"
                           "BEGIN ~Old~ DEPRECATED ~replaced by New~\n"
                           "BEGIN ~Needs~ REQUIRE_COMPONENT ~mymod.tp2~ 5 ~needs component 5~\n"
                           "BEGIN ~Unlogged~ NO_LOG_RECORD\n");
  // INSTALL_BY_DEFAULT installs without a question; a deprecated component
  // is never installed, a missing requirement skips with its message.
  auto r = m.run({"mymod.tp2"}, "i\n");
  // Old leaves no trace in the output, as it is deprecated and not installed. Unlogged gets a
  // result line but is missing from the saved log because of NO_LOG_RECORD.
  EXPECT_EQ(after_startup(r), no_log + installing("Default") + "\nSKIPPING: [Needs]\n\tneeds component 5\n" +
                                  question("Unlogged") + installing("Unlogged") +
                                  saving("MYMOD.TP2  0  0 ~Default~ Installed\n") + result("Default") +
                                  result("Unlogged") + press_enter);
  EXPECT_EQ(m.log(), log_header + "~MYMOD.TP2~ #0 #0 // Default\n");
  // A deprecated component that is installed is uninstalled, also under
  // --yes; INSTALL_BY_DEFAULT asks about an installed component.
  m.write("Varnu.log", "~MYMOD.TP2~ #0 #0\n~MYMOD.TP2~ #0 #1\n");
  r = m.run({"--yes", "mymod.tp2"});
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("\nNOTE: [Old] is deprecated. Uninstalling!\n\treplaced by New\n\nRemoving [Old] (component #1)\n"),
            std::string::npos)
      << out;
  // (Default installed again: taken back first, then Old, then Default once more.)
  EXPECT_EQ(m.log(), log_header +
                         "// Recently Uninstalled: ~MYMOD.TP2~ #0 #0 // Default\n"
                         "// Recently Uninstalled: ~MYMOD.TP2~ #0 #1 // Old\n~MYMOD.TP2~ #0 #0 // Default\n");
}

TEST(Install, AFailingComponentIsRolledBackAndSkippedUnderYes) {
  Mod_game m;
  m.write("mymod.tp2", mod_header + "BEGIN ~Works~\nBEGIN ~Breaks~\nFAIL ~boom~\nBEGIN ~After~\n");
  // FAIL stops Breaks alone: under --yes the run goes on with After instead of asking what to do.
  const auto r = m.run({"--yes", "mymod.tp2"});
  // The rollback covers component 1 alone and finds 0 files, as nothing was written before FAIL.
  // The log is listed in between with Works still in it, and After keeps its own number 2 although
  // 1 is not installed.
  EXPECT_EQ(after_startup(r), no_log + installing("Works") + "\nInstalling [Breaks]\nFAILURE:\nboom\n" +
                                  "Stopping installation because of error.\n" +
                                  "\nERROR Installing [Breaks], rolling back to previous state\n" +
                                  "Will uninstall   0 files for [mymod.tp2] component 1.\n"
                                  "Uninstalled      0 files for [mymod.tp2] component 1.\n"
                                  "MYMOD.TP2  0  0 ~Works~ Installed\n"
                                  "ERROR: Failure(\"boom\")\n"
                                  "Automatically Skipping [Breaks] because of error.\n" +
                                  installing("After") +
                                  saving("MYMOD.TP2  0  0 ~Works~ Installed\nMYMOD.TP2  0  2 ~After~ Installed\n") +
                                  result("Works") + result("Breaks", "NOT INSTALLED DUE TO ERRORS") + result("After"));
  // One failed component is enough for exit code 1, even with the other two installed.
  EXPECT_EQ(r.code, 1);
}

// ---------------------------------------------------------------------------
// Recorded arguments and answers

TEST(Install, ArgumentsAndAnswersAreReplayedWhenAComponentIsPutBack) {
  Mod_game m;
  m.write("base.tp2", "BACKUP ~base/backup~ AUTHOR ~tester~\nBEGIN ~Base~\n");
  m.write("asks.tp2", "BACKUP ~asks/backup~ AUTHOR ~tester~\nBEGIN ~Asks~\n"
                      "ACTION_READLN colour\nACTION_READLN size\nPRINT ~%argv[0]% %colour% %size%~\n");
  // Base has to be installed before Asks. Uninstalling takes back what was installed later, so
  // with the order turned round Asks would not be touched.
  ASSERT_EQ(m.run({"--yes", "base.tp2"}).code, 0);
  // "i" answers the question, then "blue" and "large" answer the two ACTION_READLN in turn;
  // %argv[0]% is the argument "first".
  auto r = m.run({"--args", "first", "asks.tp2"}, "i\nblue\nlarge\n");
  EXPECT_NE(after_startup(r).find("\nfirst blue large\n"), std::string::npos) << r.out;
  // Uninstalling Base takes Asks back and puts it back, asking nothing and
  // seeing the arguments and answers of its installation.
  r = m.run({"--args", "second", "--uninstall", "base.tp2"});
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("\nRe-Installing [ASKS.TP2] component  0 \n\nInstalling [Asks]\n\nfirst blue large\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(r.code, 0);
  // Base is left as a comment and Asks as an active entry, with no comment about Asks having been
  // taken back on the way.
  EXPECT_EQ(m.log(), log_header + "// Recently Uninstalled: ~BASE.TP2~ #0 #0 // Base\n~ASKS.TP2~ #0 #0 // Asks\n");
}

// ---------------------------------------------------------------------------
// End of input

TEST(Install, EndOfInputEndsTheHandlingOfTheFileAtEveryPrompt) {
  struct Row {
    std::string tp2;
    // The answers needed to reach the prompt, empty when it is the first one: "x\n" goes past the
    // global question into the search.
    std::string input;
    std::string prompt;  // the last thing printed before the end
  } rows[] = {
      {two_languages, "", language_menu},
      {components({"A"}), "", question("A")},
      {sizes, "", "\n 1] Small\n 2] Medium\n"},
      {components({"A", "B", "C", "D", "E"}), "", first_global},
      {components({"A", "B", "C", "D", "E"}), "x\n", "\nEnter part of a module name: "},
      {mod_header + "BEGIN ~A~ GROUP ~G~\n", "", "[Y]es, [N]o? "},
      {mod_header + "README ~readme.txt~\nBEGIN ~A~\n", "", "\nWould you like to display the readme? [Y]es [N]o\n"},
  };
  for (const Row& row : rows) {
    // A new folder for each row, so no log from an earlier row changes which prompts appear.
    Mod_game m;
    m.write("mymod.tp2", row.tp2);
    const auto r = m.run({"mymod.tp2"}, row.input);
    const std::string out = after_startup(r);
    // After the prompt the log is still saved, here with no entries, before the error is reported
    // and the run asks for ENTER.
    const std::string end = row.prompt + saving("") +
                            "ERROR: problem parsing TP file [mymod.tp2]: End_of_file\n\nFATAL ERROR: End_of_file\n" +
                            press_enter;
    // Sizes are unsigned, so an output shorter than `end` would wrap round to a huge position and
    // substr would throw. In that case the whole output is compared instead. Row.tp2 in the
    // message tells which row failed.
    EXPECT_EQ(out.substr(out.size() > end.size() ? out.size() - end.size() : 0), end) << row.tp2;
    EXPECT_EQ(r.code, 2) << row.tp2;
    // Nothing was installed before the input ended, so the saved log is the header alone.
    EXPECT_EQ(m.log(), log_header) << row.tp2;
  }
}

// ---------------------------------------------------------------------------
// Mended faults

TEST(Install, AnUnreadableLogStopsBeforeAnyComponent) {
  Mod_game m;
  // INSTALL_BY_DEFAULT would install A without a question. If no "Installing" appears, it was the
  // log that stopped it and not a missing answer.
  m.write("mymod.tp2", components({"A"}, "INSTALL_BY_DEFAULT"));
  // "#zero" stands where the component number is expected, so the entry cannot be parsed.
  const std::string garbage = "~MYMOD.TP2~ #0 #zero\n";
  m.write("Varnu.log", garbage);
  const auto r = m.run({"mymod.tp2"});
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("ERROR: [Varnu.log] cannot be read, so no TP2 file is handled: "), std::string::npos) << out;
  EXPECT_EQ(out.find("Installing"), std::string::npos) << out;
  EXPECT_EQ(r.code, 2);
  // The log must stay exactly as it was, without even the header added. Saving an empty log over
  // it would lose the record of what is installed.
  EXPECT_EQ(m.log(), garbage);
}

TEST(Install, AMissingFileOfTheCommandLineIsAnErrorAndTheQueueGoesOn) {
  Mod_game m;
  m.write("mymod.tp2", components({"A"}, "INSTALL_BY_DEFAULT"));
  // The missing file comes first, so A's installation shows that the queue went on;
  // INSTALL_BY_DEFAULT lets it do so without input.
  auto r = m.run({"missing.tp2", "mymod.tp2"});
  EXPECT_EQ(after_startup(r), no_log + "ERROR: the TP2 file [missing.tp2] does not exist\n" +
                                  installing("A", "A here") + saving("MYMOD.TP2  0  0 ~A~ Installed\n") +
                                  result("A") + press_enter);
  // The missing file alone makes the exit code 1, although A was installed.
  EXPECT_EQ(r.code, 1);
}

// The counterpart of the test above: a file queued by AT_NOW may be missing without any message or
// effect on the exit code.
TEST(Install, AQueuedFileThatDoesNotExistIsPassedOverSilently) {
  Mod_game m;
  // The missing file is queued ahead of the existing one, so B is reached only if ghost.tp2 is
  // passed over.
  m.write("mymod.tp2", mod_header + "BEGIN ~A~\nAT_NOW ~ghost.tp2~\nAT_NOW ~other.tp2~\n");
  m.write("other.tp2", "BACKUP ~other/backup~ AUTHOR ~tester~\nBEGIN ~B~\nPRINT ~B here~\n");
  const auto r = m.run({"--yes", "mymod.tp2"});
  // other.tp2 starts by listing the log, as every file does.
  EXPECT_EQ(after_startup(r), no_log + installing("A") + saving("MYMOD.TP2  0  0 ~A~ Installed\n") +
                                  "MYMOD.TP2  0  0 ~A~ Installed\n" + installing("B", "B here") +
                                  saving("MYMOD.TP2  0  0 ~A~ Installed\nOTHER.TP2  0  0 ~B~ Installed\n") +
                                  result("A") + result("B"));
  EXPECT_EQ(r.code, 0);
}

TEST(Install, TheReadmesNameReachesTheShellAsOneWord) {
  Mod_game m;
  // A viewer that records what it is given.
  m.write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\" >> viewed.txt; done\n");
  // A file just written need not be executable, and the shell can run this one from PATH only if
  // it is.
  fs::permissions(m.game / "bin/xdg-open", fs::perms::owner_all);
  // The name has spaces, semicolons and a single quote. Put between single quotes as it stands, it
  // would end the word early and run touch as a command of its own.
  const std::string name = "read me'; touch PWNED; echo '.txt";
  m.write("mymod.tp2", mod_header + "README ~" + name + "~\nBEGIN ~A~\n");
  // The test's bin folder comes first in PATH so that its xdg-open is found, with the system
  // folders after it for the usual tools. "y" shows the readme and "n" skips A.
  const auto r = m.run({"mymod.tp2"}, "y\nn\n", {"PATH=" + (m.game / "bin") + ":/usr/bin:/bin"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(::Test::read_file(m.game / "viewed.txt"), "<" + name + ">\n");
  // This file would exist if the middle part of the name had run as a command.
  EXPECT_FALSE(m.exists("PWNED"));
}

}  // namespace

namespace {

TEST(Install, AReinstallWhoseOldInstallationCannotBeRemovedKeepsIt) {
  Mod_game m;
  m.write("mymod.tp2", components({"A", "B"}));
  // A real installation first, so that the log and the backup folder of both components exist
  // before A's records are replaced.
  ASSERT_EQ(m.run({"--yes", "mymod.tp2"}).code, 0);
  // A's records say it replaced override/x.itm, whose backup cannot be
  // copied back (it is a folder).
  m.write("mymod/backup/0/UNINSTALL.0", "override/x.itm\n");
  m.write("mymod/backup/0/MAPPINGS.0", "override/x.itm mymod/backup/0/x.itm\n");
  m.write("override/x.itm", "A's file");
  fs::create_directories(m.game / "mymod/backup/0/x.itm");
  // A was installed before B, so removing it takes B back first, although the command line names
  // only component 0.
  const auto r = m.run({"--force-install", "0", "mymod.tp2"});
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("\nRemoving old installation of [A] first ...\n"), std::string::npos) << out;
  // The removal fails before the new installation starts, so the message says that the old one
  // stays.
  EXPECT_NE(out.find("ERROR: Failure(\"[mymod.tp2] component 0 stays as it was installed: its old installation "
                     "could not be removed (its files could not be restored)\")\n"
                     "Automatically Skipping [A] because of error.\n"),
            std::string::npos)
      << out;
  // No new installation began, and nothing was rolled back.
  EXPECT_EQ(out.find("Installing [A]"), std::string::npos) << out;
  EXPECT_EQ(out.find("rolling back"), std::string::npos) << out;
  // B, taken back on the way, is put back.
  EXPECT_NE(out.find("\nInstalling [B]\n\nB here\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nNOT INSTALLED DUE TO ERRORS A\n"), std::string::npos) << out;
  EXPECT_EQ(r.code, 1);
  // The file and its uninstall record are both left in place, so what is on disk still agrees with
  // the log entry for A.
  EXPECT_EQ(::Test::read_file(m.game / "override/x.itm"), "A's file");
  EXPECT_EQ(::Test::read_file(m.game / "mymod/backup/0/UNINSTALL.0"), "override/x.itm\n");
  // A's entry stays active in its old place. B was really taken back and installed again, so it
  // has a comment and a new entry after A.
  EXPECT_EQ(m.log(), log_header + "~MYMOD.TP2~ #0 #0 // A\n// Recently Uninstalled: ~MYMOD.TP2~ #0 #1 // B\n"
                                  "~MYMOD.TP2~ #0 #1 // B\n");
}

TEST(Install, ABackupFolderThatCannotBeOpenedFailsTheComponentBeforeItsActions) {
  Mod_game m;
  m.write("mymod.tp2", components({"A"}));
  // A folder with the name of the record file makes opening that file for writing fail.
  fs::create_directories(m.game / "mymod/backup/0/UNINSTALL.0");
  // Records of an earlier installation: not this one's, so not undone.
  m.write("mymod/backup/0/MAPPINGS.0", "override/keep.itm\n");
  m.write("override/keep.itm", "kept");
  const auto r = m.run({"--yes", "mymod.tp2"});
  // No "Installing [A]" is expected, since the component fails before its actions. The first
  // warning line ends in CR LF, unlike the others.
  EXPECT_EQ(after_startup(r), no_log +
                                  "WARNING: unable to open [mymod/backup/0/UNINSTALL.0]: Is a directory\r\n"
                                  "Will be unable to UNINSTALL later.\n"
                                  "ERROR: Sys_error(\"mymod/backup/0/UNINSTALL.0: Is a directory\")\n"
                                  "Automatically Skipping [A] because of error.\n" +
                                  saving("") + result("A", "NOT INSTALLED DUE TO ERRORS"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(::Test::read_file(m.game / "override/keep.itm"), "kept");
  EXPECT_EQ(m.log(), log_header);
}

TEST(Install, AFailureLeavingTheDriverPutsBackWhatItTookBackAndSavesTheLog) {
  Mod_game m;
  // B behaves differently in the two runs: it installs under --yes, as the next check demands, and
  // fails when it is put back, where INTERACTIVE is 0.
  m.write("mymod.tp2", mod_header +
                           "BEGIN ~A~\nBEGIN ~B~\nACTION_IF INTERACTIVE = 0 BEGIN FAIL ~B cannot be put back~ END\n"
                           "BEGIN ~C~\nPRINT ~C is back~\n");
  ASSERT_EQ(m.run({"--yes", "mymod.tp2"}).code, 0);
  // A is uninstalled (B and C are taken back), then the input ends.
  const auto r = m.run({"mymod.tp2"}, "u\n");
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("\nRe-Installing [MYMOD.TP2] component  1 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR Re-Installing [MYMOD.TP2] component 1 \nTry to re-install it manually.\n"
                     "Failure(\"B cannot be put back\")\n"),
            std::string::npos)
      << out;
  // C comes after B in the queue of components to put back, so this shows that B's failure did not
  // stop the rest.
  EXPECT_NE(out.find("\nRe-Installing [MYMOD.TP2] component  2 \n\nInstalling [C]\n\nC is back\n"), std::string::npos)
      << out;
  // C's result is its own: B's failure before it counted a warning.
  const std::string end = "ERROR: problem parsing TP file [mymod.tp2]: End_of_file\n" +
                          result("B", "NOT INSTALLED DUE TO ERRORS") + result("C") +
                          "\nFATAL ERROR: End_of_file\n" + press_enter;
  EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
  // The failed component gives 1 here, whereas an end of input with nothing handled gives 2.
  EXPECT_EQ(r.code, 1);
  // B's entry is a comment because putting it back failed. C is active again, so the log matches
  // what is really installed.
  EXPECT_EQ(m.log(), log_header +
                         "// Recently Uninstalled: ~MYMOD.TP2~ #0 #0 // A\n"
                         "// Recently Uninstalled: ~MYMOD.TP2~ #0 #1 // B\n~MYMOD.TP2~ #0 #2 // C\n");
}

}  // namespace

namespace {

// Taking back crosses from one mod to another: x.tp2 is at the bottom, so removing X takes back
// both components of y.tp2.
TEST(Install, TheReinstallLoopPutsBackOtherModsButNotWhatNoLongerMayBe) {
  Mod_game m;
  m.write("x.tp2", "BACKUP ~x/backup~ AUTHOR ~tester~\nBEGIN ~X~\n");
  m.write("y.tp2", "BACKUP ~y/backup~ AUTHOR ~tester~\nALWAYS PRINT ~always~ END\nBEGIN ~Y~\nPRINT ~y~\n"
                   "BEGIN ~Z~\nPRINT ~z~\n");
  // The two runs fix the order of installation, X first and then Y and Z, on which the test
  // depends.
  ASSERT_EQ(m.run({"--yes", "x.tp2"}).code, 0);
  ASSERT_EQ(m.run({"--yes", "y.tp2"}).code, 0);
  // Z has since become deprecated: it is not put back, Y is (after the
  // file's ALWAYS actions, as at every installation).
  m.write("y.tp2", "BACKUP ~y/backup~ AUTHOR ~tester~\nALWAYS PRINT ~always~ END\nBEGIN ~Y~\nPRINT ~y~\n"
                   "BEGIN ~Z~ DEPRECATED ~gone~\nPRINT ~z~\n");
  const auto r = m.run({"--uninstall", "x.tp2"});
  const std::string out = after_startup(r);
  // Z has already been taken back when its deprecation is noticed, so the attempt to uninstall it
  // reports that it is not installed.
  EXPECT_NE(out.find("\nRe-Installing [Y.TP2] component  0 \n\nInstalling [Y]\n\nalways\n\ny\n\n\n"
                     "\nRe-Installing [Y.TP2] component  1 \n\n[Y.TP2] component 1  is deprecated, *not* Re-Installing.\n"
                     "\nYou can't uninstall the non-installed component [Z] (component #1)\n"),
            std::string::npos)
      << out;
  // Not putting back a deprecated component does not count as a failure.
  EXPECT_EQ(r.code, 0);
  // Y is active again without a comment of its own, while Z remains as a comment, as if it had
  // been uninstalled on request.
  EXPECT_EQ(m.log(), log_header +
                         "// Recently Uninstalled: ~X.TP2~ #0 #0 // X\n~Y.TP2~ #0 #0 // Y\n"
                         "// Recently Uninstalled: ~Y.TP2~ #0 #1 // Z\n");
}

}  // namespace
