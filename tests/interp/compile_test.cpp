// COMPILE and EXTEND_TOP / EXTEND_BOTTOM installed through the harness:
// what they write, the translation files they load (AUTO_TRA, USING), the
// frames they pop on every path, and a source that cannot be read or
// compiled.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "../scripts/script_fixture.h"
#include "dsl_write.h"
#include "core/modder.h"
#include "scripts/dc.h"

using namespace Dsl;

namespace {

// This script shows the text @1, so it compiles only where a translation file supplies that
// string. Tests use it to find out which file was loaded.
const char* say_hello =
    "IF\n  True()\nTHEN\n  RESPONSE #100\n    DisplayString(Myself,@1)\nEND\n";
// This one needs no strings and compiles without translations. Its Global trigger leaves GLOBALx
// in the compiled text, which tests can search for.
const char* do_nothing =
    "IF\n  Global(\"x\",\"GLOBAL\",1)\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n";

// A game with the IDS files scripts need, in override.
struct Scripts : ::testing::Test {
  // Prepares the sources in mymod, outside override, so that a file found in override under a
  // script's name comes from the run. x.tra supplies the @1 that x.baf needs.
  Scripts() {
    game.basic();
    for (const auto& [name, text] : ::Test::base_ids()) game.write("override/" + name + ".IDS", text);
    game.write("mymod/x.baf", say_hello);
    game.write("mymod/y.baf", do_nothing);
    game.write("mymod/x.tra", "@1 = ~Hello~");
  }
  std::string read(const std::string& rel) const { return ::Test::read_file(game / rel); }
  bool exists(const std::string& rel) const { return ::Test::exists(game / rel); }
  // Runs the actions as one component in this test's game. Calling it again continues with the
  // files the previous run left, as several tests need. Flags and languages are empty unless a
  // test is about them.
  Harness::Result install(Acts actions, Harness::Options o = {}, Tp::list<Tp::tp_flag> flags = {},
                          Tp::list<Tp::tp_lang> languages = {}) {
    return Harness::run(game.path(), Harness::one_component(std::move(actions), flags, languages), 0, o);
  }
  // The blocks of a compiled script, without its first and last SC line.
  static std::string blocks(const std::string& bcs) {
    // The markers take three bytes at either end, hence the 3 and the 6; an empty script SC, SC
    // gives an empty text. The expectation does not stop the test, so a malformed script is
    // reported with its contents first.
    EXPECT_TRUE(bcs.starts_with("SC\n") && bcs.ends_with("SC\n")) << bcs;
    return bcs.substr(3, bcs.size() - 6);
  }
  Game_dir game;
};

// Prints the depth of the translation stack after the component.
Harness::Options show_frames(bool modder = false) {
  // The depth is printed after the run, also when it failed, and so is the last line of the
  // output. A depth of 1 means that the frames pushed by the action were popped again.
  Harness::Options o;
  o.modder = modder;
  o.after = [] { Util::log_and_print("frames %d\n", static_cast<int>(Dc::tra_stack.size())); };
  return o;
}

// The test game starts with three strings, so this line stands for exactly one new string.
const std::string saved_tlk = "[dialog.tlk] created, 4 string entries\n";

TEST_F(Scripts, ExtendBottomOfAMissingScriptWritesTheSourceAlone) {
  // The target does not exist beforehand, so the result holds the source's block alone and the
  // file is recorded for uninstalling.
  Harness::Result r = install({EXTEND_BOTTOM("ar0602.bcs", "mymod/x.baf", {}, {"mymod/x.tra"})}, show_frames());
  EXPECT_EQ(r.out,
            "Extending game scripts ...\n"
            "[mymod/x.tra] has 1 translation strings\n"
            "Extended script [ar0602.bcs] with [mymod/x.baf]\n"
            "5 characters, 1 entries added to DIALOG.TLK\n" +
                saved_tlk + "frames 1\n");
  EXPECT_EQ(r.code, 0) << r.failure;
  // The new string got the next free index, 3.
  EXPECT_EQ(read("override/ar0602.bcs"),
            "SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\nRS\nRE\n100AC\n151OB\n"
            "0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nOB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\nOB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"
            "3 0 0 0 0\"\" \"\" AC\nRE\nRS\nCR\nSC\n");
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "override/ar0602.bcs\n");
}

