// The command line as a user meets it: the banner, the usage listing, the
// diagnoses of bad options and their exit codes, run as a process.

#include <gtest/gtest.h>

#include "installer/myarg.h"
#include "test_support.h"

namespace {

const std::string exe = VARNU_EXE;
const std::string banner = "[" + exe + "] Varnu version 20600\n";

std::string usage() { return Test::read_file(std::string(VARNU_SOURCE_DIR) + "/tests/installer/data/usage.txt"); }

Test::Run_result run(const std::vector<std::string>& args, const std::string& input = "",
                     const std::string& term = "xterm") {
  Test::Temp_dir dir;
  return Test::run_varnu(args, dir.path(), input, {"TERM=" + term});
}

TEST(Options, ExitPrintsTheBannerAlone) {
  auto r = run({"--exit"});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

TEST(Options, HelpPrintsTheWholeUsage) {
  for (const char* help : {"--help", "-help"}) {
    auto r = run({help});
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, usage());
    EXPECT_EQ(r.code, 0);
  }
}

TEST(Options, UsageHasEveryEntryAndTheHelpLines) {
  std::string u = usage();
  int lines = 0;
  for (std::size_t p = 0; (p = u.find("\n  -", p)) != std::string::npos; ++p) ++lines;
  // 104 options and the two help lines.
  EXPECT_EQ(lines, 106);
  const std::string tail = "\nHelp Options:\n\n  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n";
  ASSERT_GE(u.size(), tail.size());
  EXPECT_EQ(u.substr(u.size() - tail.size()), tail);
  for (const char* section : {"General Input Options:", "General Output Options:", "D Options:", "TLK String Options:",
                              "BIFF Options:", "ARE/ITM/SPL/CRE Options:", "Comparison Options:", "Log Options:",
                              "Help Options:"})
    EXPECT_NE(u.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

const std::string pause = "\n\t\tPress Enter For More Options\n";

// The listing with its pauses taken out, and how many there were.
std::pair<std::string, int> without_pauses(std::string text) {
  int pauses = 0;
  for (std::size_t p; (p = text.find(pause)) != std::string::npos; ++pauses) text.erase(p, pause.size());
  return {text, pauses};
}

TEST(Options, UsageOnATerminalPausesEveryScreenUnlessXterm) {
  ::Test::Temp_dir dir;
  auto r = ::Test::run_varnu_on_terminal({"--help"}, dir.path(), pause, 9, {"TERM=vt100"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, banner);
  auto [plain, pauses] = without_pauses(r.err);
  EXPECT_EQ(pauses, 9);
  EXPECT_EQ(plain, usage());
  // The first screen holds ten entries.
  auto first = r.err.find(pause);
  EXPECT_NE(r.err.substr(0, first).find("--language"), std::string::npos);
  EXPECT_EQ(r.err.substr(0, first).find("--force-install "), std::string::npos);

  r = ::Test::run_varnu_on_terminal({"--help"}, dir.path(), pause, 0, {"TERM=xterm"});
  EXPECT_EQ(r.err, usage());
  EXPECT_EQ(r.code, 0);
}

// At the end of input the rest of the listing follows without pauses, and
// the run ends as it would have.
TEST(Options, UsageOnATerminalEndsAtTheEndOfInput) {
  ::Test::Temp_dir dir;
  auto r = ::Test::run_varnu_on_terminal({"--help"}, dir.path(), pause, 2, {"TERM=vt100"});
  auto [plain, pauses] = without_pauses(r.err);
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(plain, usage());
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.code, 0);

  r = ::Test::run_varnu_on_terminal({"foo.xyz"}, dir.path(), pause, 0, {"TERM"});
  EXPECT_EQ(without_pauses(r.err), std::make_pair(usage(), 1));
  EXPECT_EQ(r.out, banner + "Unknown argument: [foo.xyz]\n\n");
  EXPECT_EQ(r.code, 4);
}

// A script's input or a captured listing is not a terminal: nothing waits,
// and the diagnosis keeps its exit code whatever TERM says.
TEST(Options, UsageForAScriptIsNeverPaused) {
  for (const char* term : {"TERM=vt100", "TERM=dumb", "TERM"}) {
    ::Test::Temp_dir dir;
    auto r = ::Test::run_varnu({"foo.xyz"}, dir.path(), "", {term});
    EXPECT_EQ(r.out, banner + "Unknown argument: [foo.xyz]\n\n") << term;
    EXPECT_EQ(r.err, usage()) << term;
    EXPECT_EQ(r.code, 4) << term;
    r = ::Test::run_varnu({"--help"}, dir.path(), "", {term});
    EXPECT_EQ(r.err, usage()) << term;
    EXPECT_EQ(r.code, 0) << term;
  }
}

struct Diagnosis {
  std::vector<std::string> args;
  std::string line;  // the diagnosis before the usage listing
  int code;
};

TEST(Options, BadCommandLinesAreDiagnosed) {
  const std::vector<Diagnosis> cases = {
      {{"--tlkout"}, "option `--tlkout' needs an argument.", 2},
      {{"--list-components", "x.tp2"}, "option `--list-components' needs an argument.", 2},
      {{"--language", "x"}, "wrong argument `x'; option `--language' expects an integer.", 2},
      {{"--string", "12z"}, "wrong argument `12z'; option `--string' expects an integer.", 2},
      {{"--min", ""}, "wrong argument `'; option `--min' expects an integer.", 2},
      {{"--list-components", "x.tp2", "one"}, "wrong argument `one'; option `--list-components' expects an integer.", 2},
      {{"--frobnicate"}, "unknown option `--frobnicate'.", 2},
      {{"-"}, "unknown option `-'.", 2},
      {{"--exit", "--Exit"}, "unknown option `--Exit'.", 2},
      // A word that is not an integer inside the force lists is a wrong
      // argument of the list, not an internal failure.
      {{"--force-install-list", "3", "4", "foo.tp2"},
       "wrong argument `foo.tp2'; option `--force-install-list' expects an integer.", 2},
      {{"--force-uninstall-list", "x"}, "wrong argument `x'; option `--force-uninstall-list' expects an integer.", 2},
      {{"--force-install-rest", "1", "--yes"}, "wrong argument `--yes'; option `--force-install-rest' expects an integer.", 2},
      {{"--force-uninstall-rest", "0x10", "7q"},
       "wrong argument `7q'; option `--force-uninstall-rest' expects an integer.", 2},
      // An empty word is an ordinary value of the list that takes it.
      {{"--force-install-list", "1", ""}, "wrong argument `'; option `--force-install-list' expects an integer.", 2},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.out, banner) << c.args[0];
    EXPECT_EQ(r.err, exe + ": " + c.line + "\n" + usage()) << c.args[0];
    EXPECT_EQ(r.code, c.code) << c.args[0];
  }
}

TEST(Options, UnknownPositionalArgument) {
  for (const char* arg : {"readme.txt", "foo", ""}) {
    auto r = run({"--nogame", arg});
    EXPECT_EQ(r.out, banner + "Unknown argument: [" + arg + "]\n\n") << arg;
    EXPECT_EQ(r.err, usage()) << arg;
    EXPECT_EQ(r.code, 4) << arg;
  }
}

TEST(Options, ListsEndAtTheNextOption) {
  // The list takes 1 and 2; --exit is an option again.
  auto r = run({"--force-install-list", "1", "2", "--exit"});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.code, 0);
  // An empty word inside an argument list is a value, and the list goes on.
  r = run({"--args-list", "a", "", "b", "--exit"});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

TEST(Options, UnknownScriptStyleIsFatal) {
  auto r = run({"--script-style", "xyz", "--exit"});
  EXPECT_EQ(r.out, banner + "\nFATAL ERROR: Failure(\"unknown SCRIPT_STYLE\")\n");
  EXPECT_EQ(r.code, 2);
  r = run({"--script-style", "bg2", "--exit"});
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.code, 0);
}

TEST(Options, LaterGameFoldersAreTriedFirstAndNoGameIsFatal) {
  auto r = run({"--game", "a", "--game", "b", "--list-biffs"});
  const std::string head = banner + "\nERROR: Unable to find CHITIN.KEY in:\n\tb\n\ta\n\t.\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  const std::string tail =
      "\nFATAL ERROR: Failure(\"Unable to find CHITIN.KEY: run me in an Infinity Engine game directory\")\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // A failed run never exits with 0.
  EXPECT_EQ(r.code, 2);
}

TEST(Options, ArgumentPromptAtTheEndOfInputIsAFatalError) {
  auto r = run({});
  EXPECT_EQ(r.out, banner + "\nEnter arguments: \nFATAL ERROR: End_of_file\n");
  EXPECT_EQ(r.err, usage());
  EXPECT_EQ(r.code, 2);
}

TEST(Myarg, IntegerReading) {
  const std::vector<std::pair<std::string, int>> good = {
      {"0", 0},          {"42", 42},          {"-7", -7},       {"0x1f", 31},
      {"0X10", 16},      {"0o17", 15},        {"0b101", 5},     {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},       {"0xFFFFFFFF", -1}, {"007", 7}, {"1_000", 1000}};
  for (const auto& [w, v] : good) EXPECT_EQ(Myarg::int_of_string(w), v) << w;
  for (const char* w : {"", "-", "0x", "12a", "1.5", " 1", "2147483649", "0x100000000", "0b2", "abc", "--1", "_1"})
    EXPECT_THROW(Myarg::int_of_string(w), Failure) << w;
}

}  // namespace
