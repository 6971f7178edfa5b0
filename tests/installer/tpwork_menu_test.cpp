// The component menus as a state machine: a TP2 file's components, typed
// answers, and a host that installs and uninstalls by name only, so that
// each transcript shows the questions, the answers' effects and the order of
// the installs (the hosts's lines are in angle brackets).

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../core/capture.h"
#include "core/errors.h"
#include "core/util.h"
#include "installer/tpwork_menu.h"
#include "installer/tpwork_texts.h"
#include "scripts/dc.h"
#include "tp2/tp_options.h"
#include "tp2/tparser.h"


namespace {

using Tpwork::choice;

// A host whose installed log is a set of component numbers of the file in
// hand (and of other mods by name).
struct Fake_host : Tpwork::menu_host {
  // already_installed looks only at this set, so a temporarily uninstalled component must be in
  // installed and in temp at once. A number in failing makes install throw before it is added to
  // installed, so the failed component still counts as not installed.
  std::set<int> installed, temp, failing;
  // The name must be stored in upper case: already_installed upper-cases the name it is asked
  // about and then looks for an exact match, so a lower-case entry would never be found.
  std::set<std::pair<std::string, int>> others;  // (TP2 file upper-cased, component)
  std::set<std::string> files;
  bool uninstall_fails = false;