TEST_F(Scripts, ExtendTopAndBottomPutTheSourceBeforeOrAfterTheTarget) {
  // Two extensions of missing scripts give each source's compiled block by itself, to be used as
  // building blocks for the expected results.
  install({EXTEND_BOTTOM("x.bcs", "mymod/x.baf", {}, {"mymod/x.tra"}), EXTEND_BOTTOM("y.bcs", "mymod/y.baf")});
  const std::string x = blocks(read("override/x.bcs")), y = blocks(read("override/y.bcs"));
  ASSERT_FALSE(x.empty());
  // If the two blocks were equal, the comparisons below could not tell before from after.
  ASSERT_NE(x, y);
  ::Test::write_file(game / "override/ar0602.bcs", read("override/x.bcs"));
  Harness::Result r = install({EXTEND_TOP("ar0602.bcs", "mymod/y.baf")});
  EXPECT_EQ(r.code, 0) << r.failure;
  // The target held x, so EXTEND_TOP gives y then x. The EXTEND_BOTTOM that follows adds y once
  // more at the end: y, x, y.
  EXPECT_EQ(read("override/ar0602.bcs"), "SC\n" + y + x + "SC\n");
  r = install({EXTEND_BOTTOM("ar0602.bcs", "mymod/y.baf")});
  EXPECT_EQ(read("override/ar0602.bcs"), "SC\n" + y + x + y + "SC\n");
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "override/ar0602.bcs\n");
  // The first run's backup still stands in the folder, so the second one
  // takes the dotted name.
  EXPECT_EQ(read("backup/0/MAPPINGS.0"), "override/ar0602.bcs backup/0/override.ar0602.bcs\n");
  // The backup holds the target as it stood before the last run, with y on top of x, and not the
  // original script.
  EXPECT_EQ(blocks(read("backup/0/override.ar0602.bcs")), y + x);
}

TEST_F(Scripts, ExtendRegexpTakesEveryMatchingIndexResourceLastFirst) {
  // Three names match ar06, one of them an .are: the expression selects by name, and the resource
  // type does not matter. ar0700 is there to be left out.
  game.add_biff("data/scripts.bif", {{"ar0601.bcs", "SC\nSC\n"}, {"ar0602.bcs", "SC\nSC\n"}, {"ar0603.are", "SC\nSC\n"},
                                     {"ar0700.bcs", "SC\nSC\n"}});
  // Adds an index entry whose name contains a path. It matches the expression too, but must be
  // skipped with a warning.
  Key::resource bad = game.key.resources.front();
  bad.res_name = "AR06/..";
  game.key.resources.push_back(bad);
  // The lookup table is built from the resource list, so it has to be rebuilt after the list has
  // grown and before the key is saved.
  game.key.resource_table = Key::build_table(game.key.resources);
  game.save_key();
  // The targets are taken in the reverse of the index's order.
  std::string extended;
  // The expected lines are built from the index itself, so the test does not depend on the order
  // in which add_biff stores its files. The entry with the path is left out, as it is not
  // extended.
  for (auto it = game.key.resources.rbegin(); it != game.key.resources.rend(); ++it) {
    const std::string name = it->res_name + "." + Key::ext_of_key(it->res_type);
    if (name.starts_with("AR06") && name.find('/') == std::string::npos)
      extended += "Extended script [" + name + "] with [mymod/y.baf]\n";
  }
  Harness::Result r = install({EXTEND_TOP("ar06", "mymod/y.baf", {}, {}, true)});
  const std::regex expected(
      "Extending game scripts \\.\\.\\.\n"
      "WARNING: the resource \\[AR06/\\.\\.\\.BCS\\] is not extended: [^\n]*\n"
      "Warning at src/interp/tpwork_copy\\.cpp\\.[0-9]+\n"
      "\\[\\./DATA/SCRIPTS\\.BIF\\] 108 bytes, 4 files, 0 tilesets\n");
  // This must hold before going on: the next line cuts the extended lines off by their length to
  // match the rest against the pattern.
  ASSERT_TRUE(r.out.ends_with(extended)) << r.out;
  EXPECT_TRUE(std::regex_match(r.out.substr(0, r.out.size() - extended.size()), expected)) << r.out;
  EXPECT_NE(extended.find("AR0603.ARE"), std::string::npos);
  EXPECT_TRUE(r.warnings);
  for (const char* f : {"override/AR0601.BCS", "override/AR0602.BCS", "override/AR0603.ARE"})
    EXPECT_NE(read(f).find("GLOBALx"), std::string::npos) << f;
  EXPECT_FALSE(exists("override/AR0700.BCS"));
}

