// The text and regular-expression patches through the harness: the four
// compile modes, templates, REPLACE_EVALUATE in both of its ways, counting,
// string-table indices, other files put into the buffer.

#include <gtest/gtest.h>

#include "core/tlk.h"
#include "patch_dsl.h"

using namespace Dsl;

namespace {

// The buffer's name as the expected failure texts print it. The part between percent signs stays
// unexpanded there, so the tests compare it letter for letter.
const std::string file = "INNER_PATCH \"%qv#test_buffer%\"";
// What a run prints once an error ends the installation. Tests append it to the error's own text,
// so nothing else may be printed between the two.
const std::string stop = "Stopping installation because of error.\n";

// One case of the table that check runs. The failure field decides how the case is judged: left
// empty, the run must succeed and give the stated bytes; filled in, the run must fail with exactly
// that text.
struct Row {
  // Shown in test messages and never parsed. The patches field is built separately, so the two
  // have to be kept in step by hand.
  const char* written;
  std::string start;
  Patches patches;
  std::string bytes;    // afterwards
  std::string failure;  // or the failure's printed form
};

// All rows share one game directory, so whatever a run leaves on disk is there for the rows after
// it. The buffer itself starts afresh from each row's start text.
void check(const std::vector<Row>& rows) {
  Game_dir game;
  game.basic();
  for (const Row& r : rows) {
    Patched p = patched(game, r.start, r.patches);
    // An empty failure text selects the success branch, so a row that is meant to fail must spell
    // out its failure or it is judged as a success.
    if (r.failure.empty()) {
      EXPECT_EQ(p.run.code, 0) << r.written << "\n" << p.run.out << p.run.failure;
      EXPECT_EQ(p.bytes, r.bytes) << r.written;
    } else {
      EXPECT_EQ(p.run.failure, r.failure) << r.written;
      // A failed run hands back no bytes, not even the unchanged start text. The row's own bytes
      // field is not looked at in this branch.
      EXPECT_EQ(p.bytes, "") << r.written;
    }
  }
}

// The third argument of REPLACE_TEXTUALLY chooses case sensitivity and the fourth an exact match.
// With none for both, case is ignored and the pattern is a regular expression. A bad template is
// noticed when a match is replaced, which is why \1 without a group fails on "abc" but leaves
// "xyz" alone.
TEST(Replace, CompileModesAndTemplates) {
  // With a length, both texts are filled up with NULs: AB with 5 looks for AB and three NULs, and
  // puts CDE and two NULs there, so the seven bytes stay seven. Without the NULs in the buffer
  // nothing matches. A length below that of the texts, as 1 for ab, fills nothing up and cuts
  // nothing off. Empty matches count between characters and at the end, so x* on ab matches at 0,
  // 1 and 2 and gives -a-b-.
  check({
      {"~\\(a\\)\\(b\\)~ ~\\2\\1~", "ab", {REPLACE_TEXTUALLY("\\(a\\)\\(b\\)", "\\2\\1")}, "ba", ""},
      {"~b~ ~[\\0\\0]~", "abc", {REPLACE_TEXTUALLY("b", "[\\0\\0]")}, "a[bb]c", ""},
      {"~b~ ~\\\\~", "abc", {REPLACE_TEXTUALLY("b", "\\\\")}, "a\\c", ""},
      {"~b~ ~\\n~ (two bytes)", "abc", {REPLACE_TEXTUALLY("b", "\\n")}, "a\\nc", ""},
      {"~b~ ~\\1~ (no such group)", "abc", {REPLACE_TEXTUALLY("b", "\\1")}, "",
       "Failure(\"the replacement text refers to group 1, which took no part in the match\")"},
      {"~b~ ~x\\~ (lone backslash)", "abc", {REPLACE_TEXTUALLY("b", "x\\")}, "",
       "Failure(\"a backslash at the end of the replacement text\")"},
      {"~b~ ~\\1~ without a match", "xyz", {REPLACE_TEXTUALLY("b", "\\1")}, "xyz", ""},
      {"EXACT_MATCH ~a.c~ ~X~", "abc a.c", {REPLACE_TEXTUALLY("a.c", "X", none, true)}, "abc X", ""},
      {"~a.c~ ~X~", "abc a.c", {REPLACE_TEXTUALLY("a.c", "X")}, "X X", ""},
      {"EVALUATE_REGEXP ~a.c~ ~X~", "abc a.c", {REPLACE_TEXTUALLY("a.c", "X", none, false)}, "X X", ""},
      {"~ab~ ~x~", "ab AB Ab", {REPLACE_TEXTUALLY("ab", "x")}, "x x x", ""},
      {"CASE_INSENSITIVE ~ab~ ~x~", "ab AB", {REPLACE_TEXTUALLY("ab", "x", false)}, "x x", ""},
      {"CASE_SENSITIVE ~ab~ ~x~", "ab AB", {REPLACE_TEXTUALLY("ab", "x", true)}, "x AB", ""},
      {"CASE_SENSITIVE EXACT_MATCH ~a.~ ~x~", "a. A. ab", {REPLACE_TEXTUALLY("a.", "x", true, true)}, "x A. ab", ""},
      {"EXACT_MATCH ~\\(~ ~x~", "(\\(", {REPLACE_TEXTUALLY("\\(", "x", none, true)}, "(x", ""},
      {"~\xe9~ ~x~ (folded in ISO-8859-1)", "\xe9\xc9", {REPLACE_TEXTUALLY("\xe9", "x")}, "xx", ""},
      {"~a.b~ (. is not a line feed)", "a\nb a-b", {REPLACE_TEXTUALLY("a.b", "X")}, "a\nb X", ""},
      {"~a[^c]b~ (a set matches it)", "a\nb", {REPLACE_TEXTUALLY("a[^c]b", "X")}, "X", ""},
      {"~^x~ (every line)", "x\nyx\nx", {REPLACE_TEXTUALLY("^x", "-")}, "-\nyx\n-", ""},
      {"~x$~", "ax\nx", {REPLACE_TEXTUALLY("x$", "-")}, "a-\n-", ""},
      {"~x*~ ~-~ (empty matches)", "ab", {REPLACE_TEXTUALLY("x*", "-")}, "-a-b-", ""},
      {"~%v%~ ~%w%~", "one two", {TEXT_SPRINT("v", "two"), TEXT_SPRINT("w", "2"), REPLACE_TEXTUALLY("%v%", "%w%")},
       "one 2", ""},
      {"~%nothing%~ stays as written", "a%nothing%b", {REPLACE_TEXTUALLY("%nothing%", "-")}, "a-b", ""},
      {"~AB~ ~CDE~ (5)", std::string("xAB\0\0\0y", 7), {REPLACE_TEXTUALLY_N("AB", "CDE", N(5))},
       std::string("xCDE\0\0y", 7), ""},
      {"~AB~ ~CDE~ (5) without the NULs", "xABy", {REPLACE_TEXTUALLY_N("AB", "CDE", N(5))}, "xABy", ""},
      {"~ab~ ~x~ (1)", "ab", {REPLACE_TEXTUALLY_N("ab", "x", N(1))}, "x", ""},
      {"~ab~ ~x~ (2147483647)", "ab", {REPLACE_TEXTUALLY_N("ab", "x", N(2147483647))}, "",
       "Failure(\"REPLACE_TEXTUALLY: the result would be longer than 16777211 bytes\")"},
  });
}

// The opened group is never closed, so the expression cannot be compiled. The same two characters
// are a valid pattern under EXACT_MATCH, as the table above shows.
TEST(Replace, ABadExpressionFails) {
  Game_dir game;
  game.basic();
  Patched p = patched(game, "ab", {REPLACE_TEXTUALLY("\\(", "-")});
  EXPECT_EQ(p.run.code, 1);
  // The wording of the failure is left open here; it must merely not be empty.
  EXPECT_NE(p.run.failure, "");
  EXPECT_EQ(p.bytes, "");
}

// The limit of 16777211 bytes is five below 16 MiB. The cases keep just above or below it, so a
// changed limit or a changed way of adding up the sizes shows here.
TEST(Replace, NoResultLongerThanTheLargestBuffer) {
  Game_dir game;
  game.basic();
  // 262144 matches of one byte each. A replacement of 64 bytes would come to 16777216, five bytes
  // too many, so 63 is the longest that fits.
  const std::string big(1 << 18, 'a');
  // 256 Ki matches, each made 65 bytes long, would be 16.25 MiB.
  Patched p = patched(game, big, {REPLACE_TEXTUALLY("a", std::string(65, 'b'))});
  // The product 262144 * 65 is 17039360, which is over the limit.
  EXPECT_EQ(p.run.failure, "Failure(\"REPLACE_TEXTUALLY: the result would be longer than 16777211 bytes\")");
  // The SET runs after the replacement, so n holds the length of the new buffer and not of the one
  // the run began with.
  p = patched(game, big, {REPLACE_TEXTUALLY("a", std::string(63, 'b')), SET("n", Length())}, {"n"});
  EXPECT_EQ(p.run.code, 0);
  // This is 63 * 262144 = 16515072. It is compared as text because the harness returns variables
  // as strings.
  EXPECT_EQ(p.vars["n"], std::to_string(63 << 18));
  // 16 Ki matches, each made 1025 bytes long, 16.02 MiB.
  for (bool sees : {false, true}) {
    // A list that asks for the buffer's length makes every match be replaced in the current text,
    // while a list that sets k to a constant cannot see the buffer. Both ways have to keep to the
    // same limit, so both are run.
    Patches list{SET("k", sees ? Length() : One())};
    // The size is reached by many matches together: 16384 * 1025 is 16793600, although each
    // replacement is small by itself.
    p = patched(game, std::string(1 << 14, 'a'), {REPLACE_EVALUATE("a", list, std::string(1025, 'b'))});
    EXPECT_EQ(p.run.failure, "Failure(\"REPLACE_EVALUATE: the result would be longer than 16777211 bytes\")");
  }
}

// REPLACE puts the string-table index of a text, in decimal digits, where the match was. Case is
// ignored unless the first argument is true, and a true second argument takes the pattern
// literally.
TEST(Replace, ByTheIndexOfAString) {
  Game_dir game;
  game.basic();  // three strings: text 0 .. text 2
  // The game starts with indices 0 to 2, so a new text gets 3. All three matches get the same
  // index, because the text is added once.
  Patched p = patched(game, "hello Hello HELLO", {REPLACE(none, none, "hello", L("New text"))});
  EXPECT_EQ(p.bytes, "3 3 3");
  // The table is read back from disk, which shows that the run also saved the string it added.
  const Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
  // ASSERT and not EXPECT, because the next line reads t[3] and would be out of range in a shorter
  // table.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "New text");
  // The text is already in the table at index 1, so that index is used. With case sensitivity on,
  // the two other spellings stay.
  p = patched(game, "hello Hello HELLO", {REPLACE(true, none, "hello", L("text 1"))});
  EXPECT_EQ(p.bytes, "1 Hello HELLO");
  // The exact pattern does match a.c here, so the reference has to be resolved, and no translation
  // @5 exists.
  p = patched(game, "a.c abc", {REPLACE(none, true, "a.c", Ref(5))});
  EXPECT_EQ(p.run.out, "ERROR: No translation provided for @5\n" + stop);
  // The variable in the string is expanded before the lookup: %v% becomes "text 2", which is found
  // at index 2.
  p = patched(game, "x", {TEXT_SPRINT("v", "text 2"), REPLACE(none, none, "x", L("%v%"))});
  EXPECT_EQ(p.bytes, "2");
}

// REPLACE_EVALUATE, in both of its ways: the patches below cannot see the
// buffer, and each case is run again with a patch that measures it, which
// makes every match be replaced in the current text.
struct Eval_row {
  const char* written;
  std::string start;
  std::string pattern;
  Patches patches;
  std::string replacement;
  // With none the search is case-sensitive, the reverse of REPLACE_TEXTUALLY. The two rows on X1
  // show it: none gives no pass, false gives one.
  Opt case_sensitive;
  std::string bytes;
  // Kept as text, since it is compared with a variable that the harness returns as a string.
  std::string passes;  // how often the list ran
};

// Each row runs once with a list that cannot see the buffer and once with a list that measures it.
// Bytes and number of passes must be equal, so a change to one way that is not made to the other
// fails here.
TEST(ReplaceEvaluate, BothWaysGiveOneResult) {
  // Added to every row's list, so its total is the number of times the list ran.
  const tp_patch count = SET("passes", Plus(N("passes"), One()));
  // The value is not checked. Asking for the length is what makes the list depend on the buffer
  // and so selects the other way.
  const tp_patch measure = SET("len", Length());
  // Inserted text is not searched again, so aaa with a made into aa ends after three passes. It
  // does count as context for the next match: after "y\n" the second x stands at the start of a
  // line, after "y" it does not. Variables of groups outlive a pass: on bc the first pass has no
  // MATCH2, which stays as written, and the second still has b in MATCH1 and so gives [bc].
  const std::vector<Eval_row> rows = {
      {"~x\\([0-9]+\\)~ BEGIN SET n = %MATCH1% + 1 END ~x%n%~", "x1 x5", "x\\([0-9]+\\)",
       {SET("n", Plus(N("%MATCH1%"), One()))}, "x%n%", none, "x2 x6", "2"},
      {"the same on X1", "X1", "x\\([0-9]+\\)", {SET("n", Plus(N("%MATCH1%"), One()))}, "x%n%", none, "X1", "0"},
      {"CASE_INSENSITIVE on X1", "X1", "x\\([0-9]+\\)", {SET("n", Plus(N("%MATCH1%"), One()))}, "x%n%", false, "x2",
       "1"},
      // The search goes on after the replacement.
      {"~[0-9]+~ doubled", "12", "[0-9]+", {SET("n", Times(N("%MATCH0%"), N(2)))}, "%n%", none, "24", "1"},
      {"~x~ into nothing", "xx", "x", {}, "", none, "", "2"},
      {"~a~ into ~aa~", "aaa", "a", {}, "aa", none, "aaaaaa", "3"},
      {"~aa~ kept as it is", "aaa", "aa", {}, "%MATCH0%", none, "aaa", "1"},
      {"~\\(b\\)\\|\\(c\\)~ (groups that take no part)", "bc", "\\(b\\)\\|\\(c\\)", {}, "[%MATCH1%%MATCH2%]", none,
       "[b%MATCH2%][bc]", "2"},
      {"~x*~ (empty matches)", "ab", "x*", {}, "-", none, "-a-b-", "3"},
      {"~^x~ after a line break", "xx", "^x", {}, "y\n", none, "y\ny\n", "2"},
      {"~^x~ after a replacement without one", "xxx", "^x", {}, "y", none, "yxx", "1"},
      {"~\\bx~ after a blank", "xx", "\\bx", {}, "- ", none, "- - ", "2"},
      {"~b~ ~\\1~ (a bad template ends the loop)", "abab", "\\(a\\)b", {}, "\\2", none, "abab", "1"},
  };
  Game_dir game;
  game.basic();
  for (const Eval_row& r : rows) {
    for (bool sees : {false, true}) {
      // A new list for each of the two runs; otherwise the measuring patch would have to be taken
      // out again.
      std::vector<tp_patch> list = r.patches.to_vector();
      list.push_back(count);
      if (sees) list.push_back(measure);
      // The counter is set to 0 ahead of the replacement, outside its list. Without this, the row
      // that matches nothing would have no passes variable to compare with "0".
      Patched p = patched(game, r.start,
                          {SET("passes", N(0)), REPLACE_EVALUATE(r.pattern, Patches::from(list), r.replacement,
                                                                 r.case_sensitive)},
                          {"passes"});
      // Also holds for the row with the bad template: the loop ends early there, but the run is no
      // failure.
      EXPECT_EQ(p.run.code, 0) << r.written << (sees ? " (sees the buffer)" : "") << "\n" << p.run.failure;
      EXPECT_EQ(p.bytes, r.bytes) << r.written << (sees ? " (sees the buffer)" : "");
      EXPECT_EQ(p.vars["passes"], r.passes) << r.written << (sees ? " (sees the buffer)" : "");
    }
  }
}

// Deleting -1 bytes fails after n was set to the matched number and before it would be set to 9.
// The replacement <%n%> is still made with the n reached so far, so x1 gives <1> and x5 gives <5>.
TEST(ReplaceEvaluate, FailingPatchesEndTheListButNotTheReplacement) {
  Game_dir game;
  game.basic();
  Patched p = patched(game, "x1 x5",
                      {REPLACE_EVALUATE("x\\([0-9]+\\)", {SET("n", N("%MATCH1%")), DELETE_BYTES(N(0), N("-1")),
                                                          SET("n", N(9))},
                                        "<%n%>")});
  EXPECT_EQ(p.run.code, 0) << p.run.failure;
  EXPECT_EQ(p.bytes, "<1> <5>");
  // The failure inside the list is not reported either; the output stays empty.
  EXPECT_EQ(p.run.out, "");
}

// Patches that change bytes where they are act on the real buffer. A patch that makes a buffer of
// another length gives its result to the patches after it in the list, and that result is gone
// when the list ends.
TEST(ReplaceEvaluate, InPlaceWritesOfItsPatchesStayAndOtherResultsAreDropped) {
  Game_dir game;
  game.basic();
  // Byte 90 is Z. It is written over the a, and the b is then replaced as usual.
  Patched p = patched(game, "abc", {REPLACE_EVALUATE("b", {WRITE_BYTE(N(0), N(90))}, "B")});
  EXPECT_EQ(p.bytes, "ZBc");
  // The Z reaches the real buffer. INSERT_BYTES then makes a longer copy, so the later write of
  // 89, a Y, goes into the copy and is dropped along with it.
  p = patched(game, "abc",
              {REPLACE_EVALUATE("b", {WRITE_BYTE(N(0), N(90)), INSERT_BYTES(N(0), N(1)), WRITE_BYTE(N(0), N(89)),
                                      SET("len", Length())},
                                "B")},
              {"len"});
  EXPECT_EQ(p.bytes, "ZBc");
  EXPECT_EQ(p.vars["len"], "4");  // the patches after INSERT_BYTES saw its result
  // The patches see the replacements made so far.
  p = patched(game, "ab ab", {REPLACE_EVALUATE("b", {READ_ASCII(N(0), "seen", std::nullopt, Length())}, "XY")},
              {"seen"});
  EXPECT_EQ(p.bytes, "aXY aXY");
  // The variable keeps what the second and last pass read: the first b is replaced by then, the
  // second not yet.
  EXPECT_EQ(p.vars["seen"], "aXY ab");
}

// Counting has to take matches in the way REPLACE_TEXTUALLY does, including the defaults for case
// and exactness, no overlap and the treatment of empty matches.
TEST(CountRegexpInstances, CountsWhatReplaceTextuallyReplaces) {
  struct C {
    const char* written;
    std::string start;
    tp_patch count;
    std::string n;
  };
  // In banana the first ana uses up positions 1 to 3, so the one starting at 3 is not counted. In
  // aab the pattern a* matches aa, then emptily before b, then emptily at the end, which makes 3.
  const std::vector<C> rows = {
      {"~a~ in banana", "banana", COUNT_REGEXP_INSTANCES("a", "n"), "3"},
      {"~a~ in BANANA", "BANANA", COUNT_REGEXP_INSTANCES("a", "n"), "3"},
      {"CASE_SENSITIVE ~a~ in BANANA", "BANANA", COUNT_REGEXP_INSTANCES("a", "n", true), "0"},
      {"~a~ in nothing", "", COUNT_REGEXP_INSTANCES("a", "n"), "0"},
      {"~ana~ in banana (no overlap)", "banana", COUNT_REGEXP_INSTANCES("ana", "n"), "1"},
      {"EXACT_MATCH ~a.~", "a.ab", COUNT_REGEXP_INSTANCES("a.", "n", none, true), "1"},
      {"~a.~", "a.ab", COUNT_REGEXP_INSTANCES("a.", "n"), "2"},
      {"~x*~ in ab (empty matches)", "ab", COUNT_REGEXP_INSTANCES("x*", "n"), "3"},
      {"~a*~ in aab", "aab", COUNT_REGEXP_INSTANCES("a*", "n"), "3"},
      {"~%v%~", "banana", COUNT_REGEXP_INSTANCES("%v%", "n"), "2"},
  };
  Game_dir game;
  game.basic();
  for (const C& r : rows) {
    // The variable v is set for every row, though just the row with %v% uses it; there the pattern
    // becomes an, found twice.
    Patched p = patched(game, r.start, {TEXT_SPRINT("v", "an"), r.count}, {"n"});
    EXPECT_EQ(p.vars["n"], r.n) << r.written;
  }
  // As many as REPLACE_TEXTUALLY replaces.
  Patched p = patched(game, "aab", {REPLACE_TEXTUALLY("a*", "-")});
  // The three matches that a* was counted for above: aa becomes the first dash, the empty match
  // before b the second, the one at the end the third.
  EXPECT_EQ(p.bytes, "--b-");
}

// SAY writes the index as four bytes, lowest byte first, at the given offset. The parts build on
// each other, as strings added by one run are in the table of the next.
TEST(Say, StoresTheIndexOfItsText) {
  Game_dir game;
  game.basic();
  // Eight NULs give room for two indices. The expected strings below pass their length too, since
  // a plain literal would end at its first NUL.
  const std::string zero(8, '\0');
  Patched p = patched(game, zero, {SAY(N(4), L("Hello"))});
  EXPECT_EQ(p.bytes, std::string("\0\0\0\0\x03\0\0\0", 8));
  Tlk::tlk t = Tlk::load_tlk(game / "dialog.tlk");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "Hello");
  // An existing text is found again.
  p = patched(game, zero, {SAY(N(0), L("text 1")), SAY(N(4), Dlg::TlkIndex{2})});
  // Both indices are below 3: one was found by its text, the other was given directly.
  EXPECT_EQ(p.bytes, std::string("\x01\0\0\0\x02\0\0\0", 8));
  p = patched(game, zero, {TEXT_SPRINT("v", "Evaluated"), SAY_EVALUATED(N(0), "%v%")});
  t = Tlk::load_tlk(game / "dialog.tlk");
  ASSERT_EQ(t.size(), 5u);  // the runs before added "Hello"
  EXPECT_EQ(t[4].text, "Evaluated");
  EXPECT_EQ(p.bytes, std::string("\x04\0\0\0\0\0\0\0", 8));