  static bool ours(const std::string& tp2) { return Util::uppercase(tp2) == "SETUP-TEST.TP2"; }
  bool already_installed(const std::string& tp2, int n) override {
    return ours(tp2) ? installed.count(n) > 0 : others.count({Util::uppercase(tp2), n}) > 0;
  }
  bool temporarily_uninstalled(const std::string& tp2, int n) override { return ours(tp2) && temp.count(n) > 0; }
  // The conditions in the test files are plain numbers, so REQUIRE_PREDICATE 0 gives 0 and is
  // false; an expression of another form throws instead of quietly choosing a branch.
  std::int32_t eval(const Tp::tp_pe& e) override {
    if (e.get_if<Tp::pe::One>()) return 1;
    const auto* a = e.get_if<Tp::pe::Atom>();
    const auto* p = a ? a->string.get_if<Tp::str::Plain>() : nullptr;
    if (!p) throw Failure("the test host evaluates numbers only");
    return std::stoi(p->text);
  }
  bool file_exists(const std::string& name) override { return files.count(name) > 0; }
  void install(const Tp::tp_file&, const std::string&, const Tp::tp_mod&, int n, const std::string& name,
               bool was_installed) override {
    // The line is printed before the failure is raised, so the transcript shows the attempt of a
    // failing component too.
    Util::log_and_print("<install %d %s%s>\n", n, name, was_installed ? " again" : "");
    if (failing.count(n)) throw Failure("boom");
    installed.insert(n);
    temp.erase(n);
  }
  bool uninstall(const std::string&, int n) override {
    Util::log_and_print("<uninstall %d>\n", n);
    if (uninstall_fails) return false;
    installed.erase(n);
    temp.erase(n);
    return true;
  }
  void lang_init() override { Util::log_and_print("<lang_init>\n"); }
};

// Each component gets the number after the one before it, starting at 0, unless a DESIGNATED flag
// replaces the count. The step comes before the flags are read, so the count goes on from a
// designated number: with DESIGNATED 10 on the second of three components the result is 0, 10, 11.
std::vector<int> numbers_of(const Tp::tp_file& f) {
  std::vector<int> v;
  int n = -1;
  for (const Tp::tp_mod& m : f.module_list) {
    ++n;
    for (const Tp::tp_mod_flag& fl : m.mod_flags)
      if (const auto* d = fl.get_if<Tp::mod_flag::DESIGNATED>()) n = d->number;
    v.push_back(n);
  }
  return v;
}

// The menu options and the exit code are global. Clearing them at construction drops what an
// earlier test left, and clearing them at destruction undoes what this test set, however it ends.
// An option that a test wants must be set after this object is made.
struct Options_reset {
  Options_reset() { reset(); }
  ~Options_reset() { reset(); }
  static void reset() {
    Tp::always_yes = Tp::always_uninstall = Tp::always_reinstall = Tp::ask_every = Tp::forced_mode = false;
    Tp::force_install_list.clear();
    Tp::force_uninstall_list.clear();
    Util::exit_code = 0;
  }
};

struct Transcript {
  std::string out;
  std::string error;  // the printed form of what escaped the menus
  // One entry longer than the component list: the tests with three and five components expect four
  // and six codes, the last of them still "ask".
  std::vector<choice> codes;
};

// Runs the menus of `tp2` with `answers` typed.
Transcript run_menus(const std::string& tp2, Fake_host& host, const std::string& answers) {
  // push_trans is paired with pop_trans at the end, and the default texts are set between the two.
  // The file is parsed before std::cin is redirected, so a TP2 text that does not parse leaves the
  // input stream alone.
  Test::reset_logger_state();
  Dc::push_trans();
  Tpwork::init_default_strings();
  const Tp::tp_file f = Tparser::parse_tp2_file(Util::String("setup-test.tp2", tp2));
  Load::game g;
  std::istringstream in(answers);
  // The typed answers reach the menus through std::cin. rdbuf returns the buffer that was there,
  // and it has to be put back before "in" is destroyed at the return, or std::cin would point to a
  // dead buffer.
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  Transcript t;
  {
    Test::Capture_stdout cap;
    Tpwork::component_menus menus(g, f, "setup-test.tp2", numbers_of(f), host);
    // What prepare or run throws is turned into text, so a test can compare both the error and the
    // output printed up to it. The codes and the captured text are taken afterwards in either
    // case.
    try {
      menus.prepare();
      menus.run();
    } catch (...) {
      t.error = printed_current_error();
    }
    t.codes = menus.codes();
    t.out = cap.text();
  }
  std::cin.rdbuf(old);
  std::cin.clear();
  Dc::pop_trans();
  return t;
}

const std::string header = "BACKUP ~test/backup~ AUTHOR ~me~\n";

std::string components(int count) {
  std::string s = header;
  for (int i = 0; i < count; ++i) s += "BEGIN ~Part " + std::to_string(i) + "~\n";
  return s;
}

const char* q_not_installed = "]?\n[I]nstall, or [N]ot Install or [Q]uit? ";
const char* q_installed = "]?\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ";

TEST(Menus, EveryComponentIsAskedInFileOrder) {
  Options_reset r;
  Fake_host h;
  const Transcript t = run_menus(components(2), h, "i\nn\n");
  EXPECT_EQ(t.out, std::string("\nInstall Component [Part 0") + q_not_installed + "<install 0 Part 0>\n" +
                       "\nInstall Component [Part 1" + q_not_installed + "\nSkipping [Part 1]\n");
  EXPECT_EQ(t.error, "");
}

// Four questions for four answers: the empty line and "maybe" just bring the question back, "u"
// brings it back after a refusal, and "n" settles it.
TEST(Menus, OtherAnswersAskAgainAndUninstallingWhatIsNotInstalledIsRefused) {
  Options_reset r;
  Fake_host h;
  const Transcript t = run_menus(components(1), h, "\nmaybe\nu\nn\n");
  const std::string q = std::string("\nInstall Component [Part 0") + q_not_installed;
  EXPECT_EQ(t.out, q + q + q + "\nYou can't uninstall the non-installed component [Part 0] (component #0)\n" + q +
                       "\nSkipping [Part 0]\n");
}

TEST(Menus, AnInstalledComponentIsOfferedReinstallAndUninstall) {
  Options_reset r;
  Fake_host h;
  h.installed = {0, 1};
  const Transcript t = run_menus(components(2), h, "r\nu\n");
  EXPECT_EQ(t.out, std::string("\nInstall Component [Part 0") + q_installed + "<install 0 Part 0 again>\n" +
                       "\nInstall Component [Part 1" + q_installed + "\nRemoving [Part 1] (component #1)\n" +
                       "<uninstall 1>\n\n\nSUCCESSFULLY REMOVED [Part 1] (component #1)\n");
  EXPECT_EQ(h.installed, (std::set<int>{0}));
}

TEST(Menus, QuitLeavesEveryLaterComponentAlone) {
  Options_reset r;
  Fake_host h;
  const Transcript t = run_menus(components(3), h, "q\n");
  EXPECT_EQ(t.out, std::string("\nInstall Component [Part 0") + q_not_installed);
  EXPECT_EQ(t.codes, (std::vector<choice>{choice::leave, choice::leave, choice::leave, choice::ask}));
}

TEST(Menus, EndOfInputEndsTheMenusWithAFailure) {
  Options_reset r;
  // At a plain question, a subcomponent menu, a global question, a GROUP
  // menu and the search prompt: each read fails once, and nothing is asked
  // again.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {components(1), ""},
      {header + "BEGIN ~A~ SUBCOMPONENT ~G~\nBEGIN ~B~ SUBCOMPONENT ~G~\n", ""},
      {components(5), ""},
      {components(5), "x\n"},
      {header + "BEGIN ~A~ GROUP ~G~\n", ""},
  };
  for (const auto& [tp2, answers] : cases) {
    Fake_host h;
    const Transcript t = run_menus(tp2, h, answers);
    EXPECT_EQ(t.error, "End_of_file") << tp2;
    EXPECT_LT(t.out.size(), 2000u) << tp2;
  }
}

