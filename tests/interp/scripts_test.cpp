// The script and dialogue patches through the harness: compiling and
// decompiling scripts, blocks replaced in a compiled script, unified diffs
// applied to it; and the item description and compression patches.

#include <gtest/gtest.h>

#include "../scripts/script_fixture.h"
#include "core/cbif.h"
#include "core/eff_table.h"
#include "core/modder.h"
#include "patch_dsl.h"
#include "scripts/xdiff.h"

using namespace Dsl;

namespace {

// Runs script, dialogue, compression and item patches on byte strings through patched(), and
// compares the resulting buffer, variables, output and failure text. Expected bytes are mostly
// computed in the test process by the same compiler, compressor or item describer, so these tests
// check how the patches use them and not their formats. Component warnings are passed from the
// child in a file, by noting_warnings(). The constant here is the name that messages give to the
// buffer, with its variable left unexpanded.
const std::string file = "INNER_PATCH \"%qv#test_buffer%\"";
const std::string stop = "Stopping installation because of error.\n";

// Each text is one complete block, so the two can be compiled apart or joined into a script of two
// blocks.
const std::string baf_one = "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n\n";
const std::string baf_two = "IF\n  See(Player1)\nTHEN\n  RESPONSE #100\n    Attack(Player1)\nEND\n\n";

// A game with the IDS files a script needs, in its override folder.
class Script_game_dir : public Game_dir {
 public:
  // The files go into the override folder on disk, where the child process that runs the component
  // can find them.
  Script_game_dir() {
    basic();
    for (const auto& [name, text] : Test::base_ids()) write("override/" + name + ".IDS", text);
  }
};

// What this build compiles and prints, worked out in the test process.
struct Forms {
  std::string bcs_one, bcs_two, bcs_both, printed_both;
  Forms() {
    Test::Script_game g;
    bcs_one = g.write_bcs(g.compile(baf_one));
    bcs_two = g.write_bcs(g.compile(baf_two));
    bcs_both = g.write_bcs(g.compile(baf_one + baf_two));
    printed_both = g.print(Bcs::Script{g.read_bcs(bcs_both)});
  }
};
// Built once, on the first call, and not while globals are being initialised, when those of other
// source files may not be ready.
const Forms& forms() {
  static const Forms f;
  return f;
}

// Whether the component ended with warnings (left in a file by the child).
Harness::Options noting_warnings() {
  Harness::Options o;
  // The flag is set in the child's memory and would be lost when it ends, so the hook writes it
  // into the game folder.
  o.after = [] { ::Test::write_file("warnings.txt", Util::component_warnings ? "yes" : "no"); };
  return o;
}
// Reads the file of the latest run that used noting_warnings(); after a run without it, the answer
// would be an old one.
std::string warnings(const Game_dir& game) { return ::Test::read_file(game / "warnings.txt"); }

// Searching backwards from position 0 can match only at the start, so the rest of s is not
// scanned.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(ScriptPatches, CompileAndDecompile) {
  Script_game_dir game;
  // Stops the test if the expected bytes do not even begin like a compiled script, since comparing
  // with them would then prove little.
  ASSERT_EQ(forms().bcs_both.rfind("SC\n", 0), 0u);
  Patched p = patched(game, baf_one + baf_two, {COMPILE_BAF_TO_BCS()}, {}, noting_warnings());
  EXPECT_EQ(p.run.code, 0) << p.run.out << p.run.failure;
  EXPECT_EQ(p.bytes, forms().bcs_both);
  EXPECT_EQ(warnings(game), "no");
  p = patched(game, forms().bcs_both, {DECOMPILE_BCS_TO_BAF()});
  EXPECT_EQ(p.bytes, forms().printed_both);
  // Each patch works on what the one before it left, so this also checks that printed scripts
  // compile back to the same bytes.
  p = patched(game, baf_one, {COMPILE_BAF_TO_BCS(), DECOMPILE_BCS_TO_BAF(), COMPILE_BAF_TO_BCS()});
  EXPECT_EQ(p.bytes, forms().bcs_one);
}

