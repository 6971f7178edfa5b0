// The translation modes of the driver: sources converted to translation
// references and back, literal texts turned into forced references,
// translation files loaded, listed, converted to TRB and compared; run as a
// process, with the in-process checks of how their files are written.

#include <gtest/gtest.h>

#include <filesystem>

#include "../core/capture.h"
#include "../core/log_capture.h"
#include "../scripts/dc_fixture.h"
#include "../scripts/script_fixture.h"
#include "core/util_file.h"
#include "file_size_limit.h"
#include "game_files.h"
#include "installer/main_run.h"
#include "scripts/dc.h"

namespace {

// The game most tests run the driver in. The base IDS texts go into override/ so that scripts
// naming triggers and actions such as See or DisplayString can be compiled.
struct Tra_game : Gen::Game {
  Tra_game() {
    // An entry's place here is its string number, and later expectations rely on it: ~Hello~ is 2,
    // ~Yes~ without a sound is 3 and ~Yes~ [YES01] is 4. Adding an entry anywhere but at the end
    // breaks them.
    dialog = {Gen::entry("zero"), Gen::entry("Hello, traveller.", "GREET01"), Gen::entry("Hello"), Gen::entry("Yes"),
              Gen::entry("Yes", "YES01")};
    finish();
    for (const auto& [name, text] : ::Test::base_ids()) write("override/" + name + ".IDS", text);
  }
  std::string read(const std::string& rel) const { return ::Test::read_file(path(rel)); }
  bool has(const std::string& rel) const { return ::Test::exists(path(rel)); }
};

// The text ~Hello~ occurs twice, to show that equal texts share one reference, and %Bye% uses the
// other quoting style. The state triggers ~~ are quoted too but are not texts, so they must come
// through unchanged.
const std::string hello_d =
    "BEGIN ~X~\n"
    "IF ~~ THEN BEGIN a SAY ~Hello~ IF ~~ THEN REPLY %Bye% EXIT END\n"
    "IF ~~ THEN BEGIN b SAY ~Hello~ IF ~~ THEN EXIT END\n";

}  // namespace