TEST(Menus, GlobalQuestionsComeWithFiveDistinctComponents) {
  Options_reset r;
  const std::string intro =
      "\nThe %TP2_FILE_NAME% mod has 5 distinct optional components.\nTo save time, you can choose what to do "
      "with them at a high level rather\nthan being asked about each one.\n";
  const std::string first =
      "\nWhat should be done with all components that are NOT YET installed?\n[I]nstall them, [S]kip them, "
      "[A]sk about each one? ";
  const std::string second =
      "\nWhat should be done with all components that are ALREADY installed?\n[R]e-install them, [U]ninstall "
      "them, [S]kip them, [A]sk about each one? ";
  {
    // Four components: no global question.
    Fake_host h;
    const Transcript t = run_menus(components(4), h, "n\nn\nn\nn\n");
    EXPECT_EQ(t.out.find("distinct optional"), std::string::npos);
  }
  {
    // A subcomponent group of three counts once: 4 + 1 = 5.
    Fake_host h;
    const std::string tp2 = components(4) +
                            "BEGIN ~G1~ SUBCOMPONENT ~G~\nBEGIN ~G2~ SUBCOMPONENT ~G~\nBEGIN ~G3~ SUBCOMPONENT ~G~\n";
    const Transcript t = run_menus(tp2, h, "s\n");
    EXPECT_EQ(t.out, intro + first);
  }
  {
    // Two installed, three not: S then A asks about the installed ones only.
    Fake_host h;
    h.installed = {1, 3};
    // The first answer leaves 0, 2 and 4 alone, the second asks for a separate question about 1
    // and about 3, and the two "n" answer those.
    const Transcript t = run_menus(components(5), h, "s\na\nn\nn\n");
    EXPECT_EQ(t.out, intro + first + second + "\nInstall Component [Part 1" + q_installed + "\nSkipping [Part 1]\n" +
                         "\nInstall Component [Part 3" + q_installed + "\nSkipping [Part 3]\n");
  }
  {
    // I installs every component not installed; U uninstalls every one installed.
    Fake_host h;
    h.installed = {4};
    const Transcript t = run_menus(components(5), h, "i\nu\n");
    EXPECT_EQ(t.codes, (std::vector<choice>{choice::install, choice::install, choice::install, choice::install,
                                            choice::uninstall, choice::ask}));
    EXPECT_EQ(h.installed, (std::set<int>{0, 1, 2, 3}));
  }
  {
    // Other answers ask again.
    Fake_host h;
    const Transcript t = run_menus(components(5), h, "yes\ns\n");
    EXPECT_EQ(t.out, intro + first + first);
  }
}

