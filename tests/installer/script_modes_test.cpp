// The script modes of the driver: BAF files compiled into BCS and BCS files
// (or resources of the game) printed as BAF, with --out, run as a process;
// a failed script leaves its target as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../core/load_fixture.h"
#include "../scripts/script_fixture.h"
#include "core/modder.h"
#include "core/tlk.h"
#include "installer/main_run.h"
#include "scripts/dc.h"

namespace {

// Path of the program under test. It stands in brackets at the head of the lines the program
// prints, so the expected text has to be built from it.
const std::string exe = VARNU_EXE;
// Marks the end of the start-up output: after_startup() cuts behind this line. It also pins the
// style to BG, the one that the game folder below leads to.
const std::string style_line = "[" + exe + "] Using scripting style \"BG\"\n";

// An object with twelve zero fields and an empty name. One ends the trigger and three fill the
// action in the text below. The outputs are compared byte for byte, so its blanks and line breaks
// count.
const std::string zero_ob = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";

// The compiled form of "IF True() THEN RESPONSE #100 NoAction() END".
const std::string true_noaction =
    "SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" " + zero_ob + "TR\nCO\nRS\nRE\n100AC\n0" + zero_ob + zero_ob + zero_ob +
    "0 0 0 0 0\"\" \"\" AC\nRE\nRS\nCR\nSC\n";

Tlk::tlk_entry entry(const std::string& text) { return {1, "", 0, 0, text}; }

// A game folder: dialog.tlk, the IDS files in override/, and ARCH.BCS in
// an archive.
struct Game {
  ::Test::Temp_dir dir;
  // Builds the folder in order: the string table and IDS files first, then the archive, whose
  // source is deleted at the end. Entry numbers matter to the tests: "zero" is 0, "one" is 1 and
  // "Hello" is 2.
  Game() {
    ::Test::write_file(dir / "dialog.tlk", Tlk::string_of_tlk({entry("zero"), entry("one"), entry("Hello")}));
    for (const auto& [name, text] : ::Test::base_ids()) ::Test::write_file(dir / ("override/" + name + ".IDS"), text);
    ::Test::write_file(dir / "base/ARCH.BCS", true_noaction);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "out");
    // Packs the folder base into data/, with --nogame because no game needs to be loaded for it.
    auto r = ::Test::run_varnu({"--nogame", "--make-biff", "base"}, dir.path());
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // packing is recorded and the test goes on.
    if (r.code != 0) ADD_FAILURE() << r.out << r.err;
    std::filesystem::remove_all(dir / "base");
  }
  std::string path(const std::string& rel) const { return dir / rel; }
  void write(const std::string& rel, const std::string& text) const { ::Test::write_file(dir / rel, text); }
  std::string read(const std::string& rel) const { return ::Test::read_file(dir / rel); }
  ::Test::Run_result run(std::vector<std::string> args) const {
    return ::Test::run_varnu(args, dir.path(), "", {"TERM=xterm"});
  }
};

// Returns what the program printed after its start-up lines; an empty result means that it had
// nothing to report. If the style line is missing, the test is marked as failed and the whole
// output is returned, so the caller's own comparison still shows it.
std::string after_startup(const ::Test::Run_result& r) {
  auto k = r.out.find(style_line);
  if (k == std::string::npos) {
    ADD_FAILURE() << "no start-up lines in:\n" << r.out;
    return r.out;
  }
  return r.out.substr(k + style_line.size());
}

