// The builders of patches, through the tree dump: every form, with the
// defaults, the compound assignments and the fixed tuples.

#include "forms.h"

namespace {

using namespace Forms;

// A value expression of one line in the dumps.
tp_pe e() { return pe_buffer_length(); }

// Compares the trees from the byte-level patch builders with their full text dumps. Most commands
// come as a short builder and one or more longer ones, such as patch_read_byte and
// patch_read_byte_else. The pairs show what the tree holds when an optional part is left out: here
// default_value becomes none, which the dump keeps apart from a written default of 0.
TEST(BuildPatches, Bytes) {
  // Each entry holds a label in the patch language, a lambda that builds and dumps the tree, and
  // the exact dump expected. The builder call is written by hand beside the label, so the two have
  // to be changed together. In the dumps, n("4") shows as an Atom over Plain "4", v("b") as a bare
  // Plain "b", and e() as the single line BUFFER_LENGTH. The raw strings carry their own line
  // breaks and indentation, including the final newline, so reindenting one changes the expected
  // value.
  const std::vector<Form> forms = {
      {"READ_BYTE 4 b", [] { return dump(patch_read_byte(n("4"), v("b"))); }, R"(READ_BYTE
  offset: Atom
    string: Plain "4"
  var: Plain "b"
  default_value: none
)"},
      {"READ_BYTE 4 b ELSE 0", [] { return dump(patch_read_byte_else(n("4"), v("b"), n("0"))); },
       R"(READ_BYTE
  offset: Atom
    string: Plain "4"
  var: Plain "b"
  default_value: Atom
    string: Plain "0"
)"},
      {"READ_SBYTE o b", [] { return dump(patch_read_sbyte(e(), v("b"))); }, R"(READ_SBYTE
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: none
)"},
      {"READ_SBYTE o b ELSE d", [] { return dump(patch_read_sbyte_else(e(), v("b"), e())); },
       R"(READ_SBYTE
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: BUFFER_LENGTH
)"},
      {"READ_SHORT o b", [] { return dump(patch_read_short(e(), v("b"))); }, R"(READ_SHORT
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: none
)"},
      {"READ_SHORT o b ELSE d", [] { return dump(patch_read_short_else(e(), v("b"), e())); },
       R"(READ_SHORT
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: BUFFER_LENGTH
)"},
      {"READ_SSHORT o b", [] { return dump(patch_read_sshort(e(), v("b"))); }, R"(READ_SSHORT
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: none
)"},
      {"READ_SSHORT o b ELSE d", [] { return dump(patch_read_sshort_else(e(), v("b"), e())); },
       R"(READ_SSHORT
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: BUFFER_LENGTH
)"},
      {"READ_LONG o b", [] { return dump(patch_read_long(e(), v("b"))); }, R"(READ_LONG
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: none
)"},
      {"READ_LONG o b ELSE d", [] { return dump(patch_read_long_else(e(), v("b"), e())); },
       R"(READ_LONG
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: BUFFER_LENGTH
)"},
      {"READ_SLONG o b", [] { return dump(patch_read_slong(e(), v("b"))); }, R"(READ_SLONG
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: none
)"},
      {"READ_SLONG o b ELSE d", [] { return dump(patch_read_slong_else(e(), v("b"), e())); },
       R"(READ_SLONG
  offset: BUFFER_LENGTH
  var: Plain "b"
  default_value: BUFFER_LENGTH
)"},
      {"READ_ASCII 16 name", [] { return dump(patch_read_ascii(n("16"), v("name"))); },
       R"(READ_ASCII default_value=none null_terminated=true
  offset: Atom
    string: Plain "16"
  var: Plain "name"
  length: Atom
    string: Plain "8"
)"},
      {"READ_ASCII 16 name ELSE ~none~",
       [] { return dump(patch_read_ascii_else(n("16"), v("name"), "none")); },
       R"(READ_ASCII default_value="none" null_terminated=true
  offset: Atom
    string: Plain "16"
  var: Plain "name"
  length: Atom
    string: Plain "8"
)"},
      {"READ_ASCII 16 name (4)",
       [] { return dump(patch_read_ascii_length(n("16"), v("name"), n("4"), null_none())); },
       R"(READ_ASCII default_value=none null_terminated=false
  offset: Atom
    string: Plain "16"
  var: Plain "name"
  length: Atom
    string: Plain "4"
)"},
      {"READ_ASCII 16 name ELSE ~x~ (4) NULL",
       [] {
         // The last of four READ_ASCII forms, which together fix how length and null_terminated
         // depend on each other. With no length written, the builder supplies an Atom "8" and
         // null_terminated=true. With a length written, the flag follows the last argument:
         // null_none() gives false in the form above and null_terminated() gives true here. The
         // default text "x" is independent of both.
         return dump(
             patch_read_ascii_else_length(n("16"), v("name"), "x", n("4"), null_terminated()));
       },
       R"(READ_ASCII default_value="x" null_terminated=true
  offset: Atom
    string: Plain "16"
  var: Plain "name"
  length: Atom
    string: Plain "4"
)"},
      {"READ_STRREF o v", [] { return dump(patch_read_strref(e(), v("v"))); },
       R"(READ_STRREF default_value=none
  offset: BUFFER_LENGTH
  var: Plain "v"
)"},
      {"READ_STRREF o v ELSE ~d~", [] { return dump(patch_read_strref_else(e(), v("v"), "d")); },
       R"(READ_STRREF default_value="d"
  offset: BUFFER_LENGTH
  var: Plain "v"
)"},
      {"GET_STRREF 12 v", [] { return dump(patch_get_strref(n("12"), v("v"))); }, R"(GET_STRREF
  index: Atom
    string: Plain "12"
  var: Plain "v"
)"},
      {"WRITE_BYTE 0 1", [] { return dump(patch_write_byte(n("0"), n("1"))); }, R"(WRITE_BYTE
  offset: Atom
    string: Plain "0"
  value: Atom
    string: Plain "1"
)"},
      {"WRITE_SHORT 0 1", [] { return dump(patch_write_short(n("0"), n("1"))); }, R"(WRITE_SHORT
  offset: Atom
    string: Plain "0"
  value: Atom
    string: Plain "1"
)"},
      {"WRITE_LONG 0 1", [] { return dump(patch_write_long(n("0"), n("1"))); }, R"(WRITE_LONG
  offset: Atom
    string: Plain "0"
  value: Atom
    string: Plain "1"
)"},
      {"WRITE_ASCII 32 ~NAME~", [] { return dump(patch_write_ascii(n("32"), "NAME")); },
       R"(WRITE_ASCII text="NAME" evaluate=false
  offset: Atom
    string: Plain "32"
  length: none
)"},
      {"WRITE_ASCII 32 ~NAME~ #8",
       [] { return dump(patch_write_ascii_length(n("32"), "NAME", string_ref_or_pe_ref(8))); },
       R"(WRITE_ASCII text="NAME" evaluate=false
  offset: Atom
    string: Plain "32"
  length: Atom
    string: Plain "8"
)"},
      {"WRITE_EVALUATED_ASCII 32 ~%n%~",
       [] { return dump(patch_write_evaluated_ascii(n("32"), "%n%")); },
       R"(WRITE_ASCII text="%n%" evaluate=true
  offset: Atom
    string: Plain "32"
  length: none
)"},
      {"WRITE_EVALUATED_ASCII 32 ~%n%~ (%len%)",
       [] {
         // The length of a WRITE_ASCII can come from two helpers that end in the same kind of
         // node: string_ref_or_pe_ref(8) turns the integer into an Atom with the text "8", while
         // string_ref_or_pe_exp passes on the expression it is given. The %len% stays as written
         // in the tree; building the patch expands no variables. The evaluated and plain commands
         // share the WRITE_ASCII node and differ only in its evaluate flag.
         return dump(patch_write_evaluated_ascii_length(n("32"), "%n%",
                                                        string_ref_or_pe_exp(pe_atom(r("%len%")))));
       },
       R"(WRITE_ASCII text="%n%" evaluate=true
  offset: Atom
    string: Plain "32"
  length: Atom
    string: Plain "%len%"
)"},
      {"WRITE_ASCII_TERMINATED 0 ~x~", [] { return dump(patch_write_ascii_terminated(e(), "x")); },
       R"(WRITE_ASCII_TERMINATED text="x"
  offset: BUFFER_LENGTH
)"},
      {"INSERT_BYTES 0 4", [] { return dump(patch_insert_bytes(n("0"), n("4"))); }, R"(INSERT_BYTES
  offset: Atom
    string: Plain "0"
  count: Atom
    string: Plain "4"
)"},
      {"DELETE_BYTES 0 4", [] { return dump(patch_delete_bytes(n("0"), n("4"))); }, R"(DELETE_BYTES
  offset: Atom
    string: Plain "0"
  count: Atom
    string: Plain "4"
)"},
      {"SAY 8 ~text~", [] { return dump(patch_say(n("8"), L("text"))); }, R"(SAY
  offset: Atom
    string: Plain "8"
  string: LocalString male="text" male_sound="" female="text" female_sound=""
)"},
      {"SAY_EVALUATED 8 ~%t%~", [] { return dump(patch_say_evaluated(n("8"), "%t%")); },
       R"(SAY_EVALUATED text="%t%"
  offset: Atom
    string: Plain "8"
)"},
      {"WRITE_FILE 0 ~f~", [] { return dump(patch_write_file(e(), "f")); },
       R"(WRITE_FILE file="f" insert=false
  offset: BUFFER_LENGTH
)"},
      {"INSERT_FILE 0 ~f~", [] { return dump(patch_insert_file(e(), "f")); },
       R"(WRITE_FILE file="f" insert=true
  offset: BUFFER_LENGTH
)"},
      {"APPEND_FILE ~f~", [] { return dump(patch_append_file("f")); },
       R"(APPEND_FILE file="f" evaluate=false
)"},
      {"APPEND_FILE_EVALUATE ~f~", [] { return dump(patch_append_file_evaluate("f")); },
       R"(APPEND_FILE file="f" evaluate=true
)"},
      {"EVALUATE_BUFFER", [] { return dump(patch_evaluate_buffer()); }, R"(EVALUATE_BUFFER
)"},
  };
  // The lambdas above run only when they are called, so the table by itself builds and tests
  // nothing; this call is what puts it to use. Several commands in it share a node: INSERT_FILE is
  // a WRITE_FILE node with insert=true, and APPEND_FILE_EVALUATE an APPEND_FILE node with
  // evaluate=true, so the flag is the only thing in the dump that tells them apart.
  check(forms);
}

// Covers the commands that search and replace text, where the main concern is how the optional
// case and match words reach the tree. Both are three-valued: none when the word is not written,
// otherwise true or false. The none must not collapse into false, because the dump prints them
// differently.
TEST(BuildPatches, Text) {
  // The builders take the case option first, then the match option where there is one, then the
  // pattern. REPLACE wants a localised string as its replacement, so L("b") fills both the male
  // and the female text, and lse_string_ref(3) shows as #3. The REPLACE_TEXTUALLY and
  // REPLACE_EVALUATE forms take a plain text instead, which is printed on the node's own line.
  const std::vector<Form> forms = {
      {"REPLACE ~a~ ~b~",
       [] { return dump(patch_replace(case_none(), match_none(), "a", L("b"))); },
       R"(REPLACE case_sensitive=none exact_match=none pattern="a"
  replacement: LocalString male="b" male_sound="" female="b" female_sound=""
)"},
      {"REPLACE CASE_SENSITIVE EXACT_MATCH ~a~ #3",
       [] { return dump(patch_replace(case_sensitive(), exact_match(), "a", lse_string_ref(3))); },
       R"(REPLACE case_sensitive=true exact_match=true pattern="a"
  replacement: #3
)"},
      {"REPLACE_TEXTUALLY CASE_INSENSITIVE EVALUATE_REGEXP ~a~ ~b~",
       [] {
         // Both options are given in their negative sense: case_insensitive() becomes
         // case_sensitive=false and evaluate_regexp() becomes exact_match=false. Neither is the
         // same as leaving the word out, which would give none as in the first REPLACE form.
         return dump(patch_replace_textually(case_insensitive(), evaluate_regexp(), "a", "b"));
       },
       R"(REPLACE_TEXTUALLY case_sensitive=false exact_match=false pattern="a" replacement="b"
  length: none
)"},
      {"REPLACE_TEXTUALLY EXACT_MATCH ~a~ ~b~",
       [] { return dump(patch_replace_textually(case_none(), exact_match(), "a", "b")); },
       R"(REPLACE_TEXTUALLY case_sensitive=none exact_match=true pattern="a" replacement="b"
  length: none
)"},
      {"REPLACE_TEXTUALLY ~a~ ~b~ (3)",
       [] { return dump(patch_replace_textually_length(case_none(), "a", "b", n("3"))); },
       R"(REPLACE_TEXTUALLY case_sensitive=none exact_match=none pattern="a" replacement="b"
  length: Atom
    string: Plain "3"
)"},
      {"REPLACE_TEXTUALLY EXACT_MATCH ~a~ ~b~ (3) (LALR)",
       [] {
         // The LALR variant takes a match option, which patch_replace_textually_length above does
         // not. The expected tree has exact_match=false even though exact_match() is passed,
         // whereas the same argument gives true in the form without a length. The three length and
         // match combinations therefore expect true, none and false, and anyone merging these
         // builders has to keep the three results apart.
         return dump(
             patch_replace_textually_length_lalr(case_none(), exact_match(), "a", "b", n("3")));
       },
       R"(REPLACE_TEXTUALLY case_sensitive=none exact_match=false pattern="a" replacement="b"
  length: Atom
    string: Plain "3"
)"},
      {"REPLACE_EVALUATE ~a~ BEGIN PATCH_SILENT END ~b~",
       [] { return dump(patch_replace_evaluate(case_none(), "a", P(), "b")); },
       R"(REPLACE_EVALUATE case_sensitive=none pattern="a" replacement="b"
  patches: [1]
    - PATCH_SILENT
)"},
      {"COUNT_REGEXP_INSTANCES CASE_SENSITIVE ~a~ n",
       [] {
         // The match option is left out here while the case option is written, so one dump holds
         // both none and true. This shows that the two are stored independently. The variable that
         // receives the count is a child node, not an attribute on the first line.
         return dump(patch_count_regexp_instances(case_sensitive(), match_none(), "a", v("n")));
       },
       R"(COUNT_REGEXP_INSTANCES case_sensitive=true exact_match=none pattern="a"
  var: Plain "n"
)"},
  };
  // Nothing in this table depends on the entries before it, since each lambda captures nothing and
  // builds its own tree. Forms can be added or reordered freely.
  check(forms);
}

// 'x += 1' and 'SET x += 1' build the same node; each compound operator
// builds its binary operator with the variable as an atom on the left.
TEST(BuildPatches, Assignments) {
  // The first four entries are two pairs whose expected dumps are identical, one with SET and one
  // without. The SET builders take a variable node, v("x"), while the bare ones take the name
  // itself, "x", and have to wrap it to reach the same tree. For x += 1 that tree is a SET of x
  // whose value is PLUS, with Atom x on the left and Atom 1 on the right.
  const std::vector<Form> forms = {
      {"SET x = 1", [] { return dump(patch_set(v("x"), n("1"))); }, R"(SET
  var: Plain "x"
  value: Atom
    string: Plain "1"
)"},
      {"x = 1", [] { return dump(patch_set_bare("x", n("1"))); }, R"(SET
  var: Plain "x"
  value: Atom
    string: Plain "1"
)"},
      {"SET x += 1", [] { return dump(patch_set_op<K::PLUS_EQUALS>(v("x"), n("1"))); }, R"(SET
  var: Plain "x"
  value: PLUS
    left: Atom
      string: Plain "x"
    right: Atom
      string: Plain "1"
)"},
      {"x += 1", [] { return dump(patch_set_op_bare<K::PLUS_EQUALS>("x", n("1"))); }, R"(SET
  var: Plain "x"
  value: PLUS
    left: Atom
      string: Plain "x"
    right: Atom
      string: Plain "1"
)"},
      {"SET $a(1) -= 2",
       [] {
         // A compound assignment to an array element uses its target twice: once as the variable
         // to set and once, inside an Atom, as the left operand of MINUS. Both copies are expected
         // to have value_side=false, because the operand is taken from the left-hand form as it
         // stands and is not rebuilt as a value-side reference. The index list must also be
         // complete in both places, here [1] with Plain "1".
         return dump(patch_set_op<K::MINUS_EQUALS>(
             left_dollars(r("a"), pe_str_list_cons(r("1"), pe_str_list_nil())), n("2")));
       },
       R"(SET
  var: DOLLARS value_side=false
    array: Plain "a"
    indices: [1]
      - Plain "1"
  value: MINUS
    left: Atom
      string: DOLLARS value_side=false
        array: Plain "a"
        indices: [1]
          - Plain "1"
    right: Atom
      string: Plain "2"
)"},
  };
  // This covers the written-out forms; the loop below goes on to the remaining operators with a
  // shared template for the expected text. The array target is tested only here, as the loop uses
  // a plain x throughout.
  check(forms);

  // The nine operators, by the constructor of the value's node.
  struct Op {
    // The operator as it is written in the patch language. It appears only in the failure messages
    // and has no influence on which tree is built.
    const char* written;
    // The same assignment built with and without SET. Unlike the lambdas in the tables, these are
    // finished trees, built while the array is initialised, so a builder that throws would stop
    // the test before the first comparison.
    tp_patch with_set, bare;
    // The name that the dump prints for the binary operator. It is spliced into the expected text,
    // so it has to match the dump's spelling exactly.
    const char* node;
  };
  // The operator is a template argument of the builders, so it has to be known at compile time and
  // cannot be chosen by a loop; hence one full row for each operator. In a row, the template
  // argument, the written operator and the node name have to agree. The node names do not follow
  // the token names everywhere: OR_EQUALS gives BOR and AND_EQUALS gives BAND, while BLSL_EQUALS
  // gives BLSL.
  const Op ops[] = {
      {"+=", patch_set_op<K::PLUS_EQUALS>(v("x"), e()), patch_set_op_bare<K::PLUS_EQUALS>("x", e()),
       "PLUS"},
      {"-=", patch_set_op<K::MINUS_EQUALS>(v("x"), e()),
       patch_set_op_bare<K::MINUS_EQUALS>("x", e()), "MINUS"},
      {"*=", patch_set_op<K::TIMES_EQUALS>(v("x"), e()),
       patch_set_op_bare<K::TIMES_EQUALS>("x", e()), "TIMES"},
      {"/=", patch_set_op<K::DIVIDE_EQUALS>(v("x"), e()),
       patch_set_op_bare<K::DIVIDE_EQUALS>("x", e()), "DIVIDE"},
      {"|=", patch_set_op<K::OR_EQUALS>(v("x"), e()), patch_set_op_bare<K::OR_EQUALS>("x", e()),
       "BOR"},
      {"&=", patch_set_op<K::AND_EQUALS>(v("x"), e()), patch_set_op_bare<K::AND_EQUALS>("x", e()),
       "BAND"},
      {"<<=", patch_set_op<K::BLSL_EQUALS>(v("x"), e()),
       patch_set_op_bare<K::BLSL_EQUALS>("x", e()), "BLSL"},
      {">>=", patch_set_op<K::BLSR_EQUALS>(v("x"), e()),
       patch_set_op_bare<K::BLSR_EQUALS>("x", e()), "BLSR"},
      {"^^=", patch_set_op<K::BXOR_EQUALS>(v("x"), e()),
       patch_set_op_bare<K::BXOR_EQUALS>("x", e()), "BXOR"},
  };
  // Each row is compared twice against one expected text, so the forms with and without SET are
  // held equal to each other as well as to the dump.
  for (const Op& op : ops) {
    // Only the operator's name varies between rows. For += the text reads SET, var: Plain "x",
    // value: PLUS, then the left Atom holding Plain "x" and the right BUFFER_LENGTH, which is how
    // e() prints. The leading std::string is needed because two string literals or character
    // pointers cannot be joined with +. A change to the dump's indentation has to be repeated
    // here, as this text is assembled by hand.
    std::string expected =
        std::string("SET\n  var: Plain \"x\"\n  value: ") + op.node +
        "\n    left: Atom\n      string: Plain \"x\"\n    right: BUFFER_LENGTH\n";
    // EXPECT_EQ does not end the test on a mismatch, so the remaining operators are still
    // compared. The message names the operator because the expected texts differ in a single word.
    EXPECT_EQ(dump(op.with_set), expected) << "SET x " << op.written << " e";
    // Takes the bare form, where the builder received only the name x. A failure here with the
    // check above passing points to the wrapping of that name, not to the choice of the operator
    // node.
    EXPECT_EQ(dump(op.bare), expected) << "x " << op.written << " e";
  }
}

// Covers the commands that set variables, print, and define arrays. The points to watch are the
// kind of string each value becomes and the order of list elements, since lists are built by hand
// from cons and nil calls in several of the forms.
TEST(BuildPatches, Variables) {
  // The value of a SPRINT takes one of two shapes: tlk_str_lse gives a TlkString around a
  // localised string, and tlk_str_evaluate gives a PeString whose inner text sits under
  // EVALUATE_BUFFER. TEXT_SPRINT, SPACES and QUOTE take a plain string node directly, with no such
  // wrapper. The ids command differs again, as it keeps its variable and file names as text on the
  // node's own line.
  const std::vector<Form> forms = {
      {"SET_IDS_SYMBOL_OF_INT v ~spell~ 2101",
       [] { return dump(patch_set_ids_symbol_of_int("v", "spell", n("2101"))); },
       R"(SET_IDS_SYMBOL_OF_INT var="v" ids_file="spell"
  value: Atom
    string: Plain "2101"
)"},
      {"SPRINT v ~text~", [] { return dump(patch_sprint(v("v"), tlk_str_lse(L("text")))); },
       R"(SPRINT
  var: Plain "v"
  value: TlkString
    string: LocalString male="text" male_sound="" female="text" female_sound=""
)"},
      {"SPRINT v EVALUATE_BUFFER ~%a%~",
       [] { return dump(patch_sprint(v("v"), tlk_str_evaluate(r("%a%")))); }, R"(SPRINT
  var: Plain "v"
  value: PeString
    string: EVALUATE_BUFFER
      inner: Plain "%a%"
)"},
      {"SPRINTF v ~%s-%d~ (a 1)",
       [] {
         // The argument list is nested from the outside in: the first cons holds a, the second
         // holds 1, and the nil closes the list. The dump has to show them in that order as [2],
         // because the arguments are matched to the format by position. Building the tree does not
         // format anything, so %s-%d is still in the result.
         return dump(
             patch_sprintf(v("v"), tlk_str_lse(L("%s-%d")),
                           pe_list_cons(pe_atom(r("a")), pe_list_cons(n("1"), pe_list_nil()))));
       },
       R"(SPRINTF
  var: Plain "v"
  format: TlkString
    string: LocalString male="%s-%d" male_sound="" female="%s-%d" female_sound=""
  args: [2]
    - Atom
      string: Plain "a"
    - Atom
      string: Plain "1"
)"},
      {"SNPRINT 3 v ~text~",
       [] { return dump(patch_snprint(n("3"), v("v"), tlk_str_lse(L("text")))); },
       R"(SNPRINT
  length: Atom
    string: Plain "3"
  var: Plain "v"
  value: TlkString
    string: LocalString male="text" male_sound="" female="text" female_sound=""
)"},
      {"TEXT_SPRINT v ~t~", [] { return dump(patch_text_sprint(v("v"), r("t"))); }, R"(TEXT_SPRINT
  var: Plain "v"
  value: Plain "t"
)"},
      {"SPACES v ~t~", [] { return dump(patch_spaces(v("v"), r("t"))); }, R"(SPACES
  var: Plain "v"
  value: Plain "t"
)"},
      {"QUOTE v ~t~", [] { return dump(patch_quote(v("v"), r("t"))); }, R"(QUOTE
  var: Plain "v"
  value: Plain "t"
)"},
      {"TO_LOWER v", [] { return dump(patch_to_lower(r("v"))); }, R"(TO_LOWER
  var: Plain "v"
)"},
      {"TO_UPPER v", [] { return dump(patch_to_upper(r("v"))); }, R"(TO_UPPER
  var: Plain "v"
)"},
      {"PATCH_READLN v", [] { return dump(patch_readln(v("v"))); }, R"(PATCH_READLN
  var: Plain "v"
)"},
      {"PATCH_RANDOM_SEED 3", [] { return dump(patch_random_seed(n("3"))); }, R"(PATCH_RANDOM_SEED
  seed: Atom
    string: Plain "3"
)"},
      {"PATCH_PRINT ~hi~", [] { return dump(patch_print(L("hi"))); }, R"(PATCH_PRINT
  message: LocalString male="hi" male_sound="" female="hi" female_sound=""
)"},
      {"PATCH_CLEAR_ARRAY arr", [] { return dump(patch_clear_array(v("arr"))); },
       R"(PATCH_CLEAR_ARRAY
  array: Plain "arr"
)"},
      {"PATCH_DEFINE_ARRAY arr BEGIN a b END",
       [] {
         // The elements of this array are bare texts, so they print as quoted strings and not as
         // Plain nodes.
         return dump(patch_define_array(v("arr"), texts({"a", "b"})));
       },
       R"(PATCH_DEFINE_ARRAY
  array: Plain "arr"
  values: [2]
    - "a"
    - "b"
)"},
      {"DEFINE_ASSOCIATIVE_ARRAY arr BEGIN k1 => v1 k2 => v2 END",
       [] {
         // Each cons adds one key and value in front of the rest, so k1 => v1, the outermost call,
         // has to come first in the dump. The keys are made with v and the values with r, yet both
         // print as Plain.
         return dump(patch_define_associative_array(
             v("arr"), assoc_list_cons(v("k1"), r("v1"),
                                       assoc_list_cons(v("k2"), r("v2"), assoc_list_nil()))));
       },
       R"(DEFINE_ASSOCIATIVE_ARRAY
  array: Plain "arr"
  pairs: [2]
    - pair
      first: Plain "k1"
      second: Plain "v1"
    - pair
      first: Plain "k2"
      second: Plain "v2"
)"},
      {"GET_OFFSET_ARRAY arr ITM_V10_HEADERS",
       [] { return dump(patch_get_offset_array(v("arr"), seven_itm_v10_headers())); },
       R"(GET_OFFSET_ARRAY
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
      {"GET_OFFSET_ARRAY arr 1 2 3 4 5 6 7",
       [] {
         // Uses seven different numbers, so a builder that swapped or repeated an argument would
         // show up in the dump. The predefined tuple above could hide such a slip, because it
         // holds 0 twice in a row.
         return dump(patch_get_offset_array(
             v("arr"), seven_exps(n("1"), n("2"), n("3"), n("4"), n("5"), n("6"), n("7"))));
       },
       R"(GET_OFFSET_ARRAY
  array: Plain "arr"
  values: [7]
    - Atom
      string: Plain "1"
    - Atom
      string: Plain "2"
    - Atom
      string: Plain "3"
    - Atom
      string: Plain "4"
    - Atom
      string: Plain "5"
    - Atom
      string: Plain "6"
    - Atom
      string: Plain "7"
)"},
      {"GET_OFFSET_ARRAY2 arr 8 ITM_V10_HEAD_EFFECTS",
       [] { return dump(patch_get_offset_array2(v("arr"), eight_itm_v10_head_effects(n("8")))); },
       R"(GET_OFFSET_ARRAY2
  array: Plain "arr"
  values: [8]
    - Atom
      string: Plain "8"
    - Atom
      string: Plain "106"
    - Atom
      string: Plain "4"
    - Atom
      string: Plain "30"
    - Atom
      string: Plain "2"
    - Atom
      string: Plain "32"
    - Atom
      string: Plain "2"
    - Atom
      string: Plain "48"
)"},
      {"GET_OFFSET_ARRAY2 arr 1 2 3 4 5 6 7 8",
       [] {
         // The same check with eight distinct values. In the predefined form above only the first
         // value, 8, comes from the caller; the other seven are supplied by
         // eight_itm_v10_head_effects.
         return dump(patch_get_offset_array2(
             v("arr"), eight_exps(n("1"), n("2"), n("3"), n("4"), n("5"), n("6"), n("7"), n("8"))));
       },
       R"(GET_OFFSET_ARRAY2
  array: Plain "arr"
  values: [8]
    - Atom
      string: Plain "1"
    - Atom
      string: Plain "2"
    - Atom
      string: Plain "3"
    - Atom
      string: Plain "4"
    - Atom
      string: Plain "5"
    - Atom
      string: Plain "6"
    - Atom
      string: Plain "7"
    - Atom
      string: Plain "8"
)"},
  };
  // Two of the fixed tuples are spelled out in this table as full dumps and again as short texts
  // in the next test, so a change to their numbers has to be made in both places.
  check(forms);
}

// The fixed tuples, as the numbers' texts.
TEST(BuildPatches, FixedTuples) {
  // Flattens a tuple into one line, so that seven or eight numbers can be compared at a glance
  // instead of as a dump with two lines for each. The parameter is generic because the lambda only
  // needs something it can iterate over as tp_pe, and so it serves both tuple sizes.
  auto texts_of = [](const auto& values) {
    // This local string hides the helper r from Forms inside the lambda, so r("x") cannot be used
    // here.
    std::string r;
    // The order of iteration is part of what is tested: the numbers are positional, and a tuple
    // with the right values in the wrong order has to fail.
    for (const tp_pe& x : values) {
      // Expects each element to be an Atom whose string is a Plain, which is the shape n("4") has
      // in the dumps above. A tuple holding any other kind of expression would not fit this
      // helper. The reference points into the element, so no text is copied before it is appended.
      const auto& s = x.template get<pe::Atom>().string.template get<str::Plain>().text;
      // Puts a space before each number except the first. With 100 and 4, the first pass finds r
      // empty and adds "100", and the second adds " 4", giving "100 4" with no space at either
      // end.
      r += (r.empty() ? "" : " ") + s;
    }
    // Returned by value, so the result does not depend on the temporary tuple that the calls below
    // pass in.
    return r;
  };
  // The numbers are held as texts, so the comparison is of spelling and not of value: "0" and "00"
  // would differ. These are the same seven values as in the GET_OFFSET_ARRAY dump above.
  EXPECT_EQ(texts_of(seven_itm_v10_headers()), "100 4 104 2 0 0 56");
  // This tuple is checked nowhere else in these tests, as are the two that follow; a mistyped
  // number in one of them would be noticed only here.
  EXPECT_EQ(texts_of(seven_itm_v10_gen_effects()), "106 4 112 2 110 2 48");
  // The two zeros in a row have to be kept as separate elements, since dropping one would leave
  // six values where GET_OFFSET_ARRAY lists seven.
  EXPECT_EQ(texts_of(seven_wmp_areas()), "52 4 48 4 0 0 240");
  // Has the same pattern as the line above, with 4 in second and fourth place and zeros in fifth
  // and sixth, but with its own first, third and last numbers, so the two are easy to confuse when
  // editing.
  EXPECT_EQ(texts_of(seven_wmp_links()), "56 4 60 4 0 0 216");
  // The caller's expression fills the first place and the other seven are fixed. Passing 9 here,
  // where the dump above passes 8, shows that the first number really comes from the argument.
  EXPECT_EQ(texts_of(eight_itm_v10_head_effects(n("9"))), "9 106 4 30 2 32 2 48");
}

// Covers the commands that contain other patches, or that include or launch them. Most dumps here
// are about nesting: each block is printed with its length in brackets, so an empty block appears
// as [0] and is not dropped.
TEST(BuildPatches, Control) {
  // P() stands for a block with one PATCH_SILENT and A() for one with a single SILENT action,
  // while patch_list_nil() is an empty block. The first two PATCH_IF forms put the filled block on
  // opposite sides, so a builder that mixed up then and else would fail. Without an ELSE, the tree
  // still holds an else list, of length 0.
  const std::vector<Form> forms = {
      {"PATCH_IF c BEGIN PATCH_SILENT END", [] { return dump(patch_if(pe_atom(r("c")), P())); },
       R"(PATCH_IF
  condition: Atom
    string: Plain "c"
  then_patches: [1]
    - PATCH_SILENT
  else_patches: [0]
)"},
      {"PATCH_IF c THEN BEGIN END ELSE BEGIN PATCH_SILENT END",
       [] { return dump(patch_if_else(pe_atom(r("c")), patch_list_nil(), P())); }, R"(PATCH_IF
  condition: Atom
    string: Plain "c"
  then_patches: [0]
  else_patches: [1]
    - PATCH_SILENT
)"},
      {"PATCH_IF c BEGIN END ELSE WRITE_BYTE 0 1",
       [] {
         // An ELSE followed by a single patch with no BEGIN and END ends up as a list of one, so
         // the tree has the same shape as with a written block, and code that walks it needs no
         // separate case for the short form.
         return dump(patch_if_else_patch(pe_atom(r("c")), patch_list_nil(),
                                         patch_write_byte(n("0"), n("1"))));
       },
       R"(PATCH_IF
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
      {"WHILE c BEGIN PATCH_SILENT END", [] { return dump(patch_while(pe_atom(r("c")), P())); },
       R"(WHILE
  condition: Atom
    string: Plain "c"
  body: [1]
    - PATCH_SILENT
)"},
      {"FOR (i = 0; c; ) BEGIN END",
       [] {
         // The arguments follow the written order: init, condition, step, body. Init, step and
         // body are all patch lists, so the compiler would not notice if they were swapped;
         // filling only init with i = 0 makes its place visible, with [1] for init and [0] for the
         // other two. The assignment uses the bare builder and still prints as SET.
         return dump(patch_for(patch_list_cons(patch_set_bare("i", n("0")), patch_list_nil()),
                               pe_atom(r("c")), patch_list_nil(), patch_list_nil()));
       },
       R"(FOR
  init: [1]
    - SET
      var: Plain "i"
      value: Atom
        string: Plain "0"
  condition: Atom
    string: Plain "c"
  step: [0]
  body: [0]
)"},
      {"PATCH_BASH_FOR ~dir~ ~.*~ BEGIN END",
       [] {
         // One folder entry combines a folder, a match option and a pattern, and the last argument
         // is the rest of the list. The option is not written here, so exact_match is none, as in
         // the text replacements.
         return dump(patch_bash_for(
             str_reg_list_cons("dir", match_none(), ".*", str_reg_list_nil()), patch_list_nil()));
       },
       R"(PATCH_BASH_FOR
  folders: [1]
    - str_reg folder="dir" exact_match=none pattern=".*"
  body: [0]
)"},
      {"PATCH_FOR_EACH x IN a b BEGIN END",
       [] {
         // The values are bare texts and print in quotes, while the loop variable is a string node
         // and prints as Plain. The empty body is kept as [0].
         return dump(patch_for_each(r("x"), texts({"a", "b"}), patch_list_nil()));
       },
       R"(PATCH_FOR_EACH
  var: Plain "x"
  values: [2]
    - "a"
    - "b"
  body: [0]
)"},
      {"PATCH_PHP_EACH arr AS k => w BEGIN END",
       [] { return dump(patch_php_each(v("arr"), v("k"), v("w"), patch_list_nil())); },
       R"(PATCH_PHP_EACH
  array: Plain "arr"
  key_var: Plain "k"
  value_var: Plain "w"
  body: [0]
)"},
      {"LAUNCH_PATCH_MACRO m", [] { return dump(patch_launch_patch_macro("m")); },
       R"(LAUNCH_PATCH_MACRO name="m"
)"},
      {"PATCH_INCLUDE a.tpp", [] { return dump(patch_include(texts({"a.tpp"}))); }, R"(PATCH_INCLUDE
  files: [1]
    - "a.tpp"
)"},
      {"PATCH_REINCLUDE a.tpp", [] { return dump(patch_reinclude(texts({"a.tpp"}))); },
       R"(PATCH_REINCLUDE
  files: [1]
    - "a.tpp"
)"},
      {"INNER_ACTION BEGIN SILENT END", [] { return dump(patch_inner_action(A())); },
       R"(INNER_ACTION
  actions: [1]
    - SILENT
)"},
      {"INNER_PATCH ~buf~ BEGIN END",
       [] { return dump(patch_inner_patch("buf", patch_list_nil())); }, R"(INNER_PATCH buffer="buf"
  patches: [0]
)"},
      {"INNER_PATCH_FILE ~f~ BEGIN END",
       [] { return dump(patch_inner_patch_file("f", patch_list_nil())); },
       R"(INNER_PATCH_FILE file="f"
  patches: [0]
)"},
      {"INNER_PATCH_SAVE v ~buf~ BEGIN END",
       [] { return dump(patch_inner_patch_save("v", "buf", patch_list_nil())); },
       R"(INNER_PATCH_SAVE var="v" buffer="buf"
  patches: [0]
)"},
      {"PATCH_SILENT", [] { return dump(patch_silent()); }, R"(PATCH_SILENT
)"},
      {"PATCH_VERBOSE", [] { return dump(patch_verbose()); }, R"(PATCH_VERBOSE
)"},
  };
  // The three INNER_PATCH commands in this table have nodes of their own and do not share one with
  // a flag, unlike the file-writing commands in the first test. PATCH_INCLUDE and PATCH_REINCLUDE
  // are likewise separate nodes with the same contents.
  check(forms);
}

// Covers the commands for 2DA tables, creatures, stores, scripts, dialogues and compressed data.
// Many of these builders take several arguments of one type in a row, which the compiler cannot
// tell apart, so the dumps give each a field name and the forms mostly use different numbers.
TEST(BuildPatches, TablesAndFormats) {
  // Some builders fill in a value that was not written: PRETTY_PRINT_2DA gets an indent of Atom
  // "2", and the form with 4 shows that it can be replaced. The 2DA commands also differ in how
  // they hold names: READ_2DA_ENTRY keeps its variable as a child node, while
  // READ_2DA_ENTRY_FORMER keeps both the array and the variable as text on its first line.
  const std::vector<Form> forms = {
      {"READ_2DA_ENTRY 1 2 3 v",
       [] { return dump(patch_read_2da_entry(n("1"), n("2"), n("3"), v("v"))); },
       R"(READ_2DA_ENTRY
  row: Atom
    string: Plain "1"
  column: Atom
    string: Plain "2"
  min_columns: Atom
    string: Plain "3"
  var: Plain "v"
)"},
      {"READ_2DA_ENTRIES_NOW arr 3", [] { return dump(patch_read_2da_entries_now("arr", n("3"))); },
       R"(READ_2DA_ENTRIES_NOW array="arr"
  min_columns: Atom
    string: Plain "3"
)"},
      {"READ_2DA_ENTRY_FORMER arr 1 2 v",
       [] { return dump(patch_read_2da_entry_former("arr", n("1"), n("2"), "v")); },
       R"(READ_2DA_ENTRY_FORMER array="arr" var="v"
  row: Atom
    string: Plain "1"
  column: Atom
    string: Plain "2"
)"},
      {"COUNT_2DA_ROWS 3 rows", [] { return dump(patch_count_2da_rows(n("3"), v("rows"))); },
       R"(COUNT_2DA_ROWS
  min_columns: Atom
    string: Plain "3"
  var: Plain "rows"
)"},
      {"COUNT_2DA_COLS cols", [] { return dump(patch_count_2da_cols(v("cols"))); },
       R"(COUNT_2DA_COLS
  var: Plain "cols"
)"},
      {"SET_2DA_ENTRY 1 2 3 ~x~",
       [] { return dump(patch_set_2da_entry(n("1"), n("2"), n("3"), pe_atom(r("x")))); },
       R"(SET_2DA_ENTRY
  row: Atom
    string: Plain "1"
  column: Atom
    string: Plain "2"
  min_columns: Atom
    string: Plain "3"
  value: Atom
    string: Plain "x"
)"},
      {"SET_2DA_ENTRY_LATER arr 1 2 ~x~",
       [] { return dump(patch_set_2da_entry_later("arr", n("1"), n("2"), pe_atom(r("x")))); },
       R"(SET_2DA_ENTRY_LATER array="arr"
  row: Atom
    string: Plain "1"
  column: Atom
    string: Plain "2"
  value: Atom
    string: Plain "x"
)"},
      {"SET_2DA_ENTRIES_NOW arr 3", [] { return dump(patch_set_2da_entries_now("arr", n("3"))); },
       R"(SET_2DA_ENTRIES_NOW array="arr"
  min_columns: Atom
    string: Plain "3"
)"},
      {"INSERT_2DA_ROW 1 3 ~a b c~",
       [] { return dump(patch_insert_2da_row(n("1"), n("3"), pe_atom(r("a b c")))); },
       R"(INSERT_2DA_ROW
  row: Atom
    string: Plain "1"
  min_columns: Atom
    string: Plain "3"
  row_text: Atom
    string: Plain "a b c"
)"},
      {"REMOVE_2DA_ROW 1 3", [] { return dump(patch_remove_2da_row(n("1"), n("3"))); },
       R"(REMOVE_2DA_ROW
  row: Atom
    string: Plain "1"
  min_columns: Atom
    string: Plain "3"
)"},
      {"PRETTY_PRINT_2DA", [] { return dump(patch_pretty_print_2da()); }, R"(PRETTY_PRINT_2DA
  indent: Atom
    string: Plain "2"
)"},
      {"PRETTY_PRINT_2DA 4", [] { return dump(patch_pretty_print_2da_indent(n("4"))); },
       R"(PRETTY_PRINT_2DA
  indent: Atom
    string: Plain "4"
)"},
      {"ADD_CRE_ITEM SW1H01 #0 #0 #0 NONE WEAPON1",
       [] {
         // With neither EQUIP nor TWOHANDED written, the item has equip=false and one_handed=true.
         // The second flag is stored the other way round from the word in the language:
         // two_handed_none() gives true and two_handed() gives false. Code that reads the tree has
         // to test for one_handed, not for the presence of the word.
         return dump(patch_add_cre_item("SW1H01", string_ref_or_pe_ref(0), string_ref_or_pe_ref(0),
                                        string_ref_or_pe_ref(0), "NONE", "WEAPON1", equip_none(),
                                        two_handed_none()));
       },
       R"(ADD_CRE_ITEM
  item: cre_item_spec item="SW1H01" flags="NONE" slots="WEAPON1" equip=false one_handed=true
    charge1: Atom
      string: Plain "0"
    charge2: Atom
      string: Plain "0"
    charge3: Atom
      string: Plain "0"
)"},
      {"REPLACE_CRE_ITEM SW1H01 #1 #2 (3) IDENTIFIED WEAPON1 EQUIP TWOHANDED",
       [] {
         // The counterpart with both words written, so equip turns true and one_handed turns
         // false. The charges 1, 2 and 3 differ so that a swap would show, and the third comes
         // from an expression, n("3"), instead of an integer; all three still end as the same kind
         // of Atom. The fields sit in a cre_item_spec, which ADD_CRE_ITEM uses as well.
         return dump(patch_replace_cre_item("SW1H01", string_ref_or_pe_ref(1),
                                            string_ref_or_pe_ref(2), string_ref_or_pe_exp(n("3")),
                                            "IDENTIFIED", "WEAPON1", equip(), two_handed()));
       },
       R"(REPLACE_CRE_ITEM
  item: cre_item_spec item="SW1H01" flags="IDENTIFIED" slots="WEAPON1" equip=true one_handed=false
    charge1: Atom
      string: Plain "1"
    charge2: Atom
      string: Plain "2"
    charge3: Atom
      string: Plain "3"
)"},
      {"REMOVE_CRE_ITEM a b",
       [] {
         // Two items are given so that the dump shows their order as well as their number.
         // REMOVE_CRE_ITEMS, in the next form, is a separate node without a list, not this one
         // with an empty list.
         return dump(patch_remove_cre_item(texts({"a", "b"})));
       },
       R"(REMOVE_CRE_ITEM
  items: [2]
    - "a"
    - "b"
)"},
      {"REMOVE_CRE_ITEMS", [] { return dump(patch_remove_cre_items()); }, R"(REMOVE_CRE_ITEMS
)"},
      {"REMOVE_CRE_EFFECTS", [] { return dump(patch_remove_cre_effects()); }, R"(REMOVE_CRE_EFFECTS
)"},
      {"ADD_KNOWN_SPELL SPWI112 #0 WIZARD",
       [] { return dump(patch_add_known_spell("SPWI112", string_ref_or_pe_ref(0), "WIZARD")); },
       R"(ADD_KNOWN_SPELL spell="SPWI112" type="WIZARD"
  level: Atom
    string: Plain "0"
)"},
      {"ADD_MEMORIZED_SPELL SPWI112 #0 WIZARD",
       [] { return dump(patch_add_memorized_spell("SPWI112", string_ref_or_pe_ref(0), "WIZARD")); },
       R"(ADD_MEMORIZED_SPELL spell="SPWI112" type="WIZARD"
  level: Atom
    string: Plain "0"
  count: Atom
    string: Plain "1"
)"},
      {"ADD_MEMORIZED_SPELL SPWI112 #0 WIZARD #2",
       [] {
         // Writes the count that the shorter form leaves out. There the builder supplies an Atom
         // "1", so the count is present in the tree either way; here #2 replaces it with "2".
         // ADD_KNOWN_SPELL, by contrast, has no count field at all.
         return dump(patch_add_memorized_spell_count("SPWI112", string_ref_or_pe_ref(0), "WIZARD",
                                                     string_ref_or_pe_ref(2)));
       },
       R"(ADD_MEMORIZED_SPELL spell="SPWI112" type="WIZARD"
  level: Atom
    string: Plain "0"
  count: Atom
    string: Plain "2"
)"},
      {"REMOVE_KNOWN_SPELL a", [] { return dump(patch_remove_known_spell(texts({"a"}))); },
       R"(REMOVE_KNOWN_SPELL
  spells: [1]
    - "a"
)"},
      {"REMOVE_MEMORIZED_SPELL a", [] { return dump(patch_remove_memorized_spell(texts({"a"}))); },
       R"(REMOVE_MEMORIZED_SPELL
  spells: [1]
    - "a"
)"},
      {"REMOVE_KNOWN_SPELLS", [] { return dump(patch_remove_known_spells()); },
       R"(REMOVE_KNOWN_SPELLS
)"},
      {"REMOVE_MEMORIZED_SPELLS", [] { return dump(patch_remove_memorized_spells()); },
       R"(REMOVE_MEMORIZED_SPELLS
)"},
      {"SET_BG2_PROFICIENCY ~PROFICIENCYAXE~ 2",
       [] { return dump(patch_set_bg2_proficiency(pe_atom(r("PROFICIENCYAXE")), n("2"))); },
       R"(SET_BG2_PROFICIENCY
  proficiency: Atom
    string: Plain "PROFICIENCYAXE"
  points: Atom
    string: Plain "2"
)"},
      {"ADD_STORE_ITEM + POTN08 LAST #1 #0 #0 IDENTIFIED #5",
       [] {
         // The written + turns into skip_if_present=false, and leaving it out gives true in the
         // next form, so the flag is the reverse of the word. LAST is stored as a pair of an empty
         // name and the number 3, because it refers to no other item. With no supply word the
         // field is none.
         return dump(patch_add_store_item(plus(), "POTN08", store_last(), string_ref_or_pe_ref(1),
                                          string_ref_or_pe_ref(0), string_ref_or_pe_ref(0),
                                          "IDENTIFIED", string_ref_or_pe_ref(5)));
       },
       R"(ADD_STORE_ITEM skip_if_present=false item="POTN08" flags="IDENTIFIED" supply=none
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
)"},
      {"ADD_STORE_ITEM POTN08 AFTER POTN01 #1 #0 #0 IDENTIFIED #5 LIMITED",
       [] {
         // AFTER keeps the name of the item it refers to, giving ("POTN01", 1) where LAST gave
         // ("", 3). The position is a list in both forms, here with one entry. The supply word
         // follows the stock as a last argument and is stored as the text "LIMITED".
         return dump(patch_add_store_item_supply(plus_none(), "POTN08", store_after("POTN01"),
                                                 string_ref_or_pe_ref(1), string_ref_or_pe_ref(0),
                                                 string_ref_or_pe_ref(0), "IDENTIFIED",
                                                 string_ref_or_pe_ref(5), "LIMITED"));
       },
       R"(ADD_STORE_ITEM skip_if_present=true item="POTN08" flags="IDENTIFIED" supply="LIMITED"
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
      {"REMOVE_STORE_ITEM a", [] { return dump(patch_remove_store_item(texts({"a"}))); },
       R"(REMOVE_STORE_ITEM
  items: [1]
    - "a"
)"},
      {"DESCRIBE_ITEM v", [] { return dump(patch_describe_item("v")); }, R"(DESCRIBE_ITEM var="v"
)"},
      {"EDIT_SAV_FILE 1 BEGIN PATCH_SILENT END",
       [] { return dump(patch_edit_sav_file(n("1"), P())); },
       R"(EDIT_SAV_FILE
  level: Atom
    string: Plain "1"
  patches: [1]
    - PATCH_SILENT
)"},
      {"PATCH_GAM cre ar0100 #10 #20",
       [] {
         // The coordinates are written as #10 and #20 and reach the tree as Atoms with the digits
         // as text. Their order matters, since x and y have the same type.
         return dump(
             patch_gam("cre", "ar0100", string_ref_or_pe_ref(10), string_ref_or_pe_ref(20)));
       },
       R"(PATCH_GAM cre="cre" area="ar0100"
  x: Atom
    string: Plain "10"
  y: Atom
    string: Plain "20"
)"},
      {"ADD_MAP_NOTE #100 #200 GREEN ~Camp~",
       [] {
         // The coordinates, colour and text are gathered in a map_note_spec under the command and
         // not placed on the command's own node. Its text is a localised string, so "Camp" appears
         // as both male and female text with empty sounds.
         return dump(patch_add_map_note(string_ref_or_pe_ref(100), string_ref_or_pe_ref(200),
                                        "GREEN", L("Camp")));
       },
       R"(ADD_MAP_NOTE
  note: map_note_spec colour="GREEN"
    x: Atom
      string: Plain "100"
    y: Atom
      string: Plain "200"
    text: LocalString male="Camp" male_sound="" female="Camp" female_sound=""
)"},
      {"EXTEND_MOS TOP 10", [] { return dump(patch_extend_mos("TOP", n("10"))); },
       R"(EXTEND_MOS mode="TOP"
  amount: Atom
    string: Plain "10"
)"},
      {"REPLACE_BCS_BLOCK ~a.baf~ ~b.baf~",
       [] { return dump(patch_replace_bcs_block("a.baf", "b.baf")); },
       R"(REPLACE_BCS_BLOCK old_file="a.baf" new_file="b.baf"
)"},
      {"REPLACE_BCS_BLOCK_REGEXP ~a.baf~ ~b.baf~",
       [] { return dump(patch_replace_bcs_block_regexp("a.baf", "b.baf")); },
       R"(REPLACE_BCS_BLOCK_REGEXP old_file="a.baf" new_file="b.baf"
)"},
      {"APPLY_BCS_PATCH ~p~", [] { return dump(patch_apply_bcs_patch("p")); },
       R"(APPLY_BCS_PATCH patch_file="p" copy_file=none
)"},
      {"APPLY_BCS_PATCH_OR_COPY ~p~ ~c~",
       [] { return dump(patch_apply_bcs_patch_or_copy("p", "c")); },
       R"(APPLY_BCS_PATCH patch_file="p" copy_file="c"
)"},
      {"COMPILE_BAF_TO_BCS", [] { return dump(patch_compile_baf_to_bcs()); }, R"(COMPILE_BAF_TO_BCS
)"},
      {"DECOMPILE_BCS_TO_BAF", [] { return dump(patch_decompile_bcs_to_baf()); },
       R"(DECOMPILE_BCS_TO_BAF
)"},
      {"COMPILE_D_TO_DLG", [] { return dump(patch_compile_d_to_dlg()); }, R"(COMPILE_D_TO_DLG
)"},
      {"DECOMPILE_DLG_TO_D", [] { return dump(patch_decompile_dlg_to_d()); }, R"(DECOMPILE_DLG_TO_D
)"},
      {"DECOMPRESS_REPLACE_FILE 0 10 100",
       [] { return dump(patch_decompress_replace_file(n("0"), n("10"), n("100"))); }, R"(Decompress
  start: Atom
    string: Plain "0"
  length: Atom
    string: Plain "10"
  expected_size: Atom
    string: Plain "100"
  target: ReplaceFile
)"},
      {"DECOMPRESS_INTO_FILE 0 10 100 20 30",
       [] { return dump(patch_decompress_into_file(n("0"), n("10"), n("100"), n("20"), n("30"))); },
       R"(Decompress
  start: Atom
    string: Plain "0"
  length: Atom
    string: Plain "10"
  expected_size: Atom
    string: Plain "100"
  target: IntoFile
    start: Atom
      string: Plain "20"
    end: Atom
      string: Plain "30"
)"},
      {"DECOMPRESS_INTO_VAR 0 10 100 v",
       [] { return dump(patch_decompress_into_var(n("0"), n("10"), n("100"), v("v"))); },
       R"(Decompress
  start: Atom
    string: Plain "0"
  length: Atom
    string: Plain "10"
  expected_size: Atom
    string: Plain "100"
  target: IntoVar
    var: Plain "v"
)"},
      {"COMPRESS_REPLACE_FILE 0 10 9",
       [] { return dump(patch_compress_replace_file(n("0"), n("10"), n("9"))); }, R"(Compress
  start: Atom
    string: Plain "0"
  length: Atom
    string: Plain "10"
  level: Atom
    string: Plain "9"
  target: ReplaceFile
)"},
      {"COMPRESS_INTO_FILE 0 10 9 20 30",
       [] { return dump(patch_compress_into_file(n("0"), n("10"), n("9"), n("20"), n("30"))); },
       R"(Compress
  start: Atom
    string: Plain "0"
  length: Atom
    string: Plain "10"
  level: Atom
    string: Plain "9"
  target: IntoFile
    start: Atom
      string: Plain "20"
    end: Atom
      string: Plain "30"
)"},
      {"COMPRESS_INTO_VAR 0 10 9 v",
       [] { return dump(patch_compress_into_var(n("0"), n("10"), n("9"), v("v"))); }, R"(Compress
  start: Atom
    string: Plain "0"
  length: Atom
    string: Plain "10"
  level: Atom
    string: Plain "9"
  target: IntoVar
    var: Plain "v"
)"},
  };
  // The six compression forms above use only two nodes, Decompress and Compress, and the
  // destination is a child: ReplaceFile without fields, IntoFile with a start and an end, or
  // IntoVar with a variable. The third argument means something different in each node,
  // expected_size for Decompress and level for Compress, though the builders look alike.
  check(forms);
}

}  // namespace
