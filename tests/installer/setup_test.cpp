// A program started without a mode, run as a process: setup-name mode (the
// TP2 file it finds from the program's name, its debug log, the string
// tables it presets, the pause) and the argument prompt of a program
// started bare.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "../core/load_fixture.h"
#include "installer/main.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string not_found_tail =
    " not found.\nMake sure that you have unpacked the archive correctly and\nthat you are not trying to run this "
    "file from inside an archive.";

std::string usage() { return ::Test::read_file(std::string(VARNU_SOURCE_DIR) + "/tests/installer/data/usage.txt"); }

// A game folder holding a copy of varnu under the name of a setup program.
struct Setup_folder {
  Game_dir game;
  std::string program;

  explicit Setup_folder(const std::string& name = "setup-mymod") : program(name) {
    game.basic();
    fs::copy_file(VARNU_EXE, game / name);
  }
  // A mod of one component that installs without a question and names
  // the TP2 file it was found in.
  void file(const std::string& rel) {
    ::Test::write_file(game / rel,
                       "BACKUP ~mymod/backup~ AUTHOR ~the tests~\n"
                       "BEGIN ~Only~ INSTALL_BY_DEFAULT\nPRINT ~installing %TP2_FILE_NAME%~\n");
  }
  ::Test::Run_result run(const std::vector<std::string>& args = {}, const std::string& input = "") const {
    std::vector<std::string> words{"./" + program};
    words.insert(words.end(), args.begin(), args.end());
    return ::Test::run_program("./" + program, words, game.path(), input, {"TERM=xterm"});
  }
  std::string banner() const { return "[./" + program + "] Varnu version 20600\n"; }
  std::string style() const { return "[./" + program + "] Using scripting style \"BG\"\n"; }
};

// What installing that mod prints (its debug log takes the rest).
std::string installed(const std::string& tp2) {
  return "\nInstalling [Only]\n\ninstalling " + tp2 + "\n\n\n\nSUCCESSFULLY INSTALLED      Only\n";
}

const std::string press_enter = "\nPress ENTER to exit.\n";

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(Setup_name, CandidatesComeFromTheProgramsName) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Main::tp2_candidates("SETUP-MYMOD"), (V{"SETUP-MYMOD.TP2", "MYMOD.TP2", "MYMOD/SETUP-MYMOD.TP2", "MYMOD/MYMOD.TP2"}));
  EXPECT_EQ(Main::tp2_candidates("SETUP-MY-MOD"), (V{"SETUP-MY-MOD.TP2", "MY.TP2", "MY/SETUP-MY-MOD.TP2", "MY/MY.TP2"}));
  EXPECT_EQ(Main::tp2_candidates("-SETUP-X"), (V{"-SETUP-X.TP2", "X.TP2", "X/-SETUP-X.TP2", "X/X.TP2"}));
  // Without a mod name, never a file at the root of the file system.
  for (const char* base : {"SETUP", "SETUP--MYMOD", "SETUP-", "MYSETUPPER"})
    EXPECT_EQ(Main::tp2_candidates(base), (V{std::string(base) + ".TP2", ".TP2"})) << base;
}

TEST(Setup_name, TheFirstCandidateThatExistsIsQueued) {
  struct Row {
    std::string program;
    std::vector<std::string> files;
    std::string queued;
  } rows[] = {
      {"setup-mymod", {"SETUP-MYMOD.TP2", "MYMOD.TP2", "MYMOD/SETUP-MYMOD.TP2"}, "SETUP-MYMOD.TP2"},
      {"setup-mymod", {"MYMOD.TP2", "MYMOD/SETUP-MYMOD.TP2"}, "MYMOD.TP2"},
      {"setup-mymod", {"MYMOD/SETUP-MYMOD.TP2", "MYMOD/MYMOD.TP2"}, "MYMOD/SETUP-MYMOD.TP2"},
      {"setup-mymod", {"mymod/mymod.tp2"}, "MYMOD/MYMOD.TP2"},  // any case on disk
      {"Setup-My-Mod", {"MY.TP2", "MOD.TP2"}, "MY.TP2"},
      {"setup", {"SETUP.TP2"}, "SETUP.TP2"},
      {"mysetupper", {"MYSETUPPER.TP2"}, "MYSETUPPER.TP2"},
      // Without a mod name the second candidate is ".TP2".
      {"setup--mymod", {".TP2", "MYMOD.TP2"}, ".TP2"},
  };
  for (const Row& r : rows) {
    Setup_folder f(r.program);
    for (const auto& file : r.files) f.file(file);
    auto res = f.run();
    EXPECT_EQ(res.out, f.banner() + f.style() + installed(r.queued) + press_enter) << r.program << " " << r.queued;
    EXPECT_EQ(res.err, "") << r.program;
    EXPECT_EQ(res.code, 0) << r.program;
  }
}

TEST(Setup_name, DebugLogIsNamedAfterTheProgram) {
  Setup_folder f;
  f.file("MYMOD.TP2");
  f.file("MYMOD/SETUP-MYMOD.TP2");
  auto r = f.run();
  EXPECT_NE(r.out.find(installed("MYMOD.TP2")), std::string::npos) << r.out;
  EXPECT_TRUE(ends_with(r.out, press_enter)) << r.out;
  ASSERT_TRUE(::Test::exists(f.game / "SETUP-MYMOD.DEBUG"));
  const std::string log = ::Test::read_file(f.game / "SETUP-MYMOD.DEBUG");
  EXPECT_EQ(log.rfind("Varnu v 20600 Log\n\n ./setup-mymod\n", 0), 0u) << log;
  EXPECT_NE(log.find("[dialog.tlk] claims to be writeable.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\ninstalling MYMOD.TP2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Saving This Log:\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\t\tVarnu Timings\n"), std::string::npos) << log;
}