TEST(ScriptPatches, AScriptThatDoesNotReadStaysAndCountsAnError) {
  Script_game_dir game;
  // The bracket after True is never closed, so parsing fails.
  const std::string broken = "IF\n  True(\nTHEN\nEND\n";
  Patched p = patched(game, broken, {COMPILE_BAF_TO_BCS()}, {}, noting_warnings());
  // The install still succeeds: the error is printed, the buffer is kept and the component only
  // ends with warnings.
  EXPECT_EQ(p.run.code, 0) << p.run.failure;
  EXPECT_EQ(p.bytes, broken);
  EXPECT_EQ(warnings(game), "yes");
  EXPECT_NE(p.run.out.find("ERROR: parsing [" + file + ".BAF]"), std::string::npos) << p.run.out;
  EXPECT_NE(p.run.out.find("WARNING: COMPILE_BAF_TO_BCS left [" + file + "] as it was: Parsing.Parse_error\n"
                           "Warning at src/interp/tpwork_scripts.cpp."),
            std::string::npos)
      << p.run.out;

  // A BAF text that is not a compiled script.
  p = patched(game, baf_one, {DECOMPILE_BCS_TO_BAF()}, {}, noting_warnings());
  EXPECT_EQ(p.run.code, 0);
  EXPECT_EQ(p.bytes, baf_one);
  EXPECT_EQ(warnings(game), "yes");
}

TEST(ScriptPatches, AFailingModderCheckFailsThePatch) {
  Script_game_dir game;
  Harness::Options o;
  // The setting has to be made in the child, hence the hook. FAIL turns the missing item into a
  // failure of the patch, where a mere syntax error above gives a warning.
  o.before = [] { Modder::set_modder({{"MISSING_RESREF", "FAIL"}}); };
  const std::string baf = "IF\n  Acquired(\"NOTHERE\")\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n";
  Patched p = patched(game, baf, {COMPILE_BAF_TO_BCS()}, {}, o);
  EXPECT_EQ(p.run.code, 1);
  EXPECT_TRUE(starts_with(p.run.failure, "Failure(\"POSSIBLE ERROR: file NOTHERE.itm is not found")) << p.run.failure;
}

TEST(ScriptPatches, BlocksReplacedInACompiledScript) {
  Script_game_dir game;
  game.write("old.baf", baf_one);
  game.write("new.bcs", forms().bcs_two);
  game.write("absent.baf", "IF\n  Dead(\"x\")\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n");
  // Both files may be either form; the old block matches in exact case.
  Patched p = patched(game, forms().bcs_one, {REPLACE_BCS_BLOCK("old.baf", "new.bcs")}, {}, noting_warnings());
  EXPECT_EQ(p.run.code, 0) << p.run.out << p.run.failure;
  // The old block was given as source and the new one compiled, and the buffer's only block is
  // exchanged.
  EXPECT_EQ(p.bytes, forms().bcs_two);
  EXPECT_EQ(warnings(game), "no");

  p = patched(game, forms().bcs_one, {REPLACE_BCS_BLOCK("absent.baf", "new.bcs")}, {}, noting_warnings());
  // A block that is not found is a warning and not a failure, and the buffer stays.
  EXPECT_EQ(p.run.code, 0);
  EXPECT_EQ(p.bytes, forms().bcs_one);
  EXPECT_TRUE(starts_with(p.run.out, "Warning at src/interp/tpwork_scripts.cpp.")) << p.run.out;
  EXPECT_NE(p.run.out.find("\nWARNING: cannot find block matching [absent.baf]\n"), std::string::npos);
  EXPECT_EQ(warnings(game), "yes");

  // A file that is no compiled script.
  game.write("flat.bcs", "SC");
  // "SC" without a newline is refused, and this ends the install, unlike a block that is not
  // found.
  p = patched(game, forms().bcs_one, {REPLACE_BCS_BLOCK("flat.bcs", "new.bcs")});
  EXPECT_EQ(p.run.out, "ERROR: not a BCS script\n" + stop);
  EXPECT_EQ(p.run.failure, "Failure(\"not a BCS script\")");
  // An empty script has no blocks: they are found at every place.
  game.write("empty.bcs", "SC\nSC\n");
  // Replacing nothing by nothing at each place must come to an end and leave "ab" as it was.
  p = patched(game, "ab", {REPLACE_BCS_BLOCK("empty.bcs", "empty.bcs")});
  EXPECT_EQ(p.bytes, "ab");

  // The expression form: both files whole, the second a template.
  game.write("block.re", "RESPONSE #\\([0-9]+\\)");
  game.write("block.new", "RESPONSE #5\\1");
  p = patched(game, forms().bcs_one, {REPLACE_BCS_BLOCK_REGEXP("block.re", "block.new")});
  EXPECT_EQ(p.run.code, 0) << p.run.failure;
  EXPECT_EQ(p.bytes, forms().bcs_one);  // the compiled form has no such words
  game.write("block.re", "True");
  // \0 stands for the whole match, so "True" comes back in brackets.
  game.write("block.new", "[\\0]");
  p = patched(game, "one True two", {REPLACE_BCS_BLOCK_REGEXP("block.re", "block.new")});
  EXPECT_EQ(p.bytes, "one [True] two");
}