TEST(TraModes, TraifyOfAD) {
  Tra_game g;
  g.write("x.d", hello_d);
  auto r = g.run({"--traify", "x.d", "--traify#", "10"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Gen::after_startup(r), "[x.d] parsed for --traify\n");
  // Numbers follow the order of first appearance: Hello takes the starting 10, Bye takes 11, and
  // the second Hello reuses 10. The number is padded to four columns, and Bye comes out in tildes
  // although the source quoted it with percent signs.
  EXPECT_EQ(g.read("x.tra"), "@10   = ~Hello~\n@11   = ~Bye~\n");
  EXPECT_EQ(g.read("x.d"),
            "BEGIN ~X~\n"
            "IF ~~ THEN BEGIN a SAY @10 IF ~~ THEN REPLY @11 EXIT END\n"
            "IF ~~ THEN BEGIN b SAY @10 IF ~~ THEN EXIT END\n");
  // With comments.
  g.write("x.d", hello_d);
  // The run above replaced x.d with its references, so the literal source had to be written again
  // before this one.
  r = g.run({"--traify", "x.d", "--traify#", "10", "--traify-comment"});
  EXPECT_EQ(g.read("x.d"),
            "BEGIN ~X~\n"
            "IF ~~ THEN BEGIN a SAY @10 /* ~Hello~ */ IF ~~ THEN REPLY @11 /* ~Bye~ */ EXIT END\n"
            "IF ~~ THEN BEGIN b SAY @10 /* ~Hello~ */ IF ~~ THEN EXIT END\n");
}

TEST(TraModes, TraifyWithAnOldTranslationFile) {
  Tra_game g;
  g.write("old.tra", "@5 = ~Hello~\n");
  // Each pair is the requested start and the number expected for the one new text. The old file
  // ends at @5, so a start of 0 is raised to 6, while 20 is already past the old entries and is
  // used as it is.
  for (auto [start, next] : {std::pair{0, 6}, std::pair{20, 20}}) {
    g.write("x.d", hello_d);
    std::filesystem::create_directories(g.path("out"));
    auto r =
        g.run({"--traify", "x.d", "--traify-old-tra", "old.tra", "--traify#", std::to_string(start), "--out", "out"});
    EXPECT_EQ(r.code, 0) << r.out;
    // The old entry is carried into the new file under its old number, so out/x.tra is complete
    // without old.tra.
    EXPECT_EQ(g.read("out/x.tra"), "@5    = ~Hello~\n" + Util::sprintf("@%-4d = ~Bye~\n", next)) << start;
    // The rewritten source gets an upper-case extension, while the translation file beside it has
    // a lower-case one.
    EXPECT_EQ(g.read("out/x.D"),
              "BEGIN ~X~\n"
              "IF ~~ THEN BEGIN a SAY @5 IF ~~ THEN REPLY @" +
                  std::to_string(next) +
                  " EXIT END\n"
                  "IF ~~ THEN BEGIN b SAY @5 IF ~~ THEN EXIT END\n");
    // The source itself is left alone with --out.
    EXPECT_EQ(g.read("x.d"), hello_d);
  }
  // With comments, every reference to an old entry carries its text once.
  g.write("y.d", "BEGIN ~Y~ IF ~~ THEN BEGIN a SAY @5 /* ~Hello~ */ IF ~~ THEN REPLY @5 EXIT END\n");
  // This source has no literal text, only references to @5. The first already has its comment and
  // must not gain a second; the other one gets it.
  auto r = g.run({"--traify", "y.d", "--traify-old-tra", "old.tra", "--traify-comment"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.read("y.d"),
            "BEGIN ~Y~ IF ~~ THEN BEGIN a SAY @5 /* ~Hello~ */ IF ~~ THEN REPLY @5 /* ~Hello~ */ EXIT END\n");
  // The old entry is written out even though the source added nothing new.
  EXPECT_EQ(g.read("y.tra"), "@5    = ~Hello~\n");
}

// Entry numbers at the top of the 32-bit range: the numbering goes on past
// it rather than wrapping round (or overflowing) to negative numbers.
TEST(TraModes, TraifyNumbersPastTheLargestEntry) {
  Tra_game g;
  // 2147483647 is the largest signed 32-bit value, so the next number, for Bye, needs a wider
  // type.
  g.write("old.tra", "@2147483647 = ~Hello~\n");
  g.write("x.d", hello_d);
  auto r = g.run({"--traify", "x.d", "--traify-old-tra", "old.tra"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.read("x.tra"), "@2147483647 = ~Hello~\n@2147483648 = ~Bye~\n");
  g.write("x.d", hello_d);
  // The same limit reached through the start option instead of an old file: Hello takes the start
  // itself and Bye is the one that goes past it.
  r = g.run({"--traify", "x.d", "--traify#", "2147483647"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.read("x.tra"), "@2147483647 = ~Hello~\n@2147483648 = ~Bye~\n");
}

TEST(TraModes, TraifyRefusesOtherSourcesAndKeepsTheSourceOnFailure) {
  Tra_game g;
  g.write("x.txt", "text");
  auto r = g.run({"--traify", "x.txt"});
  // The extension is reported in upper case, whatever its case in the file name. The failure shows
  // up twice, once with the file's name and once as the fatal error that ends the run.
  EXPECT_EQ(Gen::after_startup(r),
            "ERROR: don't know how to --traify files with extension [TXT]\n"
            "ERROR: problem tra-ifying file [x.txt]: Failure(\"TXT\")\n\nFATAL ERROR: Failure(\"TXT\")\n");
  EXPECT_NE(r.code, 0);
  EXPECT_FALSE(g.has("x.tra"));
  // A parse that fails leaves the source (which the rewritten text would
  // replace) and the former translation file as they were.
  const std::string broken = "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hello~ IF ~~ THEN GOTO END\n";
  // The GOTO lacks its label. The text ~Hello~ stands before that point, so the parser has already
  // met something to convert when it fails.
  g.write("x.d", broken);
  // This content need not be a valid translation file, since it is not passed as --traify-old-tra
  // and is only compared byte for byte afterwards.
  g.write("x.tra", "former");
  r = g.run({"--traify", "x.d"});
  EXPECT_NE(r.out.find("ERROR: problem tra-ifying file [x.d]: "), std::string::npos) << r.out;
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(g.read("x.d"), broken);
  EXPECT_EQ(g.read("x.tra"), "former");
}

// A round trip: the script is compiled as written, converted to references, then compiled again
// with the generated translations, and the two compiled files must be identical.
TEST(TraModes, TraifyOfAScriptCompilesBackToTheSameScript) {
  Tra_game g;
  // Written as mods write them: comments, a translation of their own, sounds
  // and female texts.
  const std::string baf =
      "// Guard of the north gate\n"
      "/* Greets the party once. */\n"
      "IF\n"
      "  See([PC])\n"
      "  Global(\"GateGreeted\",\"LOCALS\",0)\n"
      "THEN\n"
      "  RESPONSE #100\n"
      "    SetGlobal(\"GateGreeted\",\"LOCALS\",1)\n"
      "    DisplayString(Myself,~Halt! Who goes there?~)  // shouted\n"
      "    DisplayString(Myself,@3)\n"
      "END\n"
      "\n"
      "IF\n"
      "  Global(\"GateGreeted\",\"LOCALS\",1)\n"
      "  !See([PC])\n"
      "THEN\n"
      "  RESPONSE #50\n"
      "    DisplayString(Myself,~Move along.~ [GUARD02])\n"
      "  RESPONSE #50\n"
      "    DisplayString(Myself,~Stay safe, friend.~ [GUARD03] ~Stay safe, my lady.~ [GUARD04])\n"
      "    DisplayString(Myself,~Hello~)\n"
      "END\n";
  g.write("scripts/guard.baf", baf);
  g.write("scripts/setup.tra", "// texts\n@3 = ~The gate is closed at night.~ [GUARD01]\n");
  // The three output folders keep the runs apart, so no result can overwrite the source or the
  // file it is compared with.
  for (const char* d : {"before", "after", "traified"}) std::filesystem::create_directories(g.path(d));
  auto r = g.run({"--out", "before", "scripts/guard.baf", "scripts/setup.tra"});
  ASSERT_EQ(r.code, 0) << r.out;
  // Starting at 100 keeps the new numbers clear of @3, which setup.tra defines. Both translation
  // files are loaded together below, and a shared number would clash.
  r = g.run({"--traify", "scripts/guard.baf", "--out", "traified", "--traify#", "100"});
  ASSERT_EQ(r.code, 0) << r.out;
  // A sound and a female text belong to the entry of the text they follow, so the four pieces of
  // @102 make one entry and use one number.
  EXPECT_EQ(g.read("traified/guard.tra"),
            "@100  = ~Halt! Who goes there?~\n"
            "@101  = ~Move along.~ [GUARD02]\n"
            "@102  = ~Stay safe, friend.~ [GUARD03] ~Stay safe, my lady.~ [GUARD04]\n"
            "@103  = ~Hello~\n");
  const std::string rewritten = g.read("traified/guard.BAF");
  // Only the texts are replaced: the indentation, the trailing comment and the script's own @3
  // stay as they were.
  EXPECT_NE(rewritten.find("    DisplayString(Myself,@100)  // shouted\n    DisplayString(Myself,@3)\n"),
            std::string::npos)
      << rewritten;
  // The three blanks are those that separated the text, its sound, the female text and the female
  // sound. The reference takes the place of the first piece, the other three vanish, and the
  // spacing between them remains.
  EXPECT_NE(rewritten.find("DisplayString(Myself,@102   )"), std::string::npos) << rewritten;
  EXPECT_EQ(g.read("scripts/guard.baf"), baf);
  r = g.run({"--out", "after", "traified/guard.BAF", "scripts/setup.tra", "traified/guard.tra"});
  ASSERT_EQ(r.code, 0) << r.out;
  // Compiled scripts hold string numbers rather than texts, so equality also means that each text
  // got the same number in both runs.
  EXPECT_EQ(g.read("after/guard.bcs"), g.read("before/guard.bcs"));
}

TEST(TraModes, TraifyOfADialogueCompilesBackToTheSameDialogue) {
  Tra_game g;
  // Written as mods write them: comments, a translation of their own, sounds
  // and female texts.
  const std::string d =
      "// Minsca, a ranger met at the north gate\n"
      "BEGIN ~MINSCA~\n"
      "\n"
      "IF ~NumTimesTalkedTo(0)~ THEN BEGIN greeting // the first meeting\n"
      "  SAY ~Well met, stranger. The road north is closed.~ [MINSC01]\n"
      "  IF ~~ THEN REPLY ~Why is it closed?~ GOTO why\n"
      "  IF ~~ THEN REPLY @1 GOTO farewell\n"
      "  IF ~Global(\"MinscaQuest\",\"GLOBAL\",0)~ THEN REPLY ~Can we help?~\n"
      "    DO ~SetGlobal(\"MinscaQuest\",\"GLOBAL\",1)~\n"
      "    JOURNAL ~The ranger Minsca asked for help at the north gate.~ GOTO help\n"
      "END\n"
      "\n"
      "IF ~~ THEN BEGIN why\n"
      "  SAY ~Wolves, and worse than wolves.~ ~Wolves, and worse than wolves, my lady.~\n"
      "  IF ~~ THEN EXIT\n"
      "END\n"
      "\n"
      "IF ~~ THEN BEGIN farewell SAY @2 IF ~~ THEN EXIT END\n"
      "\n"
      "/* The quest is given here. */\n"
      "IF ~~ THEN BEGIN help\n"
      "  SAY ~Then go, and be careful.~ [MINSC02] ~Then go, my lady, and be careful.~ [MINSC03]\n"
      "  IF ~~ THEN SOLVED_JOURNAL ~Minsca thanked us.~ EXIT\n"
      "END\n";
  g.write("mod/minsca.d", d);
  g.write("mod/setup.tra", "@1 = ~Farewell.~\n@2 = ~Safe travels.~ [MINSC04]\n");
  // The texts are in the game's tables (each once): the D compiler resolves
  // literal texts after the translation references, so new strings would be
  // numbered in another order when every text is a reference.
  Tlk::tlk male = {Gen::entry("zero"),
                   Gen::entry("Well met, stranger. The road north is closed.", "MINSC01"),
                   Gen::entry("Why is it closed?"),
                   Gen::entry("Farewell."),
                   Gen::entry("Can we help?"),
                   Gen::entry("The ranger Minsca asked for help at the north gate."),
                   Gen::entry("Wolves, and worse than wolves."),
                   Gen::entry("Safe travels.", "MINSC04"),
                   Gen::entry("Then go, and be careful.", "MINSC02"),
                   Gen::entry("Minsca thanked us.")};
  // Starting from a copy keeps both tables the same length, with the same string at the same
  // index. Only entries 6 and 8, the two with a female form, are then changed.
  Tlk::tlk female = male;
  female[6] = Gen::entry("Wolves, and worse than wolves, my lady.");
  female[8] = Gen::entry("Then go, my lady, and be careful.", "MINSC03");
  // Saved straight into the game folder, these tables stand in for the Tra_game entries during
  // this test.
  g.dir.save_tlk("dialog.tlk", male);
  g.dir.save_tlk("dialogf.tlk", female);
  for (const char* f : {"before", "after", "traified"}) std::filesystem::create_directories(g.path(f));
  auto r = g.run({"--out", "before", "mod/minsca.d", "mod/setup.tra"});
  ASSERT_EQ(r.code, 0) << r.out;
  r = g.run({"--traify", "mod/minsca.d", "--out", "traified", "--traify#", "100"});
  ASSERT_EQ(r.code, 0) << r.out;
  // Seven texts take 100 to 106 in source order. Triggers, the DO action and the name after BEGIN
  // are quoted in the same way but get no entry, and @1 and @2 stay references into setup.tra.
  EXPECT_EQ(g.read("traified/minsca.tra"),
            "@100  = ~Well met, stranger. The road north is closed.~ [MINSC01]\n"
            "@101  = ~Why is it closed?~\n"
            "@102  = ~Can we help?~\n"
            "@103  = ~The ranger Minsca asked for help at the north gate.~\n"
            "@104  = ~Wolves, and worse than wolves.~ ~Wolves, and worse than wolves, my lady.~\n"
            "@105  = ~Then go, and be careful.~ [MINSC02] ~Then go, my lady, and be careful.~ [MINSC03]\n"
            "@106  = ~Minsca thanked us.~\n");
  const std::string rewritten = g.read("traified/minsca.D");
  EXPECT_NE(rewritten.find("  IF ~~ THEN REPLY @101 GOTO why\n  IF ~~ THEN REPLY @1 GOTO farewell\n"),
            std::string::npos)
      << rewritten;
  EXPECT_NE(rewritten.find("BEGIN greeting // the first meeting\n"), std::string::npos) << rewritten;
  // The rewritten source needs both files: setup.tra for @1 and @2, and the generated one for @100
  // onwards.
  r = g.run({"--out", "after", "traified/minsca.D", "mod/setup.tra", "traified/minsca.tra"});
  ASSERT_EQ(r.code, 0) << r.out;
  // The driver prints this note when a run added strings it does not save. Its absence shows that
  // every text was found in the tables above, so the order of resolving could not affect the
  // numbers.
  EXPECT_EQ(Gen::after_startup(r).find("strings were not saved"), std::string::npos) << r.out;
  EXPECT_EQ(g.read("after/MINSCA.dlg"), g.read("before/MINSCA.dlg"));
}

// In these sources only component names and SAY texts are converted. The backup path, the author
// and the file names are quoted alike and must keep their literal form.
TEST(TraModes, TraifyAndForceifyOfTp2Sources) {
  Tra_game g;
  g.write("mymod/setup-mymod.tp2",
          "BACKUP ~mymod/backup~\n"
          "AUTHOR ~me@example.com~\n"
          "\n"
          "BEGIN ~My component~ // the only one\n"
          "COPY_EXISTING ~sw1h01.itm~ ~override~\n"
          "  SAY NAME1 ~Varnu's Blade~ [BLADE01]\n"
          "  SAY DESC @3\n");
  auto r = g.run({"--traify", "mymod/setup-mymod.tp2", "--traify#", "10"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Gen::after_startup(r), "[mymod/setup-mymod.tp2] parsed for --traify\n");
  // The blank after @11 is the one that stood between the name and its sound [BLADE01], which has
  // moved into the translation file.
  EXPECT_EQ(g.read("mymod/setup-mymod.tp2"),
            "BACKUP ~mymod/backup~\n"
            "AUTHOR ~me@example.com~\n"
            "\n"
            "BEGIN @10 // the only one\n"
            "COPY_EXISTING ~sw1h01.itm~ ~override~\n"
            "  SAY NAME1 @11 \n"
            "  SAY DESC @3\n");
  EXPECT_EQ(g.read("mymod/setup-mymod.tra"), "@10   = ~My component~\n@11   = ~Varnu's Blade~ [BLADE01]\n");
  // Actions and patches.
  g.write("lib/a.tpa", "COPY_EXISTING ~a.itm~ ~override~ SAY NAME1 ~Hello~\n");
  // Without --traify# and without an old translation file, numbering starts at 0.
  r = g.run({"--traify", "lib/a.tpa"});
  EXPECT_EQ(g.read("lib/a.tpa"), "COPY_EXISTING ~a.itm~ ~override~ SAY NAME1 @0\n");
  g.write("lib/p.tpp", "SAY NAME1 ~Hello~ SAY NAME2 ~Yes~ [YES01]\n");
  r = g.run({"--forceify", "lib/p.tpp"});
  // Unlike --traify, the result is read here from the program's output. ~Yes~ becomes !4 and not
  // !3 because the sound takes part in the match: entry 3 has the same text but no sound.
  EXPECT_EQ(Gen::after_startup(r), "[lib/p.tpp] parsed\nSAY NAME1 !2 ~Hello~ SAY NAME2 !4 ~Yes~ [YES01]\n");
  g.write("lib/h.tph", "OUTER_SPRINT x ~Hello~\nCOPY_EXISTING ~a.itm~ ~override~ SAY NAME1 ~Hello~\n");
  r = g.run({"--forceify", "lib/h.tph"});
  // Only the SAY line is checked, so this leaves open what becomes of the text given to
  // OUTER_SPRINT.
  EXPECT_NE(Gen::after_startup(r).find("SAY NAME1 !2 ~Hello~\n"), std::string::npos) << r.out;
}

TEST(TraModes, Untraify) {
  Tra_game g;
  // The three references probe where a number ends: @1 before a space, @12, whose beginning looks
  // like @1, and @2 directly before a line break.
  g.write("x.d",
          "BEGIN ~X~ IF ~~ THEN BEGIN a SAY @1 IF ~~ THEN REPLY @12 GOTO b END\n"
          "IF ~~ THEN BEGIN b SAY @2\nIF ~~ THEN EXIT END\n");
  g.write("x.tra", "@1 = ~Hi~ [HI01] ~Hey~ [HEY01]\n@2 = ~Plain~\n");
  auto r = g.run({"--untraify-d", "x.d", "--untraify-tra", "x.tra"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Gen::after_startup(r), "[x.tra] has 2 translation strings\n");
  // @12 is left alone: @1 is followed by a digit there.
  EXPECT_EQ(g.read("x.d"),
            "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hi~ [HI01]  ~Hey~  [HEY01]  IF ~~ THEN REPLY @12 GOTO b END\n"
            "IF ~~ THEN BEGIN b SAY ~Plain~\nIF ~~ THEN EXIT END\n");
  // Read back, the texts have their sounds.
  std::vector<Dc::d_action> actions;
  {
    ::Test::Dc_state dc;
    Log_capture q;
    actions = ::Test::parse_d(g.read("x.d"));
  }
  // The first action is the BEGIN block and its first state is a, whose SAY text came from @1.
  const auto& say = std::get<Dc::Create>(actions.at(0)).dlg.dialogue_states.at(0)->say_text;
  // The order is text, sound, female text, female sound. The extra blanks that the replacement
  // puts around the pieces make no difference to the parser.
  EXPECT_EQ(say, Dlg::tlk_string(Dlg::LocalString{Tlk::lse{"Hi", "HI01", "Hey", "HEY01"}}));
}

TEST(TraModes, Forceify) {
  Tra_game g;
  g.write("x.d",
          "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hello~ IF ~~ THEN REPLY ~Yes~ [YES01] EXIT\n"
          "IF ~~ THEN REPLY ~Unknown~ EXIT END\n");
  auto r = g.run({"--forceify", "x.d"});
  // A text that is not in dialog.tlk is warned about and left as it was; it does not make the run
  // fail.
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string warn = "WARNING: cannot find [Unknown] in dialog.tlk: not --forceifying that string\n";
  // The single unknown text gives the warning three times, and the comparison is exact, so a
  // change in how often texts are looked up will show here.
  EXPECT_EQ(Gen::after_startup(r), "[x.d] parsed\n" + warn + warn + warn +
                                       "BEGIN ~X~ IF ~~ THEN BEGIN a SAY !2 ~Hello~ IF ~~ THEN REPLY !4 ~Yes~ "
                                       "[YES01] EXIT\nIF ~~ THEN REPLY ~Unknown~ EXIT END\n");
  // No x.baf was written. The complaint is about the extension, so that is checked before the file
  // is needed.
  r = g.run({"--forceify", "x.baf"});
  EXPECT_NE(r.out.find("ERROR: don't know how to --forceify files with extension [BAF]\nERROR: problem force-ifying "
                       "file [x.baf]: Failure(\"BAF\")\n"),
            std::string::npos)
      << r.out;
}

TEST(TraModes, TranslationFilesLoadedListedAndConverted) {
  Tra_game g;
  // One entry of each kind: @1 matches entry 1 by text and sound, @2 is in no table, and @3 names
  // string 3 directly.
  g.write("a.tra", "@1 = ~Hello, traveller.~ [GREET01]\n@2 = ~Brand new~\n@3 = #3\n");
  auto r = g.run({"a.tra", "--testtrans"});
  EXPECT_EQ(r.code, 0) << r.out;
  // A new text is not an entry of dialog.tlk yet.
  EXPECT_EQ(Gen::after_startup(r),
            "[a.tra] has 3 translation strings\n@1 is #1\n@3 is #3\n"
            "You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n");
  r = g.run({"--trbify", "a.tra"});
  EXPECT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(g.has("a.trb"));
  // The listing must equal the one from a.tra, so the conversion keeps new texts and direct
  // numbers alike. The name is now given with an upper-case extension, which must load just the
  // same.
  r = g.run({"a.TRB", "--testtrans"});
  EXPECT_EQ(Gen::after_startup(r),
            "[a.TRB] has 3 translation strings\n@1 is #1\n@3 is #3\n"
            "You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n");
  // A missing translation file is skipped.
  r = g.run({"--transin", "missing.tra", "--testtrans"});
  // Not even the line counting the strings is printed, as nothing was loaded.
  EXPECT_EQ(Gen::after_startup(r), "");
  g.write("bad.trb", "TRB V9.9");
  // The header names a version the loader does not accept, and it must say so rather than read on.
  r = g.run({"bad.trb"});
  EXPECT_NE(Gen::after_startup(r).find("TRB trouble: "), std::string::npos) << r.out;
}

TEST(TraModes, ComparisonOfTranslationFiles) {
  Tra_game g;
  // The entries are out of order and @2 is defined twice, to show how duplicates are counted and
  // reported.
  g.write("en/a.tra", "@3 = ~three~\n@1 = ~one~\n@2 = ~two~\n@2 = ~again~\n");
  g.write("en/b.tra", "@1 = ~one~\n");
  g.write("en/sub/c.tra", "@1 = ~x~\n");
  g.write("fr/a.tra", "@1 = ~un~ @3 = ~trois~\n");
  auto r = g.run({"--tcmp-from", "en/a.tra", "--tcmp-to", "fr/a.tra"});
  // Entries are matched by number, not by text: ~one~ and ~un~ both count as @1. Only @2 is absent
  // from the French file, and both of its definitions are listed, the later one first. The count
  // of 4 includes the duplicate.
  EXPECT_EQ(Gen::after_startup(r),
            "[en/a.tra] parsed (4 translation strings)\n[fr/a.tra] parsed (2 translation strings)\n"
            "\n// Strings in [en/a.tra] that are not in [fr/a.tra]:\n@2       = ~again~\n@2       = ~two~\n\n\n");
  r = g.run({"--tcmp-from", "en/b.tra", "--tcmp-to", "fr/a.tra"});
  EXPECT_NE(Gen::after_startup(r).find("\n// All Strings in [en/b.tra] are also in [fr/a.tra]\n"), std::string::npos);
  // Folders: sub-folders are ignored, a file the other folder lacks is
  // reported and skipped.
  r = g.run({"--tcmp-from", "en", "--tcmp-to", "fr"});
  const std::string out = Gen::after_startup(r);
  // A file missing from the other folder is a finding of the comparison, not a failure of the run.
  EXPECT_EQ(r.code, 0) << out;
  EXPECT_NE(out.find("\nThe ENTIRE FILE [fr/b.tra] is missing:\n\t"), std::string::npos) << out;
  EXPECT_NE(out.find("Skipping [en/b.tra] and [fr/b.tra] : "), std::string::npos) << out;
  EXPECT_NE(out.find("// Strings in [en/a.tra] that are not in [fr/a.tra]:"), std::string::npos) << out;
  // The only c.tra lies in en/sub, so any mention of it would mean that sub-folders were entered.
  EXPECT_EQ(out.find("c.tra"), std::string::npos) << out;
  // A source that is neither a file nor a folder ends the run, unlike a single file missing inside
  // a folder.
  r = g.run({"--tcmp-from", "none", "--tcmp-to", "fr"});
  EXPECT_NE(r.out.find("FATAL ERROR: "), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// How the files are written (in-process)

namespace {

// Runs the modes inside the test process, in a temporary working folder. The member order matters:
// the working folder is set from dir, so dir must be built first, and as destruction goes in
// reverse, here is gone before dir is.
struct In_process {
  ::Test::Temp_dir dir;
  ::Test::Dc_state dc;
  Load_state load;
  Log_capture log;
  Cwd here{dir.path()};
  In_process() { Load::current_game.emplace(); }
  // The backup state lives in globals of Util that outlast the test, so it is cleared for the next
  // one. This body runs before any member is destroyed, so the channels are closed while the
  // folder still exists.
  ~In_process() {
    Util::uninstall_channel.reset();
    Util::mappings_channel.reset();
    Util::backup_dir.reset();
    Util::backed_up_names.clear();
  }
};

}  // namespace

TEST(TraModes, WrittenFilesAreRecordedAndBackedUpUnderTheirNames) {
  In_process p;
  ::Test::write_file(p.dir / "x.d", "BEGIN ~X~ IF ~~ THEN BEGIN a SAY @1 IF ~~ THEN EXIT END\n");
  ::Test::write_file(p.dir / "x.tra", "@1 = ~Hi~\n");
  // Backups of component 3 go to backup/3, together with the list of files touched.
  Util::set_backup_dir("backup", 3);
  // The two modes undo each other: this one turns @1 into ~Hi~ in x.d, and the traify below turns
  // ~Hi~ back into a reference. So x.d is written twice within one backup session, and x.tra once.
  Main::Modes::untraify("x.d", "x.tra");
  Main::Options o;
  o.traify = "x.d";
  Main::Modes::traify(o);
  // Closing the channel flushes the recorded names, which could otherwise still sit in a buffer
  // when the file is read.
  Util::uninstall_channel.reset();
  // Each name is recorded once, although both modes wrote x.d.
  EXPECT_EQ(::Test::read_file(p.dir / "backup/3/UNINSTALL.3"), "x.d\nx.tra\n");
  // The backup holds @1, the content before the first write. Had the second write saved its own
  // copy, the intermediate ~Hi~ would be here and the original lost.
  EXPECT_EQ(::Test::read_file(p.dir / "backup/3/x.d"), "BEGIN ~X~ IF ~~ THEN BEGIN a SAY @1 IF ~~ THEN EXIT END\n");
  EXPECT_EQ(::Test::read_file(p.dir / "backup/3/x.tra"), "@1 = ~Hi~\n");
  // The reference is now @0 rather than @1, as the options give no start and no old translation
  // file. This also proves that the second mode really rewrote the file.
  EXPECT_EQ(::Test::read_file(p.dir / "x.d"), "BEGIN ~X~ IF ~~ THEN BEGIN a SAY @0 IF ~~ THEN EXIT END\n");
  EXPECT_EQ(::Test::read_file(p.dir / "x.tra"), "@0    = ~Hi~\n");
}

TEST(TraModes, AFailedWriteLeavesTheFormerFile) {
  In_process p;
  const std::string d = "BEGIN ~X~ IF ~~ THEN BEGIN a SAY @1 IF ~~ THEN EXIT END\n";
  ::Test::write_file(p.dir / "x.d", d);
  ::Test::write_file(p.dir / "x.tra", "@1 = ~" + std::string(500, 'a') + "~\n");
  std::string error;
  {
    ::Test::File_size_limit limit(200);
    error = ::Test::error_of([] { Main::Modes::untraify("x.d", "x.tra"); });
  }
  EXPECT_NE(error, "");
  EXPECT_EQ(::Test::read_file(p.dir / "x.d"), d);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(p.dir.path())) ++files;
  // The two are x.d and x.tra; a third would be a partly written file.
  EXPECT_EQ(files, 2u);  // no temporary left behind
}
