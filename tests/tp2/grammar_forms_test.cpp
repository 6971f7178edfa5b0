// Every form of the TP2 grammar, parsed: a corpus that reduces each of the
// GLR grammar's 396 productions at least once, in which every text that the
// LALR grammar also accepts builds the same tree there; and the trees of the
// forms whose details the grammars decide (defaults, operands in their
// fields, precedence, the narrower LALR forms).

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "../scripts/dc_fixture.h"
#include "parse_fixture.h"
#include "tp2/glr/glr.h"
#include "tp2/tlexer.h"
#include "tp2/trealparser.h"

using Parse_test::file_kind;
using Parse_test::glr;
using Parse_test::lalr;
using Parse_test::Outcome;

namespace {

// One corpus entry, an aggregate filled in the order kind, text, label. An entry written with two
// values takes the label same from the default member initializer, so a new text claims that both
// grammars agree unless it says otherwise. The label lives in an unnamed, unscoped enum, which is
// why the table writes Text::glr_only. It describes what the LALR grammar does with the text;
// there is no label for a text that the GLR grammar refuses, because the test requires GLR to
// accept them all.
struct Text {
  // Chooses which of the three entries into the shared grammar reads the text: a whole mod file, a
  // list of actions or a list of patches. A text under the wrong kind is parsed from another start
  // and would normally be refused, so WRITE_BYTE 0 1 belongs under tpp, or inside an action that
  // takes patches under tpa.
  file_kind kind;
  // Points at a string literal, so the entry owns nothing and the pointer stays valid for the
  // whole run. Long texts are several literals that the compiler joins without a separator, so the
  // pieces after the first begin with a space: without it, ASK_EVERY_COMPONENT followed by ALWAYS
  // would reach the lexer as the single word ASK_EVERY_COMPONENTALWAYS. A comma between the pieces
  // would instead end the text early and start another field.
  const char* text;
  // The LALR grammar refuses the text (a GLR-only form), or reads one of its
  // ambiguous places the other way.
  enum { same, glr_only, differs } lalr = same;
};

// Short names that keep the two tables readable. They stand before the tables in the same source
// file, so they already have their values when the corpus vector is built at program start.
const file_kind tp2 = file_kind::tp2, tpa = file_kind::tpa, tpp = file_kind::tpp;

// clang-format off
const std::vector<Text> corpus = {
  // Files, flags, languages, components, string-table strings.
  {tp2, "BACKUP ~mymod\\backup~ AUTHOR ~me~"},
  {tp2, "BACKUP ~b~ AUTHOR ~a~ AUTO_TRA ~mymod/%s~ NO_IF_EVAL_BUG MENU_STYLE ~1~ ASK_EVERY_COMPONENT"
        " ALWAYS PRINT ~always~ END README ~readme.txt~ SCRIPT_STYLE ~iwd~ ALLOW_MISSING a.cre b.itm"
        " LOAD ~macros.tpa~ MODDER"},
  {tp2, "BACKUP ~b~ AUTHOR ~a~ VERSION ~v2~ MODDER ~SETUP_TRA~ ~WARN~", Text::glr_only},
  {tp2, "BACKUP ~b~ AUTHOR ~a~ DEFINE_ACTION_MACRO am BEGIN LOCAL_SET i = 0 LOCAL_SPRINT s ~x~"
        " LOCAL_TEXT_SPRINT t ~y~ PRINT ~in~ END DEFINE_PATCH_MACRO pm BEGIN WRITE_BYTE 0 1 END"},
  {tp2, "BACKUP ~b~ AUTHOR ~a~ LANGUAGE ~English~ ~english~ ~e/setup.tra~ LANGUAGE ~Francais~ ~french~"
        " BEGIN ~One~ [snd] ~Une~ SUBCOMPONENT ~Group~ NO_LOG_RECORD DEPRECATED @5 DESIGNATED 0x10"
        " REQUIRE_COMPONENT ~other.tp2~ ~3~ #12 INSTALL_BY_DEFAULT FORBID_COMPONENT ~x.tp2~ ~0b11~ ~no~"
        " REQUIRE_PREDICATE GAME_IS ~tob~ ~needs tob~ GROUP ~~ ~Stuff~ ^ ~ and more~ PRINT ~done~"
        " BEGIN ~Two~ FORCED_SUBCOMPONENT ~G2~ (x > 1) FORCED_SUBCOMPONENT ~G3~ SUBCOMPONENT ~G4~ NOT y"},
  // Actions and their options.
  {tpa, "ACTION_BASH_FOR ~dir~ EXACT_MATCH ~name~ ~d2~ ~.*~ BEGIN PRINT ~x~ END"
        " ACTION_FOR_EACH v IN a b BEGIN END ACTION_PHP_EACH arr AS k => v BEGIN END CLEAR_MEMORY CLEAR_IDS_MAP"},
  {tpa, "COPY ~a.itm~ ~override~ COPY + GLOB ~a~ ~b~ WRITE_BYTE 0 1 IF ~foo~ COPY - ~a~ ~b~ UNLESS ~bar~"
        " COPY_ALL_GAM_FILES WRITE_BYTE 0 1 IF_EVAL 1 COPY_LARGE ~a~ ~b~ COPY_LARGE + GLOB ~c~ ~d~"
        " COPY_EXISTING ~a.itm~ ~override~ IF ~foo~ IF_SIZE_IS 100 BUT_ONLY_IF_IT_CHANGES"
        " COPY_EXISTING + ~a~ ~b~ COPY_EXISTING_REGEXP GLOB ~x.*~ ~override~ COPY_EXISTING_REGEXP - ~y~ ~z~"},
  {tpa, "COPY_RANDOM (a b) (c) WRITE_BYTE 0 1 IF ~x~ RANDOM_SEED 5 COMPILE ~a.d~"
        " COMPILE EVALUATE_BUFFER ~a.d~ ~b.baf~ USING ~x.tra~ ~y.tra~ AT_NOW ~cmd~ AT_INTERACTIVE_NOW ~cmd~"
        " MAKE_BIFF ~mybiff~ BEGIN ~dir~ ~.*~ END"},
  {tpa, "COPY_RANDOM a b c", Text::glr_only},
  {tpa, "<<<<<<<< .../inline/a.tpa\nPRINT ~in~\n>>>>>>>> PRINT ~after~"},
  {tpa, "GET_FILE_ARRAY files ~dir~ ~.*~ GET_DIRECTORY_ARRAY arr ~folder~ ~.*~", Text::glr_only},
  {tpa, "DEFINE_ACTION_MACRO am BEGIN END DEFINE_PATCH_MACRO pm BEGIN LOCAL_SET i = 1 END"
        " LAUNCH_ACTION_MACRO am INCLUDE ~a.tpa~ ~b.tph~ REINCLUDE ~c.tpa~ LOAD_TRA ~x.tra~ MKDIR ~d1~ ~d2~"},
  {tpa, "OUTER_FOR (i = 0; i < 5; i += 1) BEGIN PRINT ~loop~ END OUTER_PATCH ~buf~ BEGIN WRITE_BYTE 0 1 END"
        " OUTER_PATCH_SAVE var ~buf~ BEGIN END OUTER_SET x = 1 + 2 OUTER_SPRINT s ~text~"
        " OUTER_SPRINT s EVALUATE_BUFFER ~%a%~ OUTER_SPRINT s $arr(~i~) OUTER_TEXT_SPRINT t ~x~"},
  {tpa, "ACTION_DEFINE_ASSOCIATIVE_ARRAY arr BEGIN a => 1 ~b~ => ~2~ END", Text::glr_only},
  {tpa, "OUTER_WHILE x < 3 BEGIN OUTER_SET x = x + 1 END ACTION_READLN answer REQUIRE_FILE ~f~ ~need f~"
        " FORBID_FILE ~g~ @3 APPEND ~x.2da~ ~line~ IF ~y~ APPEND_OUTER ~f.txt~ ~line~"
        " APPEND_COL ~x.2da~ ~a~ APPEND_COL ~x.2da~ ~a~ ~3~ UNLESS ~z~"},
  {tpa, "EXTEND_TOP ~a.bcs~ ~b.baf~ EXTEND_BOTTOM ~a.bcs~ ~b.baf~ REPLACE_TEXTUALLY ~x~ ~y~ USING ~t.tra~"
        " EXTEND_TOP_REGEXP ~a.bcs~ ~b.baf~ EXTEND_BOTTOM_REGEXP ~a.*~ ~b.baf~ AT_EXIT ~e~"
        " AT_INTERACTIVE_EXIT ~e~ AT_UNINSTALL ~u~ AT_INTERACTIVE_UNINSTALL ~u~ ADD_MUSIC ~m~ ~m.mus~"},
  {tpa, "ADD_SPELL ~mymod/spwi999.spl~ 2 3 WIZARD_MY_SPELL SAY 8 ~Name~ IF_EVAL 1 ADD_PROJECTILE ~p.pro~"
        " SILENT STRING_SET ~1~ #4 ~2~ #3 STRING_SET ~4~ @5 USING ~x.tra~ STRING_SET_EVALUATE 5 ~x~ (6 + 1) #2"
        " STRING_SET_EVALUATE x @7 USING ~y.tra~ STRING_SET_RANGE #10 (20) USING ~r.tra~"
        " ACTION_DEFINE_ARRAY arr BEGIN a b END UNINSTALL ~mod.tp2~ 3 VERBOSE"},
  {tpa, "COPY_KIT ~OLD~ ~NEW~ (~A~ ~B~ ~C~ ~D~) ADD_KIT ~K~ ~t2~ ~t3~ ~t4~ ~t5~ ~t6~ ~t7~ ~t8~ ~t9~ ~t10~"
        " ~t11~ ~t12~ ~t13~ ~ $ a  $ ~ SAY ~low~ SAY ~Mixed~ SAY @9 FAIL ~fail~ PRINT ~print~"
        " PRINT !5 ~forced~ PRINT !6 #2"},
  {tpa, "ACTION_IF a THEN BEGIN PRINT ~1~ END ELSE BEGIN PRINT ~2~ END"
        " ACTION_IF a THEN BEGIN END ELSE BEGIN END"},
  {tpa, "ACTION_IF x BEGIN END ACTION_IF a THEN BEGIN PRINT ~1~ END ELSE ACTION_IF b THEN BEGIN PRINT ~2~ END",
   Text::glr_only},
  // Patches: reads, writes, replacement, variables.
  {tpp, "READ_BYTE 4 b READ_BYTE 4 b ELSE 0 READ_SBYTE 1 sb READ_SHORT 2 s READ_SHORT 2 s ELSE 7"
        " READ_SSHORT 3 ss READ_LONG 4 l READ_LONG 4 l ELSE 9 READ_ASCII 16 name READ_ASCII 16 name ELSE ~x~"
        " READ_ASCII 16 name (4) READ_ASCII 16 name ELSE ~y~ (4) NULL READ_STRREF 8 str"
        " READ_STRREF 8 str ELSE ~none~ GET_STRREF 12 text"},
  {tpp, "READ_SBYTE 1 sb ELSE 2 READ_SSHORT 3 ss ELSE 4 READ_SLONG 5 sl READ_SLONG 5 sl ELSE 6"
        " READ_BYTE 0 EVALUATE_BUFFER ~v~ GET_STRREF 1 $a(1)", Text::glr_only},
  {tpp, "WRITE_BYTE 0 1 WRITE_SHORT 2 3 WRITE_LONG 4 5 WRITE_ASCII 32 ~NAME~ WRITE_ASCII 32 ~NAME~ #8"
        " WRITE_EVALUATED_ASCII 0 ~%x%~ WRITE_EVALUATED_ASCII 0 ~%x%~ (%len%) WRITE_ASCIIT 0 ~t~"
        " INSERT_BYTES 0 4 DELETE_BYTES 0 4 SAY 0x54 ~Hello~ SAY_EVALUATED 0 ~%x%~ WRITE_FILE 0 ~f~"
        " INSERT_FILE 0 ~g~ APPEND_FILE ~h~ APPEND_FILE_EVALUATE ~i~ EVALUATE_BUFFER"},
  {tpp, "REPLACE ~a~ ~b~ REPLACE CASE_SENSITIVE EXACT_MATCH ~a~ #5 REPLACE_TEXTUALLY ~a~ ~b~"
        " REPLACE_TEXTUALLY CASE_INSENSITIVE EVALUATE_REGEXP ~a~ ~b~"
        " REPLACE_EVALUATE ~a\\(.\\)~ BEGIN SET x = 1 END ~%x%~ COUNT_REGEXP_INSTANCES ~a~ n"},
  {tpp, "SET x = 1 x = 2 SET x += 1 SET x -= 1 SET x *= 2 SET x /= 2 SET x |= 4 SET x &= 4 SET x <<= 1"
        " SET x >>= 1 SET x ^^= 1 x += 1 x -= 2 x *= 3 x /= 4 x |= 5 x &= 6 x <<= 7 x >>= 8 x ^^= 9"},
  // The LALR grammar's form with a length reads a match flag and builds it
  // present and false; the GLR form has none.
  {tpp, "REPLACE_TEXTUALLY ~a~ ~b~ (3)", Text::differs},
  {tpp, "SET_IDS_SYMBOL_OF_INT var ~spell~ 1", Text::glr_only},  // LOOKUP_IDS_SYMBOL_OF_INT there
  {tpp, "LOOKUP_IDS_SYMBOL_OF_INT var ~spell~ 1 SPRINT v ~text~ SPRINT v EVALUATE_BUFFER ~%a%~ SNPRINT 3 v ~abcd~"
        " TEXT_SPRINT v ~t~ SPACES v ~abc~ QUOTE v ~a.b~ TO_LOWER v TO_UPPER v PATCH_READLN v PATCH_RANDOM_SEED 3"
        " PATCH_PRINT ~p~ CLEAR_ARRAY arr PATCH_DEFINE_ARRAY arr BEGIN a b END"
        " GET_OFFSET_ARRAY arr ITM_V10_HEADERS GET_OFFSET_ARRAY arr ITM_V10_GEN_EFFECTS"
        " GET_OFFSET_ARRAY arr WMP_AREAS GET_OFFSET_ARRAY arr WMP_LINKS GET_OFFSET_ARRAY arr 1 2 3 4 5 6 7"},
  {tpp, "SPRINTF v ~%d-%s~ (1 ~x~) SPRINTF v ~none~ () DEFINE_ASSOCIATIVE_ARRAY arr BEGIN k => v END"
        " GET_OFFSET_ARRAY2 arr 0x64 ITM_V10_HEAD_EFFECTS GET_OFFSET_ARRAY2 arr 1 2 3 4 5 6 7 8", Text::glr_only},
  // Patches: control flow, nested work.
  {tpp, "PATCH_IF c BEGIN END PATCH_IF c THEN BEGIN END ELSE BEGIN WRITE_BYTE 0 1 END"
        " PATCH_IF c BEGIN END ELSE WRITE_BYTE 0 1 WHILE x < 3 BEGIN x += 1 END"
        " FOR (i = 0; i < 3; i += 1) BEGIN END PATCH_BASH_FOR ~d~ ~.*~ BEGIN END"
        " PATCH_FOR_EACH v IN a b BEGIN END PATCH_PHP_EACH arr AS k => v BEGIN END LAUNCH_PATCH_MACRO pm"
        " PATCH_INCLUDE ~a.tpp~ PATCH_REINCLUDE ~b.tpp~ INNER_ACTION BEGIN PRINT ~i~ END"
        " INNER_PATCH ~buf~ BEGIN END INNER_PATCH_FILE ~f~ BEGIN END INNER_PATCH_SAVE v ~buf~ BEGIN END"
        " PATCH_SILENT PATCH_VERBOSE"},
  // Patches: game tables and formats.
  {tpp, "READ_2DA_ENTRY 1 2 3 v READ_2DA_ENTRIES_NOW rows 3 READ_2DA_ENTRY_FORMER rows 1 2 v"
        " COUNT_2DA_ROWS 3 rows COUNT_2DA_COLS cols SET_2DA_ENTRY 1 2 3 ~x~ SET_2DA_ENTRY_LATER later 1 2 3"
        " SET_2DA_ENTRIES_NOW later 3 INSERT_2DA_ROW 1 3 ~a b c~ PRETTY_PRINT_2DA PRETTY_PRINT_2DA 4"},
  {tpp, "REMOVE_2DA_ROW 1 3 READ_2DA_ENTRY 1 2 3 $a(b)", Text::glr_only},
  {tpp, "ADD_CRE_ITEM SW1H01 #0 #0 #0 NONE WEAPON1 ADD_CRE_ITEM SW1H01 #1 (2) #3 IDENTIFIED INV1 EQUIP TWOHANDED"
        " REPLACE_CRE_ITEM SW1H01 #0 #0 #0 NONE WEAPON1 EQUIP REMOVE_CRE_ITEM a b ADD_KNOWN_SPELL SPWI112 #0 WIZARD"
        " ADD_MEMORIZED_SPELL SPWI112 #0 WIZARD ADD_MEMORIZED_SPELL SPWI112 #0 WIZARD #2"
        " REMOVE_KNOWN_SPELL a REMOVE_MEMORIZED_SPELL b"},
  {tpp, "REMOVE_CRE_ITEMS REMOVE_CRE_EFFECTS REMOVE_KNOWN_SPELLS REMOVE_MEMORIZED_SPELLS"
        " SET_BG2_PROFICIENCY PROFICIENCYLONGSWORD 2", Text::glr_only},
  {tpp, "ADD_STORE_ITEM + POTN08 LAST #1 #0 #0 IDENTIFIED #5 ADD_STORE_ITEM POTN08 AFTER POTN01 #1 #0 #0 NONE #1 ~5~"
        " ADD_STORE_ITEM POTN09 FIRST #1 #0 #0 NONE #1 ADD_STORE_ITEM POTN09 BEFORE POTN02 #1 #0 #0 NONE #1"
        " REMOVE_STORE_ITEM a b DESCRIBE_ITEM d PATCH_GAM ~cre~ ~area~ #1 #2 ADD_MAP_NOTE #100 #200 GREEN ~Camp~"
        " EXTEND_MOS ~TOP~ 32 ADD_STORE_ITEM POTN10 #1 #0 #0 NONE #1"},
  {tpp, "EDIT_SAV_FILE 1 BEGIN WRITE_BYTE 0 1 END", Text::glr_only},
  {tpp, "REPLACE_BCS_BLOCK ~a.bcs~ ~b.bcs~ REPLACE_BCS_BLOCK_REGEXP ~a~ ~b~ APPLY_BCS_PATCH ~p~"
        " APPLY_BCS_PATCH_OR_COPY ~p~ ~c~ COMPILE_BAF_TO_BCS DECOMPILE_BCS_TO_BAF COMPILE_D_TO_DLG"
        " DECOMPILE_DLG_TO_D"},
  {tpp, "DECOMPRESS_REPLACE_FILE 0 10 20 DECOMPRESS_INTO_FILE 0 10 20 30 40 DECOMPRESS_INTO_VAR 0 10 20 v"
        " COMPRESS_REPLACE_FILE 0 10 9 COMPRESS_INTO_FILE 0 10 9 30 40 COMPRESS_INTO_VAR 0 10 9 v", Text::glr_only},
  // Value expressions.
  {tpp, "SET x = (a) SET x = a STRING_COMPARE b SET x = a STRING_COMPARE_CASE b SET x = a STRING_EQUAL b"
        " SET x = a STRING_EQUAL_CASE b SET x = a STRING_MATCHES_REGEXP b SET x = a STRING_CONTAINS_REGEXP b"
        " SET x = NOT a SET x = BNOT a SET x = 1 + 2 * 3 - 4 / 5 SET x = 8 - 2 - 1"
        " SET x = a = b AND c == d OR e != f SET x = a > b SET x = a >= b SET x = a < b SET x = a <= b"
        " SET x = a BAND 1 = 0 SET x = a BOR b BXOR c SET x = a BLSL 1 BLSR 2 BASR 3 SET x = 2 ** 3"
        " SET x = 2 ** (3 4) SET x = a ? b : c ? d : e SET x = RANDOM(1 10) SET x = RANDOM(1 + 2 10)"
        " SET x = EVALUATE_BUFFER ~%y%~ + $arr(~a~ ~b~) SET $$a(1)(2) = $$a(1)(2)"},
  {tpp, "SET x = FILE_CONTAINS_EVALUATED (~f~ ~p~) SET x = FILE_EXISTS ~f~ SET x = FILE_IS_IN_COMPRESSED_BIF ~f~"
        " SET x = FILE_MD5 ~f~ ~abc~ SET x = FILE_EXISTS_IN_GAME ~f~ SET x = FILE_SIZE ~f~ ~100~"
        " SET x = FILE_CONTAINS ~f~ ~p~ SET x = MOD_IS_INSTALLED ~mymod.tp2~ ~3~ SET x = GAME_IS ~bg2 tob~"
        " SET x = VARIABLE_IS_SET y SET x = IS_AN_INT y SET x = IDS_OF_SYMBOL (~spell~ ~X~)"
        " SET x = STATE_WHICH_SAYS ~Hello~ FROM ~BODHI~ SET x = STATE_WHICH_SAYS 12 IN ~mymod/tra.tra~ FROM ~BODHI.DLG~"},
  {tpp, "SET x = ABS y SET x = BUFFER_LENGTH SET x = STRING_LENGTH ~abc~ SET x = ENGINE_IS ~bg2~", Text::glr_only},
  // Ambiguous places (see tparser_test.cpp): the trees differ.
  {tpp, "PRETTY_PRINT_2DA x = 5", Text::differs},
  {tpa, "COPY_RANDOM PRINT ~x~"},
};
// clang-format on

// GLR user actions that also note every production they reduce.
class Noting_actions : public Trealparser::Tp2_user_actions {
 public:
  // The parser calls this on a reduction with the production's number p and the values v of its
  // right-hand side. Handing both on to the base class and returning its value keeps the parse
  // working as it does without the noting, since later reductions take that value as one of their
  // own inputs.
  Semval::value reductionAction(int p, std::span<const Semval::value> v) override {
    // Noted before the base action runs, so a production counts as reduced even if its action then
    // throws. What is noted is the reduction itself, not a place in the final tree: a GLR parser
    // may follow several stacks at once, and a reduction on a stack that dies later is in the set
    // too.
    reduced.insert(p);
    return Tp2_user_actions::reductionAction(p, v);
  }
  // Grows over the life of the object and is not cleared between parses. The corpus test uses one
  // object for all its texts, so the set ends as the union of their reductions; repeats of the
  // same production collapse into one element.
  std::set<int> reduced;
};

// Parses one text with the GLR tables and with a as the user actions, adding the productions it
// reduces to a.reduced. It is a second parse of a text that glr() has already accepted: the
// Outcome that glr() gives is used for its error, output and tree, and the production numbers are
// collected here. The tree built by this parse is dropped.
void glr_noting(Noting_actions& a, file_kind k, const std::string& text) {
  // The buffer belongs to this function and is handed to the lexer by dereferencing it below, so
  // it has to stay alive until glrParse is done. As a local declared ahead of the lexer and the
  // parser, it is destroyed after both of them.
  auto lb = Util::lex_init_from_string(Parse_test::name_of(k), text);
  Tparser::tLexer lexer;
  // Indexed by the numeric value of file_kind, so the order here has to match the order of that
  // enum: tp2 must be 0 to pick START_FROM_TP, tpa 1 and tpp 2. Reordering the enum would start
  // texts at the wrong entry, and a fourth kind without a fourth element here would read past the
  // end of the array.
  static constexpr Tlexer::kind start[] = {Tlexer::kind::START_FROM_TP, Tlexer::kind::START_FROM_TPA,
                                           Tlexer::kind::START_FROM_TPP};
  // The start token does not come from the text; it is set on the lexer before the parse begins.
  // The same tables serve all three kinds of file, and this token is what tells the parser which
  // one follows: for SET x = 1 under tpp it meets START_FROM_TPP first and then the words of the
  // text.
  lexer.set_tok(static_cast<int>(start[static_cast<int>(k)]));
  lexer.set_lex(*lb);
  // The noting enters here: the parser is made with a as its actions, so its reductions arrive at
  // the override in Noting_actions. The tables are the ordinary ones, which is why the numbers in
  // the set can be looked up in Trealparser::production_texts.
  auto ps = Glr::makeGLR(Trealparser::tables(), a);
  Semval::value result;
  Test::Capture_stdout quiet;
  // EXPECT and not ASSERT, because ASSERT would return from this function on a refused text and
  // skip the pop_context below. The text is added to the message so that the failure names its
  // input by itself.
  EXPECT_TRUE(Glr::glrParse(*ps, lexer, result)) << text;
  // Takes off the lexer context that goes with the text set up at the top. The corpus runs through
  // this function dozens of times in one process, so a context left behind would still be there
  // when the next text is read.
  Util::pop_context();
}

}  // namespace