  // Out of bounds: the text named in the message; the string was added.
  p = patched(game, zero, {SAY(N(6), L("Late"))});
  // Four bytes from offset 6 would need ten. Five entries were there before, so the table now has
  // six although the write failed.
  EXPECT_EQ(p.run.out, "ERROR: illegal 4-byte write (Late) offset 6 of 8-byte file " + file + "\n" + stop +
                           "4 characters, 1 entries added to DIALOG.TLK\n[dialog.tlk] created, 6 string entries\n");
  EXPECT_EQ(p.run.failure, "Failure(\"" + file + ": write out of bounds\")");
  // An index has no text of its own, so the message shows the text it stands for in the table.
  // Nothing is added, and the output ends with the stop line.
  p = patched(game, zero, {SAY(N(6), Dlg::TlkIndex{1})});
  EXPECT_EQ(p.run.out, "ERROR: illegal 4-byte write (~text 1~) offset 6 of 8-byte file " + file + "\n" + stop);
  p = patched(game, zero, {SAY_EVALUATED(N(6), "%v%")});
  // Just the first line of the output is compared, up to and including its line feed.
  EXPECT_EQ(p.run.out.substr(0, p.run.out.find('\n') + 1),
            "ERROR: illegal 4-byte write (%v%) offset 6 of 8-byte file " + file + "\n");
}

