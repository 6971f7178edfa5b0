// The TP2 parse driver: which grammar reads a file, what the user sees when
// neither does, and what a failed attempt leaves behind.

#include "tp2/tparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "../scripts/dc_fixture.h"
#include "core/modder.h"
#include "parse_fixture.h"
#include "tp2/tlexer.h"

using Parse_test::file_kind;
using Parse_test::glr;
using Parse_test::lalr;
using Parse_test::Outcome;
using Parse_test::parse;

namespace {

// A mod's main file written with the older core of the language only.
const std::string old_mod = R"(// My Mod, a small mod for tests
BACKUP ~mymod/backup~
AUTHOR ~someone@example.com~
README ~mymod/readme.txt~
ALWAYS
  ACTION_IF FILE_EXISTS_IN_GAME ~sw1h01.itm~ THEN BEGIN
    OUTER_SET have_sword = 1
  END
END

LANGUAGE ~English~ ~english~ ~mymod/tra/english/setup.tra~
LANGUAGE ~Deutsch~ ~german~ ~mymod/tra/english/setup.tra~ ~mymod/tra/german/setup.tra~

BEGIN ~A better sword~
REQUIRE_PREDICATE GAME_IS ~bg2 tob~ ~Needs the second game~
COPY_EXISTING ~sw1h01.itm~ ~override~
  WRITE_LONG 0x34 5000
  SAY 0x54 ~A finely balanced blade.~
  READ_BYTE 0x1c type
  PATCH_IF type = 20 THEN BEGIN
    SET damage += 2
  END
BUT_ONLY_IF_IT_CHANGES

BEGIN ~Tougher guards~
DESIGNATED 5
COPY_EXISTING_REGEXP GLOB ~^guard[0-9]*\.cre$~ ~override~
  WRITE_SHORT 0x24 (THIS + 10)
  ADD_CRE_ITEM ~plat01~ #0 #0 #0 ~IDENTIFIED~ ~ARMOR~
)";

// The same file with one flag that only the GLR grammar knows.
std::string versioned(const std::string& mod) {
  std::string s = mod;
  s.insert(s.find("README"), "VERSION ~1~\n");
  return s;
}

}  // namespace

// The LALR tree, and no message at all; the same with VERSION ~1~, which
// only the GLR grammar reads, is as silent and gives the GLR tree.
TEST(Tparser, old_constructs_are_read_by_the_lalr_grammar_silently) {
  Outcome first = lalr(file_kind::tp2, old_mod);
  ASSERT_EQ(first.error, "");
  Outcome driven = parse(file_kind::tp2, old_mod);
  EXPECT_EQ(driven.out, "");
  EXPECT_EQ(driven.tree, first.tree);
  EXPECT_EQ(driven.tree, glr(file_kind::tp2, old_mod).tree);

  const std::string v = versioned(old_mod);
  EXPECT_EQ(lalr(file_kind::tp2, v).error, "Not_found");  // the lexer refuses VERSION
  Outcome with_version = parse(file_kind::tp2, v);
  EXPECT_EQ(with_version.out, "");
  EXPECT_EQ(with_version.tree, glr(file_kind::tp2, v).tree);
  EXPECT_NE(with_version.tree.find("VERSION"), std::string::npos);
}

// Each construct of the newer language makes the first attempt fail, by a
// syntax error or by the LALR lexer's refusal; the file is read again by the
// GLR grammar and nothing of the first attempt is printed.
TEST(Tparser, newer_constructs_fall_back_to_the_glr_grammar) {
  struct Case {
    file_kind kind;
    const char* text;
    const char* lalr_error;
  };
  const Case cases[] = {
      {file_kind::tp2, "BACKUP ~b~ AUTHOR ~a~ VERSION ~v3~", "Not_found"},
      {file_kind::tpa, "GET_FILE_ARRAY files ~mymod/data~ ~.*\\.itm~", "Parsing.Parse_error"},
      {file_kind::tpa, "OUTER_SET x = ABS y", "Not_found"},
      {file_kind::tpa, "ACTION_IF a THEN BEGIN END ELSE PRINT ~no~", "Parsing.Parse_error"},
      {file_kind::tpa, "ACTION_IF x BEGIN PRINT ~yes~ END", "Parsing.Parse_error"},
      {file_kind::tpa, "PRINT don't", "Parsing.Parse_error"},
      {file_kind::tpp, "READ_BYTE 0 EVALUATE_BUFFER ~v~", "Parsing.Parse_error"},
      {file_kind::tpp, "PATCH_INCLUDE a.tpp x = 5", "Parsing.Parse_error"},
      {file_kind::tpp, "WRITE_LONG 0 BUFFER_LENGTH", "Not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lalr(c.kind, c.text).error, c.lalr_error);
    Outcome g = glr(c.kind, c.text);
    ASSERT_EQ(g.error, "");
    Outcome d = parse(c.kind, c.text);
    EXPECT_EQ(d.out, "");
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.tree, g.tree);
  }
}