TEST(Menus, SearchOffersTheComponentsWhoseNameHoldsTheText) {
  Options_reset r;
  Fake_host h;
  h.installed = {0};
  const std::string tp2 = header +
                          "BEGIN ~Improved ARMOR~\nBEGIN ~Armory fixes~\nBEGIN ~Weapons~\nBEGIN ~Spells~\n"
                          "BEGIN ~Stores~\n";
  // Component 0 is installed and the others are not, so both global questions come and each takes
  // an "x". Then "armor" finds two names whatever their case, "n" and "i" answer for them, and the
  // empty line at the next prompt ends the search without a question about the other three.
  const Transcript t = run_menus(tp2, h, "x\nx\narmor\nn\ni\n\n");
  const std::string prompt = "\nEnter part of a module name: ";
  EXPECT_NE(t.out.find(prompt + "\nInstall Component [Improved ARMOR" + q_installed + "\nSkipping [Improved ARMOR]\n" +
                       "\nInstall Component [Armory fixes" + q_not_installed + "<install 1 Armory fixes>\n" + prompt),
            std::string::npos)
      << t.out;
  EXPECT_EQ(t.out.find("Weapons"), std::string::npos);
  EXPECT_EQ(t.error, "");
}

TEST(Menus, GroupMenusComeInTheOrderOfTheirLastComponent) {
  Options_reset r;
  Fake_host h;
  const std::string tp2 =
      header + "BEGIN ~A~ GROUP ~One~\nBEGIN ~B~ GROUP ~Two~\nBEGIN ~C~ GROUP ~One~ GROUP ~Two~\nBEGIN ~D~\n";
  // Two is refused with "n". One is asked twice because of "maybe" and then accepted, so A and C
  // are offered: C is also in the refused Two, but one accepted group is enough. B, in Two alone,
  // is never asked about, while D, in no group, is.
  const Transcript t = run_menus(tp2, h, "n\nmaybe\ny\nn\ni\nn\n");
  const std::string one = "\nWould you like to display the components from [One]?\n[Y]es, [N]o? ";
  const std::string two = "\nWould you like to display the components from [Two]?\n[Y]es, [N]o? ";
  EXPECT_EQ(t.out, two + one + one + "\nInstall Component [A" + q_not_installed + "\nSkipping [A]\n" +
                       "\nInstall Component [C" + q_not_installed + "<install 2 C>\n" + "\nInstall Component [D" +
                       q_not_installed + "\nSkipping [D]\n");
}

TEST(Menus, YesInstallsEverythingAndAFailingComponentIsSkipped) {
  Options_reset r;
  Tp::always_yes = true;
  Fake_host h;
  h.failing = {1};
  // No answers are typed and none is read. Component 1 fails after its host line; the error is
  // printed, lang_init runs and the menus go on to component 2, with the failure left in the exit
  // code.
  const Transcript t = run_menus(components(3), h, "");
  EXPECT_EQ(t.out, std::string("<install 0 Part 0>\n<install 1 Part 1>\nERROR: Failure(\"boom\")\n") +
                       "Automatically Skipping [Part 1] because of error.\n<lang_init>\n<install 2 Part 2>\n");
  EXPECT_EQ(Util::exit_code, 1);
}

