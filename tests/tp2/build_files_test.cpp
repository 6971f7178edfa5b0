// The builders of TP2 files, string-table strings, flags, languages and
// components, and the parse-time effects they go through.

#include "../core/log_capture.h"
#include "core/modder.h"
#include "core/util.h"
#include "core/util_parse.h"
#include "forms.h"
#include "test_support.h"

namespace {

using namespace Forms;

// Records the effects the builders ask for, and answers @N with #(N+1000).
class Recorder : public Parse_effects {
 public:
  // Collects one line for each effect, in the order of the calls, and is never cleared by the
  // class. A test that makes several calls therefore compares the full history so far.
  std::string log;
  // The answer is an index and differs from the number asked for, so a test can tell a resolved
  // reference from an untouched one: @3 comes back as #1003.
  Dlg::tlk_string translation(int number) override {
    log += "translation " + std::to_string(number) + "\n";
    return Dlg::TlkIndex{number + 1000};
  }
  // No line break is added here or in literal, because the dump of a string already ends with one.
  // The other two overrides add their own.
  void force_string(int index, const Dlg::tlk_string& s) override {
    log += "force " + std::to_string(index) + " " + dump(s);
  }
  void literal(const Dlg::tlk_string& s) override { log += "literal " + dump(s); }
  // Each pair is written after a space as option=level, so the pair SETUP_TRA and fail gives
  // "modder SETUP_TRA=fail" and an empty list gives just "modder". The level is recorded as
  // written, with no check of its value or change of case.
  void modder(const list<std::pair<std::string, std::string>>& levels) override {
    log += "modder";
    for (const auto& [option, level] : levels) log += " " + option + "=" + level;
    log += "\n";
  }
};

// Runs the string builders one after another against a single Recorder and compares the log once
// at the end, which makes the order of the statements part of the expectation. A new call that
// asks for an effect needs a line at the matching place in that log.
TEST(BuildFiles, StringTableStrings) {
  // The recorder is declared before the scope that refers to it, so it is destroyed after it.
  // Swapping the two lines would not compile, and the same order is used in the tests below.
  Recorder rec;
  Parse_effects_scope scope(rec);
  // '~a~ ^ ~b~ ^ ~c~' is one text.
  EXPECT_EQ(lse_string_concat("a", lse_string_concat("b", lse_string("c"))), "abc");
  // A missing sound is an empty text, so the string builders take a sound argument in either case
  // and need no optional value.
  EXPECT_EQ(sound_none(), "");
  EXPECT_EQ(sound("snd"), "snd");
  // One text serves for both genders: hello is copied into the female half too. The string is
  // reported as a literal after this is done, as the log shows both halves filled.
  EXPECT_EQ(dump(lse("hello", "")),
            "LocalString male=\"hello\" male_sound=\"\" female=\"hello\" female_sound=\"\"\n");
  // '~hello~ [snd] ~hallo~'
  EXPECT_EQ(dump(lse_female("hello", "snd", "hallo", "")),
            "LocalString male=\"hello\" male_sound=\"snd\" female=\"hallo\" female_sound=\"\"\n");
  // A direct reference needs no lookup and is no literal, so it leaves no line in the log.
  EXPECT_EQ(dump(lse_string_ref(12)), "#12\n");
  // The builder asks the effects for the translation and returns the answer in place of the
  // reference, here 3 + 1000.
  EXPECT_EQ(dump(lse_trans_ref(3)), "#1003\n");
  // The result is only the reference #100; the text itself goes to force_string. The inner lse
  // runs first as an argument, which is why its literal line comes before the force line.
  EXPECT_EQ(dump(lse_forced(100, lse("text", ""))), "#100\n");
  EXPECT_EQ(
      rec.log,
      "literal LocalString male=\"hello\" male_sound=\"\" female=\"hello\" female_sound=\"\"\n"
      "literal LocalString male=\"hello\" male_sound=\"snd\" female=\"hallo\" "
      "female_sound=\"\"\n"
      "translation 3\n"
      "literal LocalString male=\"text\" male_sound=\"\" female=\"text\" female_sound=\"\"\n"
      "force 100 LocalString male=\"text\" male_sound=\"\" female=\"text\" "
      "female_sound=\"\"\n");
}

// Without a game, @N stays @N and !N fails; literals are collected only
// while collection is on (none here), and nothing else happens.
TEST(BuildFiles, ProgramEffectsWithoutAGame) {
  // No Recorder is installed in this test, so the calls reach the program's own effects.
  EXPECT_EQ(dump(lse_trans_ref(7)), "@7\n");
  EXPECT_EQ(::Test::error_of([] { lse_forced(5, get_lse("x")); }),
            "Failure(\"cannot set strings at this point: no game loaded\")");
}

// Checks the file header and the flags in the same table form as the actions. The log of the
// Recorder is not compared here; it is installed so that the effects of the builders go to it and
// not to the program's state.
TEST(BuildFiles, FileAndFlags) {
  Recorder rec;
  Parse_effects_scope scope(rec);
  const std::vector<Form> forms = {
      {"BACKUP ~mymod\\backup~ AUTHOR ~me~",
       [] {
         // The one text given as BACKUP fills two fields. tp_filename keeps the backslash, which
         // the dump prints doubled, while backup has it replaced by a forward slash. Code that
         // compares the two fields has to allow for this.
         return dump(
             tp_file_of("mymod\\backup", "me", flag_list_nil(), lang_list_nil(), mod_list_nil()));
       },
       R"(tp_file tp_filename="mymod\\backup" backup="mymod/backup" author="me"
  flags: [0]
  languages: [0]
  module_list: [0]
)"},
      {"VERSION ~v1~", [] { return dump(*flag_version(L("v1"))); }, R"(VERSION
  version: LocalString male="v1" male_sound="" female="v1" female_sound=""
)"},
      {"AUTO_TRA ~mymod/%s~", [] { return dump(*flag_auto_tra("mymod/%s")); },
       R"(AUTO_TRA path="mymod/%s"
)"},
      {"NO_IF_EVAL_BUG", [] { return dump(*flag_no_if_eval_bug()); }, R"(NO_IF_EVAL_BUG
)"},
      {"MENU_STYLE ~1~", [] { return dump(*flag_menu_style("1")); }, R"(MENU_STYLE style="1"
)"},
      {"ASK_EVERY_COMPONENT", [] { return dump(*flag_ask_every_component()); },
       R"(ASK_EVERY_COMPONENT
)"},
      {"ALWAYS SILENT END", [] { return dump(*flag_always(A())); }, R"(ALWAYS
  actions: [1]
    - SILENT
)"},
      {"DEFINE_ACTION_MACRO m BEGIN SILENT END",
       [] { return dump(*flag_define_action_macro("m", local_list_nil(), A())); },
       R"(DEFINE_ACTION_MACRO name="m"
  locals: [0]
  body: [1]
    - SILENT
)"},
      {"DEFINE_PATCH_MACRO m BEGIN PATCH_SILENT END",
       [] { return dump(*flag_define_patch_macro("m", local_list_nil(), P())); },
       R"(DEFINE_PATCH_MACRO name="m"
  locals: [0]
  body: [1]
    - PATCH_SILENT
)"},
      {"LOAD a b",
       [] {
         return dump(*flag_load(texts({"a", "b"})));
       },
       R"(LOAD
  macros: [2]
    - "a"
    - "b"
)"},
      {"ALLOW_MISSING a.cre b.itm",
       [] {
         // Each name is upper-cased as it is put into the list, so the flag already holds A.CRE
         // and B.ITM and a later lookup must use upper case as well.
         return dump(*flag_allow_missing(
             upper_list_cons("a.cre", upper_list_cons("b.itm", upper_list_nil()))));
       },
       R"(ALLOW_MISSING
  files: [2]
    - "A.CRE"
    - "B.ITM"
)"},
      {"SCRIPT_STYLE ~iwd~", [] { return dump(*flag_script_style("iwd")); },
       R"(SCRIPT_STYLE style=IWD1
)"},
      {"README ~mymod/readme.txt~", [] { return dump(*flag_readme("mymod/readme.txt")); },
       R"(README file="mymod/readme.txt"
)"},
  };
  check(forms);
}

// MODDER switches modder mode on and adds no flag; the flags keep source
// order around it.
TEST(BuildFiles, ModderAddsNoFlag) {
  Recorder rec;
  Parse_effects_scope scope(rec);
  // The return type is an optional, since the grammar treats MODDER as a flag but there is nothing
  // to store. The work is done through the effects during the call.
  std::optional<tp_flag> none = flag_modder(pairs("SETUP_TRA", "fail"));
  EXPECT_FALSE(none);
  EXPECT_EQ(rec.log, "modder SETUP_TRA=fail\n");
  // The list builder takes optionals and skips the empty ones. Of the three entries, the first and
  // the last are empty and MENU_STYLE stays, which gives a length of 1. The empty ones sit at both
  // ends, so skipping is tested with and without flags already in the list.
  list<tp_flag> flags = flag_list_cons(
      none, flag_list_cons(flag_menu_style("2"), flag_list_cons(flag_modder({}), flag_list_nil())));
  EXPECT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags.front().get<flag::MENU_STYLE>().style, "2");
  // The first line is still there from the call before, and the MODDER without pairs adds a second
  // line with no options.
  EXPECT_EQ(rec.log, "modder SETUP_TRA=fail\nmodder\n");
}

