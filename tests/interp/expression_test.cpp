// Value and string expressions, installed through the harness: the
// arithmetic of 32-bit values, the conversion error line, string and
// regular-expression tests, the file and game tests, --debug-value.

#include <gtest/gtest.h>

#include "dsl.h"

using namespace Dsl;

namespace {

// One table case for check(): the expression is installed and its printed value compared with
// value. The written form is never parsed and appears only in failure messages, so it has to be
// kept in step with expression by hand.
struct Row {
  const char* written;  // the expression as a TP2 file writes it
  tp_pe expression;
  // The decimal text that PRINT should show, without the newline before and after it that check()
  // adds.
  const char* value;
};

// OUTER_SET x = <expression> PRINT ~%x%~
Harness::Result value_of(const Game_dir& game, const tp_pe& e, const Harness::Options& o = {}) {
  // The value is seen through the variable x, so e is evaluated before x is set: a text %x% inside
  // e stays three characters long. The whole output is the printed value between two newlines, and
  // anything else the run prints lands in the same text.
  return Harness::run(game.path(), Harness::one_component({OUTER_SET("x", e), PRINT("%x%")}), 0, o);
}

// All rows share one game folder, but each is installed by a run of its own. Rows therefore must
// not write files that a later row would notice.
void check(const std::vector<Row>& rows) {
  Game_dir game;
  game.basic();
  for (const Row& r : rows) {
    Harness::Result got = value_of(game, r.expression);
    // The whole output is compared, so a stray line such as a conversion error fails the row even
    // when the value is right. EXPECT rather than ASSERT lets the remaining rows run.
    EXPECT_EQ(got.out, std::string("\n") + r.value + "\n") << r.written << "\n" << got.err;
    EXPECT_EQ(got.code, 0) << r.written << "\n" << got.err;
  }
}

// Results are signed 32-bit and wrap: 65536 * 65536 is 2^32 and leaves 0, and the smallest value
// has no positive twin, so ABS, negation and division by -1 all give it back. Division drops the
// fraction towards zero (-7 / 2 is -3) and gives 0 for a zero divisor.
TEST(Arithmetic, WrapsSaturatesAndShiftsAsDefined) {
  // Powers saturate instead of wrapping: 2 ** 31 stops at 2147483647. Two exponents form a
  // fraction, so 4 ** (1 2) is a square root; an infinite result (1 0) gives the largest value and
  // an undefined one (0 0, or the root of -4) the smallest. Shift counts of 32 and more have
  // results of their own: 1 BLSL 32 is 0, yet 1 BLSL 64 is 1 again. BASR keeps the sign, while
  // BLSR fills with zeros, so -8 shifted by 28 leaves the four top bits, 15.
  check({
      {"7 / 2", Div(N(7), N(2)), "3"},
      {"(0 - 7) / 2", Div(Minus(N(0), N(7)), N(2)), "-3"},
      {"5 / 0", Div(N(5), N(0)), "0"},
      {"~-2147483648~ / ~-1~", Div(N("-2147483648"), N("-1")), "-2147483648"},
      {"2147483647 + 1", Plus(N(2147483647), N(1)), "-2147483648"},
      {"0 - ~-2147483648~", Minus(N(0), N("-2147483648")), "-2147483648"},
      {"65536 * 65536", Times(N(65536), N(65536)), "0"},
      {"ABS ~-2147483648~", Abs(N("-2147483648")), "-2147483648"},
      {"2 ** 10", Pow(N(2), N(10)), "1024"},
      {"2 ** 31", Pow(N(2), N(31)), "2147483647"},
      {"4 ** (1 2)", Pow(N(4), N(1), N(2)), "2"},
      {"2 ** ~-1~", Pow(N(2), N("-1")), "0"},
      {"~-2~ ** 31", Pow(N("-2"), N(31)), "-2147483648"},
      {"~-4~ ** (1 2)", Pow(N("-4"), N(1), N(2)), "-2147483648"},
      {"2 ** (1 0)", Pow(N(2), N(1), N(0)), "2147483647"},
      {"2 ** (0 0)", Pow(N(2), N(0), N(0)), "-2147483648"},
      {"1 BLSL 31", Blsl(N(1), N(31)), "-2147483648"},
      {"1 BLSL 32", Blsl(N(1), N(32)), "0"},
      {"1 BLSL 64", Blsl(N(1), N(64)), "1"},
      {"~-8~ BASR 1", Basr(N("-8"), N(1)), "-4"},
      {"~-8~ BLSR 28", Blsr(N("-8"), N(28)), "15"},
      {"~-1~ BASR 40", Basr(N("-1"), N(40)), "-1"},
      {"7 BASR 40", Basr(N(7), N(40)), "0"},
      {"~-1~ BLSR 63", Blsr(N("-1"), N(63)), "0"},
      {"BNOT 0", Bnot(N(0)), "-1"},
      {"12 BAND 10", Band(N(12), N(10)), "8"},
      {"12 BOR 3", Bor(N(12), N(3)), "15"},
      {"12 BXOR 10", Bxor(N(12), N(10)), "6"},
      {"RANDOM (5 5)", Random(N(5), N(5)), "5"},
      {"RANDOM (6 5)", Random(N(6), N(5)), "0"},
      {"0x1F", N("0x1F"), "31"},
      {"AREA_CITY", N("AREA_CITY"), "252"},
      {"1 ? 2 : 3", Question(N(1), N(2), N(3)), "2"},
      {"3 > 2", Gt(N(3), N(2)), "1"},
      {"~-1~ < 0", Lt(N("-1"), N(0)), "1"},
      {"NOT 5", Not(N(5)), "0"},
  });
}

TEST(Arithmetic, RandomStaysInItsRangeAndRefusesTooWideARange) {
  Game_dir game;
  game.basic();
  // Both ends of the range can be drawn. The number is not fixed, so the test accepts each of the
  // three possible outputs.
  Harness::Result r = value_of(game, Random(N(1), N(3)));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(r.out == "\n1\n" || r.out == "\n2\n" || r.out == "\n3\n") << r.out;
  // From -2147483648 to 0 there are 2147483649 values, more than the largest signed 32-bit number,
  // so the range is refused and the installation fails before PRINT. A reversed range such as (6
  // 5) is not refused; it gives 0 in the table above.
  r = value_of(game, Random(N("-2147483648"), N(0)));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.failure, "Invalid_argument(\"RANDOM: -2147483648 to 0 is more than 2147483647 values\")");
}

