// APPEND, APPEND_OUTER, APPEND_COL and SET_COL installed through the
// harness, and the STRING_SET family.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/tlk.h"
#include "dsl_write.h"
#include "scripts/dc.h"

using namespace Dsl;

namespace {

// Both tables live in an archive and not in the override directory, so an installed copy there is
// a new file that uninstalling has to take away again.
struct Tables : Written_game {
  Tables() {
    // The tables are deliberately uneven: kit.ids has blank lines inside and at its end, and x.2da
    // has no line end after its last row.
    game.add_biff("data/tables.bif", {{"kit.ids", "IDS V1.0\r\n\r\n0x4000 TRUEKIT\r\n\r\n\r\n"},
                                      {"x.2da", "2DA V1.0\r\n0\r\n   COL1 COL2\r\nR1 a b\r\nR2 c d\r\nR3 e f"}});
    game.basic();
    std::filesystem::create_directories(game / "override");
    // Taken once the fixture's own files are in place. A test that adds a file and later calls
    // expect_restored takes it again first.
    snap();
  }
};

// Logged when the archive is first opened. Tests place it where the first read of a table happens,
// so its position in the expected output matters.
const std::string opened = "[./DATA/TABLES.BIF] 133 bytes, 2 files, 0 tilesets\n";

TEST_F(Tables, AppendToAnIdsTableEndsEveryLineWithCrLfAndForgetsCachedTables) {
  // The kit number read before the append, and the new one after: the
  // table read first must not answer the second question.
  auto ids = [](const char* symbol) { return Tp::pe::IDS_OF_SYMBOL{"kit", symbol}; };
  // The first lookup gives 0x4000 = 16384 and loads the table; the second can give 0x4001 = 16385
  // only if the append made the loaded table be dropped, which the "forgotten" line in the output
  // reports.
  Harness::Result r = install(game, {OUTER_SET("a", ids("TRUEKIT")), APPEND("kit.ids", "0x4001 MYKIT"),
                                     OUTER_SET("b", ids("MYKIT")), PRINT("%a% %b%")});
  EXPECT_EQ(r.out, opened + "[*.IDS] forgotten\nAppending to files ...\nAppended text to [kit.ids]\n\n16384 16385\n");
  EXPECT_EQ(r.code, 0) << r.failure;
  // The blank lines are gone and the new line follows directly after the last one that holds text.
  EXPECT_EQ(read("override/kit.ids"), "IDS V1.0\r\n0x4000 TRUEKIT\r\n0x4001 MYKIT\r\n");
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "override/kit.ids\n");
  expect_restored();
}

TEST_F(Tables, AppendAddsALineEndToATableWithoutOne) {
  // R3 has no line end in the archive, so without one being added the new row would run on as "R3
  // e fR4 g h".
  Harness::Result r = install(game, {APPEND("x.2da", "R4 g h")});
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(read("override/x.2da"), "2DA V1.0\r\n0\r\n   COL1 COL2\r\nR1 a b\r\nR2 c d\r\nR3 e f\r\nR4 g h\r\n");
}

TEST_F(Tables, AppendConditionsDecideWithoutAnError) {
  // The text is already present, so UNLESS holds back the first append. For the second, IF finds
  // it and IF_EVAL is 1, so that line goes in.
  Harness::Result r = install(game, {APPEND("kit.ids", "0x4000 TRUEKIT", {UNLESS("TRUEKIT")}),
                                     APPEND("kit.ids", "0x4002 NEWKIT", {IF("TRUEKIT"), IF_EVAL(N(1))})});
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(read("override/kit.ids"), "IDS V1.0\r\n0x4000 TRUEKIT\r\n0x4002 NEWKIT\r\n");
  // The size doesn't match, so the table is skipped without a message and the list of files to
  // restore stays empty.
  r = install(game, {APPEND("kit.ids", "x", {IF_SIZE_IS(3)})});
  EXPECT_EQ(r.out, "Appending to files ...\n");
  EXPECT_EQ(read("backup/0/UNINSTALL.0"), "");
}

TEST_F(Tables, AppendOuterWritesTheFileOnDisk) {
  // Has bare LF, a blank line and no final line end; the append turns the whole file into CR LF
  // lines without blanks. A missing file, tried below, fails the install.
  game.write("mymod/list.txt", "one\n\ntwo");
  snap();
  Harness::Result r = install(game, {OUTER_SPRINT("w", "three"), APPEND_OUTER("mymod/list.txt", "%w%")});
  EXPECT_EQ(r.out, "Appending to files ...\nAppended text to [mymod/list.txt]\n");
  EXPECT_EQ(read("mymod/list.txt"), "one\r\ntwo\r\nthree\r\n");
  expect_restored();
  r = install(game, {APPEND_OUTER("mymod/none.txt", "x")});
  EXPECT_EQ(r.code, 1);
}