TEST(Tparser, an_apostrophe_in_a_word_reads_through_the_glr_grammar) {
  Outcome d = parse(file_kind::tpa, "PRINT don't");
  EXPECT_EQ(d.out, "");
  EXPECT_EQ(d.tree,
            "[1]\n"
            "  - PRINT\n"
            "    message: LocalString male=\"don't\" male_sound=\"\" female=\"don't\" female_sound=\"\"\n");
}

// The whole output of a failed parse, in order: the engine's lines, its
// "Parse error" line, the report of "GLR parse error" at the lexer's
// position, the report of the failed file and the ERROR line. State numbers
// are those of our tables.
TEST(Tparser, a_tp2_file_without_its_author_text) {
  Outcome d = parse(file_kind::tp2, "BACKUP ~x~ AUTHOR");
  EXPECT_EQ(d.error, "Parsing.Parse_error");
  EXPECT_EQ(d.out,
            "In state 395, I expected one of these tokens:\n"
            "  [2] ~~\n"
            "Parse error (state 395) at EOF\n"
            "\n[t.tp2] PARSE ERROR at line 1 column 0-16\nNear Text: \n\tGLR parse error\n"
            "\n[t.tp2]  ERROR at line 1 column 0-16\nNear Text: \n\tParsing.Parse_error\n"
            "ERROR: parsing [t.tp2]: Parsing.Parse_error\n");
}

// BACKUP is required: an empty TP2 file is a syntax error at its end.
TEST(Tparser, an_empty_tp2_file) {
  Outcome d = parse(file_kind::tp2, "");
  EXPECT_EQ(d.error, "Parsing.Parse_error");
  EXPECT_EQ(d.out,
            "In state 1, I expected one of these tokens:\n"
            "  [260] BACKUP\n"
            "Parse error (state 1) at EOF\n"
            "\n[t.tp2] PARSE ERROR at line 1 column 0--1\nNear Text: \n\tGLR parse error\n"
            "\n[t.tp2]  ERROR at line 1 column 0--1\nNear Text: \n\tParsing.Parse_error\n"
            "ERROR: parsing [t.tp2]: Parsing.Parse_error\n");
}

