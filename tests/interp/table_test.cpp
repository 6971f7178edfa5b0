// The 2DA patches through the harness, on the small table of five lines
// (2DA V1.0 / **** / A B / X 1 2 / Y 3 4): reads, counts, rows inserted and
// removed, one cell set in place, cells queued and set in one rewrite,
// PRETTY_PRINT_2DA; and the view of the table they share.

#include <gtest/gtest.h>

#include "interp/tpwork_2da.h"
#include "patch_dsl.h"

using namespace Dsl;

namespace {

// A row number counts only the lines with at least the required number of cells. With 3 required,
// X is row 0 and Y is row 1; with 0 required, all five lines count and row 1 is the **** line.
const std::string table = "2DA V1.0\r\n****\r\nA B\r\nX 1 2\r\nY 3 4\r\n";
// Ends the output of a failed run. The check adds it, so rows leave it out of their expected
// output.
const std::string stop = "Stopping installation because of error.\n";

// An empty failure means the run must succeed. Expected bytes are compared only in that case, so a
// row that expects a failure says nothing about the buffer.
struct Row {
  const char* written;
  Patches patches;
  std::vector<std::pair<std::string, std::string>> vars;  // expected values
  std::string bytes;                                      // expected buffer ("" leaves it unchecked)
  std::string failure;
  std::string out;
};

// Rows share one game directory, but each is patched from the same starting text, so no row
// depends on the buffer left by the one before.
void check(const std::string& start, const std::vector<Row>& rows) {
  Game_dir game;
  game.basic();
  for (const Row& r : rows) {
    std::vector<std::string> names;
    // The harness has to be told which variables to report, so the names are gathered from the
    // expected values before the run.
    for (const auto& [n, v] : r.vars) names.push_back(n);
    Patched p = patched(game, start, r.patches, names);
    if (r.failure.empty()) {
      EXPECT_EQ(p.run.code, 0) << r.written << "\n" << p.run.out << p.run.failure;
      if (!r.bytes.empty()) {
        EXPECT_EQ(p.bytes, r.bytes) << r.written;
      }
    } else {
      EXPECT_EQ(p.run.failure, r.failure) << r.written;
    }
    // Output is compared exactly for every row, so an unexpected warning fails a row even when its
    // bytes are right.
    EXPECT_EQ(p.run.out, r.out + (r.failure.empty() ? "" : stop)) << r.written;
    // Also done after an expected failure, which is how a row can require that a failed read left
    // its variable as "<unset>".
    for (const auto& [n, v] : r.vars) EXPECT_EQ(p.vars[n], v) << r.written << ": " << n;
  }
}

// The arguments are row, cell and required cells. Too few matching rows gives a printed error and
// a Failure, while a negative row, or a cell missing from a row that was found, gives
// Invalid_argument and prints nothing.
TEST(Table2da, ReadsAndCounts) {
  // READ_2DA_ENTRIES_NOW stores each cell as name_row_cell and the row count under the name
  // itself; READ_2DA_ENTRY_FORMER then looks cells up there, so a cell that was not stored gives
  // Not_found. The array name is expanded first: %p% with p set to q fills q_0_0 and so on.
  check(table,
        {
            {"READ_2DA_ENTRY 1 2 3 v", {READ_2DA_ENTRY(N(1), N(2), N(3), "v")}, {{"v", "4"}}, table, "", ""},
            {"READ_2DA_ENTRY 0 0 3 v", {READ_2DA_ENTRY(N(0), N(0), N(3), "v")}, {{"v", "X"}}, "", "", ""},
            {"READ_2DA_ENTRY 1 0 0 v", {READ_2DA_ENTRY(N(1), N(0), N(0), "v")}, {{"v", "****"}}, "", "", ""},
            {"READ_2DA_ENTRY 2 0 3 v", {READ_2DA_ENTRY(N(2), N(0), N(3), "v")}, {{"v", "<unset>"}}, "",
             "Failure(\"Cannot Read 2DA Entry\")", "ERROR: Cannot find 2 rows with at least 3 columns."},
            {"READ_2DA_ENTRY 3 0 3 v", {READ_2DA_ENTRY(N(3), N(0), N(3), "v")}, {}, "",
             "Failure(\"Cannot Read 2DA Entry\")", "ERROR: Cannot find 3 rows with at least 3 columns."},
            {"READ_2DA_ENTRY 0 5 3 v", {READ_2DA_ENTRY(N(0), N(5), N(3), "v")}, {}, "",
             "Invalid_argument(\"READ_2DA_ENTRY: row 0 has 3 cells, and no cell 5\")", ""},
            {"READ_2DA_ENTRY ~-1~ 0 3 v", {READ_2DA_ENTRY(N("-1"), N(0), N(3), "v")}, {}, "",
             "Invalid_argument(\"READ_2DA_ENTRY: there is no row -1\")", ""},
            {"COUNT_2DA_ROWS 3 n", {COUNT_2DA_ROWS(N(3), "n")}, {{"n", "2"}}, table, "", ""},
            {"COUNT_2DA_ROWS 0 n", {COUNT_2DA_ROWS(N(0), "n")}, {{"n", "5"}}, "", "", ""},
            {"COUNT_2DA_ROWS 4 n", {COUNT_2DA_ROWS(N(4), "n")}, {{"n", "0"}}, "", "", ""},
            {"COUNT_2DA_COLS n", {COUNT_2DA_COLS("n")}, {{"n", "3"}}, "", "", ""},
            {"READ_2DA_ENTRIES_NOW t 3, READ_2DA_ENTRY_FORMER t 1 2 w",
             {READ_2DA_ENTRIES_NOW("t", N(3)), READ_2DA_ENTRY_FORMER("t", N(1), N(2), "w")},
             {{"t_0_0", "X"},
              {"t_0_1", "1"},
              {"t_0_2", "2"},
              {"t_1_0", "Y"},
              {"t_1_1", "3"},
              {"t_1_2", "4"},
              {"t_2_0", "<unset>"},
              {"t", "2"},
              {"w", "4"}},
             table,
             "",
             ""},
            {"READ_2DA_ENTRY_FORMER t 5 5 w",
             {READ_2DA_ENTRIES_NOW("t", N(3)), READ_2DA_ENTRY_FORMER("t", N(5), N(5), "w")}, {}, "", "Not_found",
             ""},
            {"READ_2DA_ENTRIES_NOW %p% 0 (all lines, all cells)",
             {TEXT_SPRINT("p", "q"), READ_2DA_ENTRIES_NOW("%p%", N(0))},
             {{"q_0_0", "2DA"}, {"q_0_1", "V1.0"}, {"q_2_1", "B"}, {"q", "5"}},
             "",
             "",
             ""},
        });
}

// n is 2, from X and Y alone. m is 3, because the second count stands after the insertion and sees
// the Z row too.
TEST(Table2da, ReadsInTheReadPass) {
  // The read pass runs before the patch: the count is that of the buffer
  // the patch was given.
  check(table, {{"COUNT_2DA_ROWS 3 n then INSERT_2DA_ROW",
                 {COUNT_2DA_ROWS(N(3), "n"), INSERT_2DA_ROW(N(0), N(3), N("Z 5 6")), COUNT_2DA_ROWS(N(3), "m")},
                 {{"n", "2"}, {"m", "3"}},
                 "",
                 "",
                 ""}});
}

// An insertion takes positions from 0 up to the number of matching rows: with X and Y present, 0
// goes before X, 1 between them and 2 after Y, while 3 and -1 fail. A removal needs an existing
// row, so 2 is already too far.
TEST(Table2da, RowsInsertedAndRemoved) {
  // The new row's text is expanded or evaluated before it goes in: %r% becomes W 7 8, and 3 + 4
  // becomes 7. The result need not have the required number of cells, as the single 7 shows.
  check(table,
        {
            {"INSERT_2DA_ROW 1 3 ~Z 5 6~", {INSERT_2DA_ROW(N(1), N(3), N("Z 5 6"))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 1 2\r\nZ 5 6\r\nY 3 4\r\n", "", ""},
            {"INSERT_2DA_ROW 2 3 ~Z 5 6~", {INSERT_2DA_ROW(N(2), N(3), N("Z 5 6"))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 1 2\r\nY 3 4\r\nZ 5 6\r\n", "", ""},
            {"INSERT_2DA_ROW 0 3 ~Z 5 6~", {INSERT_2DA_ROW(N(0), N(3), N("Z 5 6"))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nZ 5 6\r\nX 1 2\r\nY 3 4\r\n", "", ""},
            {"INSERT_2DA_ROW 3 3 ~Z 5 6~", {INSERT_2DA_ROW(N(3), N(3), N("Z 5 6"))}, {}, "",
             "Failure(\"Failed to find enough lines to perform an INSERT_2DA_ROW\")", ""},
            {"INSERT_2DA_ROW ~-1~ 3 ~Z 5 6~", {INSERT_2DA_ROW(N("-1"), N(3), N("Z 5 6"))}, {}, "",
             "Failure(\"Failed to find enough lines to perform an INSERT_2DA_ROW\")", ""},
            {"INSERT_2DA_ROW 2 3 ~%r%~", {TEXT_SPRINT("r", "W 7 8"), INSERT_2DA_ROW(N(2), N(3), N("%r%"))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 1 2\r\nY 3 4\r\nW 7 8\r\n", "", ""},
            {"INSERT_2DA_ROW 2 3 (3 + 4)", {INSERT_2DA_ROW(N(2), N(3), Plus(N(3), N(4)))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 1 2\r\nY 3 4\r\n7\r\n", "", ""},
            {"REMOVE_2DA_ROW 0 3", {REMOVE_2DA_ROW(N(0), N(3))}, {}, "2DA V1.0\r\n****\r\nA B\r\nY 3 4\r\n", "",
             ""},
            {"REMOVE_2DA_ROW 2 3", {REMOVE_2DA_ROW(N(2), N(3))}, {}, "",
             "Failure(\"Failed to find enough lines to perform a REMOVE_2DA_ROW\")", ""},
        });
  // Lines end with CR LF afterwards and blank lines are gone.
  check("2DA V1.0\n\n****\nA B\n\n\nX 1 2\nY 3 4",
        {{"INSERT_2DA_ROW 2 3", {INSERT_2DA_ROW(N(2), N(3), N("Z 5 6"))}, {},
          "2DA V1.0\r\n****\r\nA B\r\nX 1 2\r\nY 3 4\r\nZ 5 6\r\n", "", ""}});
}

// Only the bytes of the chosen cell are replaced, unlike the row patches, which rewrite every
// line. A new value may therefore be longer or shorter than the old one without the other columns
// being aligned again.
TEST(Table2da, OneCellSetInPlace) {
  // The value may be a number, an expression or text: %x% gives 7, a word is written as it is, and
  // so is a bare Z. Inside a sum an unset name can't stand for text, so y + 1 fails with
  // Not_found.
  check(table,
        {
            {"SET_2DA_ENTRY 1 1 3 9", {SET_2DA_ENTRY(N(1), N(1), N(3), N(9))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 1 2\r\nY 9 4\r\n", "", ""},
            {"SET_2DA_ENTRY 0 2 3 ~****~", {SET_2DA_ENTRY(N(0), N(2), N(3), N("****"))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 1 ****\r\nY 3 4\r\n", "", ""},
            {"SET_2DA_ENTRY 0 1 3 ~%x%~", {SET("x", N(7)), SET_2DA_ENTRY(N(0), N(1), N(3), N("%x%"))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 7 2\r\nY 3 4\r\n", "", ""},
            {"SET_2DA_ENTRY 0 1 3 (3 + 4)", {SET_2DA_ENTRY(N(0), N(1), N(3), Plus(N(3), N(4)))}, {},
             "2DA V1.0\r\n****\r\nA B\r\nX 7 2\r\nY 3 4\r\n", "", ""},
            {"SET_2DA_ENTRY 0 1 3 ~%w%~ (a word)", {TEXT_SPRINT("w", "word"), SET_2DA_ENTRY(N(0), N(1), N(3), N("%w%"))},
             {}, "2DA V1.0\r\n****\r\nA B\r\nX word 2\r\nY 3 4\r\n", "", ""},
            {"SET_2DA_ENTRY 2 0 3 Z", {SET_2DA_ENTRY(N(2), N(0), N(3), N("Z"))}, {}, "",
             "Failure(\"Cannot Set 2DA Entry\")", "ERROR: Cannot find 2 rows with at least 3 columns."},
            {"SET_2DA_ENTRY 0 3 3 Z", {SET_2DA_ENTRY(N(0), N(3), N(3), N("Z"))}, {}, "",
             "Invalid_argument(\"SET_2DA_ENTRY: row 0 has 3 cells, and no cell 3\")", ""},
            {"SET_2DA_ENTRY 0 1 3 (y + 1), y unset", {SET_2DA_ENTRY(N(0), N(1), N(3), Plus(N("y"), N(1)))}, {}, "",
             "Not_found", "ERROR: cannot convert y or %y% to an integer\n"},
        });
  // Blanks and line breaks as they were; only the named cell changes.
  const std::string odd = "\r\n2DA V1.0\n  ****\n\tA  B\n  X\t1   2  \r\n\r\n Y 3 4";
  // Blank lines don't count as rows, so row 1 is the Y line behind the empty one. Its last cell
  // ends at the very end of the buffer, with no line break to stop at. In the third case the line
  // grows by three bytes and keeps its trailing blanks.
  check(odd, {
                 {"SET_2DA_ENTRY 0 0 3 Z", {SET_2DA_ENTRY(N(0), N(0), N(3), N("Z"))}, {},
                  "\r\n2DA V1.0\n  ****\n\tA  B\n  Z\t1   2  \r\n\r\n Y 3 4", "", ""},
                 {"SET_2DA_ENTRY 1 2 3 Z", {SET_2DA_ENTRY(N(1), N(2), N(3), N("Z"))}, {},
                  "\r\n2DA V1.0\n  ****\n\tA  B\n  X\t1   2  \r\n\r\n Y 3 Z", "", ""},
                 {"SET_2DA_ENTRY 0 2 3 long", {SET_2DA_ENTRY(N(0), N(2), N(3), N("long"))}, {},
                  "\r\n2DA V1.0\n  ****\n\tA  B\n  X\t1   long  \r\n\r\n Y 3 4", "", ""},
             });
}

// The queue lives in ordinary variables: q holds the number of entries, and q0r, q0c and q0v the
// row, cell and value of the first. Applying it sets q back to 0, so the name can be used again.
TEST(Table2da, CellsQueuedAndSetInOneRewrite) {
  // The rewrite ends lines with LF and pads all cells but the last of a line to the widest cell
  // plus one blank, here 4 + 1. That width comes from the table before the queued values go in:
  // "longer" has six characters, yet the other columns stay at five. If a queued entry is missing,
  // nothing is rewritten, though q is still reset.
  check(table,
        {
            {"SET_2DA_ENTRY_LATER q 0 1 7, q 1 2 8, SET_2DA_ENTRIES_NOW q 3",
             {SET_2DA_ENTRY_LATER("q", N(0), N(1), N(7)), SET_2DA_ENTRY_LATER("q", N(1), N(2), N(8)),
              SET_2DA_ENTRIES_NOW("q", N(3))},
             {{"q", "0"}},
             "2DA  V1.0\n****\nA    B\nX    7    2\nY    3    8\n",
             "",
             ""},
            {"the queue's variables",
             {TEXT_SPRINT("n", "q"), SET_2DA_ENTRY_LATER("q", N(0), N(1), N(7)),
              SET_2DA_ENTRY_LATER("%n%", N(1), N(2), N("%w%"))},
             {{"q", "2"}, {"q0r", "0"}, {"q0c", "1"}, {"q0v", "7"}, {"q1r", "1"}, {"q1c", "2"}, {"q1v", "%w%"}},
             table,
             "",
             ""},
            {"a later entry for the same cell wins; cells outside the table are ignored",
             {SET_2DA_ENTRY_LATER("q", N(0), N(1), N(7)), SET_2DA_ENTRY_LATER("q", N(5), N(0), N(9)),
              SET_2DA_ENTRY_LATER("q", N(0), N(9), N(9)), SET_2DA_ENTRY_LATER("q", N(0), N(1), N("longer")),
              SET_2DA_ENTRIES_NOW("q", N(3))},
             {},
             "2DA  V1.0\n****\nA    B\nX    longer 2\nY    3    4\n",
             "",
             ""},
            {"SET_2DA_ENTRIES_NOW of a queue never used", {SET_2DA_ENTRIES_NOW("never", N(3))}, {{"never", "<unset>"}},
             table, "", ""},
            {"an entry that is missing leaves the buffer",
             {SET_2DA_ENTRY_LATER("q", N(0), N(1), N(7)), SET("q", N(2)), SET_2DA_ENTRIES_NOW("q", N(3))},
             {{"q", "0"}},
             table,
             "",
             ""},
        });
}

TEST(Table2da, PrettyPrintAlignsTheColumns) {
  // LONGNAME is the widest cell at 8 characters, so each column takes 9. The header line has no
  // cell above the row names and is therefore indented by one whole column, which is also the nine
  // blanks left in somespace.
  const std::string t = "2DA V1.0\r\n****\r\n      A     B\r\nX 1  2\r\nLONGNAME 3 4\r\n";
  check(t, {{"PRETTY_PRINT_2DA",
             {PRETTY_PRINT_2DA()},
             {{"qv#pretty_print_dmp2", "0"}, {"qv#pretty_print_header", "A"}, {"somespace", std::string(9, ' ')}},
             "2DA      V1.0\n****\n         A        B\nX        1        2\nLONGNAME 3        4\n",
             "",
             ""}});
}

TEST(Table2da, NoRewriteLongerThanTheLargestBuffer) {
  Game_dir game;
  game.basic();
  // 17,000 cells padded to the width of one of 1,000 bytes.
  std::string t = std::string(1000, 'w') + "\n";
  // Each "a" but the last would be padded to 1,000 bytes plus a blank, so the line needs about
  // 17,000 * 1,001 = 17,017,000 bytes, above the limit of 16,777,211.
  for (int i = 0; i < 17000; ++i) t += "a ";
  // q must be set, even to 0: an empty queue still causes the rewrite, while a queue that was
  // never used leaves the buffer alone.
  Patched p = patched(game, t, {SET("q", N(0)), SET_2DA_ENTRIES_NOW("q", N(0))});
  EXPECT_EQ(p.run.failure, "Failure(\"SET_2DA_ENTRIES_NOW: the result would be longer than 16777211 bytes\")");
  // Keeps the first line, 1,001 bytes with its line end, and 16,000 of the two-byte cells, which
  // brings the result under the limit.
  t.resize(1001 + 2 * 16000);
  p = patched(game, t, {SET("q", N(0)), SET_2DA_ENTRIES_NOW("q", N(0)), SET("n", Length())}, {"n"});
  // The first line takes 1,001 bytes, 15,999 padded cells take 1,001 each, and the last cell is
  // not padded, so it adds just its letter and a line end: 16,016,002 in all.
  EXPECT_EQ(p.vars["n"], std::to_string(1001 + 15999 * 1001 + 2));
}

// Reads of the view itself.
TEST(Table2daView, LinesAndCellsKeepTheirOffsets) {
  // Mixes CR LF, a bare LF, an empty line, a line of blanks and a final lone CR. Empty lines are
  // dropped, but the line of blanks stays as a line without cells, which makes three.
  const std::string text = "\r\n a\tbb  \r\n\n  \nccc\r";
  Tpwork::table_2da t(text);
  ASSERT_EQ(t.lines().size(), 3u);
  EXPECT_EQ(t.line_text(t.lines()[0]), " a\tbb  ");
  EXPECT_EQ(t.lines()[0].cells, 2u);
  EXPECT_EQ(t.cell_text(t.lines()[0], 1), "bb");
  // Offsets count from the start of the whole text, not of the line: CR, LF, a blank, "a" and a
  // tab fill 0 to 4, so "bb" begins at 5.
  EXPECT_EQ(t.cell_of(t.lines()[0], 1).begin, 5u);
  EXPECT_EQ(t.lines()[1].cells, 0u);  // blanks only
  EXPECT_EQ(t.cell_text(t.lines()[2], 0), "ccc");
  // Asking for at least one cell skips the line of blanks, so there are two such rows and the
  // second is the third line. A row that doesn't exist gives a null pointer, not an exception.
  EXPECT_EQ(t.rows(1), 2u);
  EXPECT_EQ(t.row(1, 1), &t.lines()[2]);
  EXPECT_EQ(t.row(2, 1), nullptr);
  EXPECT_EQ(t.most_cells(), 2u);
  EXPECT_EQ(t.widest_cell(), 3u);
  EXPECT_EQ(Tpwork::table_2da("").lines().size(), 0u);
}

}  // namespace