TEST_F(Tables, AppendColGivesEveryLineItsCellAndDollarsAreEmpty) {
  // The 2 gives the first two lines an empty cell, so A lands on the column header, B on R1, $
  // leaves R2 empty and C goes to R3: 2 + 4 cells for six lines. An empty cell still adds its
  // separating blank.
  Harness::Result r = install(game, {APPEND_COL("x.2da", "A B $ C", 2)});
  EXPECT_EQ(r.out, "Appending to files column-wise ...\n" + opened + "Appended text to [x.2da] column-wise\n");
  EXPECT_EQ(read("override/x.2da"), "2DA V1.0 \r\n0 \r\n   COL1 COL2 A\r\nR1 a b B\r\nR2 c d \r\nR3 e f C\r\n");
  expect_restored();
}

TEST_F(Tables, AppendColWithACellTooManyFailsAndWritesNothing) {
  // Seven cells for six lines. The counts are compared before anything is written, so no copy
  // appears in the override directory.
  Harness::Result r = install(game, {APPEND_COL("x.2da", "A B C D E F G")});
  EXPECT_EQ(r.out,
            "Appending to files column-wise ...\n" + opened +
                "Cannot append column-wise because there are 6 lines in x.2da but I was only given 7 things to "
                "append\n"
                "Stopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"cannot append column-wise to x.2da\")");
  EXPECT_FALSE(exists("override/x.2da"));
}

TEST_F(Tables, AppendColOfAnEmptyTableDoesNothing) {
  game.write("override/empty.2da", "");
  Harness::Result r = install(game, {APPEND_COL("empty.2da", "A")});
  EXPECT_EQ(r.out, "Appending to files column-wise ...\n[empty.2da]: empty or does not exist\n");
  EXPECT_EQ(r.code, 0);
}

TEST_F(Tables, SetColPutsTheValueAtItsColumnInFieldsOfTwenty) {
  // Builds one expected field: padded to 20 characters, or followed by a single blank if the word
  // is already that long. The 24-character word therefore takes 25 bytes.
  auto f = [](const std::string& w) { return w + std::string(w.size() < 20 ? 20 - w.size() : 1, ' '); };
  const std::string long_word(24, 'w');
  game.write("override/k.2da", "2DA V1.0\r\n0\r\nCOL1 COL2\r\nR1 a b\r\nR2 " + long_word + " d\r\nR3\r\n");
  // Six values for six lines, each placed after the first cell. The third line has no cell above
  // the row names, so there v2 comes before COL1. A line with one cell, such as R3, gets its value
  // at the end.
  Harness::Result r = install(game, {SET_COL("k.2da", {"v0", "v1", "v2", "v3", "v4", "v5"}, 1)});
  EXPECT_EQ(r.out, "Set text in [k.2da] column-wise\n");
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(read("override/k.2da"), f("2DA") + f("v0") + f("V1.0") + "\r\n" +  //
                                        f("0") + f("v1") + "\r\n" +            //
                                        f("v2") + f("COL1") + f("COL2") + "\r\n" + f("R1") + f("v3") + f("a") + f("b") +
                                        "\r\n" + f("R2") + f("v4") + f(long_word) + f("d") + "\r\n" + f("R3") + f("v5") +
                                        "\r\n");
  // The long word keeps a blank before the next field.
  EXPECT_NE(read("override/k.2da").find(long_word + " d"), std::string::npos);
  // One value for six lines is refused, with no filling up of the rest.
  r = install(game, {SET_COL("k.2da", {"v0"}, 1)});
  EXPECT_EQ(r.failure, "Failure(\"cannot set column-wise to k.2da\")");
}

// ---------------------------------------------------------------------------
// STRING_SET

struct StringSet : ::testing::Test {
  // Twenty entries, numbered 0 to 19. Two share the text Gold for the lookup by text, and entry 10
  // has its own flags and sound so that copying a whole entry can be told from copying its text.
  StringSet() {
    Tlk::tlk t;
    for (int i = 0; i < 20; ++i) t.push_back({1, "", 0, 0, "text " + std::to_string(i)});
    t[3].text = "Gold";
    t[7].text = "Gold";
    t[10] = {5, "SOUND10", 0, 0, "ten"};
    game.save_tlk("dialog.tlk", t);
    game.save_key();
  }
  // Loads the table from disk at each call, so the tests see what was saved and not what is in
  // memory.
  std::string text(int i) const {
    Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
    return t[static_cast<std::size_t>(i)].text;
  }
  Game_dir game;
};