// A TPA file may begin with the end of input or the first word of any
// action: productions 73 to 141 begin with 63 different terminals (COPY_RANDOM,
// APPEND_COL, STRING_SET, STRING_SET_EVALUATE and ACTION_IF begin more than
// one), so END is met by a list of 64 tokens, in terminal order.
TEST(Tparser, a_tpa_file_starting_with_end_lists_what_may_start_it) {
  const char* first_words[] = {
      "ACTION_BASH_FOR", "ACTION_FOR_EACH", "ACTION_PHP_EACH", "CLEAR_MEMORY", "CLEAR_IDS_MAP", "COPY",
      "COPY_ALL_GAM_FILES", "COPY_LARGE", "COPY_EXISTING", "COPY_EXISTING_REGEXP", "COPY_RANDOM",
      "RANDOM_SEED", "COMPILE", "AT_NOW", "AT_INTERACTIVE_NOW", "BIFF", "GET_FILE_ARRAY",
      "GET_DIRECTORY_ARRAY", "DEFINE_ACTION_MACRO", "DEFINE_PATCH_MACRO", "LAUNCH_ACTION_MACRO", "INCLUDE",
      "REINCLUDE", "LOAD_TRA", "MKDIR", "OUTER_FOR", "OUTER_PATCH", "OUTER_PATCH_SAVE", "OUTER_SET",
      "OUTER_SPRINT", "OUTER_TEXT_SPRINT", "ACTION_DEFINE_ASSOCIATIVE_ARRAY", "OUTER_WHILE", "ACTION_READLN",
      "REQUIRE_FILE", "FORBID_FILE", "APPEND", "APPEND_OUTER", "APPEND_COL", "EXTEND_TOP", "EXTEND_BOTTOM",
      "EXTEND_TOP_REGEXP", "EXTEND_BOTTOM_REGEXP", "AT_EXIT", "AT_INTERACTIVE_EXIT", "AT_UNINSTALL",
      "AT_INTERACTIVE_UNINSTALL", "ADD_MUSIC", "ADD_SPELL", "ADD_PROJECTILE", "SILENT", "STRING_SET",
      "STRING_SET_EVALUATE", "STRING_SET_RANGE", "ACTION_DEFINE_ARRAY", "UNINSTALL", "VERBOSE", "COPY_KIT",
      "ADD_KIT", "FAIL", "PRINT", "ACTION_IF"};
  std::vector<int> expected = {0, static_cast<int>(Tlexer::kind::INLINED_FILE)};
  for (const char* w : first_words) expected.push_back(static_cast<int>(Tlexer::glr_word_kind(w)));
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected.size(), 64u);
  std::string list;
  for (int k : expected) list += "  [" + std::to_string(k) + "] " + std::string(Tlexer::tokenKindDesc(k)) + "\n";

  Outcome d = parse(file_kind::tpa, "END");
  EXPECT_EQ(d.out,
            "In state 2, I expected one of these tokens:\n" + list +
                "Parse error (state 2) at END\n"
                "\n[t.tpa] PARSE ERROR at line 1 column 0-2\nNear Text: END\n\tGLR parse error\n"
                "\n[t.tpa]  ERROR at line 1 column 0-2\nNear Text: END\n\tParsing.Parse_error\n"
                "ERROR: parsing [t.tpa]: Parsing.Parse_error\n");
}

// Bare and SET compound assignments; "|=" is the bitwise BOR.
TEST(Tparser, compound_assignments) {
  const char* text = "x = 3 x += 4 SET x <<= 1 SET x |= 1";
  const char* tree =
      "[4]\n"
      "  - SET\n    var: Plain \"x\"\n    value: Atom\n      string: Plain \"3\"\n"
      "  - SET\n    var: Plain \"x\"\n    value: PLUS\n      left: Atom\n        string: Plain \"x\"\n"
      "      right: Atom\n        string: Plain \"4\"\n"
      "  - SET\n    var: Plain \"x\"\n    value: BLSL\n      left: Atom\n        string: Plain \"x\"\n"
      "      right: Atom\n        string: Plain \"1\"\n"
      "  - SET\n    var: Plain \"x\"\n    value: BOR\n      left: Atom\n        string: Plain \"x\"\n"
      "      right: Atom\n        string: Plain \"1\"\n";
  EXPECT_EQ(lalr(file_kind::tpp, text).tree, tree);
  EXPECT_EQ(glr(file_kind::tpp, text).tree, tree);
}

// There is no "^=": it is STRING_CONCAT then EQUALS, which no patch takes.
TEST(Tparser, no_compound_assignment_with_a_caret) {
  Outcome d = parse(file_kind::tpp, "SET x ^= 1");
  EXPECT_EQ(d.error, "Parsing.Parse_error");
  EXPECT_EQ(d.out.find("In state 185, I expected one of these tokens:\n  [0] EOF\n  [2] ~~\n"), 0u) << d.out;
  EXPECT_EQ(d.out.find("] STRING_CONCAT\n"), std::string::npos);
  EXPECT_NE(d.out.find("\n  [73] EQUALS\n"), std::string::npos);
  const std::string tail =
      "Parse error (state 185) at STRING_CONCAT\n"
      "\n[t.tpp] PARSE ERROR at line 1 column 0-6\nNear Text: ^\n\tGLR parse error\n"
      "\n[t.tpp]  ERROR at line 1 column 0-6\nNear Text: ^\n\tParsing.Parse_error\n"
      "ERROR: parsing [t.tpp]: Parsing.Parse_error\n";
  ASSERT_GE(d.out.size(), tail.size());
  EXPECT_EQ(d.out.substr(d.out.size() - tail.size()), tail);
}