TEST(ScriptPatches, UnifiedDiffsApplied) {
  Script_game_dir game;
  const std::string old_text = "SC\nline 1\nline 2\nline 3\nSC\n";
  const std::string new_text = "SC\nline 1\nline two\nline 3\nSC\n";
  game.write("change.patch", Xdiff::xdiff_diff(old_text, new_text, 1));
  game.write("fallback.bcs", "the whole file\n");

  Patched p = patched(game, old_text, {APPLY_BCS_PATCH("change.patch")});
  EXPECT_EQ(p.bytes, new_text);
  EXPECT_EQ(p.run.out, "");
  // Applying the diff a second time is recognised: the text stays and only a warning is printed.
  p = patched(game, new_text, {APPLY_BCS_PATCH("change.patch")});
  EXPECT_EQ(p.bytes, new_text);
  EXPECT_EQ(p.run.out, "*** CHUNK ALREADY APPLIED:\n"
                       "WARNING: 1 chunks in patch file change.patch already applied.\n");

  const std::string other = "SC\nsomething else\nSC\n";
  p = patched(game, other, {APPLY_BCS_PATCH("change.patch")});
  EXPECT_EQ(p.run.failure, "Failure(\"Cannot Apply Patch\")");
  EXPECT_EQ(p.run.out, "!!! FAILED PATCH CHUNK:\nERROR: Cannot apply patch change.patch (1 bad chunks).\n" + stop);
  // The same mismatch that fails the plain form now gives the fallback file, which replaces the
  // whole buffer.
  p = patched(game, other, {APPLY_BCS_PATCH_OR_COPY("change.patch", "fallback.bcs")});
  EXPECT_EQ(p.run.code, 0);
  EXPECT_EQ(p.bytes, "the whole file\n");

  p = patched(game, old_text, {APPLY_BCS_PATCH("missing.patch")});
  EXPECT_EQ(p.run.code, 1);
}

TEST(ScriptPatches, DialoguesGoThroughTheDriver) {
  Game_dir game;
  game.basic();
  const std::string d = "BEGIN ~NEWDLG~\nIF ~~ THEN BEGIN s0 SAY ~Hello there~ IF ~~ THEN EXIT END\n";
  // The dialogue's text is new to the game, so compiling has to add a string for it.
  Patched p = patched(game, d, {COMPILE_D_TO_DLG()});
  EXPECT_EQ(p.run.code, 0) << p.run.out << p.run.failure;
  EXPECT_EQ(p.bytes.rfind("DLG V1.0", 0), 0u);
  const std::string dlg = p.bytes;
  p = patched(game, dlg, {DECOMPILE_DLG_TO_D()});
  EXPECT_EQ(p.run.code, 0) << p.run.out << p.run.failure;
  EXPECT_NE(p.bytes.find("SAY #3"), std::string::npos) << p.bytes;  // the new string's index
  p = patched(game, dlg, {DECOMPILE_DLG_TO_D(), COMPILE_D_TO_DLG()});
  EXPECT_EQ(p.bytes, dlg);

  // Exactly one dialogue, defined with BEGIN.
  const std::string two = d + "BEGIN ~OTHER~\nIF ~~ THEN BEGIN s0 SAY ~Bye~ IF ~~ THEN EXIT END\n";
  // Two BEGIN blocks define two dialogues, but the buffer can take only one.
  p = patched(game, two, {COMPILE_D_TO_DLG()});
  EXPECT_EQ(p.run.failure, "Failure(\"COMPILE_D_TO_DLG -- must simply define a DLG\")");
  // The closing read of patched() was not reached, so nothing came back.
  EXPECT_EQ(p.bytes, "");
  p = patched(game, "not a dialogue", {DECOMPILE_DLG_TO_D()});
  EXPECT_EQ(p.run.code, 1);
}

// ---------------------------------------------------------------------------