TEST(Setup_name, NoCandidateGivesTheNotFoundTextAndThePause) {
  for (const char* program : {"setup-mymod", "setup"}) {
    Setup_folder f(program);
    auto r = f.run();
    const std::string base = program == std::string("setup") ? "SETUP" : "SETUP-MYMOD";
    EXPECT_EQ(r.out, f.banner() + "\n\n** ERROR ** [" + base + ".TP2]" + not_found_tail + f.style() + press_enter)
        << program;
    EXPECT_EQ(r.code, 0) << program;
    // Never the argument prompt.
    EXPECT_EQ(r.err, "") << program;
  }
}

TEST(Setup_name, TlkOutputsArePresetAndReplaceTheCommandLine) {
  Setup_folder f;
  // As --tlkout target this folder would fail the writability check.
  fs::create_directories(f.game / "other.tlk");
  auto plain = ::Test::run_varnu({"--tlkout", "other.tlk", "--list-biffs"}, f.game.path(), "", {"TERM=xterm"});
  EXPECT_NE(plain.out.find("ERROR: The file [other.tlk] cannot be written to."), std::string::npos);

  auto r = f.run({"--tlkout", "other.tlk", "--ftlkout", "otherf.tlk", "--list-biffs"});
  EXPECT_EQ(r.out.find("other.tlk"), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string log = ::Test::read_file(f.game / "SETUP-MYMOD.DEBUG");
  EXPECT_NE(log.find("[dialog.tlk] claims to be writeable.\n[dialog.tlk] claims to be a regular file.\n"),
            std::string::npos)
      << log;
}

TEST(Setup_name, StringTablesAreReadFromTheWorkingFolder) {
  Setup_folder f;
  Tlk::tlk mine;
  for (int i = 0; i < 5; ++i) mine.push_back({0, "", 0, 0, "mine " + std::to_string(i)});
  f.game.save_tlk("dialog.tlk", mine);
  f.game.save_tlk("elsewhere.tlk", {{0, "", 0, 0, "other"}});
  // A .TLK argument names dialog.tlk; setup-name mode sets it back.
  auto r = f.run({"elsewhere.tlk", "--string", "4"});
  EXPECT_NE(r.out.find("String #4 is ~mine 4~\n"), std::string::npos) << r.out;
}

TEST(Setup_name, TP2FileOnTheCommandLineIsTheOneQueued) {
  Setup_folder f;
  f.file("MYMOD.TP2");
  f.file("other.tp2");
  auto r = f.run({"other.tp2"});
  EXPECT_EQ(r.out, f.banner() + f.style() + installed("other.tp2") + press_enter);
  EXPECT_EQ(r.code, 0);
}

TEST(Argument_prompt, TheTypedLineRunsTheProgramAgain) {
  ::Test::Temp_dir t;
  // The folder name holds a blank and an apostrophe: the path is quoted.
  const std::string odd = t / "it's a folder";
  fs::create_directories(odd);
  fs::create_symlink(VARNU_EXE, odd + "/foo");
  struct Row {
    std::string path;  // as started
    std::string cwd;
  } starts[] = {{"./foo", odd}, {odd + "/foo", t.path()}};
  for (const Row& s : starts) {
    const std::string banner = "[" + s.path + "] Varnu version 20600\n";
    const std::string prompt = "\nEnter arguments: ";
    auto r = ::Test::run_program(s.path, {s.path}, s.cwd, "--exit\n", {"TERM=xterm"});
    EXPECT_EQ(r.out, banner + prompt + banner) << s.path;
    EXPECT_EQ(r.err, usage()) << s.path;
    EXPECT_EQ(r.code, 0) << s.path;

    r = ::Test::run_program(s.path, {s.path}, s.cwd, "\n", {"TERM=xterm"});
    EXPECT_EQ(r.out, banner + prompt) << s.path;
    EXPECT_EQ(r.code, 4) << s.path;

    // The line goes to the shell unchanged, which removes its quotes; the
    // exit code is the re-run's.
    r = ::Test::run_program(s.path, {s.path}, s.cwd, "'--frobnicate'\n", {"TERM=xterm"});
    EXPECT_EQ(r.out, banner + prompt + banner) << s.path;
    EXPECT_EQ(r.err, usage() + s.path + ": unknown option `--frobnicate'.\n" + usage()) << s.path;
    EXPECT_EQ(r.code, 2) << s.path;
  }
}

TEST(Argument_prompt, TheRestOfTheInputReachesTheReRun) {
  ::Test::Temp_dir t;
  fs::create_symlink(VARNU_EXE, t / "foo");
  // A line of blanks runs the program bare again, which asks in its turn.
  auto r = ::Test::run_program("./foo", {"./foo"}, t.path(), "  \n--exit\n", {"TERM=xterm"});
  const std::string banner = "[./foo] Varnu version 20600\n";
  const std::string prompt = "\nEnter arguments: ";
  EXPECT_EQ(r.out, banner + prompt + banner + prompt + banner);
  EXPECT_EQ(r.code, 0);
}

TEST(Argument_prompt, ArgumentsOrSetupNameModeMeanNoPrompt) {
  ::Test::Temp_dir t;
  fs::create_symlink(VARNU_EXE, t / "foo");
  auto r = ::Test::run_program("./foo", {"./foo", "--nogame"}, t.path(), "--exit\n", {"TERM=xterm"});
  EXPECT_EQ(r.out.find("Enter arguments"), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0);
}