// One source has a syntax error and the other does not exist. Outside modder mode both end as
// warnings: the run goes on to the PRINT with exit code 0, the target keeps its bytes, and the
// "Extended script" line is printed all the same.
TEST_F(Scripts, ASourceThatCannotBeReadOrCompiledLeavesTheTargetsAsTheyWereWithAnError) {
  game.write("mymod/bad.baf", "IF True( THEN END");
  ::Test::write_file(game / "override/ar0602.bcs", "SC\nSC\n");
  for (const char* source : {"mymod/bad.baf", "mymod/none.baf"}) {
    // The USING file pushes a translation frame before the source is read, so the frame count
    // shows that the error path pops it too.
    Harness::Result r = install({EXTEND_BOTTOM("ar0602.bcs", source, {}, {"mymod/x.tra"}), PRINT("after")}, show_frames());
    EXPECT_EQ(r.code, 0) << source << r.failure;
    EXPECT_TRUE(r.warnings) << source;
    EXPECT_NE(r.out.find("Extended script [ar0602.bcs] with [" + std::string(source) + "]\n\nafter\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("frames 1\n")) << r.out;
    EXPECT_EQ(read("override/ar0602.bcs"), "SC\nSC\n");

    // In modder mode the failure goes on, and the frame is popped all the
    // same.
    r = install({EXTEND_BOTTOM("ar0602.bcs", source, {}, {"mymod/x.tra"})}, show_frames(true));
    EXPECT_EQ(r.code, 1) << source;
    EXPECT_TRUE(r.out.ends_with("frames 1\n")) << r.out;
  }
}

TEST_F(Scripts, APatchFailureOnTheSourceFailsTheExtension) {
  ::Test::write_file(game / "override/ar0602.bcs", "SC\nSC\n");
  // A failing patch is treated more strictly than a source that does not compile: it fails the
  // action even outside modder mode. One stop line comes from the inner Fail and one from the
  // extension. The target is untouched and the frame is popped.
  Harness::Result r = install({EXTEND_BOTTOM("ar0602.bcs", "mymod/y.baf", {INNER_ACTION({Fail("bad")})}, {"mymod/x.tra"})},
                              show_frames());
  EXPECT_EQ(r.out,
            "Extending game scripts ...\n[mymod/x.tra] has 1 translation strings\n"
            "FAILURE:\nbad\nStopping installation because of error.\n"
            "ERROR: [mymod/y.baf] -> [ar0602.bcs] Patching Failed (EXTEND_TOP/BOTTOM)\n"
            "Stopping installation because of error.\nframes 1\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(read("override/ar0602.bcs"), "SC\nSC\n");
}

TEST_F(Scripts, ExtendPatchesTheSourceFirst) {
  game.write("mymod/v.baf", "IF\n  Global(\"%var%\",\"GLOBAL\",1)\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n");
  // Once %var% has become x, the source has the same text as y.baf, so equal compiled files prove
  // that the patches ran before compiling.
  Harness::Result r = install({OUTER_SPRINT("var", "x"), EXTEND_BOTTOM("v.bcs", "mymod/v.baf", {EVALUATE_BUFFER()}),
                               EXTEND_BOTTOM("y.bcs", "mymod/y.baf")});
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(read("override/v.bcs"), read("override/y.bcs"));
}

TEST_F(Scripts, UsingNamesTheLanguagesFolderAndAutoTraTheSourcesFile) {
  game.write("mymod/english/x.tra", "@1 = ~Hello in English~");
  game.write("mymod/tra/english/extra.tra", "@2 = ~more~");
  // %s is replaced by the language's folder, english, in both paths. AUTO_TRA then looks for a
  // file with the source's base name, and it is loaded before the one from USING. The x.tra
  // directly in mymod is not used.
  Harness::Result r = install({EXTEND_BOTTOM("ar0602.bcs", "mymod/x.baf", {}, {"mymod/tra/%s/extra.tra"})},
                              show_frames(), {AUTO_TRA("mymod/%s")}, {LANGUAGE("English", "english")});
  EXPECT_EQ(r.out,
            "Using Language [English]\n"
            "Extending game scripts ...\n"
            "[mymod/english/x.TRA] has 1 translation strings\n"
            "[mymod/tra/english/extra.tra] has 1 translation strings\n"
            "Extended script [ar0602.bcs] with [mymod/x.baf]\n"
            "16 characters, 1 entries added to DIALOG.TLK\n" +
                saved_tlk + "frames 1\n");
  const Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
  // Three strings were there before, and @1 is the new one at index 3. The unused @2 was loaded
  // but not added.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "Hello in English");
}

TEST_F(Scripts, SetupTraFindingsFollowTheModderSetting) {
  Harness::Options o = show_frames(true);
  // No translation file is given, which modder mode reports as a finding. y.baf uses no strings,
  // so it still compiles.
  Harness::Result r = install({EXTEND_BOTTOM("y.bcs", "mymod/y.baf")}, o);
  const std::regex warned(
      "Extending game scripts \\.\\.\\.\n"
      "WARNING: EXTEND\\* mymod/y\\.baf with strings from setup\\.tra\n"
      "Warning at src/core/modder\\.cpp\\.[0-9]+\n"
      "(\\[[A-Za-z./]+\\] parsed\n)*"
      "Extended script \\[y\\.bcs\\] with \\[mymod/y\\.baf\\]\nframes 1\n");
  EXPECT_TRUE(std::regex_match(r.out, warned)) << r.out;
  // The hook changes how the finding is treated: with FAIL the same message becomes the failure
  // that ends the run, and the frame is still popped. The options keep modder mode on from above.
  o.before = [] { Modder::set_modder({{"SETUP_TRA", "FAIL"}}); };
  r = install({EXTEND_BOTTOM("y.bcs", "mymod/y.baf")}, o);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.failure, "Modder.Modder_error(\"WARNING: EXTEND* mymod/y.baf with strings from setup.tra\n\")");
  EXPECT_TRUE(r.out.ends_with("frames 1\n")) << r.out;
}

// ---------------------------------------------------------------------------
// COMPILE

const char* new_d = "BEGIN mydlg\nIF ~True()~ THEN BEGIN s SAY @1\n  IF ~~ THEN EXIT\nEND\n";

TEST_F(Scripts, CompileOfAFolderCountsAndCompilesItsDAndBafFiles) {
  game.write("mymod/dlg/a.d", new_d);
  game.write("mymod/dlg/b.baf", say_hello);
  game.write("mymod/dlg/c.txt", "not a source");
  game.write("mymod/dlg/a.tra", "@1 = ~Hi there~");
  Harness::Result r = install({COMPILE({"mymod/dlg"}, {"mymod/x.tra"})}, show_frames());
  EXPECT_EQ(r.code, 0) << r.failure << r.out;
  EXPECT_EQ(r.out,
            "Compiling 1 dialogue file and 1 script ...\n"
            "[mymod/x.tra] has 1 translation strings\n"
            "Processing 1 dialogues/scripts ...\n"
            "Adding MYDLG to internal list of available DLGs\n"
            "[MYDLG.DLG] saved\t1 states, 1 trans, 1 strig, 0 ttrig, 0 actions\n"
            "5 characters, 1 entries added to DIALOG.TLK\n" +
                saved_tlk + "frames 1\n");
  EXPECT_TRUE(exists("override/b.bcs"));
  EXPECT_TRUE(exists("override/MYDLG.dlg"));
  EXPECT_FALSE(exists("override/c.bcs"));
  // The script is recorded before the dialogue although a.d comes first by name, because dialogues
  // are written together after the sources have been read.
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "override/b.bcs\noverride/MYDLG.dlg\n");
  // Both took @1 from x.tra: one new string.
  const Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "Hello");
}