TEST(Menus, InstallByDefaultInstallsWithoutAQuestionOnlyWhenNotInstalled) {
  Options_reset r;
  const std::string tp2 = header + "BEGIN ~A~ INSTALL_BY_DEFAULT\n";
  {
    Fake_host h;
    EXPECT_EQ(run_menus(tp2, h, "").out, "<install 0 A>\n");
  }
  {
    Fake_host h;
    h.installed = {0};
    EXPECT_EQ(run_menus(tp2, h, "n\n").out, std::string("\nInstall Component [A") + q_installed + "\nSkipping [A]\n");
  }
}

TEST(Menus, PreconditionsSkipAskOrUninstall) {
  Options_reset r;
  // The file has five components, which would bring the global questions first; with ask_every
  // each component is taken by itself.
  Tp::ask_every = true;
  const std::string tp2 = header +
                          "BEGIN ~Needs two~ REQUIRE_COMPONENT ~setup-test.tp2~ 2 ~needs component two~\n"
                          "BEGIN ~Deprecated~ DEPRECATED ~old~\n"
                          "BEGIN ~Two~\n"
                          "BEGIN ~Predicate~ REQUIRE_PREDICATE 0 ~never~\n"
                          "BEGIN ~File~ REQUIRE_FILE ~override/x.itm~ ~needs x~\n";
  {
    // Nothing installed: skipped with the message of the condition.
    Fake_host h;
    // Component 1 is deprecated and not installed, so it leaves no line at all. The single "n" is
    // for component 2, which has no condition.
    const Transcript t = run_menus(tp2, h, "n\n");
    EXPECT_EQ(t.out, std::string("\nSKIPPING: [Needs two]\n\tneeds component two\n") + "\nInstall Component [Two" +
                         q_not_installed + "\nSkipping [Two]\n" + "\nSKIPPING: [Predicate]\n\tnever\n" +
                         "\nSKIPPING: [File]\n\tneeds x\n");
  }
  {
    // Installed: a requirement gone uninstalls, a false predicate asks, a
    // deprecated component is uninstalled.
    Fake_host h;
    h.installed = {0, 1, 3, 4};
    // Component 0 needs component 2, which is not installed, and component 4 needs a file the host
    // does not have, so both are removed without a question. The two "n" answer for 2 and for 3,
    // whose false predicate does not remove it.
    const Transcript t = run_menus(tp2, h, "n\nn\n");
    EXPECT_EQ(t.out, std::string("\nRemoving [Needs two] (component #0)\n<uninstall 0>\n\n\nSUCCESSFULLY REMOVED "
                                 "[Needs two] (component #0)\n") +
                         "\nNOTE: [Deprecated] is deprecated. Uninstalling!\n\told\n" +
                         "\nRemoving [Deprecated] (component #1)\n<uninstall 1>\n\n\nSUCCESSFULLY REMOVED "
                         "[Deprecated] (component #1)\n" +
                         "\nInstall Component [Two" + q_not_installed + "\nSkipping [Two]\n" +
                         "\nInstall Component [Predicate" + q_installed + "\nSkipping [Predicate]\n" +
                         "\nRemoving [File] (component #4)\n<uninstall 4>\n\n\nSUCCESSFULLY REMOVED [File] "
                         "(component #4)\n");
  }
  {
    // A temporarily uninstalled requirement counts as missing here.
    Fake_host h;
    h.installed = {2};
    h.temp = {2};
    h.files = {"override/x.itm"};
    const Transcript t = run_menus(tp2, h, "");
    // The expected text is 44 characters long; only the start is compared, as what follows is
    // about the other components.
    EXPECT_EQ(t.out.substr(0, 44), "\nSKIPPING: [Needs two]\n\tneeds component two\n");
  }
}