TEST(CompressPatches, RoundTripsAndTheirFailures) {
  Game_dir game;
  game.basic();
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 7);
  // The reference bytes come from the same compressor at level 9, over all 100 bytes.
  const std::string z = Cbif::compress(9, hundred, 0, 100);

  Patched p = patched(game, z, {DECOMPRESS_REPLACE_FILE(N(0), Length(), N(100))});
  EXPECT_EQ(p.bytes, hundred);
  // One byte too few for the result, which the decompressor itself reports.
  p = patched(game, z, {DECOMPRESS_REPLACE_FILE(N(0), Length(), N(99))});
  EXPECT_EQ(p.run.failure, "Cbif.Error(\"uncompress\")");
  // A size beyond the limit is refused with its own message, unlike one that is merely too small.
  p = patched(game, z, {DECOMPRESS_REPLACE_FILE(N(0), Length(), N(2147483647))});
  EXPECT_EQ(p.run.failure,
            "Failure(\"DECOMPRESS_REPLACE_FILE: the result would be longer than 16777211 bytes\")");
  // The original length must be saved first: after compression Length() gives the compressed size,
  // which is right for the input but not for the result.
  p = patched(game, hundred, {SET("n", Length()), COMPRESS_REPLACE_FILE(N(0), Length(), N(9)),
                              DECOMPRESS_REPLACE_FILE(N(0), Length(), N("n"))});
  EXPECT_EQ(p.bytes, hundred);
  p = patched(game, hundred, {COMPRESS_REPLACE_FILE(N(0), Length(), N(10))});
  EXPECT_EQ(p.run.failure, "Invalid_argument(\"Gz.compress\")");
  // Starting at 1 with the full length reaches one byte past the end.
  p = patched(game, z, {DECOMPRESS_REPLACE_FILE(N(1), Length(), N(100))});
  EXPECT_EQ(p.run.failure, "Invalid_argument(\"Gz.uncompress\")");

  // Into the file: the member between its bounds replaced by its bytes.
  const std::string framed = "<<" + z + ">>";
  const int n = static_cast<int>(z.size());
  // The compressed bytes lie from 2 to 2 + n between the brackets, so the same range is read and
  // replaced.
  p = patched(game, framed, {DECOMPRESS_INTO_FILE(N(2), N(n), N(100), N(2), N(2 + n))});
  EXPECT_EQ(p.bytes, "<<" + hundred + ">>");
  // The buffer has n + 4 bytes, so n + 5 is the first end that is too large by one.
  p = patched(game, framed, {DECOMPRESS_INTO_FILE(N(2), N(n), N(100), N(2), N(n + 5))});
  EXPECT_EQ(p.run.failure, "Invalid_argument(\"DECOMPRESS_INTO_FILE: start 2 or end " + std::to_string(n + 5) +
                               " is outside the " + std::to_string(n + 4) + "-byte file " + file + "\")");
  // The bytes before start 5, "<<abc", are kept, then comes the compressed data, then everything
  // from end 2 on, "abc>>".
  p = patched(game, "<<abc>>", {COMPRESS_INTO_FILE(N(2), N(3), N(0), N(5), N(2))});
  EXPECT_EQ(p.bytes, "<<abc" + Cbif::compress(0, "abc", 0, 3) + "abc>>");  // end before start repeats bytes

  // Into a variable, NUL bytes and all; the buffer stays.
  p = patched(game, hundred, {COMPRESS_INTO_VAR(N(0), Length(), N(9), "packed")}, {"packed"});
  EXPECT_EQ(p.bytes, hundred);
  EXPECT_EQ(p.vars["packed"], Cbif::compress(9, hundred, 0, 100));
  // Makes sure that the value does contain a NUL, so that the comparison above also covers binary
  // data in variables.
  EXPECT_NE(p.vars["packed"].find('\0'), std::string::npos);
  p = patched(game, framed, {DECOMPRESS_INTO_VAR(N(2), N(n), N(100), "plain")}, {"plain"});
  EXPECT_EQ(p.vars["plain"], hundred);
  EXPECT_EQ(p.bytes, framed);
}

TEST(CompressPatches, DescribeItem) {
  Game_dir game;
  game.basic();
  // The item has 8 + 106 = 114 bytes, and both offsets below are 114, so they point at its end,
  // where no abilities or effects follow.
  std::string itm = "ITM V1  " + std::string(106, '\0');
  Util::write_int(itm, 0x34, 250);  // cost
  Util::write_int(itm, 0x64, 114);  // abilities
  Util::write_int(itm, 0x6a, 114);  // effects
  Patched p = patched(game, itm, {DESCRIBE_ITEM("d")}, {"d"});
  EXPECT_EQ(p.run.code, 0) << p.run.failure;
  EXPECT_EQ(p.vars["d"], Eff_table::describe_itm(itm));
  EXPECT_NE(p.vars["d"].find("Cost: 250."), std::string::npos) << p.vars["d"];
  EXPECT_EQ(p.bytes, itm);
  // Three bytes are too short to hold the fields, and the patch fails.
  p = patched(game, "ITM", {DESCRIBE_ITEM("d")});
  EXPECT_EQ(p.run.code, 1);
}

}  // namespace