TEST_F(Scripts, CompileCountsEachKind) {
  game.write("mymod/a.d", new_d);
  game.write("mymod/b.d", "BEGIN other\nIF ~~ THEN BEGIN s SAY ~x~ IF ~~ THEN EXIT END\n");
  struct Row {
    Tp::text_list files;
    const char* line;
  };
  // A kind that does not occur is left out of the line, and the plural starts at 2. A file that is
  // neither kind, such as x.tra, is not counted and does not fail the run.
  for (const Row& row : {Row{{"mymod/x.baf"}, "Compiling 1 script ...\n"},
                         Row{{"mymod/x.baf", "mymod/y.baf"}, "Compiling 2 scripts ...\n"},
                         Row{{"mymod/a.d", "mymod/b.d"}, "Compiling 2 dialogue files ...\n"},
                         Row{{"mymod/x.tra"}, "Compiling ...\n"}}) {
    Harness::Result r = install({COMPILE(row.files, {"mymod/x.tra"})});
    EXPECT_TRUE(r.out.starts_with(row.line)) << r.out;
    EXPECT_EQ(r.code, 0) << r.failure << r.out;
  }
}

TEST_F(Scripts, AutoTraLoadsTheFilesOwnTranslationsForItAlone) {
  game.write("mymod/english/x.tra", "@1 = ~Hello from x.tra~");
  game.write("mymod/english/y.tra", "@1 = ~Hello from y.tra~");
  game.write("mymod/z.baf", say_hello);
  // The frame with x.tra is popped before z.baf is compiled, so z.baf cannot borrow its @1 and
  // fails. The y.tra in the same folder is not tried for it. x.bcs was written before the failure
  // and stays.
  Harness::Result r = install({COMPILE({"mymod/x.baf", "mymod/z.baf"})}, show_frames(), {AUTO_TRA("mymod/%s")},
                              {LANGUAGE("English", "english")});
  // z.baf has no translation of its own: @1 is missing for it.
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("[mymod/english/x.TRA] has 1 translation strings\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: compiling [mymod/z.baf]!\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("frames 1\n")) << r.out;
  EXPECT_TRUE(exists("override/x.bcs"));
  EXPECT_FALSE(exists("override/z.bcs"));
}

TEST_F(Scripts, WithoutTranslationsTheSetupTraFindingNamesTheFile) {
  // The finding is about the missing translation file, not about missing strings: y.baf uses none,
  // so the warning comes but the compile succeeds.
  Harness::Result r = install({COMPILE({"mymod/y.baf"})}, show_frames(true));
  EXPECT_NE(r.out.find("WARNING: COMPILE mymod/y.baf with strings from setup.tra\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.warnings);
  EXPECT_EQ(r.code, 0) << r.failure;
}

TEST_F(Scripts, CompileEvaluateBufferSubstitutesTheSource) {
  game.write("mymod/v.baf", "IF\n  Global(\"%var%\",\"GLOBAL\",1)\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n");
  game.write("v.baf", "IF\n  Global(\"%var%\",\"GLOBAL\",1)\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n");
  // Two sources with the same base name, one in mymod and one in the game folder, both write
  // override/v.bcs. The uninstall list below names that file once.
  Harness::Result r = install({OUTER_SPRINT("var", "x"), COMPILE({"mymod/v.baf", "v.baf"}, {}, true),
                               COMPILE({"mymod/y.baf"})});
  EXPECT_EQ(r.code, 0) << r.failure << r.out;
  // With %var% replaced by x, the text equals y.baf, so the compiled scripts must match.
  EXPECT_EQ(read("override/v.bcs"), read("override/y.bcs"));
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "override/v.bcs\noverride/y.bcs\n");
}

TEST_F(Scripts, AFailedCompileLeavesNoDialogueForALaterOne) {
  game.write("mymod/a.d", new_d);
  game.write("mymod/bad.baf", "IF True( THEN END");
  Harness::Options o = show_frames();
  o.continue_on_error = true;
  // a.d is read before bad.baf fails, so MYDLG is already pending at that point. With
  // continue_on_error the second COMPILE still runs, and it must write y.bcs without also saving
  // the dialogue left from the first.
  Harness::Result r = install({COMPILE({"mymod/a.d", "mymod/bad.baf"}, {"mymod/x.tra"}), COMPILE({"mymod/y.baf"})}, o);
  EXPECT_NE(r.out.find("ERROR: compiling [mymod/bad.baf]!\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("frames 1\n")) << r.out;
  EXPECT_TRUE(exists("override/y.bcs"));
  EXPECT_FALSE(exists("override/MYDLG.dlg"));
}

}  // namespace
