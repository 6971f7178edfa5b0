// The COPY family installed through the harness: the pairs of each form,
// the per-file variables, the conditions and the change test, inlined
// results, deferred writes (COPY_RANDOM), folder copies, COPY_LARGE,
// COPY_ALL_GAM_FILES, and the backups that let a restore give the game
// back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "dsl_write.h"
#include "interp/tpwork_kinds.h"

using namespace Dsl;

namespace {

// A game with three swords and an axe in an archive, and an override
// folder.
struct Game : Written_game {
  // The set-up shared by the tests that use the fixture. snap() comes last, once the archive and
  // the folder are on disk. A test that writes more files and later calls expect_restored() calls
  // snap() again first, so that its own files belong to the state to be given back.
  Game() {
    // The resources are stored out of name order, so a copy in name order cannot simply be
    // following the archive. Their texts differ, which tells a test where a copied file came from.
    // The texts take 11 + 11 + 6 + 12 = 40 bytes; with a 20-byte header and four 16-byte entries
    // that gives the 124 bytes in `opened`.
    game.add_biff("data/items.bif", {{"sw1h03.itm", "third sword"},
                                     {"sw1h01.itm", "first sword"},
                                     {"ax1h01.itm", "an axe"},
                                     {"sw1h02.itm", "second sword"}});
    game.basic();
    // A copy does not create its target folder: the test with nowhere/x.itm shows it failing when
    // the folder is absent.
    std::filesystem::create_directories(game / "override");
    snap();
  }
};

using Copying = Game;

// Printed when the archive is first opened (no debug log is open).
const std::string opened = "[./DATA/ITEMS.BIF] 124 bytes, 4 files, 0 tilesets\n";

// The lower-case pattern has to find index names in upper case, and the files are written under
// the names as the index spells them.
TEST_F(Copying, RegexpCopiesEveryMatchingIndexResourceOnceInNameOrder) {
  // The archive line follows the count because the matches are found in the index alone; the
  // archive is opened when the first resource is read.
  Harness::Result r = install(game, {COPY_EXISTING_REGEXP("sw1h0", "override")});
  EXPECT_EQ(r.out, "Copying 3 files ...\n" + opened);
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(read("override/SW1H01.ITM"), "first sword");
  EXPECT_EQ(read("override/SW1H02.ITM"), "second sword");
  EXPECT_EQ(read("override/SW1H03.ITM"), "third sword");
  // The axe lies in the same archive but does not match, so opening an archive must not bring its
  // other resources along.
  EXPECT_FALSE(exists("override/AX1H01.ITM"));
  EXPECT_EQ(uninstall_list(), "override/SW1H01.ITM\noverride/SW1H02.ITM\noverride/SW1H03.ITM\n");
  // Checked before the second install, so that the next run starts again from a game without the
  // three files.
  expect_restored();

  // The order the files are handled in, and the variables each one sets.
  r = install(game, {COPY_EXISTING_REGEXP("SW1H0[12]", "override")
                         .patch({PATCH_PRINT("%SOURCE_FILE% %SOURCE_RES% %SOURCE_EXT% %DEST_FILESPEC% %SOURCE_SIZE%")})});
  // The archive line appears again because the second install opens it anew. %SOURCE_SIZE% is the
  // length of the text: 11 for "first sword", 12 for "second sword". With a regexp,
  // %DEST_FILESPEC% is the full target path, unlike the plain COPY to a folder further down, where
  // it stays as written.
  EXPECT_EQ(r.out,
            "Copying and patching 2 files ...\n" + opened +
            "\nSW1H01.ITM SW1H01 ITM override/SW1H01.ITM 11\n"
            "\nSW1H02.ITM SW1H02 ITM override/SW1H02.ITM 12\n");
}

// One name is known both to the index and to the folder, the other to the folder alone. Two
// sources with an overlap must give two files, not three.
TEST_F(Copying, RegexpFoundInTheIndexAndInOverrideIsCopiedOnce) {
  game.write("override/sw1h01.itm", "override sword");
  game.write("override/sw1h09.itm", "a new sword");
  Harness::Result r = install(game, {COPY_EXISTING_REGEXP("sw1h0[19]", "override").glob()});
  // `opened` is missing here: the file in override wins over the indexed resource of the same
  // name, so the archive is not read.
  EXPECT_EQ(r.out, "Copying 2 files ...\n");
  EXPECT_EQ(read("override/sw1h01.itm"), "override sword");
  EXPECT_EQ(read("override/sw1h09.itm"), "a new sword");
}

// With no match the pattern itself is taken as a resource name with an empty extension, hence
// "zz." and a count of 1 instead of 0. The ordinary lookup then fails, so a mistyped pattern stops
// the install and does not pass as an empty copy.
TEST_F(Copying, RegexpMatchingNothingFailsAsAMissingResource) {
  Harness::Result r = install(game, {COPY_EXISTING_REGEXP("zz", "override")});
  EXPECT_EQ(r.out,
            "Copying 1 file ...\n"
            "\nERROR locating resource for 'COPY'\n"
            "Resource [zz.] not found in KEY file:\n\t[./chitin.key]\n"
            "Stopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"resource [zz.] not found for 'COPY'\")");
}

TEST_F(Copying, AnIndexNameHoldingASeparatorIsNotCopied) {
  // An index naming a resource "SW1H/../X": joined to the target folder it
  // would write elsewhere.
  Key::resource bad = game.key.resources.front();
  // `bad` is a copy of a real entry, so its type and its place in the archive stay valid and the
  // name is the single reason to refuse it.
  bad.res_name = "SW1H/../";
  game.key.resources.push_back(bad);
  // The backslash is tried as well as the slash, because either may act as a separator depending
  // on the platform.
  bad.res_name = "SW1H\\X";
  game.key.resources.push_back(bad);
  // The lookup table is built from the resource list, so it has to be rebuilt after the two
  // additions and before the key is saved.
  game.key.resource_table = Key::build_table(game.key.resources);
  game.save_key();
  Harness::Result r = install(game, {COPY_EXISTING_REGEXP("sw1h", "override")});
  // Five names match "sw1h". The two bad ones are dropped before the count is printed, so the
  // warnings come first and the count is 3. A regular expression is used because the warning ends
  // with a source line number that changes whenever the copy code is edited.
  const std::regex expected(
      "WARNING: the resource \\[SW1H/\\.\\./\\.ITM\\] is not copied: a name holding \"/\" or \"\\\\\" could lead "
      "outside its folder\n"
      "Warning at src/interp/tpwork_copy\\.cpp\\.[0-9]+\n"
      "WARNING: the resource \\[SW1H\\\\X\\.ITM\\] is not copied: [^\n]*\n"
      "Warning at src/interp/tpwork_copy\\.cpp\\.[0-9]+\n"
      "Copying 3 files \\.\\.\\.\n\\[\\./DATA/ITEMS\\.BIF\\] 124 bytes, 4 files, 0 tilesets\n");
  EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
  // A refused name is a warning and not a failure: the exit code stays 0, the warning flag is set
  // and the three good files are still installed.
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.warnings);
  EXPECT_EQ(uninstall_list(), "override/SW1H01.ITM\noverride/SW1H02.ITM\noverride/SW1H03.ITM\n");
}

