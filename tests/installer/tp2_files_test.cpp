// TP2 files as the driver reads them: the parse of a main TP2 file and the
// language listing, on mods written the way mods are (a component with
// LANGUAGE entries, ACTION_IF blocks, COPY_EXISTING with patches, macros, an
// INCLUDE of a .tpa, translation references).

#include <gtest/gtest.h>

#include <string>

#include "../core/capture.h"
#include "installer/main_tp2.h"
#include "test_support.h"
#include "tp2/toldparser.h"
#include "tp2/tparser.h"

namespace {

const std::string exe = VARNU_EXE;
const std::string banner = "[" + exe + "] Varnu version 20600\n";
const std::string style = "[" + exe + "] Using scripting style \"BG\"\n";

// The main file of a mod in the language of its time: only constructs the
// LALR grammar knows.
const char* classic_tp2 = R"(// Sword and Shield Tweaks, version 3
BACKUP ~sstweaks/backup~
AUTHOR ~tester at example dot com~
AUTO_TRA ~sstweaks/tra/%s~

ALWAYS
  INCLUDE ~sstweaks/lib/functions.tpa~
END

LANGUAGE ~English~ ~english~ ~sstweaks/tra/english/setup.tra~
LANGUAGE ~Fran)" "\xe7" R"(ais~ ~french~ ~sstweaks/tra/english/setup.tra~ ~sstweaks/tra/french/setup.tra~
LANGUAGE ~Deutsch~ ~german~ ~sstweaks/tra/english/setup.tra~ ~sstweaks/tra/german/setup.tra~

BEGIN @100 DESIGNATED 100
COPY_EXISTING ~sw1h01.itm~ ~override~
  READ_LONG 0x64 abil_off
  READ_SHORT 0x68 abil_count
  FOR (i = 0; i < abil_count; i += 1) BEGIN
    READ_SHORT (abil_off + i * 0x38 + 0x16) damage
    PATCH_IF damage < 8 THEN BEGIN
      WRITE_SHORT (abil_off + i * 0x38 + 0x16) (damage + 1)
    END
  END
  SAY 0x54 @101
BUT_ONLY_IF_IT_CHANGES

BEGIN @200 DESIGNATED 200 SUBCOMPONENT @201
ACTION_IF FILE_EXISTS_IN_GAME ~shld01.itm~ THEN BEGIN
  LAUNCH_ACTION_MACRO ~sstweaks_shields~
END ELSE BEGIN
  PRINT @202
END
)";

// The same mod, later: a VERSION flag, a bare ELSE chain and a word with an
// apostrophe, which only the GLR grammar reads.
const char* modern_tp2 = R"(BACKUP ~sstweaks/backup~ AUTHOR ~tester~
VERSION ~v4~
README ~sstweaks/readme.txt~
LANGUAGE ~English~ ~english~ ~sstweaks/tra/english/setup.tra~
LANGUAGE ~Espa)" "\xf1" R"(ol~ ~spanish~ ~sstweaks/tra/spanish/setup.tra~

BEGIN ~Shields~
ACTION_IF GAME_IS ~bg2 tob~ BEGIN
  COPY_EXISTING_REGEXP GLOB ~^shld[0-9]+\.itm$~ ~override~
    READ_SSHORT 0x60 ac ELSE 0
    PATCH_IF ac < 5 BEGIN WRITE_SHORT 0x60 (ac + 1) END
  BUT_ONLY
END ELSE ACTION_IF GAME_IS ~iwd~ BEGIN
  PRINT ~This doesn't apply to this game~
END
)";

const char* functions_tpa = R"(// Macros shared by the components.
DEFINE_ACTION_MACRO ~sstweaks_shields~ BEGIN
  LOCAL_SET found = 0
  ACTION_BASH_FOR ~sstweaks/shields~ ~.*\.itm$~ BEGIN
    COPY ~%BASH_FOR_FILESPEC%~ ~override~
    OUTER_SET found = found + 1
  END
END
)";

}  // namespace

// The parse of a main TP2 file stores the file's name where the parser left
// the BACKUP text.
TEST(Main_tp2, handle_tp2_filename_names_the_tree) {
  ::Test::Temp_dir d;
  ::Test::write_file(d / "setup-sstweaks.tp2", classic_tp2);
  ::Test::write_file(d / "functions.tpa", functions_tpa);
  std::string out;
  {
    ::Test::Capture_stdout cap;
    Tp::tp_file f = Main::handle_tp2_filename(d / "setup-sstweaks.tp2");
    EXPECT_EQ(f.tp_filename, d / "setup-sstweaks.tp2");
    EXPECT_EQ(f.backup, "sstweaks/backup");
    EXPECT_EQ(f.languages.size(), 3u);
    EXPECT_EQ(f.module_list.size(), 2u);
    EXPECT_EQ(f.flags.size(), 2u);  // AUTO_TRA, ALWAYS
    Tp::list<Tp::tp_action> lib = Tparser::parse_tpa_file(Util::File(d / "functions.tpa"));
    EXPECT_EQ(lib.size(), 1u);
    // Read by the LALR grammar (the file uses nothing newer).
    Tp::tp_file lalr = Util::parse_file(false, Util::File(d / "setup-sstweaks.tp2"), "x", Toldparser::tp_file);
    lalr.tp_filename = f.tp_filename;
    EXPECT_EQ(Tp::dump(lalr), Tp::dump(f));
    Tp::tp_file m = Main::handle_tp2_filename(d / "setup-sstweaks.tp2");
    EXPECT_EQ(Tp::dump(m), Tp::dump(f));
    out = cap.text();
  }
  EXPECT_EQ(out, "");
}

// --list-languages, as a process, for a file of each grammar.
TEST(Main_tp2, list_languages) {
  ::Test::Temp_dir d;
  ::Test::write_file(d / "setup-sstweaks.tp2", classic_tp2);
  ::Test::write_file(d / "modern.tp2", modern_tp2);
  EXPECT_THROW(Util::parse_file(false, Util::File(d / "modern.tp2"), "x", Toldparser::tp_file), std::exception);
  auto r = ::Test::run_varnu({"--nogame", "--list-languages", "setup-sstweaks.tp2"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, banner + style + "0:English\n1:Fran\xe7" "ais\n2:Deutsch\n");
  r = ::Test::run_varnu({"--nogame", "--list-languages", "modern.tp2"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, banner + style + "0:English\n1:Espa\xf1ol\n");
  // To a file with --out.
  r = ::Test::run_varnu({"--nogame", "--list-languages", "modern.tp2", "--out", "langs.txt"}, d.path());
  EXPECT_EQ(r.out, banner + style);
  EXPECT_EQ(::Test::read_file(d / "langs.txt"), "0:English\n1:Espa\xf1ol\n");
}

// A file that does not parse ends the run with its report and the fatal
// error, after the closing steps.
TEST(Main_tp2, list_languages_of_a_broken_file) {
  ::Test::Temp_dir d;
  ::Test::write_file(d / "broken.tp2", "BACKUP ~b~ AUTHOR ~a~\nLANGUAGE ~English~\n");
  auto r = ::Test::run_varnu({"--nogame", "--list-languages", "broken.tp2"}, d.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("Parse error (state "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: parsing [broken.tp2]: Parsing.Parse_error\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFATAL ERROR: Parsing.Parse_error\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(":English"), std::string::npos);
}