TEST(ScriptModes, CompilesBafFilesIntoTheOutputFolder) {
  Game g;
  // The two sources differ in layout, folder and case of the extension, yet must give the same
  // bytes. The folder of the source is dropped: scripts/first.baf becomes out/first.bcs.
  g.write("scripts/first.baf", "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n");
  g.write("second.BAF", "IF True() THEN RESPONSE #100 NoAction() END\n");
  auto r = g.run({"--out", "out", "scripts/first.baf", "second.BAF"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(after_startup(r), "");
  EXPECT_EQ(g.read("out/first.bcs"), true_noaction);
  EXPECT_EQ(g.read("out/second.bcs"), true_noaction);
  // Without --out, into the working folder; never listed for uninstall.
  r = g.run({"scripts/first.baf"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.read("first.bcs"), true_noaction);
}

TEST(ScriptModes, LiteralStringsBecomeStringTableEntries) {
  Game g;
  g.write("talk.baf",
          "IF True() THEN RESPONSE #100 DisplayString(Myself,~Hello~) DisplayString(Myself,~Brand new~) END\n");
  auto r = g.run({"talk.baf"});
  EXPECT_EQ(r.code, 0) << r.out;
  // ~Hello~ is already in the table, so of the two literals just "Brand new" counts as unsaved.
  EXPECT_EQ(after_startup(r), "You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n");
  Bcs::script s;
  {
    ::Test::Script_game sg;
    s = sg.read_bcs(g.read("talk.bcs"));
  }
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].responses[0].actions.size(), 2u);
  // "Hello" reuses entry 2; "Brand new" gets the next free number, 3, although this run does not
  // save it.
  EXPECT_EQ(s[0].responses[0].actions[0].action_int1, 2);
  EXPECT_EQ(s[0].responses[0].actions[1].action_int1, 3);
  // The table on disk still has three entries, so this run adds the string at 3 again and saves
  // four.
  r = g.run({"talk.baf", "--tlkout", "dialog.tlk"});
  EXPECT_EQ(r.code, 0) << r.out;
  Tlk::tlk t = Tlk::load_tlk(g.path("dialog.tlk"));
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "Brand new");
}