// WRITE_ASCII's length is #N or (expression), never a bare word: 8 begins
// the next patch, which can only be an assignment.
TEST(Tparser, a_bare_length_after_write_ascii_begins_an_assignment) {
  Outcome d = parse(file_kind::tpp, "WRITE_ASCII 32 ~NAME~ 8 WRITE_BYTE 0 1");
  EXPECT_EQ(d.out,
            "In state 73, I expected one of these tokens:\n"
            "  [34] BLSR_EQUALS\n  [73] EQUALS\n  [123] PLUS_EQUALS\n  [132] OR_EQUALS\n"
            "  [140] AND_EQUALS\n  [143] DIVIDE_EQUALS\n  [178] BLSL_EQUALS\n  [184] TIMES_EQUALS\n"
            "  [223] BXOR_EQUALS\n  [266] MINUS_EQUALS\n"
            "Parse error (state 73) at WRITE_BYTE\n"
            "\n[t.tpp] PARSE ERROR at line 1 column 0-33\nNear Text: WRITE_BYTE\n\tGLR parse error\n"
            "\n[t.tpp]  ERROR at line 1 column 0-33\nNear Text: WRITE_BYTE\n\tParsing.Parse_error\n"
            "ERROR: parsing [t.tpp]: Parsing.Parse_error\n");
  EXPECT_EQ(parse(file_kind::tpp, "WRITE_ASCII 32 ~NAME~ #8 WRITE_BYTE 0 1").error, "");
}

// After COPY_EXISTING the backup option may be empty, and then anything
// that may follow it is expected: a pair, a patch, a condition, the next
// action, the end of input; GLOB is none of them.
TEST(Tparser, copy_existing_has_no_glob) {
  Outcome d = parse(file_kind::tpa, "COPY_EXISTING GLOB ~a~ ~b~");
  EXPECT_EQ(d.out.find("In state 51, I expected one of these tokens:\n  [0] EOF\n  [2] ~~\n  [3] <<<<<<<<\n"), 0u);
  EXPECT_EQ(d.out.find("] GLOB\n"), std::string::npos);
  EXPECT_EQ(std::count(d.out.begin(), d.out.end(), '\n'), 1 + 179 + 1 + 9);  // 179 expected tokens
  const std::string tail =
      "  [295] PATCH_INCLUDE\n"
      "Parse error (state 51) at GLOB\n"
      "\n[t.tpa] PARSE ERROR at line 1 column 0-17\nNear Text: GLOB\n\tGLR parse error\n"
      "\n[t.tpa]  ERROR at line 1 column 0-17\nNear Text: GLOB\n\tParsing.Parse_error\n"
      "ERROR: parsing [t.tpa]: Parsing.Parse_error\n";
  ASSERT_GE(d.out.size(), tail.size());
  EXPECT_EQ(d.out.substr(d.out.size() - tail.size()), tail);
  EXPECT_EQ(parse(file_kind::tpa, "COPY_EXISTING_REGEXP GLOB ~a~ ~b~").error, "");
}

// The indices of STRING_SET_RANGE are #N or parenthesised expressions, and
// both build the same value.
TEST(Tparser, string_set_range_takes_no_bare_numbers) {
  Outcome d = parse(file_kind::tpa, "STRING_SET_RANGE 12 13 USING ~x.tra~");
  EXPECT_EQ(d.out,
            "In state 36, I expected one of these tokens:\n  [4] #\n  [271] LPAREN\n"
            "Parse error (state 36) at ~~\n"
            "\n[t.tpa] PARSE ERROR at line 1 column 0-18\nNear Text: 12\n\tGLR parse error\n"
            "\n[t.tpa]  ERROR at line 1 column 0-18\nNear Text: 12\n\tParsing.Parse_error\n"
            "ERROR: parsing [t.tpa]: Parsing.Parse_error\n");
  Outcome refs = parse(file_kind::tpa, "STRING_SET_RANGE #12 #13 USING ~x.tra~");
  Outcome exps = parse(file_kind::tpa, "STRING_SET_RANGE (12) (13) USING ~x.tra~");
  EXPECT_EQ(refs.error, "");
  EXPECT_EQ(refs.tree, exps.tree);
}