TEST(OtherFiles, WriteInsertAndAppend) {
  Game_dir game;
  game.basic();
  game.write("ten.bin", "0123456789");
  game.write("var.txt", "[%x%]");
  const std::string b(16, '.');
  // Ten bytes from offset 6 end exactly at byte 16, the last start that fits; offset 7 below is
  // one too far. WRITE_FILE overwrites and never lengthens the buffer here.
  Patched p = patched(game, b, {WRITE_FILE(N(6), "ten.bin")});
  EXPECT_EQ(p.bytes, "......0123456789");
  p = patched(game, b, {WRITE_FILE(N(7), "ten.bin")});
  EXPECT_EQ(p.run.out,
            "Not enough room for [ten.bin] (10 bytes) if you start at position 7 in a 16 byte buffer!" + stop);
  EXPECT_EQ(p.run.failure, "Failure(\"ERROR: cannot process WRITE_FILE\")");
  p = patched(game, b, {WRITE_FILE(N("-1"), "ten.bin")});
  EXPECT_EQ(p.run.failure, "Invalid_argument(\"WRITE_FILE: negative offset -1\")");
  // An offset equal to the length is allowed and puts the file at the end. Offset 3 in a buffer of
  // two bytes, tried below, is the first one refused.
  p = patched(game, "ab", {INSERT_FILE(Length(), "ten.bin")});
  EXPECT_EQ(p.bytes, "ab0123456789");
  p = patched(game, "ab", {INSERT_FILE(N(1), "ten.bin")});
  EXPECT_EQ(p.bytes, "a0123456789b");
  p = patched(game, "ab", {INSERT_FILE(N(3), "ten.bin")});
  EXPECT_EQ(p.run.failure, "Invalid_argument(\"INSERT_FILE: offset 3 is outside the 2-byte file " + file + "\")");
  // The second argument has the variables in the file's contents expanded. Without it, as in the
  // next case, they are copied as written.
  p = patched(game, "ab", {TEXT_SPRINT("x", "seven"), APPEND_FILE("var.txt", true)});
  EXPECT_EQ(p.bytes, "ab[seven]");
  p = patched(game, "ab", {TEXT_SPRINT("x", "seven"), APPEND_FILE("var.txt")});
  EXPECT_EQ(p.bytes, "ab[%x%]");
  // Variables in the file name are expanded even when those in the contents are not.
  p = patched(game, "ab", {TEXT_SPRINT("f", "ten"), APPEND_FILE("%f%.bin")});
  EXPECT_EQ(p.bytes, "ab0123456789");
  // No buffer longer than the largest one the program holds.
  game.write("big.bin", std::string(16777200, 'z'));
  // 12 + 16777200 is 16777212, one byte over the limit. The 11 bytes used further down reach it
  // exactly and are accepted.
  p = patched(game, "0123456789ab", {INSERT_FILE(N(0), "big.bin")});
  EXPECT_EQ(p.run.failure, "Failure(\"INSERT_FILE: the result would be longer than 16777211 bytes\")");
  p = patched(game, "0123456789abc", {APPEND_FILE("big.bin")});
  EXPECT_EQ(p.run.failure, "Failure(\"APPEND_FILE: the result would be longer than 16777211 bytes\")");
  p = patched(game, "0123456789a", {APPEND_FILE("big.bin"), SET("n", Length())}, {"n"});
  EXPECT_EQ(p.vars["n"], "16777211");
  p = patched(game, "ab", {APPEND_FILE("missing.bin")});
  EXPECT_EQ(p.run.code, 1);
  // Tests that the output begins with this text; what comes after it is left open.
  EXPECT_EQ(p.run.out.rfind("ERROR: error loading [missing.bin]", 0), 0u) << p.run.out;
}

}  // namespace