TEST(ScriptModes, DecompilesBcsFilesAndResources) {
  Game g;
  g.write("mine.bcs", true_noaction);
  auto r = g.run({"mine.bcs", "--out", "out", "ARCH.BCS"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // Only the archive says it was opened.
  const std::string out = after_startup(r);
  // The archive's message must come first, and the single line break counted next leaves no room
  // for a second message.
  EXPECT_EQ(out.rfind("[./DATA/BASE.BIF] ", 0), 0u) << r.out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << r.out;
  const std::string baf = "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n\n";
  EXPECT_EQ(g.read("out/mine.baf"), baf);
  // Not on disk: the resource of the game's archives.
  EXPECT_EQ(g.read("out/ARCH.baf"), baf);
}

TEST(ScriptModes, CommentsUnlessNocom) {
  Game g;
  std::string cre(16, '\0');
  // Puts string number 2 at offset 12, the last four of the 16 bytes. The printed script is
  // expected to show it as ~Hello~ behind the creature's name.
  Util::write_int(cre, 12, 2);
  g.write("override/OGRE.CRE", cre);
  g.write("make.baf", "IF True() THEN RESPONSE #100 CreateCreature(\"OGRE\",[1.2],0) END");
  // Leaves make.bcs in the game folder, which both later runs read; without it they would have
  // nothing to print.
  ASSERT_EQ(g.run({"make.baf"}).code, 0);
  ASSERT_EQ(g.run({"make.bcs", "--out", "out"}).code, 0);
  EXPECT_NE(g.read("out/make.baf").find("CreateCreature(\"OGRE\",[1.2],0)  // ~Hello~\n"), std::string::npos)
      << g.read("out/make.baf");
  ASSERT_EQ(g.run({"make.bcs", "--out", "out", "--nocom"}).code, 0);
  // The line break right after the bracket proves that no comment follows. This run replaces the
  // out/make.baf of the run before.
  EXPECT_NE(g.read("out/make.baf").find("CreateCreature(\"OGRE\",[1.2],0)\n"), std::string::npos);
}

TEST(ScriptModes, BafFailureEndsTheRunAndKeepsTheTarget) {
  Game g;
  // Old contents are put in place first, so that a target emptied or half written before the
  // failure would be noticed.
  g.write("out/bad.bcs", "old bcs");
  g.write("out/quote.bcs", "old bcs");
  g.write("bad.baf", "IF True( THEN END");
  // The five-tilde delimiters let the string hold double quotes. It parses, and fails when the BCS
  // text is written, since strings there are enclosed in double quotes.
  g.write("quote.baf", "IF Acquired(~~~~~say \"hi\"~~~~~) THEN END");
  g.write("later.bcs", true_noaction);
  auto r = g.run({"--out", "out", "bad.baf", "later.bcs"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("ERROR: problem loading [bad.baf]: Parsing.Parse_error\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFATAL ERROR: Parsing.Parse_error\n"), std::string::npos) << r.out;
  EXPECT_EQ(g.read("out/bad.bcs"), "old bcs");
  // The later blocks do not run.
  EXPECT_FALSE(::Test::exists(g.path("out/later.baf")));
  // A string that no BCS text can hold is refused, naming the script.
  r = g.run({"--out", "out", "quote.baf"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("ERROR: problem loading [quote.baf]: Failure(\"cannot write the string [say \"hi\"] into "
                       "script [quote.baf]: it holds a double quote\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(g.read("out/quote.bcs"), "old bcs");
}

TEST(ScriptModes, BcsFailuresAreReportedAndSkipped) {
  Game g;
  g.write("out/unknown.baf", "old baf");
  // Well-formed, but its trigger number 12345 (0x3039) has no name in the IDS files, so it fails
  // at printing rather than at parsing.
  g.write("unknown.bcs", "SC\nCR\nCO\nTR\n12345 0 0 0 0 \"\" \"\" " + zero_ob + "TR\nCO\nRS\nRS\nCR\nSC\n");
  g.write("broken.bcs", "SC\nCR\n");
  g.write("good.bcs", true_noaction);
  auto r = g.run({"--out", "out", "unknown.bcs", "broken.bcs", "missing.bcs", "good.bcs"});
  // Unlike a bad BAF file, a bad BCS file does not change the exit code, and good.bcs, last in the
  // list, is still printed.
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string out = after_startup(r);
  EXPECT_NE(out.find("Cannot resolve trigger 0x3039\nERROR: problem printing script [unknown]: Not_found\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: parsing [broken.bcs]: Parsing.Parse_error\n"
                     "ERROR: problem handling [broken]: Parsing.Parse_error\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: problem handling [missing]: Failure(\"resource [missing.BCS] not found for 'decompile "
                     "BCS command'\")\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(g.read("out/unknown.baf"), "old baf");
  EXPECT_FALSE(::Test::exists(g.path("out/broken.baf")));
  EXPECT_EQ(g.read("out/good.baf"), "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n\n");
}

// The failures that a command line cannot bring about (a game without a
// script style, a modder check at FAIL), run in-process.
TEST(ScriptModes, WriterFailuresKeepTheTarget) {
  ::Test::Script_game sg;
  ::Test::Temp_dir work;
  // The script is named without a folder, so x.baf and x.bcs are looked up in the working folder,
  // which has to be this one.
  Cwd here(work.path());
  ::Test::write_file(work / "x.baf", "IF True() THEN RESPONSE #1 CreateCreature(\"NOSUCH\",[0.0],0) END");
  ::Test::write_file(work / "x.bcs", "old");
  Main::Options o;
  o.baf_list = {"x.baf"};
  Log_capture log;
  // The flag is global and outlives the call, so it is cleared by hand before the second half,
  // where the same script must fail for its missing style instead.
  Util::modder_mode = true;
  Modder::set_modder({{"MISSING_RESREF", "FAIL"}});
  EXPECT_EQ(::Test::error_of([&] { Main::Modes::compile_baf_files(o, sg.game()); }).rfind("Modder.Modder_error", 0),
            0u);
  Util::modder_mode = false;
  EXPECT_EQ(::Test::read_file(work / "x.bcs"), "old");
  sg.game().script_style = Load::script_style::NoStyle;
  EXPECT_EQ(::Test::error_of([&] { Main::Modes::compile_baf_files(o, sg.game()); }),
            "Failure(\"No scripting style specified.\")");
  EXPECT_EQ(::Test::read_file(work / "x.bcs"), "old");
  EXPECT_NE(log.text().find("ERROR: problem loading [x.baf]: Failure(\"No scripting style specified.\")\n"),
            std::string::npos)
      << log.text();
}

TEST(ScriptModes, ReprintsDialogueActions) {
  ::Test::Script_game sg;
  Log_capture log;
  // The text is parsed and printed anew: extra blanks go, and every action ends up on a line of
  // its own.
  EXPECT_EQ(Main::reprint_d_action("SetGlobal( \"a\" , \"GLOBAL\" , 1 ) DestroySelf()", nullptr),
            "SetGlobal(\"a\",\"GLOBAL\",1)\nDestroySelf()\n");
  Bcs::strref_printer p = [](std::int32_t n) { return "#" + std::to_string(n); };
  EXPECT_EQ(Main::reprint_d_action("DisplayString(Myself,3)", &p), "DisplayString(Myself,#3)\n");
  // Text that cannot be resolved comes back as it was, without the line break added to reprinted
  // actions.
  EXPECT_EQ(Main::reprint_d_action("NoSuchAction()", nullptr), "NoSuchAction()");
  // The failed call above must also have left no error context behind.
  EXPECT_EQ(Util::context_depth(), 0u);
}

}  // namespace