TEST_F(Copying, ADiskFileToAFolderTakesItsNameAndSetsTheVariablesAsWritten) {
  game.write("mymod/a.itm", "mine");
  // The target is a folder, so the file goes to override/a.itm, yet the patch sees both variables
  // as "override", the target text given in the action. A patch that needs the final name cannot
  // take it from them.
  Harness::Result r = install(game, {COPY("mymod/a.itm", "override").patch({PATCH_PRINT("%DEST_FILESPEC% %DEST_FILE%")})});
  EXPECT_EQ(r.out, "Copying and patching 1 file ...\n\noverride override\n");
  EXPECT_EQ(read("override/a.itm"), "mine");
  EXPECT_EQ(uninstall_list(), "override/a.itm\n");
}

// The first install overwrites a file that was there before, so a restore needs its old contents
// and not just a list of files to delete. The second uses plus(), which writes the files but
// leaves no trace for a restore.
TEST_F(Copying, AnExistingTargetIsBackedUpAndPlusMakesNoRecord) {
  game.write("override/sw1h01.itm", "older sword");
  snap();
  Harness::Result r = install(game, {COPY_EXISTING("sw1h02.itm", "override/sw1h01.itm")});
  EXPECT_EQ(read("override/sw1h01.itm"), "second sword");
  EXPECT_EQ(read("backup/0/sw1h01.itm"), "older sword");
  // The mapping pairs the overwritten file with its saved copy; the restore needs both paths,
  // since the backup folder keeps the bare file name.
  EXPECT_EQ(read("backup/0/MAPPINGS.0"), "override/sw1h01.itm backup/0/sw1h01.itm\n");
  expect_restored();

  // One target exists and the other is new, which covers both kinds of record: the mapping for an
  // overwritten file and the list entry for a created one. Both records stay empty, so no restore
  // is checked afterwards.
  r = install(game, {COPY_EXISTING("sw1h02.itm", "override/sw1h01.itm").plus(),
                     COPY_EXISTING("sw1h03.itm", "override/new.itm").plus()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read("override/sw1h01.itm"), "second sword");
  EXPECT_EQ(read("override/new.itm"), "third sword");
  EXPECT_EQ(uninstall_list(), "");
  EXPECT_EQ(read("backup/0/MAPPINGS.0"), "");
}

TEST_F(Copying, ButOnlyIfItChangesWritesNothingForAnUnchangedFile) {
  // This patch sets a variable and leaves the buffer alone, so the file counts as patched but
  // unchanged.
  const Patches no_op{SET("x", N(1))};
  Harness::Result r = install(game, {COPY_EXISTING("sw1h01.itm", "override").patch(no_op).when({BUT_ONLY()})});
  // The archive is opened even though nothing is written, because the contents must be read and
  // patched before they can be compared.
  EXPECT_EQ(r.out, "Copying and patching 1 file ...\n" + opened);
  EXPECT_FALSE(exists("override/sw1h01.itm"));
  EXPECT_EQ(uninstall_list(), "");

  // Without it the unchanged file is written; --debug-change says so.
  Harness::Options o;
  // The debug switch is set through the harness hook, and the same options object is used again
  // below with a different hook.
  o.before = [] { Tp::debug_change = true; };
  r = install(game, {COPY_EXISTING("sw1h01.itm", "override").patch(no_op)}, o);
  EXPECT_EQ(r.out,
            "Copying and patching 1 file ...\n" + opened +
            "Patches on [sw1h01.itm]  ->[sw1h01.itm]   don't alter the file\n");
  EXPECT_EQ(read("override/sw1h01.itm"), "first sword");
  EXPECT_EQ(uninstall_list(), "override/sw1h01.itm\n");
  expect_restored();

  // With --debug-boiic both outcomes are told.
  game.write("mymod/v.txt", "%v%");
  o.before = [] { Tp::debug_boiic = true; };
  // The first copy is unchanged and so skipped. In the second, %v% becomes "value", so the buffer
  // differs and the file is written. It comes from disk, which is why the archive line appears
  // once.
  r = install(game,
              {OUTER_SPRINT("v", "value"), COPY_EXISTING("sw1h01.itm", "override").patch(no_op).when({BUT_ONLY()}),
               COPY("mymod/v.txt", "override/a_longer_name.txt").patch({EVALUATE_BUFFER()}).when({BUT_ONLY()})},
              o);
  // The names are padded to 14 characters: "[v.txt]" is 7 long and gets 7 spaces, "[sw1h01.itm]"
  // is 12 and gets 2. A name that is longer, such as the last one, runs past the column and is not
  // cut.
  EXPECT_EQ(r.out,
            "Copying and patching 1 file ...\n" + opened +
            "[sw1h01.itm]  ->[sw1h01.itm]   didn't change\n"
            "Copying and patching 1 file ...\n"
            "[v.txt]       ->[a_longer_name.txt] did change\n");
  EXPECT_EQ(read("override/a_longer_name.txt"), "value");
}

TEST_F(Copying, ConditionsSeeTheUnpatchedContents) {
  // `written` is just the label printed when a row fails; the condition itself is built by the DSL
  // call beside it.
  struct Row {
    const char* written;
    Tp::tp_when condition;
    bool copied;
  };
  // IF and UNLESS search the contents with a regular expression that ignores case: "SWORD" finds
  // "sword", and the dot in "f.rst" stands for the i of "first", so that UNLESS refuses the copy.
  // The size rows use the 11 bytes of "first sword".
  const std::vector<Row> rows{
      {"IF ~SWORD~", IF("SWORD"), true},       {"IF ~axe~", IF("axe"), false},
      {"UNLESS ~axe~", UNLESS("axe"), true},   {"UNLESS ~f.rst~", UNLESS("f.rst"), false},
      {"IF_SIZE_IS 11", IF_SIZE_IS(11), true}, {"IF_SIZE_IS 12", IF_SIZE_IS(12), false},
      {"IF_EVAL BUFFER_LENGTH = 11", IF_EVAL(Eq(Tp::pe::BUFFER_LENGTH{}, N(11))), true},
      {"IF_EVAL 0", IF_EVAL(N(0)), false},
  };
  for (const Row& row : rows) {
    Harness::Result r = install(game, {COPY_EXISTING("sw1h01.itm", "override").when({row.condition})});
    // A condition that does not hold skips the file without failing the action, so the exit code
    // is 0 for the refused rows too.
    EXPECT_EQ(r.code, 0) << row.written;
    EXPECT_EQ(exists("override/sw1h01.itm"), row.copied) << row.written;
    // Without this a file left by one row would make the next refused row look copied. Removing a
    // file that is not there is no error.
    std::filesystem::remove(game / "override/sw1h01.itm");
  }
}

// The condition depends on a variable that the patches of the same COPY set. By default the
// patches have already been run once over the contents when the condition is tested; the component
// flag turns that off.
TEST_F(Copying, IfEvalSeesTheReadPassUnlessTheFileHasNoIfEvalBug) {
  // The first byte of "first sword" is 'f' (102).
  const Tp::tp_patch read = Tp::patch::READ_BYTE{N(0), S("b"), std::nullopt};
  // b starts at 0, so the two runs can be told apart: after the read it is 102 and the condition
  // holds, without the read it is still 0 and the file is skipped.
  const Acts actions{OUTER_SET("b", N(0)),
                     COPY_EXISTING("sw1h01.itm", "override").patch({read}).when({IF_EVAL(Eq(N("b"), N(102)))})};
  Harness::Result r = install(game, actions);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(exists("override/sw1h01.itm"));
  // The second run expects no file, so the one from the first run has to go.
  std::filesystem::remove(game / "override/sw1h01.itm");

  // The flag belongs to the component and not to an action, so the component is built by hand here
  // instead of through install().
  r = Harness::run(game.path(), Harness::one_component(actions, {NO_IF_EVAL_BUG()}), 0);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(exists("override/sw1h01.itm"));
}

TEST_F(Copying, MinusDefinesAnInlinedFileThatALaterCopyReads) {
  game.write("mymod/x.baf", "value %v%");
  // The order matters: the variable must be set before the first copy evaluates %v%, and that copy
  // must define mymod/y.baf before the second one looks for it.
  Harness::Result r = install(game, {OUTER_SPRINT("v", "42"),
                                     COPY("mymod/x.baf", "mymod/y.baf").minus().patch({EVALUATE_BUFFER()}),
                                     COPY("mymod/y.baf", "override/y.txt")});
  EXPECT_EQ(r.out, "Copying and patching 1 file ...\nCopying 1 file ...\n");
  // The result of the first copy is kept in memory under its target name. It is not on disk and
  // not in the uninstall list, yet the second copy finds it like an ordinary file.
  EXPECT_FALSE(exists("mymod/y.baf"));
  EXPECT_EQ(read("override/y.txt"), "value 42");
  EXPECT_EQ(uninstall_list(), "override/y.txt\n");
}

TEST_F(Copying, GlobCopiesEveryMatchLastFirst) {
  game.write("mymod/a.txt", "a");
  game.write("mymod/b.txt", "b");
  game.write("mymod/c.dat", "c");
  // The printed order is b, then a, the reverse of the ascending order of COPY_EXISTING_REGEXP.
  // Patches that carry a variable from file to file depend on it.
  Harness::Result r =
      install(game, {COPY("mymod/*.txt", "override").glob().patch({PATCH_PRINT("%SOURCE_FILESPEC%")})});
  EXPECT_EQ(r.out, "Copying and patching 2 files ...\n\nmymod/b.txt\n\nmymod/a.txt\n");
  EXPECT_EQ(read("override/a.txt"), "a");
  EXPECT_FALSE(exists("override/c.dat"));
}

TEST_F(Copying, APatchFailureNamesBothFilesAndFailsTheAction) {
  // The failure is raised by an action nested in a patch. It is reported twice: first by the inner
  // action with its own text, then by COPY, which adds the source and the target as written.
  Harness::Result r = install(game, {COPY_EXISTING("sw1h01.itm", "override").patch({INNER_ACTION({Fail("bad")})})});
  EXPECT_EQ(r.out,
            "Copying and patching 1 file ...\n" + opened +
            "FAILURE:\nbad\n"
            "Stopping installation because of error.\n"
            "ERROR: [sw1h01.itm] -> [override] Patching Failed (COPY) (Failure(\"bad\"))\n"
            "Stopping installation because of error.\n");
  EXPECT_EQ(r.code, 1);
  // The patches run before the target is written, so a failing patch leaves no half-made file
  // behind.
  EXPECT_FALSE(exists("override/sw1h01.itm"));
}

TEST_F(Copying, ATargetThatCannotBeOpenedIsReported) {
  Harness::Result r = install(game, {COPY_EXISTING("sw1h01.itm", "nowhere/x.itm")});
  // The archive line comes before the error: the source is read first, and the missing folder is
  // noticed when the target is opened.
  EXPECT_EQ(r.out,
            "Copying 1 file ...\n" + opened +
            "ERROR: COPY ~sw1h01.itm~ ~nowhere/x.itm~ FAILED: cannot open target\n"
            "Stopping installation because of error.\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(Copying, AFolderIsCopiedFileByFile) {
  game.write("mymod/f/a.txt", "a");
  game.write("mymod/f/b.txt", "b");
  std::filesystem::create_directories(game / "mymod/f/sub");
  std::filesystem::create_directories(game / "out");
  // The folder counts as one file in the message, whatever it holds. Its files are copied, while
  // the subfolder is passed over.
  Harness::Result r = install(game, {COPY("mymod/f", "out")});
  EXPECT_EQ(r.out, "Copying 1 file ...\n");
  EXPECT_EQ(read("out/a.txt"), "a");
  EXPECT_EQ(read("out/b.txt"), "b");
  EXPECT_FALSE(exists("out/sub"));
}

// A folder whose second file cannot be read (a link to nothing).
void folder_with_a_bad_file(Game_dir& game) {
  game.write("mymod/f/a.txt", "a");
  game.write("mymod/f/c.txt", "c");
  // The link is listed with the folder but cannot be opened. Its name sorts between the two good
  // files, so a test can see that a.txt was copied before the failure and c.txt was not reached.
  std::filesystem::create_symlink(game / "nothing", game / "mymod/f/b.txt");
  std::filesystem::create_directories(game / "out");
  Case_ins::forget_all();
}

TEST_F(Copying, AFileFailingInAFolderEndsItsCopyWithAWarning) {
  folder_with_a_bad_file(game);
  // The PRINT shows that the install goes on with the next action after the broken folder copy.
  Harness::Result r = install(game, {COPY("mymod/f", "out"), PRINT("after")});
  // The system's error text and the source line differ between machines and edits, so the pattern
  // leaves both open.
  const std::regex expected(
      "Copying 1 file \\.\\.\\.\n"
      "ERROR: error loading \\[mymod/f/b\\.txt\\]\n"
      "WARNING: the copy of the folder \\[mymod/f\\] stopped at \\[mymod/f/b\\.txt\\]: Sys_error\\(\"[^\n]*\"\\)\n"
      "Warning at src/interp/tpwork_copy\\.cpp\\.[0-9]+\n"
      "\nafter\n");
  EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.warnings);
  EXPECT_EQ(read("out/a.txt"), "a");
  EXPECT_FALSE(exists("out/c.txt"));

  // a.txt is left from the first run; emptying the folder makes sure that the file found below was
  // written by COPY_LARGE.
  std::filesystem::remove_all(game / "out");
  std::filesystem::create_directories(game / "out");
  r = install(game, {COPY_LARGE({{"mymod/f", "out"}}), PRINT("after")});
  // COPY_LARGE behaves the same but reports "error copying" where COPY reports "error loading".
  const std::regex large(
      "Copying 1 file \\.\\.\\.\n"
      "ERROR: error copying \\[mymod/f/b\\.txt\\]\n"
      "WARNING: the copy of the folder \\[mymod/f\\] stopped at \\[mymod/f/b\\.txt\\]: [^\n]*\n"
      "Warning at src/interp/tpwork_copy\\.cpp\\.[0-9]+\n"
      "\nafter\n");
  EXPECT_TRUE(std::regex_match(r.out, large)) << r.out;
  EXPECT_TRUE(r.warnings);
  EXPECT_EQ(read("out/a.txt"), "a");
  EXPECT_FALSE(exists("out/c.txt"));
}

TEST_F(Copying, CopyLargeBacksUpBeforeItsStreamCopy) {
  game.write("mymod/big.mve", std::string(30000, 'm'));
  game.write("override/big.mve", "old movie");
  snap();
  // The target is a folder, so the name big.mve is added to it and the old file there is
  // overwritten. The old contents are gone once the copy starts, so the backup has to be made
  // first.
  Harness::Result r = install(game, {COPY_LARGE({{"mymod/big.mve", "override"}})});
  EXPECT_EQ(r.out, "Copying 1 file ...\n");
  EXPECT_EQ(read("override/big.mve"), std::string(30000, 'm'));
  EXPECT_EQ(read("backup/0/big.mve"), "old movie");
  EXPECT_EQ(uninstall_list(), "override/big.mve\n");
  expect_restored();

  // The second argument, false, drops the records, as plus() does for COPY. This time the target
  // is a full file name and is used as it stands.
  r = install(game, {COPY_LARGE({{"mymod/big.mve", "override/other.mve"}}, false)});
  EXPECT_EQ(read("override/other.mve"), std::string(30000, 'm'));
  EXPECT_EQ(uninstall_list(), "");
}

TEST_F(Copying, CopyLargeOfAnInlinedFileCopiesItsText) {
  // The inlined text has no file on disk that a stream copy could open, so it has to be taken from
  // memory. The count line is then expected twice for this one copy.
  Harness::Result r = install(game, {INLINED("mymod/in.txt", "inlined text"),
                                     COPY_LARGE({{"mymod/in.txt", "override/in.txt"}})});
  EXPECT_EQ(r.out, "Copying 1 file ...\nCopying 1 file ...\n");
  EXPECT_EQ(read("override/in.txt"), "inlined text");
  EXPECT_EQ(uninstall_list(), "override/in.txt\n");
}

// The names in override/ after a COPY_RANDOM, each with the text it got.
TEST_F(Copying, CopyRandomGivesEveryFileAnotherOnesName) {
  // The new names are drawn at random, and three files can be arranged in two ways with none
  // keeping its own name. The checks below accept both. The writes have to wait until the sources
  // are read: otherwise a new override/sw1h01.itm could be picked up as the source of a later
  // copy.
  Harness::Result r = install(game, {COPY_RANDOM({{"sw1h01.itm", "sw1h02.itm", "sw1h03.itm"}})});
  EXPECT_EQ(r.out, "Randomizing 3 file(s) ...\nCopying 3 files ...\n" + opened);
  EXPECT_EQ(r.code, 0) << r.failure;
  const std::vector<std::pair<std::string, std::string>> own{
      {"sw1h01.itm", "first sword"}, {"sw1h02.itm", "second sword"}, {"sw1h03.itm", "third sword"}};
  std::vector<std::string> texts;
  for (const auto& [name, text] : own) {
    const std::string got = read("override/" + name);
    // No file may keep its own text, and the sorted comparison after the loop shows that no text
    // was lost or used twice.
    EXPECT_NE(got, text) << name;
    texts.push_back(got);
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"first sword", "second sword", "third sword"}));
  expect_restored();
}

