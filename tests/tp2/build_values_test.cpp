// The builders of value expressions, string expressions, text operands,
// copy conditions, local declarations and option flags, through the tree
// dump.

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "forms.h"

namespace {

using namespace Forms;

// Operands for the operator rows. a() and b() each build a fresh Atom around a value-side Plain
// string, printed as "Atom" with a line "string: Plain" below it. Their texts differ, so a builder
// that swapped left and right would show up in the dump.
tp_pe a() { return pe_atom(r("a")); }
tp_pe b() { return pe_atom(r("b")); }

// Pins the tree of each written form, including forms that share a node or leave none. Parentheses
// vanish. The four STRING_COMPARE and STRING_EQUAL forms are one node with two flags, and the
// _CASE suffix sets ignore_case to true. "a ** b" is the fraction form with One as denominator.
// ENGINE_IS is GAME_IS with is_game_is=false. Both "BODHI" and "BODHI.DLG" end up as dlg_file
// "BODHI.dlg".
TEST(BuildValues, Expressions) {
  // Each tree is built inside a lambda, so nothing is constructed until check reaches its row. The
  // expected text must match to the last character: indentation is two spaces a level and every
  // dump ends with a newline, which is why the closing quote of each raw string sits on a line of
  // its own.
  const std::vector<Form> forms = {
      {"x", [] { return dump(pe_atom(r("x"))); }, R"(Atom
  string: Plain "x"
)"},
      {"(x)", [] { return dump(pe_paren(pe_atom(r("x")))); }, R"(Atom
  string: Plain "x"
)"},
      {"a STRING_COMPARE b", [] { return dump(pe_string_compare(r("a"), r("b"))); },
       R"(STRING_COMPARE ignore_case=false equal=false
  left: Plain "a"
  right: Plain "b"
)"},
      {"a STRING_COMPARE_CASE b", [] { return dump(pe_string_compare_case(r("a"), r("b"))); },
       R"(STRING_COMPARE ignore_case=true equal=false
  left: Plain "a"
  right: Plain "b"
)"},
      {"a STRING_EQUAL b", [] { return dump(pe_string_equal(r("a"), r("b"))); },
       R"(STRING_COMPARE ignore_case=false equal=true
  left: Plain "a"
  right: Plain "b"
)"},
      {"a STRING_EQUAL_CASE b", [] { return dump(pe_string_equal_case(r("a"), r("b"))); },
       R"(STRING_COMPARE ignore_case=true equal=true
  left: Plain "a"
  right: Plain "b"
)"},
      {"a STRING_MATCHES_REGEXP b", [] { return dump(pe_string_matches_regexp(r("a"), r("b"))); },
       R"(STRING_MATCHES_REGEXP match_at_start=true
  subject: Plain "a"
  pattern: Plain "b"
)"},
      {"a STRING_CONTAINS_REGEXP b", [] { return dump(pe_string_contains_regexp(r("a"), r("b"))); },
       R"(STRING_MATCHES_REGEXP match_at_start=false
  subject: Plain "a"
  pattern: Plain "b"
)"},
      {"NOT a", [] { return dump(pe_not(a())); }, R"(NOT
  operand: Atom
    string: Plain "a"
)"},
      {"BNOT a", [] { return dump(pe_bnot(a())); }, R"(BNOT
  operand: Atom
    string: Plain "a"
)"},
      {"ABS a", [] { return dump(pe_abs(a())); }, R"(ABS
  operand: Atom
    string: Plain "a"
)"},
      {"a != b", [] { return dump(pe_binary<K::NOTEQUALS>(a(), b())); }, R"(NOT
  operand: EQUALS
    left: Atom
      string: Plain "a"
    right: Atom
      string: Plain "b"
)"},
      {"a ** b", [] { return dump(pe_power(a(), b())); }, R"(TIMESTIMES
  base: Atom
    string: Plain "a"
  numerator: Atom
    string: Plain "b"
  denominator: One
)"},
      {"a ** (b c)", [] { return dump(pe_power_fraction(a(), b(), pe_atom(r("c")))); },
       R"(TIMESTIMES
  base: Atom
    string: Plain "a"
  numerator: Atom
    string: Plain "b"
  denominator: Atom
    string: Plain "c"
)"},
      {"a ? b : c", [] { return dump(pe_question(a(), b(), pe_atom(r("c")))); }, R"(QUESTION
  condition: Atom
    string: Plain "a"
  then_value: Atom
    string: Plain "b"
  else_value: Atom
    string: Plain "c"
)"},
      {"RANDOM(a b)", [] { return dump(pe_random(a(), b())); }, R"(RANDOM
  low: Atom
    string: Plain "a"
  high: Atom
    string: Plain "b"
)"},
      {"BUFFER_LENGTH", [] { return dump(pe_buffer_length()); }, R"(BUFFER_LENGTH
)"},
      {"STRING_LENGTH a", [] { return dump(pe_string_length(r("a"))); }, R"(STRING_LENGTH
  string: Plain "a"
)"},
      {"FILE_CONTAINS_EVALUATED (f p)",
       [] { return dump(pe_file_contains_evaluated(r("f"), r("p"))); }, R"(FILE_CONTAINS_EVALUATED
  file: Plain "f"
  pattern: Plain "p"
)"},
      {"FILE_EXISTS f", [] { return dump(pe_file_exists(r("f"))); }, R"(FILE_EXISTS
  file: Plain "f"
)"},
      {"FILE_IS_IN_COMPRESSED_BIF f", [] { return dump(pe_file_is_in_compressed_bif(r("f"))); },
       R"(FILE_IS_IN_COMPRESSED_BIF
  file: Plain "f"
)"},
      {"FILE_MD5 f d", [] { return dump(pe_file_md5(r("f"), r("d"))); }, R"(FILE_MD5
  file: Plain "f"
  digest: Plain "d"
)"},
      {"FILE_EXISTS_IN_GAME f", [] { return dump(pe_file_exists_in_game(r("f"))); },
       R"(FILE_EXISTS_IN_GAME
  file: Plain "f"
)"},
      {"FILE_SIZE f 100", [] { return dump(pe_file_size(r("f"), "100")); }, R"(FILE_SIZE size=100
  file: Plain "f"
)"},
      {"FILE_CONTAINS f p", [] { return dump(pe_file_contains(r("f"), r("p"))); }, R"(FILE_CONTAINS
  file: Plain "f"
  pattern: Plain "p"
)"},
      {"MOD_IS_INSTALLED ~mymod.tp2~ ~3~",
       [] { return dump(pe_mod_is_installed("mymod.tp2", "3")); },
       R"(MOD_IS_INSTALLED tp2_file="mymod.tp2" component=3
)"},
      {"GAME_IS ~bg2 tob~", [] { return dump(pe_game_is("bg2 tob")); },
       R"(GAME_IS names="bg2 tob" is_game_is=true
)"},
      {"ENGINE_IS ~bg2~", [] { return dump(pe_engine_is("bg2")); },
       R"(GAME_IS names="bg2" is_game_is=false
)"},
      {"VARIABLE_IS_SET x", [] { return dump(pe_variable_is_set(v("x"))); }, R"(VARIABLE_IS_SET
  variable: Plain "x"
)"},
      {"IS_AN_INT x", [] { return dump(pe_is_an_int(v("x"))); }, R"(IS_AN_INT
  string: Plain "x"
)"},
      {"IDS_OF_SYMBOL (~spell~ ~WIZARD_X~)",
       [] { return dump(pe_ids_of_symbol("spell", "WIZARD_X")); },
       R"(IDS_OF_SYMBOL ids_file="spell" symbol="WIZARD_X"
)"},
      {"STATE_WHICH_SAYS ~Hello~ FROM ~BODHI~",
       [] { return dump(pe_state_which_says(L("Hello"), "BODHI")); },
       R"(STATE_WHICH_SAYS dlg_file="BODHI.dlg"
  string: LocalString male="Hello" male_sound="" female="Hello" female_sound=""
  translation: none
)"},
      {"STATE_WHICH_SAYS 12 IN ~mymod/tra.tra~ FROM ~BODHI.DLG~",
       [] { return dump(pe_state_which_says_tra(n("12"), "mymod/tra.tra", "BODHI.DLG")); },
       R"(STATE_WHICH_SAYS dlg_file="BODHI.dlg"
  string: none
  translation: pair second="mymod/tra.tra"
    first: Atom
      string: Plain "12"
)"},
  };
  // A mismatch is reported and the remaining rows still run. When VARNU_PRINT_FORMS is set no row
  // is compared, so a pass in that mode proves nothing.
  check(forms);
}

// Each binary operator, by the node it builds.
TEST(BuildValues, BinaryOperators) {
  // The operator is a template argument of pe_binary, so a loop cannot choose it at run time. Each
  // row therefore holds a node already built with its own instantiation.
  struct Op {
    // Used only in the failure message.
    const char* written;
    tp_pe node;
    // Just the first line of the dump; the operand lines are the same for every row and are added
    // in the loop.
    const char* expected;
  };
  // "=" and "==" are separate operators to the builder but must give the same EQUALS node. "!=" is
  // not in this table because it builds two nested nodes, NOT over EQUALS, which the one-name
  // pattern here cannot express; Expressions covers it.
  const Op ops[] = {
      {"+", pe_binary<K::PLUS>(a(), b()), "PLUS"},
      {"-", pe_binary<K::MINUS>(a(), b()), "MINUS"},
      {"*", pe_binary<K::TIMES>(a(), b()), "TIMES"},
      {"/", pe_binary<K::DIVIDE>(a(), b()), "DIVIDE"},
      {"=", pe_binary<K::EQUALS>(a(), b()), "EQUALS"},
      {"==", pe_binary<K::EQUALSEQUALS>(a(), b()), "EQUALS"},
      {">", pe_binary<K::GT>(a(), b()), "GT"},
      {">=", pe_binary<K::GTE>(a(), b()), "GTE"},
      {"<", pe_binary<K::LT>(a(), b()), "LT"},
      {"<=", pe_binary<K::LTE>(a(), b()), "LTE"},
      {"AND", pe_binary<K::AND>(a(), b()), "AND"},
      {"OR", pe_binary<K::OR>(a(), b()), "OR"},
      {"BAND", pe_binary<K::BAND>(a(), b()), "BAND"},
      {"BOR", pe_binary<K::BOR>(a(), b()), "BOR"},
      {"BXOR", pe_binary<K::BXOR>(a(), b()), "BXOR"},
      {"BLSL", pe_binary<K::BLSL>(a(), b()), "BLSL"},
      {"BLSR", pe_binary<K::BLSR>(a(), b()), "BLSR"},
      {"BASR", pe_binary<K::BASR>(a(), b()), "BASR"},
  };
  // Joins the node name to the fixed operand text. For "+", that is "PLUS", then left with Plain
  // "a", then right with Plain "b".
  for (const Op& op : ops)
    EXPECT_EQ(dump(op.node),
              std::string(op.expected) +
                  "\n  left: Atom\n    string: Plain \"a\"\n  right: Atom\n    string: "
                  "Plain \"b\"\n")
        << "a " << op.written << " b";
  // No parenthesis node; #5 and (5) are the same expression.
  EXPECT_EQ(dump(pe_paren(a())), dump(a()));
  // Equality is judged on the printed trees: one side starts from a C++ int, the other from an
  // expression already built from the text "5".
  EXPECT_EQ(dump(string_ref_or_pe_ref(5)), dump(string_ref_or_pe_exp(n("5"))));
  // The sign has to survive the conversion from int: -3 must print just as the literal text "-3"
  // does.
  EXPECT_EQ(dump(string_ref_or_pe_ref(-3)), dump(n("-3")));
}

// Separates names from values and both from text operands. The left_ builders serve the name
// position and the right_ builders the value position, which DOLLARS records as value_side. A
// literal text operand becomes a TlkString, with its one text and sound filling both the male and
// female fields, while EVALUATE_BUFFER and array operands become a PeString around a string
// expression.
TEST(BuildValues, StringsAndOperands) {
  const std::vector<Form> forms = {
      {"x (a name)", [] { return dump(left_plain("x")); }, R"(Plain "x"
)"},
      {"EVALUATE_BUFFER EVALUATE_BUFFER x (a name)",
       [] { return dump(left_evaluate(right_evaluate(r("x")))); }, R"(EVALUATE_BUFFER
  inner: EVALUATE_BUFFER
    inner: Plain "x"
)"},
      {"$$a(1)(2) (a name)",
       [] {
         // Nesting runs from the inside out: right_dollars(a, [1]) becomes the array of the outer
         // node, whose index is 2. Only the outermost node is on the name side; the inner lookup
         // is read as a value, hence value_side=true there.
         return dump(
             left_dollars(right_dollars(r("a"), pe_str_list_cons(r("1"), pe_str_list_nil())),
                          pe_str_list_cons(r("2"), pe_str_list_nil())));
       },
       R"(DOLLARS value_side=false
  array: DOLLARS value_side=true
    array: Plain "a"
    indices: [1]
      - Plain "1"
  indices: [1]
    - Plain "2"
)"},
      {"$arr(~x~ ~y~) (a value)",
       [] {
         // Two indices in one pair of parentheses stay in one node as a list of two, unlike the
         // nested lookups of the row above.
         return dump(right_dollars(
             r("arr"), pe_str_list_cons(r("x"), pe_str_list_cons(r("y"), pe_str_list_nil()))));
       },
       R"(DOLLARS value_side=true
  array: Plain "arr"
  indices: [2]
    - Plain "x"
    - Plain "y"
)"},
      {"~text~ [snd] (a text operand)", [] { return dump(tlk_str_lse(lse("text", "snd"))); },
       R"(TlkString
  string: LocalString male="text" male_sound="snd" female="text" female_sound="snd"
)"},
      {"EVALUATE_BUFFER ~%a%~ (a text operand)", [] { return dump(tlk_str_evaluate(r("%a%"))); },
       R"(PeString
  string: EVALUATE_BUFFER
    inner: Plain "%a%"
)"},
      {"$arr(1) (a text operand)",
       [] { return dump(tlk_str_dollars(r("arr"), pe_str_list_cons(r("1"), pe_str_list_nil()))); },
       R"(PeString
  string: DOLLARS value_side=true
    array: Plain "arr"
    indices: [1]
      - Plain "1"
)"},
  };
  check(forms);
}

// The first row puts its conditions inside a whole COPY, to show that they land in the spec and
// keep their written order. The other rows dump a single condition or declaration. LOCAL_SPRINT
// takes a text operand and prints a TlkString, while LOCAL_TEXT_SPRINT takes a plain value string.
TEST(BuildValues, ConditionsAndDeclarations) {
  const std::vector<Form> forms = {
      {"IF ~foo~ IF_SIZE_IS 100 BUT_ONLY_IF_IT_CHANGES",
       [] {
         // With no backup flag written, backup_none() still gives backup=true in the spec.
         // existing=true comes from the choice of action_copy_existing, and the empty patch list
         // prints as [0] instead of being left out.
         return dump(action_copy_existing(
             backup_none(), pairs("a.itm", "override"), patch_list_nil(),
             when_list_cons(
                 when_if(r("foo")),
                 when_list_cons(when_if_size_is("100"),
                                when_list_cons(when_but_only_if_it_changes(), when_list_nil())))));
       },
       R"(COPY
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
      {"UNLESS ~foo~", [] { return dump(when_unless(r("foo"))); }, R"(UNLESS
  pattern: Plain "foo"
)"},
      {"IF_EVAL x", [] { return dump(when_if_eval(pe_atom(r("x")))); }, R"(IF_EVAL
  condition: Atom
    string: Plain "x"
)"},
      {"LOCAL_SET x = 1", [] { return dump(local_set(v("x"), n("1"))); }, R"(LOCAL_SET
  var: Plain "x"
  value: Atom
    string: Plain "1"
)"},
      {"LOCAL_SPRINT x ~t~", [] { return dump(local_sprint(v("x"), tlk_str_lse(L("t")))); },
       R"(LOCAL_SPRINT
  var: Plain "x"
  value: TlkString
    string: LocalString male="t" male_sound="" female="t" female_sound=""
)"},
      {"LOCAL_TEXT_SPRINT x ~t~", [] { return dump(local_text_sprint(v("x"), r("t"))); },
       R"(LOCAL_TEXT_SPRINT
  var: Plain "x"
  value: Plain "t"
)"},
  };
  check(forms);
}

// The option forms, and which of them give true when nothing is written.
TEST(BuildValues, Options) {
  EXPECT_FALSE(evaluate_none());
  EXPECT_TRUE(evaluate());
  EXPECT_TRUE(using_none().empty());
  EXPECT_EQ(using_files(texts({"a"})).front(), "a");
  // Three states, not a bool: an absent flag stays distinct from both plus and minus.
  EXPECT_EQ(backup_none(), backup_option::none);
  EXPECT_EQ(backup_plus(), backup_option::plus);
  EXPECT_EQ(backup_minus(), backup_option::minus);
  EXPECT_TRUE(plus_none());  // Optional_Plus: true when absent
  // Writing the word turns the value off, the reverse of evaluate, equip and glob. Code that
  // receives this value, or that of two_handed, must not read true as "the word was written".
  EXPECT_FALSE(plus());
  EXPECT_FALSE(equip_none());
  EXPECT_TRUE(equip());
  EXPECT_TRUE(two_handed_none());  // Optional_2H: true when absent
  EXPECT_FALSE(two_handed());
  EXPECT_FALSE(glob_none());
  EXPECT_TRUE(glob());
  // An optional keeps "not written" apart from an explicit false. case_insensitive() holds a
  // value, so testing the optional itself would give true; the comparisons therefore spell out
  // optional<bool>(false).
  EXPECT_EQ(case_none(), std::nullopt);
  EXPECT_EQ(case_sensitive(), std::optional<bool>(true));
  EXPECT_EQ(case_insensitive(), std::optional<bool>(false));
  // The same three states: absent, true for an exact match, false for a regexp.
  EXPECT_EQ(match_none(), std::nullopt);
  EXPECT_EQ(exact_match(), std::optional<bool>(true));
  EXPECT_EQ(evaluate_regexp(), std::optional<bool>(false));
  EXPECT_FALSE(null_none());
  EXPECT_TRUE(null_terminated());
  // No placement and an explicit "first" both give an empty list, so later code cannot tell them
  // apart.
  EXPECT_TRUE(store_none().empty());
  EXPECT_TRUE(store_first().empty());
  using placed = std::vector<std::pair<std::string, int>>;
  // The number carries the kind of placement: 1 from store_after, 2 from store_before, 3 from
  // store_last. Only the first two name an item beside it.
  EXPECT_EQ(store_last().to_vector(), (placed{{"", 3}}));
  EXPECT_EQ(store_after("X").to_vector(), (placed{{"X", 1}}));
  EXPECT_EQ(store_before("X").to_vector(), (placed{{"X", 2}}));
}

// Every list form keeps source order and starts empty.
TEST(BuildValues, Lists) {
  // Each cons puts its element in front of a tail already built, so the list grows from its end:
  // nil, then [b], then [a, b]. No reversal step is needed.
  EXPECT_EQ(string_list_cons("a", string_list_cons("b", string_list_nil())).to_vector(),
            (std::vector<std::string>{"a", "b"}));
  // One cons takes two texts and stores them as a pair, so four texts give two elements.
  EXPECT_EQ(
      str_str_list_cons("a", "b", str_str_list_cons("c", "d", str_str_list_nil())).to_vector(),
      (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"c", "d"}}));
  EXPECT_TRUE(action_list_nil().empty());
  EXPECT_TRUE(patch_list_nil().empty());
  EXPECT_TRUE(when_list_nil().empty());
  EXPECT_TRUE(local_list_nil().empty());
  EXPECT_TRUE(pe_list_nil().empty());
  EXPECT_TRUE(pe_str_list_nil().empty());
  EXPECT_TRUE(assoc_list_nil().empty());
  EXPECT_TRUE(string_lse_list_nil().empty());
  EXPECT_TRUE(pe_lse_list_nil().empty());
  EXPECT_TRUE(copy_random_list_nil().empty());
  EXPECT_TRUE(str_reg_list_nil().empty());
  // Read through front() and rest() down to the text of each Atom. An integer literal keeps its
  // written text here, so the check is against "1" and not the number 1.
  auto l = pe_list_cons(n("1"), pe_list_cons(n("2"), pe_list_nil()));
  EXPECT_EQ(l.front().get<pe::Atom>().string.get<str::Plain>().text, "1");
  EXPECT_EQ(l.rest().front().get<pe::Atom>().string.get<str::Plain>().text, "2");
}