// Failures of rules and of the lexer end the GLR attempt like a syntax error,
// with their own report.
TEST(Tparser, failing_rules_and_lexer_errors_are_reported_by_the_glr_attempt) {
  Outcome designated = parse(file_kind::tp2, "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ DESIGNATED ~x~");
  EXPECT_EQ(designated.out,
            "\n[t.tp2] PARSE ERROR at line 1 column 0-45\nNear Text: \n\tNot An Integer\n"
            "\n[t.tp2]  ERROR at line 1 column 0-45\nNear Text: \n\tParsing.Parse_error\n"
            "ERROR: parsing [t.tp2]: Parsing.Parse_error\n");
  Outcome style = parse(file_kind::tp2, "BACKUP ~b~ AUTHOR ~a~ SCRIPT_STYLE ~BG3~");
  EXPECT_NE(style.out.find("\tunknown SCRIPT_STYLE\n"), std::string::npos);
  EXPECT_EQ(style.out.find("unknown SCRIPT_STYLE"), style.out.rfind("unknown SCRIPT_STYLE"));

  ::Test::Dc_state st;  // no game set for loading
  Outcome forced = parse(file_kind::tpa, "PRINT !5 ~x~");
  EXPECT_EQ(forced.error, "Failure(\"cannot set strings at this point: no game loaded\")");
  EXPECT_EQ(forced.out,
            "\n[t.tpa]  ERROR at line 1 column 0-11\nNear Text: \n"
            "\tFailure(\"cannot set strings at this point: no game loaded\")\n"
            "ERROR: parsing [t.tpa]: Failure(\"cannot set strings at this point: no game loaded\")\n");

  Outcome lexer = parse(file_kind::tpa, "PRINT ~a~\nPRINT \\x");
  EXPECT_EQ(lexer.error, "Parsing.Parse_error");
  EXPECT_EQ(lexer.out.find("\n[t.tpa] LEXER ERROR at line 2 column 1-6\nNear Text: \\\n"), 0u) << lexer.out;
  EXPECT_NE(lexer.out.find("\n\tinvalid character [\\]\n HINT: "), std::string::npos) << lexer.out;
  EXPECT_EQ(lexer.out.find("LEXER"), lexer.out.rfind("LEXER"));  // the first attempt says nothing
  EXPECT_NE(lexer.out.find("ERROR: parsing [t.tpa]: Parsing.Parse_error\n"), std::string::npos);
}

// An empty TPA file is the empty action list, without the GLR parse; a TPP
// file of one PATCH_SILENT is that one patch in both grammars.
TEST(Tparser, included_files) {
  EXPECT_EQ(lalr(file_kind::tpa, "").tree, "[0]\n");
  Outcome empty = parse(file_kind::tpa, "// nothing yet\n");
  EXPECT_EQ(empty.tree, "[0]\n");
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(parse(file_kind::tpp, "").tree, "[0]\n");

  EXPECT_EQ(lalr(file_kind::tpp, "PATCH_SILENT").tree, "[1]\n  - PATCH_SILENT\n");
  auto lb = Util::lex_init_from_string("t.tpp", "PATCH_SILENT");
  Tp::tp_parse_result r = Tparser::parse(Tparser::tpp_kind, *lb);
  Util::pop_context();
  ASSERT_TRUE(std::holds_alternative<Tp::TppFile>(r));
  EXPECT_EQ(Tp::dump(r), "TppFile\n  patches: [1]\n    - PATCH_SILENT\n");
  auto lb2 = Util::lex_init_from_string("t.tpa", "");
  Tp::tp_parse_result a = Tparser::parse(Tparser::tpa_kind, *lb2);
  Util::pop_context();
  EXPECT_EQ(Tp::dump(a), "TpaFile\n  actions: [0]\n");
}