// Each text goes through three parses: GLR for the reference tree, LALR for the comparison that
// its label asks for, and GLR again to note the productions. Coverage is judged once, after the
// loop, over the whole corpus. Deleting or shortening a text can therefore fail the test at its
// end, even though the remaining texts still parse, when that text was the one place where some
// production was reduced.
TEST(Grammar_forms, the_corpus_reduces_every_production_and_both_grammars_agree) {
  ::Test::Dc_state st;
  // A string table of ten numbered entries, 0 to 9, with distinct texts. The forced strings in the
  // corpus are PRINT !5 and PRINT !6, so both numbers lie inside the table; a new text that forces
  // a higher number needs a longer loop below. The translations added further down serve the @
  // references in the same way: 3, 5, 7 and 9 are the numbers that the corpus uses.
  Tlk::tlk t;
  for (int i = 0; i < 10; i++) t.push_back(::Test::tlk_entry("entry " + std::to_string(i)));
  Load::game g = ::Test::string_game(t);
  // Stores the address of a local variable in a global, so the game has to stay alive through all
  // the parses in the loop. It is declared in the test's outer scope for that reason. The Outcome
  // named g inside the loop hides the name there but does not touch this object or the stored
  // pointer.
  Dc::game_while_loading = &g;  // for the forced strings
  ::Test::add_tra({{3, ::Test::literal("three")}, {5, ::Test::literal("entry 5")}, {7, ::Test::literal("seven")},
                   {9, ::Test::literal("nine")}});
  // One collector for the whole corpus, made outside the loop; made inside it, the set would start
  // empty for each text and the check at the end could not be written.
  Noting_actions noted;
  for (const Text& t : corpus) {
    // The checks below are shared by all entries, so a failing line number alone would not say
    // which text was being parsed. The trace adds the text to failure messages until the end of
    // this iteration.
    SCOPED_TRACE(t.text);
    Outcome g = glr(t.kind, t.text);
    // The GLR grammar must accept a text whatever its label says. ASSERT ends the whole test at
    // the first refusal: without a GLR tree there is nothing to compare with, and the list of
    // missing productions would be filled with those that the refused text was meant to reduce. An
    // empty error string is how an Outcome shows success.
    ASSERT_EQ(g.error, "") << g.out;
    Outcome l = lalr(t.kind, t.text);
    // For the label same the LALR parse must succeed and its printed tree must equal the GLR one
    // character for character. The error is checked separately so that a refusal is reported as
    // such, next to the difference in trees that it causes.
    if (t.lalr == Text::same) {
      EXPECT_EQ(l.error, "");
      EXPECT_EQ(l.tree, g.tree);
    } else if (t.lalr == Text::glr_only) {
      // The refusal is required, not merely tolerated. If the LALR grammar is widened to take a
      // form such as COPY_RANDOM a b c, this line fails until the label of that text is changed.
      // Any non-empty error satisfies it; which error a form gives is pinned in the goldens
      // further down.
      EXPECT_NE(l.error, "");
    } else {
      // Both grammars accept the text but read it differently. In PRETTY_PRINT_2DA x = 5, the LALR
      // parser settles the conflict by shifting x, so x = 5 becomes the operand, a comparison; the
      // GLR tree has PRETTY_PRINT_2DA without an operand, followed by an assignment to x.
      EXPECT_EQ(l.error, "");
      // Demands a difference without saying which one, so a change that alters both trees and
      // leaves them unequal passes here. A form whose exact trees matter needs a golden as well.
      EXPECT_NE(l.tree, g.tree);
    }
    glr_noting(noted, t.kind, t.text);
  }
  // Gathers the gaps in one string rather than failing on the first, so that a single run shows
  // all the productions that still need a text, each with its number and its wording.
  std::string missing;
  // Productions are numbered from 0, so 396 of them end at 395. Number 0 is our own accept rule
  // and is demanded like the others, which means the parser has to report that reduction through
  // reductionAction too. The bound is written out: when the grammar grows to 397 productions,
  // number 396 goes unchecked here until the bound is raised together with the counts in the
  // census test.
  for (int p = 0; p < 396; p++)
    if (!noted.reduced.count(p)) missing += std::to_string(p) + " " + Trealparser::production_texts[p] + "\n";
  // Comparing with an empty string makes gtest print the whole list when the check fails.
  EXPECT_EQ(missing, "");
}

