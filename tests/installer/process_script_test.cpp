// --process-script as a process: installation scripts run in small game
// folders with nothing on standard input, and the output, the exit code,
// Varnu.log and the game files compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../core/load_fixture.h"
#include "game_files.h"
#include "test_support.h"

namespace {

using Gen::after_startup;

// Printed once at the start of a run in a game folder that has no log yet.
const std::string no_log = "WARNING: parsing log [Varnu.log]: Sys_error(\"Varnu.log: No such file or directory\")\n";
// The tests compare the log as a whole, so this has to match the written header to the letter.
const std::string log_header =
    "// Log of Currently Installed Varnu Mods\n// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n";

// Four components, each copying its own item; component 3 also queues a
// shell command for the end of its line.
const char* mymod_tp2 = R"(BACKUP ~mymod/backup~
AUTHOR ~tester~
LANGUAGE ~English~ ~english~ ~mymod/english.tra~

BEGIN @0
COPY ~mymod/zero.itm~ ~override~

BEGIN @1
COPY ~mymod/one.itm~ ~override~

BEGIN @2
COPY ~mymod/two.itm~ ~override~

BEGIN @3
COPY ~mymod/three.itm~ ~override~
AT_EXIT ~echo %COMPONENT_NUMBER% >> exits.txt~
)";

// A fresh game folder with the four-component mod, set up anew for each object. Scripts run on the
// same object build on each other, since the log, the override folder and the backups stay between
// runs.
struct Script_game {
  Game_dir game;
  Script_game() {
    game.basic();
    std::filesystem::create_directories(game / "override");
    game.write("mymod/setup-mymod.tp2", mymod_tp2);
    // These texts become the component names, which is how Zero or Three gets into the log lines.
    game.write("mymod/english.tra", "@0 = ~Zero~\n@1 = ~One~\n@2 = ~Two~\n@3 = ~Three~\n");
    // Each file holds just its own name; COPY moves the bytes without reading them as an item.
    for (const char* n : {"zero", "one", "two", "three"}) game.write(std::string("mymod/") + n + ".itm", n);
  }
  ::Test::Run_result script(const std::string& text) {
    game.write("script.txt", text);
    // Standard input is empty, so a run that asked a question would get no answer.
    return ::Test::run_varnu({"--process-script", "script.txt"}, game.path(), "");
  }
  // A missing log reads as empty text, so a test that expects entries fails on the comparison.
  std::string log() const { return ::Test::exists(game / "Varnu.log") ? ::Test::read_file(game / "Varnu.log") : ""; }
  bool exists(const std::string& rel) const { return ::Test::exists(game / rel); }
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
  return n;
}

TEST(Process_script, InstallsAndUninstallsTheListedComponentsWithoutAQuestion) {
  Script_game m;
  // Component 3 is installed first so that the U 3 of the next script has something to remove.
  auto r = m.script("mymod/setup-mymod.tp2 0 I 3\n");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(m.exists("override/three.itm"));
  r = m.script("MYMOD/SETUP-MYMOD.TP2 0 I 0 1 U 3\r\n");
  const std::string out = after_startup(r);
  EXPECT_EQ(r.code, 0) << out << r.err;
  // The pairs, last first, before any work.
  EXPECT_EQ(out.rfind("U 3\nI 1\nI 0\n", 0), 0) << out;
  // Each pair is one handling of the file, and the log is saved after each.
  EXPECT_EQ(count(out, "Saving This Log:\n"), 3u) << out;
  EXPECT_EQ(out.find("Press ENTER"), std::string::npos) << out;
  // A question mark anywhere in the output would mean that something was asked.
  EXPECT_EQ(out.find("?"), std::string::npos) << out;
  EXPECT_TRUE(m.exists("override/zero.itm"));
  EXPECT_TRUE(m.exists("override/one.itm"));
  EXPECT_FALSE(m.exists("override/two.itm"));
  EXPECT_FALSE(m.exists("override/three.itm"));
  // Component 0 stands above 1, the order of the script line, although the pairs are printed the
  // other way round. The removed component stays as a comment line.
  EXPECT_EQ(m.log(), log_header +
                         "// Recently Uninstalled: ~MYMOD/SETUP-MYMOD.TP2~ #0 #3 // Three\n"
                         "~MYMOD/SETUP-MYMOD.TP2~ #0 #0 // Zero\n"
                         "~MYMOD/SETUP-MYMOD.TP2~ #0 #1 // One\n");
}

TEST(Process_script, ShellCommandsRunAfterEachLine) {
  Script_game m;
  // Component 3 queues the same command on both lines: it runs after each,
  // before the next line starts.
  const auto r = m.script("mymod/setup-mymod.tp2 0 I 3\n\n\nmymod/setup-mymod.tp2 0 U 3 I 0\nmymod/setup-mymod.tp2 0 I 3\n");
  const std::string out = after_startup(r);
  EXPECT_EQ(r.code, 0) << out << r.err;
  EXPECT_EQ(count(out, "Executing: [echo 3 >> exits.txt]\n"), 2u) << out;
  // One 3 for each of the two installations; the line that removes component 3 adds none.
  EXPECT_EQ(::Test::read_file(m.game / "exits.txt"), "3\n3\n");
  // The pairs of the second line, U 3 I 0, printed last first, mark where that line starts.
  const auto second = out.find("I 0\nU 3\n");
  const auto first_command = out.find("Executing: ");
  // Without this check a missing text would give npos, the largest value, and the comparison below
  // would pass for no reason.
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(first_command, second) << out;
}