// The harness writes the changed string table at the end.
const std::string saved = "[dialog.tlk] created, 20 string entries\n";

// Prints the game's list of string changes, newest first, and the depth
// of the translation stack.
Harness::Options show_changes() {
  Harness::Options o;
  // Runs through the harness's after hook, while the game's list of changes can still be read. The
  // list holds the old texts, and a depth of 1 shows that translations loaded by STRING_SET were
  // taken off the stack again.
  o.after = [] {
    for (const Load::str_set& s : Load::current_game->str_sets)
      Util::log_and_print("changed %d from [%s]\n", s.index, s.male.text);
    Util::log_and_print("frames %d\n", static_cast<int>(Dc::tra_stack.size()));
  };
  return o;
}

TEST_F(StringSet, ByTextChangesEveryEntryHoldingIt) {
  game.write("mymod/x.tra", "@5 = ~Platinum~");
  Harness::Result r = install(game, {STRING_SET({{"Gold", Ref(5)}}, "mymod/x.tra")}, show_changes());
  // Both Gold entries change. As the newest is printed first, entry 7 was changed before entry 3.
  EXPECT_EQ(r.out, "[mymod/x.tra] has 1 translation strings\n" + saved + "changed 3 from [Gold]\nchanged 7 from [Gold]\nframes 1\n");
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(text(3), "Platinum");
  EXPECT_EQ(text(7), "Platinum");
  EXPECT_EQ(text(4), "text 4");
}

TEST_F(StringSet, NumbersInAnyBaseAndEntryCopies) {
  // Keys that read as numbers are indices: 0x10 is 16 and -0 is 0. Index(10) copies the whole
  // entry, so 12 takes over its text, sound and flags.
  Harness::Result r =
      install(game, {STRING_SET({{"0x10", L("sixteen")}, {"12", Index(10)}, {"-0", L("zero")}})}, show_changes());
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(r.out, saved + "changed 0 from [text 0]\nchanged 12 from [text 12]\nchanged 16 from [text 16]\nframes 1\n");
  EXPECT_EQ(text(16), "sixteen");
  EXPECT_EQ(text(0), "zero");
  const Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
  EXPECT_EQ(t[12].text, "ten");
  EXPECT_EQ(t[12].sound, "SOUND10");
  EXPECT_EQ(t[12].flags, 5);
}

TEST_F(StringSet, AMissingTextAndAnIndexOutOfRangeFail) {
  // A key that is neither a number nor a text in the table ends the install, and no table is
  // saved.
  Harness::Result r = install(game, {STRING_SET({{"Nope", L("x")}})});
  EXPECT_EQ(r.out, "ERROR: Cannot find string [Nope]\nStopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"ERROR: STRING_SET\")");
  // Index 20 is one past the last entry, 19. The change to entry 3 was made before the failure,
  // and it is still listed and saved.
  r = install(game, {STRING_SET({{"3", L("first")}, {"20", L("x")}}, "mymod/none.tra")}, show_changes());
  EXPECT_EQ(r.out,
            "SET_STRING 20 out of range 0 -- 20\nStopping installation because of error.\n" +
            saved + "changed 3 from [Gold]\nframes 1\n");
  EXPECT_EQ(r.failure, "Failure(\"SET_STRING out of range\")");
}

TEST_F(StringSet, EvaluateAndRangeForms) {
  game.write("mymod/r.tra", "@4 = ~four~ @5 = ~five~");
  // 2 + 1 picks entry 3. The range includes both ends, taking @4 and @5 for entries 4 and 5. The
  // range from 9 to 8 is empty and changes nothing, yet its file is still loaded, hence the
  // message twice.
  Harness::Result r = install(game,
                              {OUTER_SET("i", N(2)), STRING_SET_EVALUATE({{Plus(N("i"), N(1)), L("three")}}),
                               STRING_SET_RANGE(N(4), N(5), "mymod/r.tra"), STRING_SET_RANGE(N(9), N(8), "mymod/r.tra")},
                              show_changes());
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(text(3), "three");
  EXPECT_EQ(text(4), "four");
  EXPECT_EQ(text(5), "five");
  EXPECT_EQ(r.out,
            "[mymod/r.tra] has 2 translation strings\n[mymod/r.tra] has 2 translation strings\n" +
            saved + "changed 5 from [text 5]\nchanged 4 from [text 4]\nchanged 3 from [Gold]\nframes 1\n");
}

}  // namespace