namespace {

// A tree as both grammars build it ("same"), or as the LALR grammar does
// when it differs; "! error" for a text that fails with that error.
const char* const same = nullptr;

// A text with the exact result expected from each grammar. The LALR column comes before the GLR
// one, so that the usual entry reads as text, same, tree. Unlike the corpus, this table also holds
// texts that fail, in one grammar or in both.
struct Golden {
  // Also decides the shape of the expected tree: a tp2 text prints one tp_file node at the top,
  // while tpa and tpp texts print a list headed by its length, such as [2] for two COPY actions in
  // a row.
  file_kind kind;
  const char* text;
  // Null, spelled same, stands for the string in glr. An error here with a tree in glr marks a
  // form that the LALR grammar lacks, such as ACTION_IF x BEGIN END without its THEN. The reverse
  // also occurs: REPLACE_TEXTUALLY EXACT_MATCH ~a~ ~b~ (3) has a tree here and an error in glr.
  const char* lalr;
  // Must be a real string, since it is also what the LALR result is held against when lalr is
  // null. The comparison is exact, indentation included: a tree ends with a newline, which is why
  // the closing bracket of its raw string stands on a line of its own, whereas an error string has
  // no newline at the end.
  const char* glr;
};

// Folds an Outcome into one string, so that a single comparison covers both success and failure.
// The error wins: when it is not empty, the tree is ignored. A printed tree in the table starts
// with tp_file or with a bracketed count, so the leading exclamation mark keeps the two apart; an
// error of Parsing.Parse_error becomes "! Parsing.Parse_error".
std::string result_of(const Outcome& o) { return o.error.empty() ? o.tree : "! " + o.error; }

// clang-format off
const Golden goldens[] = {
    {tp2, "BACKUP ~mymod\\backup~ AUTHOR ~me~", same,
     R"(tp_file tp_filename="mymod\\backup" backup="mymod/backup" author="me"
  flags: [0]
  languages: [0]
  module_list: [0]
)"},
    {tp2, "BACKUP ~b~ AUTHOR ~a~ SCRIPT_STYLE ~iwd~ ALLOW_MISSING a.cre b.itm", same,
     R"(tp_file tp_filename="b" backup="b" author="a"
  flags: [2]
    - SCRIPT_STYLE style=IWD1
    - ALLOW_MISSING
      files: [2]
        - "A.CRE"
        - "B.ITM"
  languages: [0]
  module_list: [0]
)"},
    {tp2, "BACKUP ~b~ AUTHOR ~a~ BEGIN ~Name~ SUBCOMPONENT ~Group~ COPY ~a~ ~b~", same,
     R"(tp_file tp_filename="b" backup="b" author="a"
  flags: [0]
  languages: [0]
  module_list: [1]
    - tp_mod
      mod_name: LocalString male="Name" male_sound="" female="Name" female_sound=""
      mod_parts: [1]
        - COPY
          spec: copy_spec existing=false regexp=false glob=false backup=true defer_write=false inlined=false
            files: [1]
              - ("a", "b")
            patches: [0]
            conditions: [0]
      mod_flags: [1]
        - SUBCOMPONENT forced=false
          group: LocalString male="Group" male_sound="" female="Group" female_sound=""
          condition: One
)"},
    {tpa, "PRINT ~hello~ [snd] ~hallo~", same,
     R"([1]
  - PRINT
    message: LocalString male="hello" male_sound="snd" female="hallo" female_sound=""
)"},
    {tpa, "ACTION_IF x BEGIN END", "! Parsing.Parse_error",
     R"([1]
  - ACTION_IF
    condition: Atom
      string: Plain "x"
    then_actions: [0]
    else_actions: [0]
)"},
    {tpa, "ACTION_IF a THEN BEGIN PRINT ~1~ END ELSE ACTION_IF b THEN BEGIN PRINT ~2~ END", "! Parsing.Parse_error",
     R"([1]
  - ACTION_IF
    condition: Atom
      string: Plain "a"
    then_actions: [1]
      - PRINT
        message: LocalString male="1" male_sound="" female="1" female_sound=""
    else_actions: [1]
      - ACTION_IF
        condition: Atom
          string: Plain "b"
        then_actions: [1]
          - PRINT
            message: LocalString male="2" male_sound="" female="2" female_sound=""
        else_actions: [0]
)"},
    {tpa, "APPEND_COL ~x.2da~ ~a~ ~3~", same,
     R"([1]
  - APPEND_COL file="x.2da" values="a" prepend=3
    conditions: [0]
)"},
    {tpa, "APPEND_COL ~x.2da~ ~a~ ~q~", same,
     "! Parsing.Parse_error"},
    {tpa, "EXTEND_TOP_REGEXP ~a.bcs~ ~b.baf~", same,
     R"([1]
  - EXTEND_TOP regexp=true target="a.bcs" source="b.baf"
    patches: [0]
    tra_files: [0]
)"},
    {tpa, "ADD_KIT ~1~ ~2~ ~3~ ~4~ ~5~ ~6~ ~7~ ~8~ ~9~ ~10~ ~11~ ~12~ ~13~ SAY ~a~ SAY ~b~ SAY ~c~", same,
     "! Parsing.Parse_error"},
    {tpa, "GET_DIRECTORY_ARRAY arr ~folder~ ~.*~", "! Parsing.Parse_error",
     R"([1]
  - GET_FILE_ARRAY directories=true
    array: Plain "arr"
    folder: Plain "folder"
    pattern: Plain ".*"
)"},
    {tpa, "ADD_KIT ~1~ ~2~ ~3~ ~4~ ~5~ ~6~ ~7~ ~8~ ~9~ ~10~ ~11~ ~12~ ~13~ ~ $ a  $ ~ SAY ~a~ SAY ~b~ SAY ~c~", same,
     R"([1]
  - ADD_KIT
    kit: add_kit_spec kit_name="1" clasweap="2" weapprof="3" abclasrq="4" abclsmod="5" abdcdsrq="6" abdcscrq="7" dualclas="9" alignmnt="8" clab_file="10" kittable="11" kitlist_tail="12" luabbr="13"
      lower: LocalString male="a" male_sound="" female="a" female_sound=""
      mixed: LocalString male="b" male_sound="" female="b" female_sound=""
      help: LocalString male="c" male_sound="" female="c" female_sound=""
      stweap: [3]
        - ""
        - "a"
        - ""
)"},
    {tpa, "COPY ~a.itm~ ~override~", same,
     R"([1]
  - COPY
    spec: copy_spec existing=false regexp=false glob=false backup=true defer_write=false inlined=false
      files: [1]
        - ("a.itm", "override")
      patches: [0]
      conditions: [0]
)"},
    {tpa, "COPY + ~a~ ~b~ COPY - ~a~ ~b~", same,
     R"([2]
  - COPY
    spec: copy_spec existing=false regexp=false glob=false backup=false defer_write=false inlined=false
      files: [1]
        - ("a", "b")
      patches: [0]
      conditions: [0]
  - COPY
    spec: copy_spec existing=false regexp=false glob=false backup=true defer_write=false inlined=true
      files: [1]
        - ("a", "b")
      patches: [0]
      conditions: [0]
)"},
    {tpa, "COPY_EXISTING_REGEXP GLOB ~x.*~ ~override~", same,
     R"([1]
  - COPY
    spec: copy_spec existing=true regexp=true glob=true backup=true defer_write=false inlined=false
      files: [1]
        - ("x.*", "override")
      patches: [0]
      conditions: [0]
)"},
    {tpa, "COPY_LARGE + ~a~ ~b~", same,
     R"([1]
  - COPY_LARGE
    spec: copy_large_spec glob=false backup=false
      files: [1]
        - ("a", "b")
)"},
    {tpa, "COMPILE ~a.d~ COMPILE ~a.d~ USING ~x.tra~ ~y.tra~", same,
     R"([2]
  - COMPILE evaluate=false
    files: [1]
      - "a.d"
    tra_files: [0]
  - COMPILE evaluate=false
    files: [1]
      - "a.d"
    tra_files: [2]
      - "x.tra"
      - "y.tra"
)"},
    {tpa, "ACTION_BASH_FOR ~dir~ EXACT_MATCH ~name~ BEGIN END", same,
     R"([1]
  - ACTION_BASH_FOR
    folders: [1]
      - str_reg folder="dir" exact_match=true pattern="name"
    body: [0]
)"},
    {tpp, "REPLACE_TEXTUALLY EXACT_MATCH ~a~ ~b~ (3)", R"([1]
  - REPLACE_TEXTUALLY case_sensitive=none exact_match=false pattern="a" replacement="b"
    length: Atom
      string: Plain "3"
)",
     "! Parsing.Parse_error"},
    {tpa, "AT_INTERACTIVE_NOW ~cmd~", same,
     R"([1]
  - AT_INTERACTIVE_NOW command="cmd"
)"},
    {tpp, "READ_ASCII 16 name READ_ASCII 16 name (4) READ_ASCII 16 name (4) NULL", same,
     R"([3]
  - READ_ASCII default_value=none null_terminated=true
    offset: Atom
      string: Plain "16"
    var: Plain "name"
    length: Atom
      string: Plain "8"
  - READ_ASCII default_value=none null_terminated=false
    offset: Atom
      string: Plain "16"
    var: Plain "name"
    length: Atom
      string: Plain "4"
  - READ_ASCII default_value=none null_terminated=true
    offset: Atom
      string: Plain "16"
    var: Plain "name"
    length: Atom
      string: Plain "4"
)"},
    {tpp, "READ_BYTE 4 b ELSE 0", same,
     R"([1]
  - READ_BYTE
    offset: Atom
      string: Plain "4"
    var: Plain "b"
    default_value: Atom
      string: Plain "0"
)"},
    {tpp, "x -= 2 SET x -= 2 SET x |= 4", same,
     R"([3]
  - SET
    var: Plain "x"
    value: MINUS
      left: Atom
        string: Plain "x"
      right: Atom
        string: Plain "2"
  - SET
    var: Plain "x"
    value: MINUS
      left: Atom
        string: Plain "x"
      right: Atom
        string: Plain "2"
  - SET
    var: Plain "x"
    value: BOR
      left: Atom
        string: Plain "x"
      right: Atom
        string: Plain "4"
)"},
    {tpp, "WRITE_ASCII 32 ~NAME~ #8 WRITE_ASCII 32 ~NAME~ (%len%)", same,
     R"([2]
  - WRITE_ASCII text="NAME" evaluate=false
    offset: Atom
      string: Plain "32"
    length: Atom
      string: Plain "8"
  - WRITE_ASCII text="NAME" evaluate=false
    offset: Atom
      string: Plain "32"
    length: Atom
      string: Plain "len"
)"},
    {tpp, "PATCH_IF c BEGIN END ELSE WRITE_BYTE 0 1", same,
     R"([1]
  - PATCH_IF
    condition: Atom
      string: Plain "c"
    then_patches: [0]
    else_patches: [1]
      - WRITE_BYTE
        offset: Atom
          string: Plain "0"
        value: Atom
          string: Plain "1"
)"},
    {tpp, "GET_OFFSET_ARRAY arr ITM_V10_HEADERS", same,
     R"([1]
  - GET_OFFSET_ARRAY
    array: Plain "arr"
    values: [7]
      - Atom
        string: Plain "100"
      - Atom
        string: Plain "4"
      - Atom
        string: Plain "104"
      - Atom
        string: Plain "2"
      - Atom
        string: Plain "0"
      - Atom
        string: Plain "0"
      - Atom
        string: Plain "56"
)"},
    {tpp, "PATCH_IF 1 BEGIN END", same,
     R"([1]
  - PATCH_IF
    condition: Atom
      string: Plain "1"
    then_patches: [0]
    else_patches: [0]
)"},
    {tpp, "SET x = 1 + 2 * 3 SET x = 8 - 2 - 1", same,
     R"([2]
  - SET
    var: Plain "x"
    value: PLUS
      left: Atom
        string: Plain "1"
      right: TIMES
        left: Atom
          string: Plain "2"
        right: Atom
          string: Plain "3"
  - SET
    var: Plain "x"
    value: MINUS
      left: MINUS
        left: Atom
          string: Plain "8"
        right: Atom
          string: Plain "2"
      right: Atom
        string: Plain "1"
)"},
    {tpp, "SET x = a = b AND c = d SET x = a BAND 1 = 0", same,
     R"([2]
  - SET
    var: Plain "x"
    value: AND
      left: EQUALS
        left: Atom
          string: Plain "a"
        right: Atom
          string: Plain "b"
      right: EQUALS
        left: Atom
          string: Plain "c"
        right: Atom
          string: Plain "d"
  - SET
    var: Plain "x"
    value: BAND
      left: Atom
        string: Plain "a"
      right: EQUALS
        left: Atom
          string: Plain "1"
        right: Atom
          string: Plain "0"
)"},
    {tpp, "SET x = x != 3 SET x = x == 3 SET x = x = 3", same,
     R"([3]
  - SET
    var: Plain "x"
    value: NOT
      operand: EQUALS
        left: Atom
          string: Plain "x"
        right: Atom
          string: Plain "3"
  - SET
    var: Plain "x"
    value: EQUALS
      left: Atom
        string: Plain "x"
      right: Atom
        string: Plain "3"
  - SET
    var: Plain "x"
    value: EQUALS
      left: Atom
        string: Plain "x"
      right: Atom
        string: Plain "3"
)"},
    {tpp, "SET x = 2 ** 3 SET x = 2 ** (3 4)", same,
     R"([2]
  - SET
    var: Plain "x"
    value: TIMESTIMES
      base: Atom
        string: Plain "2"
      numerator: Atom
        string: Plain "3"
      denominator: One
  - SET
    var: Plain "x"
    value: TIMESTIMES
      base: Atom
        string: Plain "2"
      numerator: Atom
        string: Plain "3"
      denominator: Atom
        string: Plain "4"
)"},
    {tpp, "SET x = MOD_IS_INSTALLED ~mymod.tp2~ ~3~", same,
     R"([1]
  - SET
    var: Plain "x"
    value: MOD_IS_INSTALLED tp2_file="mymod.tp2" component=3
)"},
    {tpp, "SET x = MOD_IS_INSTALLED ~mymod.tp2~ ~three~", same,
     "! Parsing.Parse_error"},
    {tpp, "SET x = STATE_WHICH_SAYS ~Hello~ FROM ~BODHI~ SET x = STATE_WHICH_SAYS 12 IN ~mymod/tra.tra~ FROM ~BODHI~", same,
     R"([2]
  - SET
    var: Plain "x"
    value: STATE_WHICH_SAYS dlg_file="BODHI.dlg"
      string: LocalString male="Hello" male_sound="" female="Hello" female_sound=""
      translation: none
  - SET
    var: Plain "x"
    value: STATE_WHICH_SAYS dlg_file="BODHI.dlg"
      string: none
      translation: pair second="mymod/tra.tra"
        first: Atom
          string: Plain "12"
)"},
    {tpp, "SET x = (y)", same,
     R"([1]
  - SET
    var: Plain "x"
    value: Atom
      string: Plain "y"
)"},
    {tpp, "SET x = a ? b : c ? d : e SET x = a ? b : c OR d SET x = a OR b ? c : d", same,
     R"([3]
  - SET
    var: Plain "x"
    value: QUESTION
      condition: Atom
        string: Plain "a"
      then_value: Atom
        string: Plain "b"
      else_value: QUESTION
        condition: Atom
          string: Plain "c"
        then_value: Atom
          string: Plain "d"
        else_value: Atom
          string: Plain "e"
  - SET
    var: Plain "x"
    value: QUESTION
      condition: Atom
        string: Plain "a"
      then_value: Atom
        string: Plain "b"
      else_value: OR
        left: Atom
          string: Plain "c"
        right: Atom
          string: Plain "d"
  - SET
    var: Plain "x"
    value: QUESTION
      condition: OR
        left: Atom
          string: Plain "a"
        right: Atom
          string: Plain "b"
      then_value: Atom
        string: Plain "c"
      else_value: Atom
        string: Plain "d"
)"},
    {tpp, "SET x = NOT a = b SET x = NOT a ** 2", same,
     R"([2]
  - SET
    var: Plain "x"
    value: EQUALS
      left: NOT
        operand: Atom
          string: Plain "a"
      right: Atom
        string: Plain "b"
  - SET
    var: Plain "x"
    value: TIMESTIMES
      base: NOT
        operand: Atom
          string: Plain "a"
      numerator: Atom
        string: Plain "2"
      denominator: One
)"},
    {tpp, "SET x = RANDOM(1 10) SET x = RANDOM(1 + 2 10)", same,
     R"([2]
  - SET
    var: Plain "x"
    value: RANDOM
      low: Atom
        string: Plain "1"
      high: Atom
        string: Plain "10"
  - SET
    var: Plain "x"
    value: RANDOM
      low: PLUS
        left: Atom
          string: Plain "1"
        right: Atom
          string: Plain "2"
      high: Atom
        string: Plain "10"
)"},
    {tpp, "SET x = 5-2 SET x = 5 -2 SET x = 5+2", same,
     R"([3]
  - SET
    var: Plain "x"
    value: Atom
      string: Plain "5-2"
  - SET
    var: Plain "x"
    value: MINUS
      left: Atom
        string: Plain "5"
      right: Atom
        string: Plain "2"
  - SET
    var: Plain "x"
    value: PLUS
      left: Atom
        string: Plain "5"
      right: Atom
        string: Plain "2"
)"},
    {tpp, "SPRINT v ~text~ SPRINT v EVALUATE_BUFFER ~%a%~", same,
     R"([2]
  - SPRINT
    var: Plain "v"
    value: TlkString
      string: LocalString male="text" male_sound="" female="text" female_sound=""
  - SPRINT
    var: Plain "v"
    value: PeString
      string: EVALUATE_BUFFER
        inner: Plain "%a%"
)"},
    {tpp, "READ_BYTE 0 $arr(~x~ ~y~) SET x = $arr(~x~ ~y~)", "! Parsing.Parse_error",
     R"([2]
  - READ_BYTE
    offset: Atom
      string: Plain "0"
    var: DOLLARS value_side=false
      array: Plain "arr"
      indices: [2]
        - Plain "x"
        - Plain "y"
    default_value: none
  - SET
    var: Plain "x"
    value: Atom
      string: DOLLARS value_side=true
        array: Plain "arr"
        indices: [2]
          - Plain "x"
          - Plain "y"
)"},
    {tpa, "COPY_EXISTING ~a.itm~ ~override~ IF ~foo~ IF_SIZE_IS 100 BUT_ONLY_IF_IT_CHANGES", same,
     R"([1]
  - COPY
    spec: copy_spec existing=true regexp=false glob=false backup=true defer_write=false inlined=false
      files: [1]
        - ("a.itm", "override")
      patches: [0]
      conditions: [3]
        - IF
          pattern: Plain "foo"
        - IF_SIZE_IS size=100
        - BUT_ONLY_IF_IT_CHANGES
)"},
    {tpa, "COPY_EXISTING ~a.itm~ ~override~ IF_SIZE_IS ~12k~", same,
     "! Parsing.Parse_error"},
    {tpp, "SET x = $$a(1)(2)", same,
     R"([1]
  - SET
    var: Plain "x"
    value: Atom
      string: DOLLARS value_side=true
        array: DOLLARS value_side=true
          array: Plain "a"
          indices: [1]
            - Plain "1"
        indices: [1]
          - Plain "2"
)"},
    {tpp, "ADD_MEMORIZED_SPELL SPWI112 #0 WIZARD ADD_MEMORIZED_SPELL SPWI112 #0 WIZARD #2", same,
     R"([2]
  - ADD_MEMORIZED_SPELL spell="SPWI112" type="WIZARD"
    level: Atom
      string: Plain "0"
    count: Atom
      string: Plain "1"
  - ADD_MEMORIZED_SPELL spell="SPWI112" type="WIZARD"
    level: Atom
      string: Plain "0"
    count: Atom
      string: Plain "2"
)"},
    {tpp, "ADD_CRE_ITEM SW1H01 #0 #0 #0 NONE WEAPON1 ADD_CRE_ITEM SW1H01 #0 #0 #0 NONE WEAPON1 EQUIP TWOHANDED", same,
     R"([2]
  - ADD_CRE_ITEM
    item: cre_item_spec item="SW1H01" flags="NONE" slots="WEAPON1" equip=false one_handed=true
      charge1: Atom
        string: Plain "0"
      charge2: Atom
        string: Plain "0"
      charge3: Atom
        string: Plain "0"
  - ADD_CRE_ITEM
    item: cre_item_spec item="SW1H01" flags="NONE" slots="WEAPON1" equip=true one_handed=false
      charge1: Atom
        string: Plain "0"
      charge2: Atom
        string: Plain "0"
      charge3: Atom
        string: Plain "0"
)"},
    {tpp, "ADD_STORE_ITEM + POTN08 LAST #1 #0 #0 IDENTIFIED #5 ADD_STORE_ITEM POTN08 AFTER POTN01 #1 #0 #0 IDENTIFIED #5", same,
     R"([2]
  - ADD_STORE_ITEM skip_if_present=false item="POTN08" flags="IDENTIFIED" supply=none
    position: [1]
      - ("", 3)
    charge1: Atom
      string: Plain "1"
    charge2: Atom
      string: Plain "0"
    charge3: Atom
      string: Plain "0"
    stock: Atom
      string: Plain "5"
  - ADD_STORE_ITEM skip_if_present=true item="POTN08" flags="IDENTIFIED" supply=none
    position: [1]
      - ("POTN01", 1)
    charge1: Atom
      string: Plain "1"
    charge2: Atom
      string: Plain "0"
    charge3: Atom
      string: Plain "0"
    stock: Atom
      string: Plain "5"
)"},
    {tpp, "ADD_MAP_NOTE #100 #200 GREEN ~Camp~", same,
     R"([1]
  - ADD_MAP_NOTE
    note: map_note_spec colour="GREEN"
      x: Atom
        string: Plain "100"
      y: Atom
        string: Plain "200"
      text: LocalString male="Camp" male_sound="" female="Camp" female_sound=""
)"},
    {tpp, "COUNT_2DA_ROWS 3 rows", same,
     R"([1]
  - COUNT_2DA_ROWS
    min_columns: Atom
      string: Plain "3"
    var: Plain "rows"
)"},
    {tp2, "BACKUP ~b~ AUTHOR ~a~ SCRIPT_STYLE ~bg2~ BEGIN ~c~", same,
     R"(tp_file tp_filename="b" backup="b" author="a"
  flags: [1]
    - SCRIPT_STYLE style=BG
  languages: [0]
  module_list: [1]
    - tp_mod
      mod_name: LocalString male="c" male_sound="" female="c" female_sound=""
      mod_parts: [0]
      mod_flags: [0]
)"},
    {tp2, "BACKUP ~b~ AUTHOR ~a~ SCRIPT_STYLE ~BGEE~", same,
     "! Parsing.Parse_error"},
};
// clang-format on

}  // namespace

