// Components written as TP2 text, parsed and installed by the harness the
// way the installer does: what a user of each form sees (the exact output
// and the exit code).

#include <gtest/gtest.h>

#include <functional>

#include "dsl.h"

namespace {

// A TP2 file of one component made of `actions`, with `flags` before the
// component.
std::string tp2(const std::string& actions, const std::string& flags = "") {
  // The flags stand before BEGIN because they belong to the whole file and not to the component;
  // LOAD is passed this way. A row without flags leaves an empty line there.
  return "BACKUP ~mymod/backup~\nAUTHOR ~the tests~\n" + flags + "\nBEGIN ~Test component~\n" + actions + "\n";
}

// One component and what installing it must print. Later fields have defaults, so most rows give
// just a name, the actions and the output.
struct Row {
  const char* name;
  std::string actions;
  std::string out;
  int code = 0;
  // Changes the harness options for this row before the run. Left empty, the defaults are used.
  std::function<void(Harness::Options&)> options = nullptr;
  std::string flags = "";
};

// Every row gets a game directory of its own, so saved answers, added strings or changed files
// cannot pass from one row to the next.
void check(const std::vector<Row>& rows, const std::function<void(Game_dir&)>& prepare = nullptr) {
  for (const Row& r : rows) {
    Game_dir game;
    game.basic();
    // Runs after basic, so files written here come on top of the plain game.
    if (prepare) prepare(game);
    Harness::Options o;
    // The test is needed because calling an empty std::function throws.
    if (r.options) r.options(o);
    const Harness::Result got = Harness::run(game.path(), tp2(r.actions, r.flags), 0, o);
    // The whole output is compared, not a part of it. The startup text, error text and failure are
    // shown just to explain a mismatch.
    EXPECT_EQ(got.out, r.out) << r.name << "\n" << got.startup << got.err << got.failure;
    EXPECT_EQ(got.code, r.code) << r.name << "\n" << got.err;
  }
}

// Pins how integers of 32 bits behave at their edges, seen through what PRINT shows.
TEST(Tp2Text, Arithmetic) {
  // Builds a row that stores the expression in x and prints it. PRINT puts a line feed before its
  // text and one after, hence both in the expected output.
  auto value = [](const char* name, const std::string& e, const std::string& v) {
    return Row{name, "OUTER_SET x = " + e + "\nPRINT ~%x%~", "\n" + v + "\n"};
  };
  // Division cuts towards zero, so -7 / 2 is -3, and dividing by zero gives 0. Addition wraps,
  // whereas 2 ** 31 stops at the largest integer. The exponent (1 2) is the fraction 1/2, so 4
  // gives 2. For BLSR, -8 counts as 0xFFFFFFF8, and shifting it by 28 leaves the top four bits,
  // 15. Shifts beyond the width leave 0, or -1 for a negative number under BASR.
  check({
      value("divide", "7 / 2", "3"),
      value("divide a negative", "(0 - 7) / 2", "-3"),
      value("divide by zero", "5 / 0", "0"),
      value("wrap", "2147483647 + 1", "-2147483648"),
      value("power saturates", "2 ** 31", "2147483647"),
      value("fractional power", "4 ** (1 2)", "2"),
      value("shift out", "1 BLSL 32", "0"),
      value("logical shift", "~-8~ BLSR 28", "15"),
      value("arithmetic shift", "~-1~ BASR 40", "-1"),
  });
}

// An unset name is an error just when its value is needed. IS_AN_INT asks without failing, and AND
// leaves its right side alone once the left side is 0.
TEST(Tp2Text, ConversionLine) {
  check({
      {"an unset name", "OUTER_SET x = y", "ERROR: cannot convert y or %y% to an integer\nStopping installation because of error.\n", 1},
      {"tried quietly", "OUTER_SET x = IS_AN_INT y\nPRINT ~%x%~", "\n0\n"},
      {"not evaluated", "OUTER_SET x = 0 AND y\nPRINT ~%x%~", "\n0\n"},
  });
}

// The comparing and matching operators give 0 for success, as a comparison does, while
// STRING_EQUAL gives 1. STRING_MATCHES_REGEXP must match from the first character but need not
// reach the end, and it ignores case; STRING_CONTAINS_REGEXP finds its pattern further on as well.
TEST(Tp2Text, StringsAndPatterns) {
  check({
      {"compare", "OUTER_SET x = ~ab~ STRING_COMPARE ~abc~ PRINT ~%x%~", "\n-1\n"},
      {"compare case", "OUTER_SET x = ~ABC~ STRING_COMPARE_CASE ~abc~ PRINT ~%x%~", "\n0\n"},
      {"equal", "OUTER_SET x = ~abc~ STRING_EQUAL ~abc~ PRINT ~%x%~", "\n1\n"},
      {"matches", "OUTER_SET x = ~abcdef~ STRING_MATCHES_REGEXP ~ABC~ PRINT ~%x%~", "\n0\n"},
      {"matches only at the start", "OUTER_SET x = ~abcdef~ STRING_MATCHES_REGEXP ~def~ PRINT ~%x%~", "\n1\n"},
      {"contains", "OUTER_SET x = ~abcdef~ STRING_CONTAINS_REGEXP ~def~ PRINT ~%x%~", "\n0\n"},
  });
}

// The names are tried from left to right, and the search stops at the first that fits. Without the
// movie, bg2 does not fit, so the unknown name is reached and stops the installation.
TEST(Tp2Text, GameIs) {
  const Row row{"bg2 then nonsense", "OUTER_SET x = GAME_IS ~bg2 nonsense~ PRINT ~%x%~",
                "Stopping installation because of error.\n", 1};
  check({row});
  // The same actions as before, now with the file that makes bg2 fit; the unknown name after it
  // does no harm.
  check({{"with the BG2 movie", row.actions, "\n1\n"}},
        [](Game_dir& g) { g.write("override/flythr01.mve", "movie"); });
}

TEST(Tp2Text, FileTests) {
  // An empty file counts as existing on disk, but an empty resource in override does not count as
  // being in the game.
  check({{"empty file, empty resource",
          "OUTER_SET a = FILE_EXISTS ~empty.txt~\nOUTER_SET b = FILE_EXISTS_IN_GAME ~empty.itm~\nPRINT ~%a% %b%~",
          "\n1 0\n"}},
        [](Game_dir& g) {
          g.write("empty.txt", "");
          g.write("override/empty.itm", "");
        });
}

TEST(Tp2Text, TheFrame) {
  // A FAIL inside a block prints the stop line twice, once for the block and once for the
  // component. With clear_memory the variables go after each action, so x is unset by the time
  // PRINT runs and %x% is printed as written.
  check({
      {"debug value", "OUTER_SET x = 6 / 2", "Value [(6) / (2)] = 3\n", 0,
       [](Harness::Options& o) { o.debug_value = true; }},
      {"nested FAIL", "ACTION_IF 1 THEN BEGIN FAIL ~boom~ END PRINT ~not reached~",
       "FAILURE:\nboom\nStopping installation because of error.\nStopping installation because of error.\n", 1},
      {"clear memory", "OUTER_SET x = 1 PRINT ~%x%~", "Clearing the memory.\n\n%x%\nClearing the memory.\n", 0,
       [](Harness::Options& o) { o.clear_memory = true; }},
  });
  // --continue: the failure is a warning (its source line varies) and the
  // component goes on.
  Game_dir game;
  game.basic();
  Harness::Options o;
  o.continue_on_error = true;
  const Harness::Result r = Harness::run(game.path(), tp2("FAIL ~boom~ PRINT ~after~"), 0, o);
  // The expected text is 60 characters long. What follows it varies with the source line and is
  // skipped.
  EXPECT_EQ(r.out.substr(0, 60), "FAILURE:\nboom\nWARNING: Continuing despite [Failure(\"boom\")]\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 7), "\nafter\n");
  // A failure that was continued past does not show in the exit code.
  EXPECT_EQ(r.code, 0);
}

TEST(Tp2Text, ArraysAndLoops) {
  // An array's elements are stored unexpanded: y is set, yet the second element prints as %y%. The
  // keys count from 0 and are read through k_0. The blank lines between the passes of a loop come
  // from PRINT's own two line feeds.
  check({
      {"define and visit",
       "OUTER_SPRINT y ~Y~\nACTION_DEFINE_ARRAY a BEGIN x ~%y%~ END\n"
       "ACTION_PHP_EACH a AS k => v BEGIN PRINT ~%k_0%=%v%~ END",
       "\n0=x\n\n1=%y%\n"},
      {"outer for", "OUTER_FOR (i = 0; i < 3; i += 1) BEGIN PRINT ~%i%~ END", "\n0\n\n1\n\n2\n"},
      {"for each", "ACTION_FOR_EACH f IN a b BEGIN PRINT ~%f%~ END", "\na\n\nb\n"},
  });
}

// The first run stores the typed answer in the game directory, and the second reads it back
// without input. The order therefore matters, and both must use the same game.
TEST(Tp2Text, Readln) {
  Game_dir game;
  game.basic();
  const std::string text = tp2("ACTION_READLN answer PRINT ~you said %answer%~");
  Harness::Options typed;
  typed.input = "yes\n";
  EXPECT_EQ(Harness::run(game.path(), text, 0, typed).out, "\nyou said yes\n");
  Harness::Options replay;
  replay.interactive = false;
  EXPECT_EQ(Harness::run(game.path(), text, 0, replay).out, "\nyou said yes\n");
  // A directory in which nothing was answered before, so the replay finds no entry and fails.
  Game_dir fresh;
  fresh.basic();
  const Harness::Result missing = Harness::run(fresh.path(), text, 0, replay);
  // The message has no line feed of its own, so the stop line follows on the same line.
  EXPECT_EQ(missing.out, "Not enough backed up entries in your repliesStopping installation because of error.\n");
  EXPECT_EQ(missing.code, 1);
}

TEST(Tp2Text, Macros) {
  // A LOCAL_SET variable hides the outer one until the macro ends, and an OUTER_SET inside changes
  // the local one: x goes 5, 6 and is 1 again outside. Each launch has its own d, made from the
  // caller's, so after reaching 2 the values come back as 2 and 1. The factorial of 5 is 120, and
  // its index variable is still 5 afterwards.
  check({
      {"shadowing",
       "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET x = 5 PRINT ~in %x%~ OUTER_SET x = 6 PRINT ~in %x%~ END\n"
       "OUTER_SET x = 1 LAUNCH_ACTION_MACRO m PRINT ~out %x%~",
       "\nin 5\n\nin 6\n\nout 1\n"},
      {"recursion",
       "DEFINE_ACTION_MACRO count BEGIN LOCAL_SET d = d + 1 PRINT ~down %d%~\n"
       "  ACTION_IF d < 2 BEGIN LAUNCH_ACTION_MACRO count END PRINT ~up %d%~ END\n"
       "OUTER_SET d = 0 LAUNCH_ACTION_MACRO count",
       "\ndown 1\n\ndown 2\n\nup 2\n\nup 1\n"},
      {"unknown action macro", "LAUNCH_ACTION_MACRO ~%nothing%~", "Stopping installation because of error.\n", 1},
      {"unknown patch macro", "OUTER_PATCH ~~ BEGIN LAUNCH_PATCH_MACRO nothing END",
       "Stopping installation because of error.\n", 1},
      {"factorial",
       "OUTER_SET qv#factorial_index = 5 OUTER_SET qv#factorial_result = 1\n"
       "OUTER_PATCH ~~ BEGIN LAUNCH_PATCH_MACRO qv#factorial END\n"
       "PRINT ~%qv#factorial_result% %qv#factorial_index%~",
       "\n120 5\n", 0, nullptr, "LOAD qv#factorial\n"},
  });
  // The failure texts of both unknown forms.
  Game_dir game;
  game.basic();
  // The two forms differ in the capital M. The name stands between dashes, and the unset %nothing%
  // remains as written.
  EXPECT_EQ(Harness::run(game.path(), tp2("LAUNCH_ACTION_MACRO ~%nothing%~"), 0).failure,
            "Failure(\"Unknown Macro: -%nothing%-\")");
  EXPECT_EQ(Harness::run(game.path(), tp2("OUTER_PATCH ~~ BEGIN LAUNCH_PATCH_MACRO nothing END"), 0).failure,
            "Failure(\"Unknown macro: -nothing-\")");
}

TEST(Tp2Text, IncludesAndTranslations) {
  // The block between the arrows replaces mymod/a.tpa on disk. INCLUDE still runs the old, already
  // parsed text and prints one; REINCLUDE parses again, and the INCLUDE after it uses the new
  // text. LOAD_TRA counts the strings per file and says file or files by number.
  check({
      {"cached, then parsed again after a change",
       "INCLUDE ~mymod/a.tpa~\n"
       "<<<<<<<< mymod/a.tpa\nPRINT ~two~\n>>>>>>>>\n"
       "INCLUDE ~mymod/a.tpa~ REINCLUDE ~mymod/a.tpa~ INCLUDE ~mymod/a.tpa~",
       "[mymod/a.tpa] parsed\n\none\n\none\n[mymod/a.tpa] parsed\n\ntwo\n\ntwo\n", 0,
       [](Harness::Options& o) { o.modder = true; }},
      {"an inlined TPA included", "<<<<<<<< inline.tpa\nOUTER_SET x = 3 PRINT ~inlined %x%~\n>>>>>>>>\nINCLUDE ~inline.tpa~",
       "\ninlined 3\n"},
      {"LOAD_TRA counts", "LOAD_TRA ~mymod/a.tra~ ~mymod/b.tra~ PRINT @1 PRINT @2 LOAD_TRA ~mymod/a.tra~",
       "loading 2 tra files\n[mymod/a.tra] has 1 translation strings\n[mymod/b.tra] has 1 translation strings\n"
       "\nfirst\n\nsecond\n"
       "loading 1 tra file\n[mymod/a.tra] has 1 translation strings\n"},
  },
        [](Game_dir& g) {
          // The version of the file that the first INCLUDE reads, before the component itself
          // replaces it.
          g.write("mymod/a.tpa", "PRINT ~one~\n");
          g.write("mymod/a.tra", "@1 = ~first~\n");
          g.write("mymod/b.tra", "@2 = ~second~\n");
        });
}

TEST(Tp2Text, TextPatches) {
  // For SPRINTF, a name among the values stands for its variable, and %x puts 0x before the
  // digits. SPACES gives one blank for each character. TO_UPPER also raises the byte 0xE9 to 0xC9,
  // the ISO-8859-1 pair of an accented e.
  check({
      {"SPRINTF", "OUTER_SPRINT name ~abc~ OUTER_PATCH ~~ BEGIN SPRINTF x ~%d-%s-%x~ (5 name 255) END PRINT ~%x%~",
       "\n5-abc-0xff\n"},
      {"QUOTE", "OUTER_PATCH ~~ BEGIN QUOTE x ~a.b~ END PRINT ~%x%~", "\na\\.b\n"},
      {"SPACES", "OUTER_PATCH ~~ BEGIN SPACES x ~abc~ END PRINT ~[%x%]~", "\n[   ]\n"},
      {"TO_UPPER", "OUTER_SPRINT x ~caf\xe9~ OUTER_PATCH ~~ BEGIN TO_UPPER x END PRINT ~%x%~", "\nCAF\xc9\n"},
  });
}

}  // namespace