// The program's own MODDER: modder mode on, every level at its default,
// then the pairs.
TEST(BuildFiles, ProgramModder) {
  // Modder mode is a global, so its value is saved here and put back in the last line, or later
  // tests would run with it switched on.
  bool was = Util::modder_mode;
  flag_modder(pairs("SETUP_TRA", "FAIL"));
  EXPECT_TRUE(Util::modder_mode);
  EXPECT_EQ(Modder::get("SETUP_TRA"), Modder::level::FAIL);
  // An empty list still has an effect: the FAIL set by the call before is gone and SETUP_TRA is
  // back at WARN. The levels are thus reset on each MODDER and do not add up over several.
  flag_modder({});
  EXPECT_EQ(Modder::get("SETUP_TRA"), Modder::level::WARN);
  Util::modder_mode = was;
}

// Covers the accepted spellings first and then the rejected ones, which need a lexing context and
// a log capture for the error path.
TEST(BuildFiles, ScriptStyles) {
  // Case does not matter, and several names share a style: BG, bg1 and Bg2 all give BG, and IWD is
  // the same as iwd1.
  const std::pair<const char*, Load::script_style> styles[] = {
      {"BG", Load::script_style::BG},     {"bg1", Load::script_style::BG},
      {"Bg2", Load::script_style::BG},    {"IWD", Load::script_style::IWD1},
      {"iwd1", Load::script_style::IWD1}, {"iwd2", Load::script_style::IWD2},
      {"pst", Load::script_style::PST},
  };
  for (const auto& [text, style] : styles)
    EXPECT_EQ(flag_script_style(text)->get<flag::SCRIPT_STYLE>().style, style) << text;
  Util::Context_scope ctx(Util::lex_init_from_string("t.tp2", ""));
  // BG3 and BGEE start like a known name, so they would be accepted if the builder compared only
  // the beginning.
  for (const char* bad : {"BG3", "BGEE", ""}) {
    // A new capture for each spelling keeps the message of an earlier one from satisfying the
    // check.
    Log_capture log;
    EXPECT_THROW(flag_script_style(bad), Parsing::Parse_error) << bad;
    EXPECT_NE(log.text().find("\tunknown SCRIPT_STYLE\n"), std::string::npos) << bad;
  }
}

