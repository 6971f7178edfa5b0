// The builders of actions and of the options they take, through the tree
// dump: the forms of every action, in the order of the grammar.

#include "../core/log_capture.h"
#include "core/util_parse.h"
#include "forms.h"

namespace {

using namespace Forms;

// Pins the tree that the action builders return by comparing its text dump with a written-out
// expectation. The first test is a table: a form holds the TP2 spelling as a label, a lambda that
// calls the builders by hand, and the dump it should give, and check takes the whole table at the
// end. Arguments are built innermost first, so options and lists exist before the action that
// takes them. The other two tests look at what a dump shows less directly: the order of elements
// in a cons-built list, and a number converted while the builder runs, with its error path.
TEST(BuildActions, EveryForm) {
  // The expected dumps are raw strings, so their line breaks and leading spaces count: the text
  // starts in the first column and each level of nesting adds two spaces. A number in brackets is
  // the length of the list below it, so an empty list still shows as [0]. Reindenting these
  // strings along with the C++ code would change what is expected.
  const std::vector<Form> forms = {
      {"ACTION_BASH_FOR ~dir~ EXACT_MATCH ~name~ BEGIN END",
       [] {
         // A folder entry carries its match option as a value with three outcomes. exact_match()
         // gives true here, while the BIFF form below shows none for match_none() and false for
         // evaluate_regexp(). A missing option is therefore kept apart from an explicit false, and
         // folding the two together would break that form.
         return dump(
             action_bash_for(str_reg_list_cons("dir", exact_match(), "name", str_reg_list_nil()),
                             action_list_nil()));
       },
       R"(ACTION_BASH_FOR
  folders: [1]
    - str_reg folder="dir" exact_match=true pattern="name"
  body: [0]
)"},
      {"ACTION_FOR_EACH x IN a b BEGIN SILENT END",
       [] {
         // The loop variable is a string node and dumps as Plain "x", while the values are bare
         // texts and dump as quoted strings. A() stands for a body with the single action SILENT,
         // P() for a patch list with PATCH_SILENT, and W() for a condition list with
         // BUT_ONLY_IF_IT_CHANGES.
         return dump(action_for_each(r("x"), texts({"a", "b"}), A()));
       },
       R"(ACTION_FOR_EACH
  var: Plain "x"
  values: [2]
    - "a"
    - "b"
  body: [1]
    - SILENT
)"},
      {"ACTION_PHP_EACH arr AS k => v BEGIN END",
       [] { return dump(action_php_each(v("arr"), v("k"), v("v"), action_list_nil())); },
       R"(ACTION_PHP_EACH
  array: Plain "arr"
  key_var: Plain "k"
  value_var: Plain "v"
  body: [0]
)"},
      {"CLEAR_MEMORY", [] { return dump(action_clear_memory()); }, R"(CLEAR_MEMORY
)"},
      {"CLEAR_IDS_MAP", [] { return dump(action_clear_ids_map()); }, R"(CLEAR_IDS_MAP
)"},
      {"COPY ~a.itm~ ~override~",
       [] {
         // The backup option sets two fields of the spec at once. With backup_none() the result is
         // backup=true inlined=false; backup_plus() in the next form gives backup=false
         // inlined=false; backup_minus() after it gives backup=true inlined=true. The default is
         // thus to back up, and only the plus turns that off.
         return dump(action_copy(backup_none(), glob_none(), pairs("a.itm", "override"),
                                 patch_list_nil(), when_list_nil()));
       },
       R"(COPY
  spec: copy_spec existing=false regexp=false glob=false backup=true defer_write=false inlined=false
    files: [1]
      - ("a.itm", "override")
    patches: [0]
    conditions: [0]
)"},
      {"COPY + GLOB ~a~ ~b~ PATCH_SILENT BUT_ONLY",
       [] { return dump(action_copy(backup_plus(), glob(), pairs("a", "b"), P(), W())); }, R"(COPY
  spec: copy_spec existing=false regexp=false glob=true backup=false defer_write=false inlined=false
    files: [1]
      - ("a", "b")
    patches: [1]
      - PATCH_SILENT
    conditions: [1]
      - BUT_ONLY_IF_IT_CHANGES
)"},
      {"COPY - ~a~ ~b~",
       [] {
         // The minus differs from the plain COPY in inlined alone: backup stays true. A change
         // that treated minus like plus, as another way to skip the backup, would show up here as
         // backup=false.
         return dump(action_copy(backup_minus(), glob_none(), pairs("a", "b"), patch_list_nil(),
                                 when_list_nil()));
       },
       R"(COPY
  spec: copy_spec existing=false regexp=false glob=false backup=true defer_write=false inlined=true
    files: [1]
      - ("a", "b")
    patches: [0]
    conditions: [0]
)"},
      {"COPY_ALL_GAM_FILES PATCH_SILENT BUT_ONLY",
       [] { return dump(action_copy_all_gam_files(P(), W())); }, R"(COPY_ALL_GAM_FILES
  patches: [1]
    - PATCH_SILENT
  conditions: [1]
    - BUT_ONLY_IF_IT_CHANGES
)"},
      {"COPY_LARGE ~a~ ~b~",
       [] { return dump(action_copy_large(plus_none(), glob_none(), pairs("a", "b"))); },
       R"(COPY_LARGE
  spec: copy_large_spec glob=false backup=true
    files: [1]
      - ("a", "b")
)"},
      {"COPY_LARGE + GLOB ~a~ ~b~",
       [] { return dump(action_copy_large(plus(), glob(), pairs("a", "b"))); }, R"(COPY_LARGE
  spec: copy_large_spec glob=true backup=false
    files: [1]
      - ("a", "b")
)"},
      {"COPY_EXISTING ~a~ ~b~",
       [] {
         // COPY_EXISTING has no node of its own. It dumps as COPY with existing=true, so code that
         // handles COPY has to look at that field. The builder takes no glob option, unlike the
         // plain and the regexp variants, and glob is false in the result.
         return dump(action_copy_existing(backup_none(), pairs("a", "b"), patch_list_nil(),
                                          when_list_nil()));
       },
       R"(COPY
  spec: copy_spec existing=true regexp=false glob=false backup=true defer_write=false inlined=false
    files: [1]
      - ("a", "b")
    patches: [0]
    conditions: [0]
)"},
      {"COPY_EXISTING + ~a~ ~b~ PATCH_SILENT BUT_ONLY",
       [] { return dump(action_copy_existing(backup_plus(), pairs("a", "b"), P(), W())); }, R"(COPY
  spec: copy_spec existing=true regexp=false glob=false backup=false defer_write=false inlined=false
    files: [1]
      - ("a", "b")
    patches: [1]
      - PATCH_SILENT
    conditions: [1]
      - BUT_ONLY_IF_IT_CHANGES
)"},
      {"COPY_EXISTING_REGEXP GLOB ~x.*~ ~override~",
       [] {
         // The regexp builder sets existing and regexp together, again on a COPY node. The option
         // order is backup first, then glob, and the two do not affect each other: glob() turns on
         // glob while backup_none() leaves backup=true and inlined=false.
         return dump(action_copy_existing_regexp(backup_none(), glob(), pairs("x.*", "override"),
                                                 patch_list_nil(), when_list_nil()));
       },
       R"(COPY
  spec: copy_spec existing=true regexp=true glob=true backup=true defer_write=false inlined=false
    files: [1]
      - ("x.*", "override")
    patches: [0]
    conditions: [0]
)"},
      {"COPY_EXISTING_REGEXP - ~x~ ~y~",
       [] {
         // The same builder with the two options the other way round. The minus gives inlined=true
         // with backup still true, and glob_none() gives glob=false, so the pair of forms shows
         // that neither argument is ignored or swapped.
         return dump(action_copy_existing_regexp(backup_minus(), glob_none(), pairs("x", "y"),
                                                 patch_list_nil(), when_list_nil()));
       },
       R"(COPY
  spec: copy_spec existing=true regexp=true glob=false backup=true defer_write=false inlined=true
    files: [1]
      - ("x", "y")
    patches: [0]
    conditions: [0]
)"},
      {"COPY_RANDOM (a b) (c)",
       [] {
         // The groups form a list of lists, and both levels keep their order: (a b) is consed in
         // front of (c), which gives a group of two followed by a group of one. The sizes differ
         // on purpose for the reader of the dump, since a flattened list would show [3] and not
         // [2] with [2] and [1] inside.
         return dump(action_copy_random(
             copy_random_list_cons(texts({"a", "b"}),
                                   copy_random_list_cons(texts({"c"}), copy_random_list_nil())),
             patch_list_nil(), when_list_nil()));
       },
       R"(COPY_RANDOM
  groups: [2]
    - [2]
      - "a"
      - "b"
    - [1]
      - "c"
  patches: [0]
  conditions: [0]
)"},
      {"COPY_RANDOM a b c",
       [] {
         // The spelling without parentheses uses another builder but yields the same kind of node.
         // Its three texts become one group of three, not three groups of one. The builder takes
         // no patches or conditions, so both lists come out empty.
         return dump(action_copy_random_list(texts({"a", "b", "c"})));
       },
       R"(COPY_RANDOM
  groups: [1]
    - [3]
      - "a"
      - "b"
      - "c"
  patches: [0]
  conditions: [0]
)"},
      {"RANDOM_SEED 5", [] { return dump(action_random_seed(n("5"))); }, R"(RANDOM_SEED
  seed: Atom
    string: Plain "5"
)"},
      {"COMPILE ~a.d~",
       [] { return dump(action_compile(evaluate_none(), texts({"a.d"}), using_none())); },
       R"(COMPILE evaluate=false
  files: [1]
    - "a.d"
  tra_files: [0]
)"},
      {"COMPILE EVALUATE_BUFFER ~a.d~ USING ~x.tra~ ~y.tra~",
       [] {
         // using_files hands its list on in order, here x.tra before y.tra. In the form above,
         // using_none() gives an empty list and not a none value, so a reader of tra_files can
         // loop over it without first asking whether USING was written. evaluate() and
         // evaluate_none() become plain true and false.
         return dump(
             action_compile(evaluate(), texts({"a.d"}), using_files(texts({"x.tra", "y.tra"}))));
       },
       R"(COMPILE evaluate=true
  files: [1]
    - "a.d"
  tra_files: [2]
    - "x.tra"
    - "y.tra"
)"},
      {"AT_NOW ~cmd~", [] { return dump(action_at_now("cmd")); }, R"(AT_NOW command="cmd"
)"},
      {"AT_INTERACTIVE_NOW ~cmd~", [] { return dump(action_at_interactive_now("cmd")); },
       R"(AT_INTERACTIVE_NOW command="cmd"
)"},
      {"BIFF ~x.bif~ BEGIN ~dir~ ~.*~ ~d2~ EVALUATE_REGEXP ~p~ END",
       [] {
         // Two folders with different match options show that the option belongs to its own entry
         // and does not carry over to the next. The first has match_none() and dumps as none, the
         // second has evaluate_regexp() and dumps as false. The patterns .* and p stay with their
         // folders as well.
         return dump(action_biff(
             "x.bif", str_reg_list_cons(
                          "dir", match_none(), ".*",
                          str_reg_list_cons("d2", evaluate_regexp(), "p", str_reg_list_nil()))));
       },
       R"(BIFF name="x.bif"
  folders: [2]
    - str_reg folder="dir" exact_match=none pattern=".*"
    - str_reg folder="d2" exact_match=false pattern="p"
)"},
      {"<<<<<<<< name\\n...>>>>>>>>",
       [] {
         // The name and the contents arrive together as one braced value. The contents hold a real
         // carriage return and line feed, and both must survive, as the builder does not normalize
         // line ends. The expectation is a raw string, so its \r\n is four visible characters: the
         // dump escapes control characters.
         return dump(action_inlined_file({"name", "line\r\nx"}));
       },
       R"(InlinedFile name="name" contents="line\r\nx"
)"},
      {"GET_FILE_ARRAY arr ~folder~ ~.*~",
       [] { return dump(action_get_file_array(v("arr"), r("folder"), r(".*"))); },
       R"(GET_FILE_ARRAY directories=false
  array: Plain "arr"
  folder: Plain "folder"
  pattern: Plain ".*"
)"},
      {"GET_DIRECTORY_ARRAY arr ~folder~ ~.*~",
       [] { return dump(action_get_directory_array(v("arr"), r("folder"), r(".*"))); },
       R"(GET_FILE_ARRAY directories=true
  array: Plain "arr"
  folder: Plain "folder"
  pattern: Plain ".*"
)"},
      {"DEFINE_ACTION_MACRO m BEGIN LOCAL_SET x = 1 SILENT END",
       [] {
         // The value of LOCAL_SET is an expression, so n("1") appears as an Atom around a string
         // and the digit is still text in the tree. Locals and body are separate lists: the local
         // x is not turned into a first action of the body.
         return dump(action_define_action_macro(
             "m", local_list_cons(local_set(v("x"), n("1")), local_list_nil()), A()));
       },
       R"(DEFINE_ACTION_MACRO name="m"
  locals: [1]
    - LOCAL_SET
      var: Plain "x"
      value: Atom
        string: Plain "1"
  body: [1]
    - SILENT
)"},
      {"DEFINE_PATCH_MACRO m BEGIN LOCAL_SPRINT s ~t~ LOCAL_TEXT_SPRINT u ~w~ PATCH_SILENT END",
       [] {
         // The two locals differ in the type of their value. LOCAL_SPRINT takes a string-table
         // string, wrapped by tlk_str_lse and dumped as TlkString, while LOCAL_TEXT_SPRINT takes a
         // plain string node. L("t") fills both the male and the female text with t and leaves the
         // sounds empty. The body holds patches here, not actions, hence P() where the action
         // macro has A().
         return dump(action_define_patch_macro(
             "m",
             local_list_cons(local_sprint(v("s"), tlk_str_lse(L("t"))),
                             local_list_cons(local_text_sprint(v("u"), r("w")), local_list_nil())),
             P()));
       },
       R"(DEFINE_PATCH_MACRO name="m"
  locals: [2]
    - LOCAL_SPRINT
      var: Plain "s"
      value: TlkString
        string: LocalString male="t" male_sound="" female="t" female_sound=""
    - LOCAL_TEXT_SPRINT
      var: Plain "u"
      value: Plain "w"
  body: [1]
    - PATCH_SILENT
)"},
      {"LAUNCH_ACTION_MACRO m", [] { return dump(action_launch_action_macro("m")); },
       R"(LAUNCH_ACTION_MACRO name="m"
)"},
      {"INCLUDE a.tpa b.tpa",
       [] {
         // The file names are kept as texts in source order, and the builder reads none of them:
         // the names need not exist for this form to pass. INCLUDE, REINCLUDE and LOAD_TRA give
         // distinct nodes with the same single list, so the node kind alone tells them apart.
         return dump(action_include(texts({"a.tpa", "b.tpa"})));
       },
       R"(INCLUDE
  files: [2]
    - "a.tpa"
    - "b.tpa"
)"},
      {"REINCLUDE a.tpa", [] { return dump(action_reinclude(texts({"a.tpa"}))); }, R"(REINCLUDE
  files: [1]
    - "a.tpa"
)"},
      {"LOAD_TRA a.tra", [] { return dump(action_load_tra(texts({"a.tra"}))); }, R"(LOAD_TRA
  files: [1]
    - "a.tra"
)"},
      {"MKDIR a b",
       [] {
         return dump(action_mkdir(texts({"a", "b"})));
       },
       R"(MKDIR
  folders: [2]
    - "a"
    - "b"
)"},
      {"OUTER_FOR (i = 0; i < 3; i += 1) BEGIN SILENT END",
       [] {
         // The init and step parts are patch lists although the statement is an action, and only
         // the body is a list of actions. The operator form has no node of its own: i += 1 becomes
         // a SET of i whose value is PLUS with i on the left and 1 on the right. The operand order
         // matters for operators that do not commute. The bare builders take the variable as a
         // text and make the Plain node themselves.
         return dump(action_outer_for(
             patch_list_cons(patch_set_bare("i", n("0")), patch_list_nil()),
             pe_binary<K::LT>(pe_atom(r("i")), n("3")),
             patch_list_cons(patch_set_op_bare<K::PLUS_EQUALS>("i", n("1")), patch_list_nil()),
             A()));
       },
       R"(OUTER_FOR
  init: [1]
    - SET
      var: Plain "i"
      value: Atom
        string: Plain "0"
  condition: LT
    left: Atom
      string: Plain "i"
    right: Atom
      string: Plain "3"
  step: [1]
    - SET
      var: Plain "i"
      value: PLUS
        left: Atom
          string: Plain "i"
        right: Atom
          string: Plain "1"
  body: [1]
    - SILENT
)"},
      {"OUTER_PATCH ~buf~ BEGIN PATCH_SILENT END",
       [] { return dump(action_outer_patch("buf", P())); }, R"(OUTER_PATCH buffer="buf"
  patches: [1]
    - PATCH_SILENT
)"},
      {"OUTER_PATCH_SAVE v ~buf~ BEGIN END",
       [] { return dump(action_outer_patch_save("v", "buf", patch_list_nil())); },
       R"(OUTER_PATCH_SAVE var="v" buffer="buf"
  patches: [0]
)"},
      {"OUTER_SET x = 1", [] { return dump(action_outer_set(v("x"), n("1"))); }, R"(OUTER_SET
  var: Plain "x"
  value: Atom
    string: Plain "1"
)"},
      {"OUTER_SPRINT x ~t~", [] { return dump(action_outer_sprint(v("x"), tlk_str_lse(L("t")))); },
       R"(OUTER_SPRINT
  var: Plain "x"
  value: TlkString
    string: LocalString male="t" male_sound="" female="t" female_sound=""
)"},
      {"OUTER_TEXT_SPRINT x ~t~", [] { return dump(action_outer_text_sprint(v("x"), r("t"))); },
       R"(OUTER_TEXT_SPRINT
  var: Plain "x"
  value: Plain "t"
)"},
      {"ACTION_DEFINE_ASSOCIATIVE_ARRAY arr BEGIN k => w END",
       [] {
         // An entry k => w becomes a pair with the key first and the value second, both string
         // nodes. ACTION_DEFINE_ARRAY further down has bare texts as values and no keys, so the
         // two actions cannot share the code that reads their entries.
         return dump(action_define_associative_array(
             v("arr"), assoc_list_cons(v("k"), r("w"), assoc_list_nil())));
       },
       R"(ACTION_DEFINE_ASSOCIATIVE_ARRAY
  array: Plain "arr"
  pairs: [1]
    - pair
      first: Plain "k"
      second: Plain "w"
)"},
      {"OUTER_WHILE x BEGIN END",
       [] { return dump(action_outer_while(pe_atom(r("x")), action_list_nil())); }, R"(OUTER_WHILE
  condition: Atom
    string: Plain "x"
  body: [0]
)"},
      {"ACTION_READLN x", [] { return dump(action_readln(v("x"))); }, R"(ACTION_READLN
  var: Plain "x"
)"},
      {"REQUIRE_FILE ~f~ ~msg~", [] { return dump(action_require_file("f", L("msg"))); },
       R"(REQUIRE_FILE file="f"
  message: LocalString male="msg" male_sound="" female="msg" female_sound=""
)"},
      {"FORBID_FILE ~f~ #12", [] { return dump(action_forbid_file("f", lse_string_ref(12))); },
       R"(FORBID_FILE file="f"
  message: #12
)"},
      {"APPEND ~a.2da~ ~line~ UNLESS ~x~",
       [] {
         // APPEND and APPEND_OUTER share one node and differ in in_game, true here and false in
         // the next form. The condition keeps its pattern as a string node, while file and line
         // are bare texts.
         return dump(
             action_append("a.2da", "line", when_list_cons(when_unless(r("x")), when_list_nil())));
       },
       R"(APPEND file="a.2da" line="line" in_game=true
  conditions: [1]
    - UNLESS
      pattern: Plain "x"
)"},
      {"APPEND_OUTER ~a.txt~ ~line~",
       [] { return dump(action_append_outer("a.txt", "line", when_list_nil())); },
       R"(APPEND file="a.txt" line="line" in_game=false
  conditions: [0]
)"},
      {"APPEND_COL ~x.2da~ ~a~",
       [] { return dump(action_append_col("x.2da", "a", when_list_nil())); },
       R"(APPEND_COL file="x.2da" values="a" prepend=0
  conditions: [0]
)"},
      {"APPEND_COL ~x.2da~ ~a~ ~3~",
       [] { return dump(action_append_col_prepend("x.2da", "a", "3", when_list_nil())); },
       R"(APPEND_COL file="x.2da" values="a" prepend=3
  conditions: [0]
)"},
      {"EXTEND_TOP ~a.bcs~ ~b.baf~ PATCH_SILENT USING ~t.tra~",
       [] { return dump(action_extend_top("a.bcs", "b.baf", P(), using_files(texts({"t.tra"})))); },
       R"(EXTEND_TOP regexp=false target="a.bcs" source="b.baf"
  patches: [1]
    - PATCH_SILENT
  tra_files: [1]
    - "t.tra"
)"},
      {"EXTEND_BOTTOM ~a.bcs~ ~b.baf~",
       [] { return dump(action_extend_bottom("a.bcs", "b.baf", patch_list_nil(), using_none())); },
       R"(EXTEND_BOTTOM regexp=false target="a.bcs" source="b.baf"
  patches: [0]
  tra_files: [0]
)"},
      {"EXTEND_TOP_REGEXP ~a.bcs~ ~b.baf~",
       [] {
         // The regexp spelling gives the same EXTEND_TOP node with regexp=true, so a consumer that
         // checks only the node kind would take the pattern for a file name. The target comes
         // before the source in the arguments and in the dump.
         return dump(action_extend_top_regexp("a.bcs", "b.baf", patch_list_nil(), using_none()));
       },
       R"(EXTEND_TOP regexp=true target="a.bcs" source="b.baf"
  patches: [0]
  tra_files: [0]
)"},
      {"EXTEND_BOTTOM_REGEXP ~a.bcs~ ~b.baf~",
       [] {
         // This completes the four combinations of top or bottom with or without regexp. Position
         // is part of the node kind and regexp is a field, so the two must be tested in different
         // ways.
         return dump(action_extend_bottom_regexp("a.bcs", "b.baf", patch_list_nil(), using_none()));
       },
       R"(EXTEND_BOTTOM regexp=true target="a.bcs" source="b.baf"
  patches: [0]
  tra_files: [0]
)"},
      {"AT_EXIT ~c~", [] { return dump(action_at_exit("c")); }, R"(AT_EXIT command="c"
)"},
      {"AT_INTERACTIVE_EXIT ~c~", [] { return dump(action_at_interactive_exit("c")); },
       R"(AT_INTERACTIVE_EXIT command="c"
)"},
      {"AT_UNINSTALL ~c~", [] { return dump(action_at_uninstall("c")); },
       R"(AT_UNINSTALL command="c"
)"},
      {"AT_INTERACTIVE_UNINSTALL ~c~", [] { return dump(action_at_interactive_uninstall("c")); },
       R"(AT_INTERACTIVE_UNINSTALL command="c"
)"},
      {"ADD_MUSIC ~name~ ~file.mus~", [] { return dump(action_add_music("name", "file.mus")); },
       R"(ADD_MUSIC
  music: add_music_spec music_name="name" music_file="file.mus"
)"},
      {"ADD_SPELL ~a.spl~ 2 3 ~WIZARD_X~ PATCH_SILENT BUT_ONLY",
       [] { return dump(action_add_spell("a.spl", n("2"), n("3"), "WIZARD_X", P(), W())); },
       R"(ADD_SPELL file="a.spl" ids_name="WIZARD_X"
  type: Atom
    string: Plain "2"
  level: Atom
    string: Plain "3"
  patches: [1]
    - PATCH_SILENT
  conditions: [1]
    - BUT_ONLY_IF_IT_CHANGES
)"},
      {"ADD_PROJECTILE ~p.pro~", [] { return dump(action_add_projectile("p.pro")); },
       R"(ADD_PROJECTILE
  projectile: add_projectile_spec projectile_file="p.pro"
)"},
      {"SILENT", [] { return dump(action_silent()); }, R"(SILENT
)"},
      {"STRING_SET ~100~ ~text~",
       [] {
         // The key of STRING_SET is a text, which is why 100 appears in quotes and not as a number
         // or an Atom. Without USING, tra_file is none and not an empty string.
         return dump(
             action_string_set(string_lse_list_cons("100", L("text"), string_lse_list_nil())));
       },
       R"(STRING_SET tra_file=none
  pairs: [1]
    - pair first="100"
      second: LocalString male="text" male_sound="" female="text" female_sound=""
)"},
      {"STRING_SET ~100~ @2 USING ~t.tra~",
       [] {
         // The reference is put in directly as Dlg::TransRef{2} and does not go through
         // lse_trans_ref, so no lookup takes place and the tree holds @2 unchanged. Only the USING
         // builder takes a file name, which fills tra_file.
         return dump(action_string_set_using(
             string_lse_list_cons("100", Dlg::TransRef{2}, string_lse_list_nil()), "t.tra"));
       },
       R"(STRING_SET tra_file="t.tra"
  pairs: [1]
    - pair first="100"
      second: @2
)"},
      {"STRING_SET_EVALUATE 100 ~text~",
       [] {
         // Unlike in STRING_SET, the key is an expression: 100 dumps as an Atom around a string
         // and can be evaluated later. This needs its own cons and nil builders, since the first
         // half of the pair has another type.
         return dump(
             action_string_set_evaluate(pe_lse_list_cons(n("100"), L("text"), pe_lse_list_nil())));
       },
       R"(STRING_SET_EVALUATE tra_file=none
  pairs: [1]
    - pair
      first: Atom
        string: Plain "100"
      second: LocalString male="text" male_sound="" female="text" female_sound=""
)"},
      {"STRING_SET_EVALUATE 100 ~text~ USING ~t.tra~",
       [] {
         // The pairs are the same as in the form without USING, and the one difference in the dump
         // is tra_file, a quoted name in place of none.
         return dump(action_string_set_evaluate_using(
             pe_lse_list_cons(n("100"), L("text"), pe_lse_list_nil()), "t.tra"));
       },
       R"(STRING_SET_EVALUATE tra_file="t.tra"
  pairs: [1]
    - pair
      first: Atom
        string: Plain "100"
      second: LocalString male="text" male_sound="" female="text" female_sound=""
)"},
      {"STRING_SET_RANGE #12 (13) USING ~t.tra~",
       [] {
         // Both spellings of a bound end up as expressions. The integer 12 from #12 is turned back
         // into text and wrapped as an Atom with "12", and the parenthesized 13 is passed on as
         // the expression it already is. A consumer therefore evaluates first and last in the same
         // way and cannot tell which spelling was used.
         return dump(action_string_set_range(string_ref_or_pe_ref(12),
                                             string_ref_or_pe_exp(n("13")), "t.tra"));
       },
       R"(STRING_SET_RANGE tra_file="t.tra"
  first: Atom
    string: Plain "12"
  last: Atom
    string: Plain "13"
)"},
      {"ACTION_DEFINE_ARRAY arr BEGIN a b END",
       [] {
         // The array is named by a string node while its values stay bare texts in source order.
         // The dump has no indexes, so a value's position is known from the list alone.
         return dump(action_define_array(v("arr"), texts({"a", "b"})));
       },
       R"(ACTION_DEFINE_ARRAY
  array: Plain "arr"
  values: [2]
    - "a"
    - "b"
)"},
      {"UNINSTALL ~m.tp2~ 3", [] { return dump(action_uninstall("m.tp2", n("3"))); },
       R"(UNINSTALL tp2_file="m.tp2"
  component: Atom
    string: Plain "3"
)"},
      {"VERBOSE", [] { return dump(action_verbose()); }, R"(VERBOSE
)"},
      {"COPY_KIT ~OLD~ ~NEW~ (~a~ ~b~)",
       [] { return dump(action_copy_kit("OLD", "NEW", pairs("a", "b"))); },
       R"(COPY_KIT old_kit="OLD" new_kit="NEW"
  changes: [1]
    - ("a", "b")
)"},
      {"ADD_KIT t1 .. t14 SAY ~lower~ SAY ~Mixed~ SAY #7",
       [] {
         // The first thirteen texts fill fields by position, and the names show it: t8 is alignmnt
         // and t9 is dualclas, although the dump prints t9 first. The last text is split at white
         // space and a lone $ stands for an empty entry. So " $ a\t $  b" has the tokens $, a, $
         // and b and gives "", "a", "" and "b". The leading space, the tab followed by a space and
         // the double space add no entries.
         return dump(action_add_kit({"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10",
                                     "t11", "t12", "t13", " $ a\t $  b"},
                                    L("lower"), L("Mixed"), lse_string_ref(7)));
       },
       R"(ADD_KIT
  kit: add_kit_spec kit_name="t1" clasweap="t2" weapprof="t3" abclasrq="t4" abclsmod="t5" abdcdsrq="t6" abdcscrq="t7" dualclas="t9" alignmnt="t8" clab_file="t10" kittable="t11" kitlist_tail="t12" luabbr="t13"
    lower: LocalString male="lower" male_sound="" female="lower" female_sound=""
    mixed: LocalString male="Mixed" male_sound="" female="Mixed" female_sound=""
    help: #7
    stweap: [4]
      - ""
      - "a"
      - ""
      - "b"
)"},
      {"FAIL ~no~", [] { return dump(action_fail(L("no"))); }, R"(FAIL
  message: LocalString male="no" male_sound="" female="no" female_sound=""
)"},
      {"PRINT ~hi~", [] { return dump(action_print(L("hi"))); }, R"(PRINT
  message: LocalString male="hi" male_sound="" female="hi" female_sound=""
)"},
      {"ACTION_IF x BEGIN END", [] { return dump(action_if(pe_atom(r("x")), action_list_nil())); },
       R"(ACTION_IF
  condition: Atom
    string: Plain "x"
  then_actions: [0]
  else_actions: [0]
)"},
      {"ACTION_IF x THEN BEGIN SILENT END ELSE BEGIN VERBOSE END",
       [] {
         // The branches are passed in source order, then before else. They hold different actions,
         // SILENT and VERBOSE, so that a swap would be visible. In the form above, an IF without
         // ELSE has an empty else list, just like one whose ELSE block is empty.
         return dump(action_if_else(pe_atom(r("x")), A(),
                                    action_list_cons(action_verbose(), action_list_nil())));
       },
       R"(ACTION_IF
  condition: Atom
    string: Plain "x"
  then_actions: [1]
    - SILENT
  else_actions: [1]
    - VERBOSE
)"},
      {"ACTION_IF a THEN BEGIN PRINT ~1~ END ELSE ACTION_IF b THEN BEGIN PRINT ~2~ END",
       [] {
         // ELSE followed directly by an action takes that one action, not a list, and the builder
         // wraps it in a list of one. A chain of conditions is therefore nested: the second
         // ACTION_IF sits inside else_actions of the first and has an empty else list of its own.
         return dump(action_if_else_action(
             pe_atom(r("a")), action_list_cons(action_print(L("1")), action_list_nil()),
             action_if(pe_atom(r("b")),
                       action_list_cons(action_print(L("2")), action_list_nil()))));
       },
       R"(ACTION_IF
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
  };
  // Up to this call the table holds only lambdas, so no builder has run yet. An exception from a
  // builder would thus come out of here and not out of the table's initialization.
  check(forms);
}

// The lists keep source order: the right-recursive rules put each element
// in front of the rest.
TEST(BuildActions, ListsKeepSourceOrder) {
  // The nested calls run from the inside out: 3 is put in front of the empty list, then 2 in front
  // of 3, then 1 in front of both. This imitates the order in which a right-recursive rule is
  // reduced, last element first.
  list<tp_action> l =
      action_list_cons(action_at_now("1"),
                       action_list_cons(action_at_now("2"),
                                        action_list_cons(action_at_now("3"), action_list_nil())));
  std::string order;
  // The get call names the expected kind, which holds because the three elements are built by
  // action_at_now. Joining the commands turns the order into one string that can be compared.
  for (const tp_action& a : l) order += a.get<action::AT_NOW>().command;
  // A cons builder that appended its element at the back would give 321 here.
  EXPECT_EQ(order, "123");
  // The length is checked as well, because an extra element with an empty command would leave the
  // joined string unchanged.
  EXPECT_EQ(l.size(), 3u);
}

// APPEND_COL's count is converted while parsing.
TEST(BuildActions, AppendColCount) {
  // No parser is running in this test, so it sets up a lexing context itself, with an empty buffer
  // named t.tp2. The object has to stay alive until the failing call below is done, hence a named
  // variable and not a temporary.
  Util::Context_scope scope(Util::lex_init_from_string("t.tp2", ""));
  // The count is given as text and stored as a number, and a hexadecimal prefix is understood:
  // 0x10 becomes 16. The decimal case is in the table above, where "3" dumps as prepend=3 without
  // quotes.
  EXPECT_EQ(action_append_col_prepend("x", "a", "0x10", when_list_nil())
                .get<action::APPEND_COL>()
                .prepend,
            16);
  // The capture starts after the successful conversion, so the text it collects comes from the
  // failing call alone.
  Log_capture log;
  // The text q is no number, and the builder reports this by throwing at once. No action with a
  // default count is returned, so a bad count stops the parse and does not wait for the action to
  // run.
  EXPECT_THROW(action_append_col_prepend("x", "a", "q", when_list_nil()), Parsing::Parse_error);
  // The log is searched for fragments and not compared as a whole, which leaves the position
  // details of the message free to change.
  EXPECT_NE(log.text().find("PARSE ERROR"), std::string::npos);
  // The tab before and the line break after the words make this a match for the end of a line, not
  // for the words inside a longer sentence.
  EXPECT_NE(log.text().find("\tNot An Integer\n"), std::string::npos);
}

}  // namespace