// Each entry point checks the kind of what the GLR parse gave.
TEST(Tparser, the_glr_entry_points_return_their_kind) {
  auto lb = Util::lex_init_from_string("t.tpa", "SILENT");
  EXPECT_EQ(Tp::dump(Tparser::tpa_file(*lb)), "[1]\n  - SILENT\n");
  Util::pop_context();
  auto lb2 = Util::lex_init_from_string("t.tpp", "PATCH_SILENT");
  EXPECT_EQ(Tp::dump(Tparser::tpp_file(*lb2)), "[1]\n  - PATCH_SILENT\n");
  Util::pop_context();
}

// ---------------------------------------------------------------------------
// Ambiguous cells: the LALR grammar settles them by shifting, the GLR grammar
// keeps both readings until one dies or they meet, and its merge keeps the
// reading that arrived first. The trees may differ.

// PRETTY_PRINT_2DA x = 5. LALR: the operand is read greedily, so the
// assignment becomes the operand x = 5 (a comparison). GLR: on x both the
// reduction of the bare PRETTY_PRINT_2DA (to a Tp_Patch) and the shift into
// its operand are kept, and both readings live to the end of input. There
// the reductions run from the right: the SET x = 5 reading's Tp_Patch
// starts at x, the other's (PRETTY_PRINT_2DA x = 5) at the keyword, so the
// SET reading's lists are reduced first, up to the Tp_Patch_List from the
// file's start; the other reading's Tp_Patch then joins the node of the
// empty rest of the list, and its Tp_Patch_List from the same start reaches
// the first one's link: "no action to merge nonterm Tp_Patch_List" (standard
// output only), and the bare PRETTY_PRINT_2DA with its default 2, followed
// by SET x = 5, is kept.
TEST(Tparser_ambiguity, pretty_print_2da_followed_by_an_assignment) {
  const char* text = "PRETTY_PRINT_2DA x = 5";
  Outcome l = lalr(file_kind::tpp, text);
  EXPECT_EQ(l.tree,
            "[1]\n  - PRETTY_PRINT_2DA\n    indent: EQUALS\n      left: Atom\n        string: Plain \"x\"\n"
            "      right: Atom\n        string: Plain \"5\"\n");
  EXPECT_EQ(parse(file_kind::tpp, text).tree, l.tree);  // the driver keeps the LALR tree
  Outcome g = glr(file_kind::tpp, text);
  EXPECT_EQ(g.out, "WARNING: no action to merge nonterm Tp_Patch_List\n");
  EXPECT_EQ(g.tree,
            "[2]\n  - PRETTY_PRINT_2DA\n    indent: Atom\n      string: Plain \"2\"\n"
            "  - SET\n    var: Plain \"x\"\n    value: Atom\n      string: Plain \"5\"\n");
  // With its operand written, the assignment is a patch of its own.
  EXPECT_EQ(lalr(file_kind::tpp, "PRETTY_PRINT_2DA 2 x = 5").tree,
            glr(file_kind::tpp, "PRETTY_PRINT_2DA 2 x = 5").tree);
}

// SUBCOMPONENT ~g~ ~x~. LALR: the second text is read as the female text of
// the group name (shift), with the condition One. GLR: ~x~ is also the
// condition (an Lse of one text, then a Patch_Exp). At PRINT the two
// readings' first reductions start at x; those of the condition
// (Patch_String_Right, Patch_Exp) have lower ordinals than the female
// text's Lse_String and run first, so the condition's Tp_Mod_Flag is queued
// before the female reading's Lse and Tp_Mod_Flag. Both Tp_Mod_Flag cover
// SUBCOMPONENT ~g~ ~x~ from the same node: "no action to merge nonterm
// Tp_Mod_Flag", and the flag keeps the condition x.
TEST(Tparser_ambiguity, subcomponent_with_two_texts) {
  const std::string text = "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ SUBCOMPONENT ~g~ ~x~ PRINT ~y~";
  Outcome l = lalr(file_kind::tp2, text);
  EXPECT_NE(l.tree.find("- SUBCOMPONENT forced=false\n"
                        "          group: LocalString male=\"g\" male_sound=\"\" female=\"x\" female_sound=\"\"\n"
                        "          condition: One\n"),
            std::string::npos)
      << l.tree;
  Outcome g = glr(file_kind::tp2, text);
  EXPECT_EQ(g.out, "WARNING: no action to merge nonterm Tp_Mod_Flag\n");
  EXPECT_NE(g.tree.find("- SUBCOMPONENT forced=false\n"
                        "          group: LocalString male=\"g\" male_sound=\"\" female=\"g\" female_sound=\"\"\n"
                        "          condition: Atom\n            string: Plain \"x\"\n"),
            std::string::npos)
      << g.tree;
  // A file that needs the GLR grammar elsewhere gets the GLR reading.
  const std::string v = "BACKUP ~b~ AUTHOR ~a~ VERSION ~1~ BEGIN ~c~ SUBCOMPONENT ~g~ ~x~ PRINT ~y~";
  Outcome dv = parse(file_kind::tp2, v);
  EXPECT_EQ(dv.out, "WARNING: no action to merge nonterm Tp_Mod_Flag\n");
  EXPECT_NE(dv.tree.find("condition: Atom"), std::string::npos);
}

