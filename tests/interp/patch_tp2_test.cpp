// The byte, text and 2DA patches written as TP2 text, parsed and installed
// by the harness: the operands as the grammar gives them (#N lengths, the
// READ_ASCII forms, the (N) form of REPLACE_TEXTUALLY, ELSE defaults, the
// fixed offset-array tuples) reach the patches as written.

#include <gtest/gtest.h>

#include <filesystem>

#include "dsl.h"

namespace {

// Wraps a row's actions in a one-component mod, installs it through the harness and compares the
// printed text and exit code with the row. A buffer is gone once its patch list ends, so rows save
// it with OUTER_PATCH_SAVE or read it into variables, and then PRINT it. The last test works on
// real files instead: it compares snapshots of the game folder around a failing copy, and around a
// successful copy that is then restored from its backup.
std::string tp2(const std::string& actions) {
  return "BACKUP ~mymod/backup~\nAUTHOR ~the tests~\n\nBEGIN ~Test component~\n" + actions + "\n";
}

// Both out and code are compared exactly; rows expected to fail must give 1, as code is 0 by
// default.
struct Row {
  const char* name;
  std::string actions;
  std::string out;
  int code = 0;
};

// The rows share one game folder and run in order, so files left by one are there for the next. A
// failed expectation does not stop the loop, and the row's name tells which one it was.
void check(const std::vector<Row>& rows) {
  Game_dir game;
  game.basic();
  for (const Row& r : rows) {
    const Harness::Result got = Harness::run(game.path(), tp2(r.actions), 0);
    EXPECT_EQ(got.out, r.out) << r.name << "\n" << got.err << got.failure;
    EXPECT_EQ(got.code, r.code) << r.name << "\n" << got.failure;
  }
}

const std::string stop = "Stopping installation because of error.\n";

// Numbers are stored low byte first: 0x41424344 becomes "DCBA". At offset 5 its four bytes would
// end at 9, past the 8-byte buffer. WRITE_BYTE keeps the low 8 bits, so -189 is 67, "C", and
// WRITE_SHORT keeps 16, so 82497 gives "AB".
TEST(PatchTp2, Bytes) {
  // In the READ_ASCII row the buffer is "AB", a NUL and "CDEFGHIJ", 11 bytes. The plain form and
  // NULL both stop at the NUL; at offset 9 the default 8 bytes do not fit, so ELSE applies. In the
  // delete row "ABCD" becomes "AD", grows by one NUL at the end, and 69 turns that into "E".
  check({
      {"WRITE_LONG", "OUTER_PATCH_SAVE out ~ABCDEFGH~ BEGIN WRITE_LONG 4 0x41424344 END PRINT ~%out%~",
       "\nABCDDCBA\n"},
      {"WRITE_LONG out of bounds", "OUTER_PATCH ~ABCDEFGH~ BEGIN WRITE_LONG 5 0x41424344 END",
       "ERROR: illegal 4-byte write (DCBA) offset 5 of 8-byte file INNER_PATCH \"ABCDEFGH\"\n" + stop, 1},
      {"WRITE_BYTE and WRITE_SHORT",
       "OUTER_PATCH_SAVE out ~ABCD~ BEGIN WRITE_BYTE 1 ~-189~ WRITE_SHORT 2 82497 END PRINT ~%out%~", "\nACAB\n"},
      {"WRITE_ASCII #2 and the buffer's length",
       "OUTER_PATCH ~ABCD~ BEGIN WRITE_ASCII 1 ~xyz~ #2 READ_ASCII 0 v (BUFFER_LENGTH) SET n = BUFFER_LENGTH END "
       "PRINT ~%v% %n%~",
       "\nAxyD 4\n"},
      {"WRITE_ASCII with a length in parentheses, then READ_BYTE",
       "OUTER_PATCH ~ABCD~ BEGIN WRITE_ASCII 1 ~x~ (2) READ_BYTE 2 b END PRINT ~%b%~", "\n0\n"},
      {"READ_LONG ELSE", "OUTER_PATCH ~ABCD~ BEGIN READ_LONG 2 v ELSE 7 END PRINT ~%v%~", "\n7\n"},
      {"READ_ASCII forms",
       "OUTER_PATCH ~ABCDEFGHIJ~ BEGIN INSERT_BYTES 2 1 READ_ASCII 0 a READ_ASCII 0 b (4) NULL "
       "READ_ASCII 3 c (3) READ_ASCII 9 d ELSE ~none~ END PRINT ~%a% %b% %c% %d%~",
       "\nAB AB CDE none\n"},
      {"DELETE_BYTES and INSERT_BYTES at the end",
       "OUTER_PATCH_SAVE out ~ABCD~ BEGIN DELETE_BYTES 1 2 INSERT_BYTES BUFFER_LENGTH 1 WRITE_BYTE 2 69 END "
       "PRINT ~%out%~",
       "\nADE\n"},
      {"WHILE BUFFER_LENGTH < 10",
       "OUTER_PATCH ~AB~ BEGIN WHILE BUFFER_LENGTH < 10 BEGIN INSERT_BYTES BUFFER_LENGTH 1 END "
       "SET n = BUFFER_LENGTH END PRINT ~%n%~",
       "\n10\n"},
      {"DELETE_BYTES with a negative count", "OUTER_PATCH ~ABCD~ BEGIN DELETE_BYTES 2 ~-1~ END", stop, 1},
  });
}

// EXACT_MATCH takes the dot literally, so "abc" stays. In the row with a length, "xAB" and three
// NULs are 6 bytes; "CDE" replaces "AB" within the first 5, and the total is still 6.
TEST(PatchTp2, Text) {
  // The row that turns 12 into 24 shows that the replacement is not searched again; otherwise 24
  // would match too and be doubled without end. The SAY row reads back the string's index, which
  // SAY writes as a number of 4 bytes.
  check({
      {"groups", "OUTER_PATCH_SAVE out ~ab~ BEGIN REPLACE_TEXTUALLY ~\\(a\\)\\(b\\)~ ~\\2\\1~ END PRINT ~%out%~",
       "\nba\n"},
      {"EXACT_MATCH", "OUTER_PATCH_SAVE out ~abc a.c~ BEGIN REPLACE_TEXTUALLY EXACT_MATCH ~a.c~ ~X~ END PRINT ~%out%~",
       "\nabc X\n"},
      {"CASE_SENSITIVE",
       "OUTER_PATCH_SAVE out ~ab AB~ BEGIN REPLACE_TEXTUALLY CASE_SENSITIVE ~ab~ ~x~ END PRINT ~%out%~",
       "\nx AB\n"},
      {"the form with a length",
       "OUTER_PATCH ~xAB~ BEGIN INSERT_BYTES 3 3 REPLACE_TEXTUALLY ~AB~ ~CDE~ (5) READ_ASCII 0 v (4) "
       "SET n = BUFFER_LENGTH END PRINT ~%v% %n%~",
       "\nxCDE 6\n"},
      {"REPLACE_EVALUATE",
       "OUTER_PATCH_SAVE out ~x1 x5 X7~ BEGIN REPLACE_EVALUATE ~x\\([0-9]+\\)~ BEGIN SET n = %MATCH1% + 1 END "
       "~x%n%~ END PRINT ~%out%~",
       "\nx2 x6 X7\n"},
      {"REPLACE_EVALUATE CASE_INSENSITIVE",
       "OUTER_PATCH_SAVE out ~X1~ BEGIN REPLACE_EVALUATE CASE_INSENSITIVE ~x\\([0-9]+\\)~ BEGIN "
       "SET n = %MATCH1% + 1 END ~x%n%~ END PRINT ~%out%~",
       "\nx2\n"},
      {"REPLACE_EVALUATE searches on after its replacement",
       "OUTER_PATCH_SAVE out ~12~ BEGIN REPLACE_EVALUATE ~[0-9]+~ BEGIN SET n = %MATCH0% * 2 END ~%n%~ END "
       "PRINT ~%out%~",
       "\n24\n"},
      {"COUNT_REGEXP_INSTANCES",
       "OUTER_PATCH ~BANANA~ BEGIN COUNT_REGEXP_INSTANCES ~a~ n COUNT_REGEXP_INSTANCES CASE_SENSITIVE ~a~ m END "
       "PRINT ~%n% %m%~",
       "\n3 0\n"},
      {"SAY", "OUTER_PATCH ~ABCDEFGH~ BEGIN SAY 0 ~text 2~ READ_LONG 0 v END PRINT ~%v%~", "\n2\n"},
  });
}

TEST(PatchTp2, Tables) {
  // The first three lines have fewer than 3 words, so with a column count of 3 only the X and Y
  // lines are rows, numbered 0 and 1.
  const std::string table = "~2DA V1.0\n****\nA B\nX 1 2\nY 3 4\n~";
  // Tables end in two newlines: one is the table's own, the other comes from PRINT. A fresh layout
  // pads cells to the longest word in the table plus a space: 5 wide with "V1.0", 9 with
  // "LONGNAME". PRETTY_PRINT_2DA also moves the heading line one cell to the right, above the
  // values.
  check({
      {"READ_2DA_ENTRY and the counts",
       "OUTER_PATCH " + table + " BEGIN READ_2DA_ENTRY 1 2 3 v COUNT_2DA_ROWS 3 r COUNT_2DA_COLS c END "
       "PRINT ~%v% %r% %c%~",
       "\n4 2 3\n"},
      {"READ_2DA_ENTRIES_NOW", "OUTER_PATCH " + table + " BEGIN READ_2DA_ENTRIES_NOW t 3 END PRINT ~%t_1_0% %t%~",
       "\nY 2\n"},
      {"SET_2DA_ENTRY", "OUTER_PATCH_SAVE out " + table + " BEGIN SET_2DA_ENTRY 1 1 3 9 END PRINT ~%out%~",
       "\n2DA V1.0\n****\nA B\nX 1 2\nY 9 4\n\n"},
      {"later and now",
       "OUTER_PATCH_SAVE out " + table +
           " BEGIN SET_2DA_ENTRY_LATER q 0 1 7 SET_2DA_ENTRY_LATER q 1 2 8 SET_2DA_ENTRIES_NOW q 3 END "
           "PRINT ~%out%~",
       "\n2DA  V1.0\n****\nA    B\nX    7    2\nY    3    8\n\n"},
      {"PRETTY_PRINT_2DA",
       "OUTER_PATCH_SAVE out ~2DA V1.0\n****\n   A B\nX 1 2\nLONGNAME 3 4~ BEGIN PRETTY_PRINT_2DA END "
       "PRINT ~%out%~",
       "\n2DA      V1.0\n****\n         A        B\nX        1        2\nLONGNAME 3        4\n\n"},
  });
}

// A file copied from the working folder and patched: a failing patch writes
// nothing, and a patched file that existed is backed up first.
TEST(PatchTp2, CopiedFiles) {
  Game_dir game;
  game.basic();
  game.write("t.bin", "ABCDEFGH");
  // The mod's folder is left out because its backup files change with each install.
  const Harness::Snapshot before = Harness::snapshot(game.path(), {"mymod/"});
  Harness::Result r = Harness::run(game.path(), tp2("COPY ~t.bin~ ~t.bin~ WRITE_LONG 5 0x41424344"), 0);
  EXPECT_EQ(r.out,
            "Copying and patching 1 file ...\n"
            "ERROR: illegal 4-byte write (DCBA) offset 5 of 8-byte file t.bin\n"
            "ERROR: [t.bin] -> [t.bin] Patching Failed (COPY) (Failure(\"t.bin: write out of bounds\"))\n" +
                stop)
      << r.err;
  EXPECT_EQ(r.code, 1);
  // The patch fails before anything is written, so there must be no backup either.
  EXPECT_FALSE(std::filesystem::exists(game / "mymod/backup/0/t.bin"));
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"mymod/"})), "");

  game.write("override/x.itm", "old bytes");
  // Taken after x.itm is written, so that the restore below is measured against a folder that has
  // it.
  const Harness::Snapshot with_override = Harness::snapshot(game.path(), {"mymod/"});
  // Without a length only three bytes are overwritten, and " bytes" stays from the old content.
  r = Harness::run(game.path(), tp2("COPY ~override/x.itm~ ~override~ WRITE_ASCII 0 ~new~"), 0);
  EXPECT_EQ(r.code, 0) << r.out << r.failure;
  EXPECT_EQ(::Test::read_file(game / "override/x.itm"), "new bytes");
  EXPECT_EQ(::Test::read_file(game / "mymod/backup/0/x.itm"), "old bytes");
  // Each line pairs a file with its backup, by paths relative to the game folder.
  EXPECT_EQ(::Test::read_file(game / "mymod/backup/0/MAPPINGS.0"), "override/x.itm mymod/backup/0/x.itm\n");
  // Undoing component 0 must bring the old bytes back, which the empty difference then shows.
  Harness::restore(game.path(), "mymod/backup", 0);
  EXPECT_EQ(Harness::differences(with_override, Harness::snapshot(game.path(), {"mymod/"})), "");
}

}  // namespace