// The trees of the forms whose details the grammars decide: defaults,
// fields filled from their operands, upper-casing, conversions at parse
// time, precedence and grouping, the LALR grammar's narrower and wider
// forms. (VARNU_PRINT_FORMS=1 prints what the grammars build instead.)
TEST(Grammar_forms, golden_trees) {
  ::Test::Dc_state st;
  // Tests for the presence of the variable, not its value, so VARNU_PRINT_FORMS=0 switches
  // printing on as well.
  const bool print = std::getenv("VARNU_PRINT_FORMS") != nullptr;
  // No string table or translations are installed here, unlike in the corpus test, and the goldens
  // contain neither @ references nor forced ! strings. A golden that uses one should bring that
  // setup with it.
  for (const Golden& f : goldens) {
    SCOPED_TRACE(f.text);
    // Both grammars are run before anything is checked, and an error is an ordinary result at this
    // point, so a text that one grammar refuses still shows what the other makes of it.
    std::string g = result_of(glr(f.kind, f.text));
    std::string l = result_of(lalr(f.kind, f.text));
    if (print) {
      // Writes the word same when the two results are equal, matching the constant used in the
      // table, so the output can be carried over into an entry.
      std::cout << f.text << "\n--- GLR\n" << g << "--- LALR\n" << (l == g ? "same\n" : l);
      // Skips the comparisons, so a printing run passes whatever the grammars build; it shows the
      // present trees and proves nothing about them.
      continue;
    }
    // EXPECT and not ASSERT, so one run reports all the forms that have changed, in both grammars.
    EXPECT_EQ(g, f.glr);
    // With same, the LALR result is held against the expected string and not against g. If a
    // change alters the GLR tree alone, the line above fails and this one still passes, which
    // shows at once which grammar moved. The fallback also keeps a null pointer out of the
    // comparison with a std::string.
    EXPECT_EQ(l, f.lalr ? f.lalr : f.glr);
  }
}