// STRING_SET ~1~ ~a~ ~2~ ~b~ ~3~: (1, a/2) (b, 3) or (1, a) (2, b/3).
// LALR: a STRING after an Lse is its female text (shift): the first. GLR:
// both readings (and a third, (1, a) (2, b) then 3, which dies at the end)
// reach the end of input. The two last pairs end in the same state after
// the one empty rest of the list; the first reading's last pair (b, 3)
// begins further right than the second's (2, b/3), so the first reading's
// lists are reduced first, and its whole String_Lse_List arrives first.
// The second merges into it with "WARNING: possible ambiguity (merge
// String_Lse_List) at t.tpa.1.30:" (the lexer's position, at the end of
// input), through the loggers. Without the last text only the second
// reading can go on: no warning.
TEST(Tparser_ambiguity, literal_string_set_pairs) {
  const char* text = "STRING_SET ~1~ ~a~ ~2~ ~b~ ~3~";
  const char* first_reading =
      "[1]\n  - STRING_SET tra_file=none\n    pairs: [2]\n"
      "      - pair first=\"1\"\n"
      "        second: LocalString male=\"a\" male_sound=\"\" female=\"2\" female_sound=\"\"\n"
      "      - pair first=\"b\"\n"
      "        second: LocalString male=\"3\" male_sound=\"\" female=\"3\" female_sound=\"\"\n";
  EXPECT_EQ(lalr(file_kind::tpa, text).tree, first_reading);
  Outcome g = glr(file_kind::tpa, text);
  EXPECT_EQ(g.out, "WARNING: possible ambiguity (merge String_Lse_List) at t.tpa.1.30:\n");
  EXPECT_EQ(g.tree, first_reading);

  const char* pairs = "STRING_SET ~1~ ~a~ ~2~ ~b~";
  EXPECT_EQ(lalr(file_kind::tpa, pairs).error, "Parsing.Parse_error");
  Outcome d = parse(file_kind::tpa, pairs);
  EXPECT_EQ(d.out, "");
  EXPECT_EQ(d.tree,
            "[1]\n  - STRING_SET tra_file=none\n    pairs: [2]\n"
            "      - pair first=\"1\"\n"
            "        second: LocalString male=\"a\" male_sound=\"\" female=\"a\" female_sound=\"\"\n"
            "      - pair first=\"2\"\n"
            "        second: LocalString male=\"b\" male_sound=\"\" female=\"b\" female_sound=\"\"\n");
}

// COPY_RANDOM PRINT ~x~. LALR: only the form with groups, patches and
// conditions (all empty here). GLR: at PRINT the empty group list and the
// empty String_List of the other form are both reduced; the group list has
// the lower ordinal and runs first, so its Tp_Action (production 83) is
// queued before the one of COPY_RANDOM String_List (84), which then reaches
// the same link: "no action to merge nonterm Tp_Action", and the first is
// kept. The same file needing the GLR grammar elsewhere prints it too.
TEST(Tparser_ambiguity, copy_random_followed_by_an_action) {
  const char* text = "COPY_RANDOM PRINT ~x~";
  const char* tree =
      "[2]\n  - COPY_RANDOM\n    groups: [0]\n    patches: [0]\n    conditions: [0]\n"
      "  - PRINT\n    message: LocalString male=\"x\" male_sound=\"\" female=\"x\" female_sound=\"\"\n";
  EXPECT_EQ(lalr(file_kind::tpa, text).tree, tree);
  Outcome g = glr(file_kind::tpa, text);
  EXPECT_EQ(g.out, "WARNING: no action to merge nonterm Tp_Action\n");
  EXPECT_EQ(g.tree, tree);
  Outcome d = parse(file_kind::tpa, std::string(text) + " PRINT don't");
  EXPECT_EQ(d.out, "WARNING: no action to merge nonterm Tp_Action\n");
  // Names without parentheses: one group, in the GLR grammar only.
  EXPECT_EQ(parse(file_kind::tpa, "COPY_RANDOM a b c").tree,
            "[1]\n  - COPY_RANDOM\n    groups: [1]\n      - [3]\n        - \"a\"\n        - \"b\"\n"
            "        - \"c\"\n    patches: [0]\n    conditions: [0]\n");
  EXPECT_EQ(lalr(file_kind::tpa, "COPY_RANDOM (a b) (c)").tree,
            glr(file_kind::tpa, "COPY_RANDOM (a b) (c)").tree);
}