TEST(Process_script, ATp2FileAComponentQueuesBecomesALineThatHandlesNothing) {
  Script_game m;
  m.game.write("queuer.tp2", "BACKUP ~queuer/backup~ AUTHOR ~tester~\nBEGIN ~Queuer~\nAT_EXIT ~other.tp2~\n");
  m.game.write("other.tp2", "BACKUP ~other/backup~ AUTHOR ~tester~\nBEGIN ~Other~\nPRINT ~other here~\n");
  m.game.write("script.txt", "queuer.tp2 0 I 0\n");
  // Run directly, not through script(), because the message about the queue is looked for in the
  // --log file.
  const auto r = ::Test::run_varnu({"--log", "debug.txt", "--process-script", "script.txt"}, m.game.path(), "");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(::Test::read_file(m.game / "debug.txt").find("Enqueuing [other.tp2] for TP2 processing.\n"),
            std::string::npos);
  // PRINT would show this text if the queued file were handled.
  EXPECT_EQ(r.out.find("other here"), std::string::npos) << r.out;
  EXPECT_EQ(m.log(), log_header + "~QUEUER.TP2~ #0 #0 // Queuer\n");
}

TEST(Process_script, LinesThatHandleNothing) {
  Script_game m;
  // A missing TP2 file: its pairs are printed and nothing else happens; the
  // next line still runs. A line with only a file and a language handles
  // nothing.
  const auto r = m.script("mymod/missing.tp2 0 I 1 2\nmymod/setup-mymod.tp2 0\nmymod/setup-mymod.tp2 0 i 2\n");
  const std::string out = after_startup(r);
  EXPECT_EQ(r.code, 0) << out << r.err;
  // The first line gives I 2 and I 1, the second nothing and the third I 2, its small i being read
  // as I.
  EXPECT_EQ(out.rfind(no_log + "I 2\nI 1\nI 2\n", 0), 0) << out;
  // The only save belongs to the last line: the missing file's two pairs do not touch the log.
  EXPECT_EQ(count(out, "Saving This Log:\n"), 1u) << out;
  EXPECT_EQ(m.log(), log_header + "~MYMOD/SETUP-MYMOD.TP2~ #0 #2 // Two\n");
}

TEST(Process_script, AWrongLineEndsTheRun) {
  struct Row {
    const char* script;
    const char* error;
  };
  for (const Row& row : std::vector<Row>{
           {"mymod/setup-mymod.tp2 0 5\nmymod/setup-mymod.tp2 0 I 0\n", "Failure(\"wrong installation script\")"},
           {"mymod/setup-mymod.tp2\n", "Failure(\"wrong installation script\")"},
           {"mymod/setup-mymod.tp2 0 I 1\n \t \nmymod/setup-mymod.tp2 0 I 0\n", "Failure(\"wrong installation script\")"},
           {"mymod/setup-mymod.tp2 english I 0\n", "Failure(\"int_of_string\")"},
           {"mymod/setup-mymod.tp2 0 I one\n", "Failure(\"int_of_string\")"},
       }) {
    // A new game for each row, so that no row sees what an earlier one installed.
    Script_game m;
    const auto r = m.script(row.script);
    const std::string out = after_startup(r);
    EXPECT_NE(out.find(std::string("\nFATAL ERROR: ") + row.error + "\n"), std::string::npos) << row.script << out;
    // The failure must end the run as a fatal error and not be reported as a fault in a TP2 file.
    EXPECT_EQ(out.find("problem parsing TP file"), std::string::npos) << row.script << out;
    // In the first and third rows component 0 is on a good line after the wrong one, so its item
    // would show that the script had gone on.
    EXPECT_FALSE(m.exists("override/zero.itm")) << row.script;
    EXPECT_NE(r.code, 0) << row.script;
  }
}

TEST(Process_script, AScriptThatCannotBeReadIsAnError) {
  Script_game m;
  auto r = ::Test::run_varnu({"--process-script", "nosuch.txt"}, m.game.path(), "");
  EXPECT_EQ(after_startup(r), no_log + "ERROR: error loading [nosuch.txt]\n" +
                                  "ERROR: cannot read the installation script [nosuch.txt]: "
                                  "Sys_error(\"nosuch.txt: No such file or directory\")\n");
  EXPECT_EQ(r.code, 2);
  // A Varnu.log that cannot be read stops it before any line.
  std::filesystem::create_directories(m.game / "Varnu.log");
  // A folder now has the log's name. A missing log gives just a warning, but one that exists and
  // cannot be read stops the run.
  r = m.script("mymod/setup-mymod.tp2 0 I 0\n");
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("ERROR: [Varnu.log] cannot be read, so no TP2 file is handled"), std::string::npos) << out;
  // Not even the pairs are printed, so the run stopped before it took up the first line.
  EXPECT_EQ(out.find("I 0"), std::string::npos) << out;
  EXPECT_FALSE(m.exists("override/zero.itm"));
  EXPECT_EQ(r.code, 2);
}

TEST(Process_script, AFailingComponentIsReportedAndTheScriptGoesOn) {
  Script_game m;
  // FAIL makes the installation of this component fail every time it is tried.
  m.game.write("broken.tp2", "BACKUP ~broken/backup~ AUTHOR ~tester~\nBEGIN ~Breaks~\nFAIL ~boom~\n");
  const auto r = m.script("broken.tp2 0 I 0\nmymod/setup-mymod.tp2 0 I 0\n");
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("NOT INSTALLED DUE TO ERRORS Breaks"), std::string::npos) << out;
  EXPECT_TRUE(m.exists("override/zero.itm"));
  // The exit code still tells of the failure after a later line succeeds: 1 here, against 2 when
  // the script or the log cannot be read.
  EXPECT_EQ(r.code, 1);
}

}  // namespace