TEST(Atoms, ReadVariablesAndConstants) {
  Game_dir game;
  game.basic();
  // A number can be reached by the bare name x or by substituting %x%, and both give 7. The
  // variable s holds the text 0x10, which is converted only when c reads it as a number, giving
  // 16.
  auto r = Harness::run(game.path(),
                        Harness::one_component({OUTER_SET("x", N(7)), OUTER_SET("a", N("x")), OUTER_SET("b", N("%x%")),
                                                OUTER_SPRINT("s", "0x10"), OUTER_SET("c", N("s")), PRINT("%a% %b% %c%")}),
                        0);
  EXPECT_EQ(r.out, "\n7 7 16\n");
}

TEST(ConversionLine, PrintedForAnUnsetNameAndNotWhileTried) {
  Game_dir game;
  game.basic();
  Harness::Result r = value_of(game, N("y"));
  // The line names both keys that were tried, the bare name and the name between percent signs.
  // The failure then ends the component, so PRINT adds nothing.
  EXPECT_EQ(r.out, "ERROR: cannot convert y or %y% to an integer\nStopping installation because of error.\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.failure, "Not_found");

  // A text that is no integer fails the same way (the last try, the bare
  // key y, finds nothing); the bare key %y% holds the text itself.
  r = Harness::run(game.path(), Harness::one_component({OUTER_SPRINT("y", "abc"), OUTER_SET("x", N("y"))}), 0);
  EXPECT_EQ(r.out, "ERROR: cannot convert y or %y% to an integer\nStopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Not_found");
  r = Harness::run(game.path(), Harness::one_component({OUTER_SPRINT("y", "abc"), OUTER_SET("x", N("%y%"))}), 0);
  // The second key is made by putting percent signs round the atom as written, so %y% is reported
  // with doubled signs. Here the text abc is found but is no integer, hence the different failure.
  EXPECT_EQ(r.out, "ERROR: cannot convert %y% or %%y%% to an integer\nStopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"int_of_string\")");

  // Tried quietly, and the report is on again afterwards.
  r = Harness::run(game.path(),
                   Harness::one_component({OUTER_SET("a", IsAnInt(S("y"))), OUTER_SET("b", And(N(0), N("y"))),
                                           OUTER_SET("c", Or(N(1), N("y"))), PRINT("%a% %b% %c%"),
                                           OUTER_SET("d", N("y"))}),
                   0);
  // The unset y is met by a, b and c without a line of output: IS_AN_INT answers 0, and 0 AND y
  // and 1 OR y are settled by their left side. PRINT comes before d, so the values appear first,
  // and the line from d shows that reporting was not left switched off.
  EXPECT_EQ(r.out,
            "\n0 0 1\nERROR: cannot convert y or %y% to an integer\nStopping installation because of error.\n");

  // A power whose operand names nothing is 0, after the line.
  r = value_of(game, Pow(N("y"), N(2)));
  EXPECT_EQ(r.out, "ERROR: cannot convert y or %y% to an integer\n\n0\n");
  // Unlike the bare atom at the start of this test, the power absorbs the failed lookup and the
  // installation goes on.
  EXPECT_EQ(r.code, 0);
}

// The third argument of Compare ignores case and the fourth asks for equality instead of order.
// The meaning of the result flips with it: equal texts give 0 from STRING_COMPARE but 1 from
// STRING_EQUAL. Order goes by byte value, so ABC sorts before abc, and ignoring case also covers
// letters outside ASCII, as the \xe9 and \xc9 row shows.
TEST(Strings, CompareAndMatch) {
  // The two regular-expression tests answer 0 when the pattern is found and 1 when it is not, and
  // both ignore case. MATCHES is tied to the start of the text, so def is not found in abcdef,
  // while CONTAINS searches all of it and finds def at the fourth letter.
  check({
      {"~ab~ STRING_COMPARE ~abc~", Compare(S("ab"), S("abc"), false, false), "-1"},
      {"~abd~ STRING_COMPARE ~abc~", Compare(S("abd"), S("abc"), false, false), "1"},
      {"~ABC~ STRING_COMPARE_CASE ~abc~", Compare(S("ABC"), S("abc"), true, false), "0"},
      {"~ABC~ STRING_COMPARE ~abc~", Compare(S("ABC"), S("abc"), false, false), "-1"},
      {"~abc~ STRING_EQUAL ~abc~", Compare(S("abc"), S("abc"), false, true), "1"},
      {"~abc~ STRING_EQUAL ~abd~", Compare(S("abc"), S("abd"), false, true), "0"},
      {"~\xe9~ STRING_EQUAL_CASE ~\xc9~", Compare(S("\xe9"), S("\xc9"), true, true), "1"},
      {"~\xe9~ STRING_COMPARE ~a~ (bytes are unsigned)", Compare(S("\xe9"), S("a"), false, false), "1"},
      {"~abcdef~ STRING_MATCHES_REGEXP ~ABC~", Matches(S("abcdef"), S("ABC")), "0"},
      {"~abcdef~ STRING_MATCHES_REGEXP ~def~", Matches(S("abcdef"), S("def")), "1"},
      {"~abcdef~ STRING_CONTAINS_REGEXP ~def~", Contains(S("abcdef"), S("def")), "0"},
      {"~abcdef~ STRING_CONTAINS_REGEXP ~x~", Contains(S("abcdef"), S("x")), "1"},
      {"~abc~ STRING_MATCHES_REGEXP ~a.c$~", Matches(S("abc"), S("a.c$")), "0"},
      {"STRING_LENGTH ~%x%~", StringLength(S("%x%")), "3"},
      {"IS_AN_INT ~12~", IsAnInt(S("12")), "1"},
      {"IS_AN_INT ~0x10~", IsAnInt(S("0x10")), "1"},
      {"IS_AN_INT ~nothing~", IsAnInt(S("nothing")), "0"},
      {"VARIABLE_IS_SET ~AREA_CITY~", VariableIsSet(S("AREA_CITY")), "1"},
      {"VARIABLE_IS_SET ~nothing~", VariableIsSet(S("nothing")), "0"},
  });
}

TEST(Strings, SubstitutedOperands) {
  Game_dir game;
  game.basic();
  // Both operands are substituted before use: %v% becomes hello, so the comparison gives 1 and the
  // length is 5. VARIABLE_IS_SET is given the bare name v, because it asks about the variable and
  // not its text.
  auto r = Harness::run(game.path(),
                        Harness::one_component({OUTER_SPRINT("v", "hello"),
                                                OUTER_SET("a", Compare(S("%v%"), S("hello"), false, true)),
                                                OUTER_SET("b", StringLength(EB(S("%v%")))),
                                                OUTER_SET("c", VariableIsSet(S("v"))), PRINT("%a% %b% %c%")}),
                        0);
  EXPECT_EQ(r.out, "\n1 5 1\n");
}

TEST(Strings, ABadPatternFailsTheExpression) {
  Game_dir game;
  game.basic();
  // The doubled backslash is C++ escaping. The pattern is \( , which opens a group that is never
  // closed.
  Harness::Result r = value_of(game, Contains(S("abc"), S("\\(")));
  EXPECT_EQ(r.code, 1);
  // Only the presence of a failure is required, so the wording of the pattern error may change
  // without breaking this test.
  EXPECT_NE(r.failure, "");
}

TEST(GameIs, StopsAtTheFirstWordThatHolds) {
  Game_dir game;
  game.basic();
  // The same expression is evaluated twice, and only the files in override decide its outcome.
  // While bg2 does not hold, the next word is looked up and fails as unknown, reported in upper
  // case.
  const tp_pe e = GameIs("bg2 nonsense");
  Harness::Result r = value_of(game, e);
  EXPECT_EQ(r.out, "Stopping installation because of error.\n");
  EXPECT_EQ(r.failure, "Failure(\"No rule to identify NONSENSE\")");
  EXPECT_EQ(r.code, 1);

  // With this file present bg2 holds, so the evaluation ends there and the unknown second word
  // does no harm.
  game.write("override/flythr01.mve", "movie");
  r = value_of(game, e);
  EXPECT_EQ(r.out, "\n1\n");
  EXPECT_EQ(r.code, 0);

  // Tutu's marker makes it another game.
  game.write("override/_eregost.mve", "movie");
  EXPECT_EQ(value_of(game, GameIs("bg2")).out, "\n0\n");
  // The engine is still that of bg2 although the game is not, so the two tests must not share one
  // answer. Their word lists differ too: tutu is unknown to ENGINE_IS.
  EXPECT_EQ(value_of(game, EngineIs("bg2")).out, "\n1\n");
  EXPECT_EQ(value_of(game, EngineIs("tutu")).failure, "Failure(\"No rule to identify TUTU\")");
}

TEST(FileTests, AnEmptyFileExistsAnEmptyResourceDoesNot) {
  Game_dir game;
  game.basic();
  game.write("empty.txt", "");
  game.write("override/empty.itm", "");
  game.write("override/full.itm", "x");
  EXPECT_EQ(value_of(game, FileExists("empty.txt")).out, "\n1\n");
  EXPECT_EQ(value_of(game, FileExists("missing.txt")).out, "\n0\n");
  // Zero bytes count as absent for a game resource, while the plain file test above accepts an
  // empty file.
  EXPECT_EQ(value_of(game, FileExistsInGame("empty.itm")).out, "\n0\n");
  EXPECT_EQ(value_of(game, FileExistsInGame("full.itm")).out, "\n1\n");
  EXPECT_EQ(value_of(game, FileExistsInGame("missing.itm")).out, "\n0\n");
  // A missing file has size -1, so asking for that size gives 1. Asking for 0 would not be the
  // same question.
  EXPECT_EQ(value_of(game, Tp::pe::FILE_SIZE{S("missing.txt"), -1}).out, "\n1\n");
}

TEST(FileTests, ANameTheFileAllowsToBeMissingIsNotInTheGame) {
  Game_dir game;
  game.basic();
  // The file gone.itm is never written. Naming it in ALLOW_MISSING must not turn the answer into
  // 1.
  Tp::tp_file f = Harness::one_component({OUTER_SET("x", FileExistsInGame("gone.itm")), PRINT("%x%")},
                                         {Tp::flag::ALLOW_MISSING{{"GONE.ITM"}}});
  EXPECT_EQ(Harness::run(game.path(), f, 0).out, "\n0\n");
}

TEST(DebugValue, PrintsEachOutermostValue) {
  Game_dir game;
  game.basic();
  Harness::Options o;
  o.debug_value = true;
  Harness::Result r = value_of(game, Div(Plus(N(1), N(6)), N(2)), o);
  // The inner sum has no Value line of its own and shows up only inside the printed expression.
  // Its 7 divided by 2 gives 3, and the last lines are the usual PRINT output.
  EXPECT_EQ(r.out, "Value [((1) + (6)) / (2)] = 3\n\n3\n");
}

TEST(Printer, EveryFormAsTheTraceShowsIt) {
  // An expression and the exact text the printer must give for it.
  struct P {
    tp_pe e;
    const char* text;
  };
  // Operands are put in parentheses whatever their precedence, and a power with a single exponent
  // prints without the second. Some forms show less than they hold: STATE_WHICH_SAYS prints __ in
  // place of its text, and FILE_MD5 leaves out the expected sum.
  const std::vector<P> rows = {
      {One(), "1"},
      {Tp::pe::BUFFER_LENGTH{}, "BUFFER_LENGTH"},
      {Compare(S("a"), S("b"), true, true), "a STRING_EQUAL_CASE b"},
      {Compare(S("a"), S("b"), false, false), "a STRING_COMPARE b"},
      {Matches(S("a"), S("b")), "a STRING_MATCHES_REGEXP b"},
      {Contains(S("a"), S("b")), "a STRING_CONTAINS_REGEXP b"},
      {Not(Eq(N(1), N(2))), "NOT ((1) = (2))"},
      {Pow(N(2), N(3)), "(2) ** (3)"},
      {Pow(N(2), N(3), N(4)), "(2) ** ((3) (4))"},
      {Random(N(1), N(2)), "RANDOM((1) (2))"},
      {Question(N(1), N(2), N(3)), "(1) ? (2) : (3)"},
      {Abs(N(1)), "ABS (1)"},
      {Bnot(N(1)), "BNOT (1)"},
      {StringLength(S("x")), "STRING_LENGTH (x)"},
      {Tp::pe::MOD_IS_INSTALLED{"mymod.tp2", 3}, "MOD_IS_INSTALLED ~mymod.tp2~ #3"},
      {GameIs("bg2 tob"), "GAME_IS ~bg2 tob~"},
      {EngineIs("bg2"), "ENGINE_IS ~bg2~"},
      {Tp::pe::IDS_OF_SYMBOL{"spell", "WIZARD_X"}, "IDS_OF_SYMBOL (spell WIZARD_X)"},
      {Tp::pe::STATE_WHICH_SAYS{L("hi"), std::nullopt, "x.dlg"}, "STATE_WHICH_SAYS __ FROM x.dlg"},
      {Tp::pe::STATE_WHICH_SAYS{std::nullopt, std::pair{N(3), std::string("a.tra")}, "x.dlg"},
       "STATE_WHICH_SAYS (3) IN a.tra FROM x.dlg"},
      {Tp::pe::FILE_SIZE{S("f"), 7}, "FILE_SIZE f 7"},
      {Tp::pe::FILE_MD5{S("f"), S("d")}, "FILE_MD5 f"},
      {Tp::pe::FILE_CONTAINS_EVALUATED{S("f"), S("p")}, "FILE_CONTAINS_EVALUATED(f p)"},
      {N(Tp::str::DOLLARS{S("a"), {S("1"), S("2")}, true}), "$a( 1 2)"},
      {N(EB(S("%x%"))), "EVALUATE_BUFFER %x%"},
  };
  // The printer is called directly, so no game folder or installation is needed here.
  for (const P& p : rows) EXPECT_EQ(Tpwork::pe_to_str(p.e), p.text);
}

}  // namespace