// The two merge warnings of the action lists and STRING_SET pairs go through
// the loggers (screen and log); the others only to the standard output.
TEST(Tparser_ambiguity, merge_warnings_and_their_channels) {
  ::Test::reset_logger_state();
  Log_capture log;  // the log only: the console is silent
  Outcome sets = glr(file_kind::tpa, "STRING_SET ~1~ ~a~ ~2~ ~b~ ~3~");
  EXPECT_EQ(sets.out, "");
  Outcome action = glr(file_kind::tpa, "COPY_RANDOM PRINT ~x~");
  EXPECT_EQ(action.out, "WARNING: no action to merge nonterm Tp_Action\n");
  EXPECT_EQ(log.text(), "WARNING: possible ambiguity (merge String_Lse_List) at t.tpa.1.30:\n");
}

// The LALR runtime stops at the reduction of the entry rule, and the lists
// that end every file are closed on any token that may follow a list
// somewhere (END, for one). A file must end there: what follows is a syntax
// error, reported by the GLR grammar, instead of the rest of the file being
// dropped unread.
TEST(Tparser, text_after_a_complete_list_is_an_error) {
  EXPECT_EQ(lalr(file_kind::tpa, "PRINT ~x~ END PRINT ~y~").error, "Parsing.Parse_error");
  EXPECT_EQ(lalr(file_kind::tpp, "PATCH_SILENT END PATCH_VERBOSE").error, "Parsing.Parse_error");
  Outcome d = parse(file_kind::tpa, "PRINT ~x~ END PRINT ~y~");
  EXPECT_EQ(d.error, "Parsing.Parse_error");
  EXPECT_NE(d.out.find("Parse error (state 70) at END\n"), std::string::npos) << d.out;
  EXPECT_EQ(lalr(file_kind::tpa, "PRINT ~x~\n").tree, glr(file_kind::tpa, "PRINT ~x~\n").tree);
}

// Blocks nested many thousands deep and an expression of a hundred thousand
// terms are read by either grammar and released afterwards without running
// out of stack.
TEST(Tparser, deeply_nested_files) {
  const int n = 30000;
  std::string lalr_blocks, glr_blocks;
  for (int i = 0; i < n; i++) lalr_blocks += "ACTION_IF x THEN BEGIN\n", glr_blocks += "ACTION_IF x BEGIN\n";
  std::string ends;
  for (int i = 0; i < n; i++) ends += "END\n";
  for (const std::string& text : {lalr_blocks + "PRINT ~in~\n" + ends, glr_blocks + "PRINT ~in~\n" + ends}) {
    Tp::list<Tp::tp_action> actions = Tparser::parse_tpa_file(Util::String("deep.tpa", text));
    ASSERT_EQ(actions.size(), 1u);
    int depth = 0;
    for (Tp::tp_action a = actions.front(); a.is<Tp::action::ACTION_IF>(); depth++)
      a = a.get<Tp::action::ACTION_IF>().then_actions.front();
    EXPECT_EQ(depth, n);
  }
  std::string sum = "SET x = 0";
  for (int i = 0; i < 100000; i++) sum += " + 1";
  EXPECT_EQ(Tparser::parse_tpp_file(Util::String("sum.tpp", sum)).size(), 1u);
}