// Upper-casing of ALLOW_MISSING: a to z and the ISO 8859-1 small letters.
TEST(BuildFiles, UpperCasing) {
  // In ISO 8859-1 a small letter lies 0x20 above its capital, so E9 becomes C9. F7 is the division
  // sign in the middle of that range and must be left alone, and FF and DF are small letters with
  // no capital in this set. The z after \xDF also ends the escape, as it is no hexadecimal digit.
  text_list l = upper_list_cons("a\xE9\xF7\xFF\xDFz.cre", upper_list_nil());
  EXPECT_EQ(l.front(), "A\xC9\xF7\xFF\xDFZ.CRE");
}

// Builds languages and components, alone and inside a whole file, again with a Recorder in place
// of the program's effects.
TEST(BuildFiles, LanguagesAndComponents) {
  Recorder rec;
  Parse_effects_scope scope(rec);
  // Two conversions are visible in these forms. A SUBCOMPONENT without a condition gets the
  // constant One, so its condition can be evaluated like a written one. Component numbers given as
  // text are stored as numbers: "10" dumps as 10 and "0x3" as 3.
  const std::vector<Form> forms = {
      {"BACKUP ~b~ AUTHOR ~a~ ASK_EVERY_COMPONENT LANGUAGE ~English~ ~english~ ~x.tra~ BEGIN "
       "~Name~ SUBCOMPONENT ~Group~ SILENT",
       [] {
         // The component builder takes the name, the flags and then the actions, while the dump
         // prints the actions as mod_parts before the flags. The languages and components are
         // consed onto their own empty lists.
         return dump(tp_file_of(
             "b", "a", flag_list_cons(flag_ask_every_component(), flag_list_nil()),
             lang_list_cons("English", "english", texts({"x.tra"}), lang_list_nil()),
             mod_list_cons(tp_mod_of(L("Name"),
                                     mod_flag_list_cons(mod_flag_subcomponent(L("Group")),
                                                        mod_flag_list_nil()),
                                     A()),
                           mod_list_nil())));
       },
       R"(tp_file tp_filename="b" backup="b" author="a"
  flags: [1]
    - ASK_EVERY_COMPONENT
  languages: [1]
    - tp_lang lang_name="English" lang_dir_name="english"
      lang_tra_files: [1]
        - "x.tra"
  module_list: [1]
    - tp_mod
      mod_name: LocalString male="Name" male_sound="" female="Name" female_sound=""
      mod_parts: [1]
        - SILENT
      mod_flags: [1]
        - SUBCOMPONENT forced=false
          group: LocalString male="Group" male_sound="" female="Group" female_sound=""
          condition: One
)"},
      {"FORCED_SUBCOMPONENT ~G~", [] { return dump(mod_flag_forced_subcomponent(L("G"))); },
       R"(SUBCOMPONENT forced=true
  group: LocalString male="G" male_sound="" female="G" female_sound=""
  condition: One
)"},
      {"SUBCOMPONENT ~G~ x", [] { return dump(mod_flag_subcomponent_if(L("G"), pe_atom(r("x")))); },
       R"(SUBCOMPONENT forced=false
  group: LocalString male="G" male_sound="" female="G" female_sound=""
  condition: Atom
    string: Plain "x"
)"},
      {"FORCED_SUBCOMPONENT ~G~ x",
       [] { return dump(mod_flag_forced_subcomponent_if(L("G"), pe_atom(r("x")))); },
       R"(SUBCOMPONENT forced=true
  group: LocalString male="G" male_sound="" female="G" female_sound=""
  condition: Atom
    string: Plain "x"
)"},
      {"NO_LOG_RECORD", [] { return dump(mod_flag_no_log_record()); }, R"(NO_LOG_RECORD
)"},
      {"DEPRECATED ~old~", [] { return dump(mod_flag_deprecated(L("old"))); }, R"(DEPRECATED
  message: LocalString male="old" male_sound="" female="old" female_sound=""
)"},
      {"DESIGNATED ~10~", [] { return dump(mod_flag_designated("10")); }, R"(DESIGNATED number=10
)"},
      {"REQUIRE_COMPONENT ~m.tp2~ ~2~ ~need~",
       [] { return dump(mod_flag_require_component("m.tp2", "2", L("need"))); },
       R"(REQUIRE_COMPONENT tp2_file="m.tp2" component=2
  message: LocalString male="need" male_sound="" female="need" female_sound=""
)"},
      {"INSTALL_BY_DEFAULT", [] { return dump(mod_flag_install_by_default()); },
       R"(INSTALL_BY_DEFAULT
)"},
      {"FORBID_COMPONENT ~m.tp2~ ~0x3~ #5",
       [] { return dump(mod_flag_forbid_component("m.tp2", "0x3", lse_string_ref(5))); },
       R"(FORBID_COMPONENT tp2_file="m.tp2" component=3
  message: #5
)"},
      {"REQUIRE_PREDICATE x ~msg~",
       [] { return dump(mod_flag_require_predicate(pe_atom(r("x")), L("msg"))); },
       R"(REQUIRE_PREDICATE
  condition: Atom
    string: Plain "x"
  message: LocalString male="msg" male_sound="" female="msg" female_sound=""
)"},
      {"GROUP ~G~", [] { return dump(mod_flag_group(L("G"))); }, R"(GROUP
  group: LocalString male="G" male_sound="" female="G" female_sound=""
)"},
      {"BACKUP ~b~ AUTHOR ~a~ BEGIN ~Name~",
       [] {
         // A component may have neither flags nor actions. It still counts as an entry of
         // module_list, with both of its lists empty.
         return dump(
             tp_file_of("b", "a", flag_list_nil(), lang_list_nil(),
                        mod_list_cons(tp_mod_of(L("Name"), mod_flag_list_nil(), action_list_nil()),
                                      mod_list_nil())));
       },
       R"(tp_file tp_filename="b" backup="b" author="a"
  flags: [0]
  languages: [0]
  module_list: [1]
    - tp_mod
      mod_name: LocalString male="Name" male_sound="" female="Name" female_sound=""
      mod_parts: [0]
      mod_flags: [0]
)"},
  };
  check(forms);
}

// Checks the last step of a parse, where the start builders wrap a finished list or file in the
// type that tells the caller which kind of input was read.
TEST(BuildFiles, ParseResults) {
  EXPECT_EQ(dump(start_tpp(patch_list_cons(patch_silent(), patch_list_nil()))),
            "TppFile\n  patches: [1]\n    - PATCH_SILENT\n");
  EXPECT_EQ(dump(start_tpa(tpa_file(action_list_nil()))), "TpaFile\n  actions: [0]\n");
  tp_parse_result r =
      start_tp(tp_file_of("x", "y", flag_list_nil(), lang_list_nil(), mod_list_nil()));
  // This is an ASSERT because std::get below throws if the variant holds another type; the test
  // should end here with a clear message.
  ASSERT_TRUE(std::holds_alternative<Tp2File>(r));
  EXPECT_EQ(std::get<Tp2File>(r).file.author, "y");
  EXPECT_TRUE(tpp_file(patch_list_nil()).empty());
}

}  // namespace