TEST_F(Copying, CopyRandomWithRepeatsSwapsTheGroups) {
  // With two names twice each, both places of the one must take the other, so the result is fixed
  // and can be checked exactly. The count is 4, since repeats are counted as files.
  Harness::Result r = install(game, {COPY_RANDOM({{"sw1h01.itm", "sw1h01.itm", "sw1h02.itm", "sw1h02.itm"}})});
  EXPECT_EQ(r.out, "Randomizing 4 file(s) ...\nCopying 4 files ...\n" + opened);
  EXPECT_EQ(read("override/sw1h01.itm"), "second sword");
  EXPECT_EQ(read("override/sw1h02.itm"), "first sword");
}

TEST_F(Copying, CopyRandomRefusesAListWithNoArrangementBeforeWriting) {
  // A name must go to places that do not hold it, so it may fill at most half of the list. Here
  // sw1h01.itm fills 2 of 2 and 2 of 3 places.
  for (const std::vector<std::string>& list :
       {std::vector<std::string>{"sw1h01.itm", "sw1h01.itm"},
        std::vector<std::string>{"sw1h01.itm", "sw1h01.itm", "sw1h02.itm"}}) {
    // The first list can be done and comes first, which shows that a list is checked when its turn
    // comes and not before the whole action.
    Harness::Result r = install(game, {COPY_RANDOM({{"sw1h02.itm", "sw1h03.itm"}, list})});
    std::string names;
    for (const std::string& n : list) names += (names.empty() ? "" : " ") + n;
    EXPECT_EQ(r.failure, "Failure(\"COPY_RANDOM (" + names +
                             "): [sw1h01.itm] fills more than half of the list, so some file would have to keep "
                             "its own name\")");
    EXPECT_EQ(r.code, 1);
    // The first list was done; the impossible one wrote nothing.
    EXPECT_EQ(read("override/sw1h02.itm"), "third sword");
    EXPECT_FALSE(exists("override/sw1h01.itm"));
    // Even after the failure the files written for the first list are on record and can be taken
    // back.
    expect_restored();
  }
  // One name is copied onto itself.
  Harness::Result r = install(game, {COPY_RANDOM({{"sw1h01.itm"}})});
  // A single name also fills more than half of its list, but it is allowed as a special case.
  EXPECT_EQ(r.out, "Randomizing 1 file(s) ...\nCopying 1 file ...\n" + opened);
  EXPECT_EQ(read("override/sw1h01.itm"), "first sword");
}