// The numbers converted while parsing: Util::my_int_of_string's forms, and
// the parse error "Not An Integer" at the current position.
TEST(BuildValues, NumbersConvertedWhileParsing) {
  // Must stay alive for the whole test: conversion errors are reported at the position of the
  // current lexer context, and the name given here is the "[t.tp2]" looked for in the log below.
  Util::Context_scope scope(Util::lex_init_from_string("t.tp2", ""));
  // The hexadecimal prefix is accepted: 0x10 is 1 * 16 + 0 = 16.
  EXPECT_EQ(pe_mod_is_installed("m.tp2", "0x10").get<pe::MOD_IS_INSTALLED>().component, 16);
  EXPECT_EQ(pe_file_size(r("f"), "-5").get<pe::FILE_SIZE>().size, -5);
  // An underscore between digits is skipped, so "1_000" becomes 1000.
  EXPECT_EQ(when_if_size_is("1_000").get<when::IF_SIZE_IS>().size, 1000);
  // Builders that convert a number as they run, each given text that is not an integer. Trailing
  // letters reject the whole text: "12k" does not become 12. The calls sit in lambdas so that they
  // throw inside EXPECT_THROW and not while the table is being filled.
  const std::vector<std::pair<const char*, std::function<void()>>> bad = {
      {"MOD_IS_INSTALLED ~m.tp2~ ~three~", [] { pe_mod_is_installed("m.tp2", "three"); }},
      {"FILE_SIZE f ~12k~", [] { pe_file_size(r("f"), "12k"); }},
      {"IF_SIZE_IS ~12k~", [] { when_if_size_is("12k"); }},
      {"DESIGNATED ~x~", [] { mod_flag_designated("x"); }},
      {"REQUIRE_COMPONENT ~m.tp2~ ~x~ ~msg~",
       [] { mod_flag_require_component("m.tp2", "x", get_lse("msg")); }},
      {"FORBID_COMPONENT ~m.tp2~ ~~ ~msg~",
       [] { mod_flag_forbid_component("m.tp2", "", get_lse("msg")); }},
      {"APPEND_COL ~x~ ~a~ ~q~", [] { action_append_col_prepend("x", "a", "q", when_list_nil()); }},
  };
  for (const auto& [form, f] : bad) {
    // A new capture for each row, so that a message logged by an earlier row cannot satisfy the
    // searches of a later one.
    Log_capture log;
    EXPECT_THROW(f(), Parsing::Parse_error) << form;
    // The position and the message are looked for in the log, not in the exception, so they must
    // have been written by the time the throw has been caught.
    EXPECT_NE(log.text().find("[t.tp2] PARSE ERROR"), std::string::npos) << form;
    EXPECT_NE(log.text().find("\tNot An Integer\n"), std::string::npos) << form;
  }
}

}  // namespace