TEST(Menus, SubcomponentGroupOffersItsMembers) {
  Options_reset r;
  const std::string tp2 = header +
                          "BEGIN ~Small~ SUBCOMPONENT ~Size~\nBEGIN ~Medium~ SUBCOMPONENT ~Size~\n"
                          "BEGIN ~Large~ SUBCOMPONENT ~Size~ (0)\nBEGIN ~Other~\n";
  {
    // Member 2 chosen while 1 is installed: 1 is uninstalled first.
    Fake_host h;
    h.installed = {0};
    // Large has the condition 0 and is not listed, so "5" is no choice and the menu comes again.
    // "2" picks Medium, component 1, and Small is removed before it goes in. Components 1 and 2
    // then each get an Already Asked line, the unlisted Large included, and the last "n" is for
    // Other.
    const Transcript t = run_menus(tp2, h, "5\n2\nn\n");
    const std::string menu =
        "\nInstall Component [Size]?\n[R]e-install, [N]o Change, [U]ninstall, [Q]uit or choose one:\n"
        " 1] Small (currently installed)\n 2] Medium\n";
    EXPECT_EQ(t.out, menu + menu + "Uninstalling All Other Subcomponents of [Size]\n" +
                         "\nRemoving [Small] (component #0)\n<uninstall 0>\n\n\nSUCCESSFULLY REMOVED " +
                         "[Small] (component #0)\nDone Uninstalling All Other Subcomponents of [Size]\n" +
                         "<install 1 Medium>\nAlready Asked About [Size]\n"
                                   "Already Asked About [Size]\n\nInstall Component [Other" +
                         q_not_installed + "\nSkipping [Other]\n");
    EXPECT_EQ(h.installed, (std::set<int>{1}));
  }
  {
    // Nothing installed: N leaves the group.
    Fake_host h;
    const Transcript t = run_menus(tp2, h, "n\nn\n");
    // The first 89 characters reach just past the menu, into the first Already Asked. With no
    // member installed the menu has neither a re-install nor an uninstall choice.
    EXPECT_EQ(t.out.substr(0, 89),
              "\nInstall Component [Size]?\n[N]o, [Q]uit or choose one:\n 1] Small\n 2] Medium\nAlready Asked");
  }
}

TEST(Menus, ForcedGroupRefusesNoAndUninstall) {
  Options_reset r;
  const std::string tp2 =
      header + "BEGIN ~Small~ FORCED_SUBCOMPONENT ~Size~\nBEGIN ~Medium~ FORCED_SUBCOMPONENT ~Size~\n";
  Fake_host h;
  // Neither "n" nor "u" is accepted, so the menu is shown three times before "2" picks Medium,
  // component 1. Nothing was installed, yet the two lines about the other subcomponents are
  // printed all the same, with no removal between them.
  const Transcript t = run_menus(tp2, h, "n\nu\n2\n");
  const std::string menu = "\nInstall Component [Size]?\nchoose one:\n 1] Small\n 2] Medium\n";
  EXPECT_EQ(t.out, menu + menu + menu + "Uninstalling All Other Subcomponents of [Size]\n" +
                       "Done Uninstalling All Other Subcomponents of [Size]\n<install 1 Medium>\n" +
                       "Already Asked About [Size]\n");
}

TEST(Menus, YesTakesTheFirstMemberWhoseRequirementsHold) {
  Options_reset r;
  Tp::always_yes = true;
  Fake_host h;
  // Small is passed over because its file is missing. Medium is taken although its group condition
  // is 0, the value that keeps a member out of the typed menu, and once it is installed Large is
  // skipped.
  const std::string body = header +
                           "BEGIN ~Small~ SUBCOMPONENT ~Size~\nREQUIRE_FILE ~x~ ~no x~\n"
                           "BEGIN ~Medium~ SUBCOMPONENT ~Size~ (0)\nBEGIN ~Large~ SUBCOMPONENT ~Size~\n";
  const Transcript t = run_menus(body, h, "");
  EXPECT_EQ(t.out, "\nSKIPPING: [Small]\n\tno x\n<install 1 Medium>\n"
                   "Skipping [Large] because another subcomponent of [Size] is already installed.\n");
}

}  // namespace