TEST(CopyRandom, ManyRepeatsStillFindAnArrangement) {
  std::vector<std::string> names;
  // The names alternate, ten of each, so the limit of one half is just reached and a single order
  // fits: all places swapped. It is one of 184756 possible orders, so blind reshuffling would
  // hardly find it.
  for (int i = 0; i < 20; ++i) names.push_back(i % 2 ? "a" : "b");
  const std::vector<std::string> out = Tpwork::shuffle_names(names);
  ASSERT_EQ(out.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_NE(out[i], names[i]) << i;
  // Together with the equal length this shows that the names were rearranged and not replaced.
  EXPECT_EQ(std::count(out.begin(), out.end(), "a"), 10);
}

TEST_F(Copying, AllGamFilesPatchesOverrideAndTheSavedGamesInPlace) {
  game.add_biff("data/gam.bif", {{"baldur.gam", "GAME"}});
  // The new archive is known to the game once the key has been saved, so this must come before the
  // install.
  game.save_key();
  game.write("save/000000001-one/baldur.gam", "SAVE 1");
  game.write("mpsave/000000002-two/baldur.gam", "SAVE 2");
  snap();
  Harness::Result r = install(game, {COPY_ALL_GAM_FILES({PATCH_PRINT("%SOURCE_FILESPEC%")})});
  // The work is done in two rounds. The game's own baldur.gam is read from its archive and written
  // to override; then the saved games are patched where they lie, those in save before those in
  // mpsave. The archive has 20 + 16 + 4 = 40 bytes.
  EXPECT_EQ(r.out,
            "Copying and patching 1 file ...\n[./DATA/GAM.BIF] 40 bytes, 1 files, 0 tilesets\n\nbaldur.gam\n"
            "Copying and patching 2 files ...\n\nsave/000000001-one/baldur.gam\n\nmpsave/000000002-two/baldur.gam\n");
  EXPECT_EQ(read("override/baldur.gam"), "GAME");
  // Only the game's own file is recorded: the saves are the player's.
  EXPECT_EQ(uninstall_list(), "override/baldur.gam\n");
}

}  // namespace
