// The adding actions' numbers and the actions they generate, on small game
// folders, with a frame that records the generated actions instead of
// running them.

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "../core/load_fixture.h"
#include "core/errors.h"
#include "core/util_parse.h"
#include "core/var.h"
#include "interp/tpwork_kit.h"
#include "test_support.h"

namespace {

// The keyword and the main operands of a generated action, as a line.
std::string shown(const Tp::tp_action& a) {
  // Kinds of action without a line of their own here come out as "?", so an unexpected one fails
  // the comparison of lines instead of passing unseen.
  return a.visit(Tp::overloaded{
      [](const Tp::action::APPEND& x) { return "APPEND " + x.file + " ~" + x.line + "~"; },
      [](const Tp::action::APPEND_COL& x) {
        // The number at the end is the prepend count.
        return "APPEND_COL " + x.file + " ~" + x.values + "~ " + std::to_string(x.prepend);
      },
      [](const Tp::action::SET_COL& x) {
        std::string r = "SET_COL " + x.file;
        // Each value stands in brackets so that an empty one still shows, as [].
        for (const std::string& v : x.values) r += " [" + v + "]";
        return r + " " + std::to_string(x.position);
      },
      [](const Tp::action::COPY& x) {
        std::string r = x.spec.existing ? "COPY_EXISTING" : "COPY";
        for (const auto& [from, to] : x.spec.files) r += " " + from + " " + to;
        // Patches are shown by their count alone; tests that care about their contents look into
        // the recorded action itself.
        if (!x.spec.patches.empty()) r += " +" + std::to_string(x.spec.patches.size()) + " patch";
        return r;
      },
      [](const Tp::action::ADD_KIT& x) { return "ADD_KIT " + x.kit->kit_name; },
      [](const auto&) { return std::string("?"); },
  });
}

// Stands in for the interpreter. Nothing is run, so no file changes, and a test of a second run
// has to write the result of the first one itself.
struct Recorder {
  std::vector<std::string> lines;
  std::vector<Tp::tp_action> actions;
  // The first callback holds a pointer to this recorder, so the recorder must outlive the frame it
  // hands out.
  Tpwork::adding_frame frame() {
    return {[this](const Tp::tp_action& a) {
              lines.push_back(shown(a));
              actions.push_back(a);
            },
            [](const Tp::tp_pe& e) {
              // Evaluates numbers for ADD_SPELL. The expression must be an Atom over a plain
              // string that reads as an integer, which is how the tests here build their types and
              // levels; nothing else is handled.
              const auto* atom = e.get_if<Tp::pe::Atom>();
              return *Util::int_of_string_opt(atom->string.get<Tp::str::Plain>().text);
            }};
  }
};

// Fixture with a game folder that is loaded on demand. A test writes its tables first and calls
// game() after that, so the load sees a finished folder.
struct Kit_game : ::testing::Test {
  Load_state st;
  Game_dir dir;
  // Declared after `dir`, so this and the game are destroyed before the folder is.
  std::optional<Cwd> here;
  std::optional<Load::game> g;
  void SetUp() override {
    ::Test::reset_logger_state();
    dir.basic();
  }
  Load::game& game() {
    // The first call enters the folder and loads the game from "."; later calls return the same
    // game. The relative paths given to ::Test::write_file after this point depend on that working
    // directory.
    if (!g) {
      here.emplace(dir.path());
      Load::game_paths = {"."};
      g.emplace(Load::load_game());
    }
    return *g;
  }
  void TearDown() override {
    ::Test::reset_logger_state();
    // The adding actions set variables that belong to the whole process, so a kit number left
    // behind could make the next test pass wrongly.
    Var::clear_var();
  }
};

// The blank lines at the end are there on purpose: the search for the last row number must get
// past them to reach 40.
const char* kitlist =
    "2DA V1.0\r\n*\r\n     ROWNAME LOWER MIXED HELP ABILITIES PROFICIENCY UNUSABLE CLASS\r\n"
    "1    BERSERKER 100 101 102 CLABFI02 16 0x00004000 2\r\n"
    "40   OLDKIT    200 201 202 CLABOL01 17 0x00000040 5\r\n\r\n\r\n";

// Each data row has a name and five cells, so the next column is number 5.
const char* weapprof =
    "2DA V1.0\r\n0\r\n                 ID NAME_REF FIGHTER OLDKIT BERSERKER\r\n"
    "BASTARDSWORD      89 100 2 3 4\r\n"
    "LONGSWORD         90 101 2 5 6\r\n"
    "SHORTSWORD        91 102 2 7 8\r\n";

TEST(KitNumbers, NextLineAndColumn) {
  // 40 is the last number, found behind the blank lines at the end.
  EXPECT_EQ(Tpwork::next_line_number_of(kitlist), 41);
  // The last line does not begin with a number, so the one before it counts: 12 + 1.
  EXPECT_EQ(Tpwork::next_line_number_of("X\n12 A\nB C\n"), 13);
  // Hexadecimal numbers are read as such: 0x10 is 16, and the next is 17.
  EXPECT_EQ(Tpwork::next_line_number_of("IDS\r\n0x10 A\r\n"), 17);
  EXPECT_THROW(Tpwork::next_line_number_of("1 A"), Not_found);  // no line end before it
  // A line that starts with a digit is taken as numbered, so "12x" is an error and is not passed
  // over.
  EXPECT_THROW(Tpwork::next_line_number_of("A\n12x B"), Failure);
  // The sixth line with text decides: SHORTSWORD and five cells make six words, less the row name
  // 5.
  EXPECT_EQ(Tpwork::next_col_number_of(weapprof), 5);
  // Blank lines do not count and repeated spaces separate once. The sixth line with text is "e f
  // g", so three words less one give 2.
  EXPECT_EQ(Tpwork::next_col_number_of("a\n\n\nb\nc\nd\nx\n  e f  g\n"), 2);
  // Five lines are one too few, so there is no row to count.
  EXPECT_THROW(Tpwork::next_col_number_of("a\nb\nc\nd\ne\n"), Not_found);
}

// A second run finds the kit behind its row number; a row beginning with
// the name, or a longer name, does not count.
TEST(KitNumbers, ANameIsFoundBehindItsRowNumber) {
  // Case does not matter.
  EXPECT_EQ(Tpwork::row_number_of(kitlist, "oldkit"), 40);
  EXPECT_EQ(Tpwork::row_number_of(kitlist, "BERSERKER"), 1);
  // OLD is just the beginning of OLDKIT, so it must not match.
  EXPECT_EQ(Tpwork::row_number_of(kitlist, "OLD"), std::nullopt);
  EXPECT_EQ(Tpwork::row_number_of("OLDKIT 3\r\n", "OLDKIT"), std::nullopt);
  // A tab separates as well as a space does. The file has no heading here, so the rows are
  // recognised by their number alone.
  EXPECT_EQ(Tpwork::row_number_of("200 OLD\r\n201\tx\r\n", "X"), 201);
  // The dot in a name is an ordinary character. If the name went into a pattern as it stands, A.B
  // would match AxB in the next check.
  EXPECT_EQ(Tpwork::row_number_of("1 A.B\r\n", "A.B"), 1);
  EXPECT_EQ(Tpwork::row_number_of("1 AxB\r\n", "A.B"), std::nullopt);
}

TEST_F(Kit_game, AFailingCountPrintsItsLineAndFails) {
  dir.write("override/BAD.2DA", "2DA V1.0\r\nno numbers here\r\n");
  Load::game& gm = game();
  ::Test::Capture_stdout out;
  // The message is printed and the exception still reaches the caller, so the install stops.
  EXPECT_THROW(Tpwork::get_next_line_number(gm, "BAD.2DA"), Not_found);
  EXPECT_THROW(Tpwork::get_next_col_number(gm, "BAD.2DA"), Not_found);
  // A missing table prints the same message but fails with Failure, not Not_found.
  EXPECT_THROW(Tpwork::get_next_line_number(gm, "MISSING.2DA"), Failure);
  const std::string text = out.text();
  EXPECT_NE(text.find("ERROR: cannot find line numbers in BAD.2DA\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR: cannot find col numbers in BAD.2DA\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR: cannot find line numbers in MISSING.2DA\n"), std::string::npos);
}

// A kit whose fields differ enough to be told apart in the generated actions. It needs no files to
// build, so the same kit serves the test of the action list and the tests with a game folder.
Tp::add_kit_spec my_kit() {
  Tp::add_kit_spec k;
  k.kit_name = "MYKIT";
  k.clasweap = "MYKIT 1 1 1 1 1 1 1 1";
  k.weapprof = "MYKIT 1 2 3";
  k.abclasrq = "MYKIT 9 0 0 0 0 0";
  k.abclsmod = "MYKIT 0 0 0 0 0 0";
  k.abdcdsrq = "MYKIT 17 0 0 0 0 0";
  k.abdcscrq = "MYKIT 15 0 0 0 0 0";
  k.dualclas = "MYKIT 0 1 0 0 0 0";
  k.alignmnt = "MYKIT 1 1 1 1 1 1 1 1 1";
  k.clab_file = "mymod/kit/clabmy01.2da";
  // Two table names in one string, parted by two spaces; each table gets a row of its own.
  k.kittable = "KITTABLE  KITTABLA";
  k.lower = Dlg::TlkIndex{100};
  // A string given as text has no number yet. The names before and after it are plain numbers, so
  // the tests show that both forms end up as numbers in KITLIST.
  k.mixed = Dlg::local_string("text 1");
  k.help = Dlg::TlkIndex{102};
  k.kitlist_tail = "0x00004000 2";
  // The first value is empty and must keep its place, or the later ones would each move up a row.
  k.stweap = {"", "0", "1"};
  k.luabbr = "Fi0";
  return k;
}

TEST(AddKit, TheGeneratedActionsInTheirOrder) {
  // The numbers are given by hand, so this test needs no game folder and each number can be
  // recognised where it turns up.
  Tpwork::kit_numbers n;
  n.kit = 41;
  // Used twice below: as 12 in the PROFICIENCY cell of KITLIST and as 12 + 1 = 13 for the position
  // of the new 25STWEAP column.
  n.weapprof_column = 12;
  n.lower = 100;
  n.mixed = 101;
  n.help = 102;
  // One row number for each table named in `kittable`, in the same order: 7 for KITTABLE and 3 for
  // KITTABLA.
  n.rows = {7, 3};
  std::vector<std::string> got;
  for (const Tp::tp_action& a : Tpwork::add_kit_actions(my_kit(), n)) got.push_back(shown(a));
  // The order is part of the check. COPY_EXISTING with its patch comes after the actions that add
  // the columns and the KITLIST row, so the patches see the tables with the kit in them. The kit
  // symbol is 0x4000 + 41 = 0x4029, and SET_COL puts two empty values and the kit's name before
  // the values of `stweap`.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "APPEND CLASWEAP.2DA ~MYKIT 1 1 1 1 1 1 1 1~",
                     "APPEND_COL WEAPPROF.2DA ~MYKIT 1 2 3~ 2",
                     "APPEND ABCLASRQ.2DA ~MYKIT 9 0 0 0 0 0~",
                     "APPEND ABDCDSRQ.2DA ~MYKIT 17 0 0 0 0 0~",
                     "APPEND ABDCSCRQ.2DA ~MYKIT 15 0 0 0 0 0~",
                     "APPEND ALIGNMNT.2DA ~MYKIT 1 1 1 1 1 1 1 1 1~",
                     "COPY mymod/kit/clabmy01.2da override/CLABMY01.2DA",
                     "APPEND KITLIST.2DA ~41  MYKIT 100 101 102 CLABMY01 12 0x00004000 2~",
                     "APPEND LUABBR.2DA ~MYKIT     Fi0~",
                     "SET_COL 25STWEAP.2DA [] [] [MYKIT] [] [0] [1] 13",
                     "APPEND KIT.IDS ~0x4029 MYKIT~",
                     "APPEND ABCLSMOD.2DA ~MYKIT 0 0 0 0 0 0~",
                     "APPEND DUALCLAS.2DA ~MYKIT 0 1 0 0 0 0~",
                     "COPY_EXISTING weapprof.2da override 25stweap.2da override +1 patch",
                     "COPY_EXISTING kitlist.2da override +1 patch",
                     "APPEND KITTABLE.2DA ~7  41~",
                     "APPEND KITTABLA.2DA ~3  41~",
                 }));
  // The header-row fix-ups: the doubled word blanked to its own length.
  const Tp::list<Tp::tp_action> fix = Tpwork::add_kit_fixups(5, 9);
  // The two lengths 5 and 9 belong to the first and the second fix-up. As many spaces as the
  // doubled word has characters keep the cells behind it in their columns.
  const auto& copy = fix.front().get<Tp::action::COPY>();
  const auto& pif = copy.spec.patches.front().get<Tp::patch::PATCH_IF>();
  const auto& r = pif.then_patches.front().get<Tp::patch::REPLACE_TEXTUALLY>();
  // The pattern is bound to the start of a line and names a variable, so the word to blank is
  // whatever that variable holds when the patch runs.
  EXPECT_EQ(r.pattern, "^%qv#kit_temp2%");
  EXPECT_EQ(r.replacement, "     ");
  EXPECT_EQ(fix.rest().front().get<Tp::action::COPY>().spec.patches.front().get<Tp::patch::PATCH_IF>()
                .then_patches.front().get<Tp::patch::REPLACE_TEXTUALLY>().replacement,
            std::string(9, ' '));
}

TEST_F(Kit_game, AddKitTakesItsNumbersFirstAndASecondRunAddsNothing) {
  dir.write("override/KITLIST.2DA", kitlist);
  dir.write("override/WEAPPROF.2DA", weapprof);
  // The last rows are 6 and 2, so the kit gets rows 7 and 3. The two tables count separately.
  dir.write("override/KITTABLE.2DA", "2DA V1.0\r\n*\r\nA B\r\n6 X 40\r\n");
  dir.write("override/KITTABLA.2DA", "2DA V1.0\r\n*\r\nA B\r\n2 X 40\r\n");
  Load::game& gm = game();
  // A value set beforehand, to show that add_kit adds its own names for the run and puts the list
  // back.
  Load::allow_missing = {"OTHER.2DA"};
  // The recorder runs no patches, so the words whose lengths the fix-ups need are set by hand.
  Var::set_string("qv#kit_temp2", "ID ID");
  Var::set_string("qv#kit_temp2a", "ROWNAME ROWNAME");
  Recorder rec;
  std::vector<std::string> missing_while_running;
  Tpwork::adding_frame f = rec.frame();
  auto base = f.run;
  // Wraps the recorder to look at the list of allowed missing files while actions run; the value
  // from the last action is the one kept.
  f.run = [&](const Tp::tp_action& a) {
    missing_while_running = Load::allow_missing;
    base(a);
  };
  std::string text;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_kit(gm, my_kit(), f);
    text = out.text();
  }
  EXPECT_EQ(text, "Adding MYKIT Kit ...\nAdded MYKIT Kit\n");
  // The 17 actions of the list above and the two fix-ups after them.
  ASSERT_EQ(rec.lines.size(), 19u);
  // MIXED was given as the text "text 1" and is now 1, the number of a string the game already
  // has. PROFICIENCY is 5, counted from WEAPPROF.
  EXPECT_EQ(rec.lines[7], "APPEND KITLIST.2DA ~41  MYKIT 100 1 102 CLABMY01 5 0x00004000 2~");
  EXPECT_EQ(rec.lines[10], "APPEND KIT.IDS ~0x4029 MYKIT~");
  EXPECT_EQ(rec.lines[15], "APPEND KITTABLE.2DA ~7  41~");
  EXPECT_EQ(rec.lines[16], "APPEND KITTABLA.2DA ~3  41~");
  // Action 17 is the first fix-up; "ID ID" has five characters, so five spaces replace it.
  EXPECT_EQ(rec.actions[17].get<Tp::action::COPY>().spec.patches.front().get<Tp::patch::PATCH_IF>()
                .then_patches.front().get<Tp::patch::REPLACE_TEXTUALLY>().replacement,
            "     ");
  EXPECT_EQ(Var::get_int32("%MYKIT%"), 41);
  // Neither 25STWEAP nor LUABBR exists in this folder, and both are allowed to be missing for as
  // long as the actions run.
  EXPECT_EQ(missing_while_running, (std::vector<std::string>{"25STWEAP.2DA", "LUABBR.2DA", "OTHER.2DA"}));
  // The caller's list is back as it was.
  EXPECT_EQ(Load::allow_missing, std::vector<std::string>{"OTHER.2DA"});

  // What the first run's APPEND wrote, found again.
  ::Test::write_file("override/KITLIST.2DA", std::string(kitlist) + "41  MYKIT 100 1 102 CLABMY01 5 0x00004000 2\r\n");
  Case_ins::forget_all();
  // With the variables gone, %MYKIT% below can come from the second run alone.
  Var::clear_var();
  Recorder again;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_kit(gm, my_kit(), again.frame());
    text = out.text();
  }
  EXPECT_EQ(text, "Adding MYKIT Kit ...\n\n\nERROR: Kit [MYKIT] already present! Skipping!\n\n");
  // No action at all is generated, so none of the tables can get the kit a second time.
  EXPECT_TRUE(again.lines.empty());
  // The number is read from the row found, 41, and not counted anew, which would give 42.
  EXPECT_EQ(Var::get_int32("%MYKIT%"), 41);
}

TEST_F(Kit_game, AddKitFromAnUnreadableTableAddsNothing) {
  // No row begins with a number, so there is nothing to count from.
  dir.write("override/KITLIST.2DA", "2DA V1.0\r\n*\r\nROWNAME\r\n");
  dir.write("override/WEAPPROF.2DA", weapprof);
  Load::game& gm = game();
  Recorder rec;
  ::Test::Capture_stdout out;
  EXPECT_THROW(Tpwork::add_kit(gm, my_kit(), rec.frame()), Not_found);
  EXPECT_NE(out.text().find("ERROR: cannot find line numbers in KITLIST.2DA\n"), std::string::npos);
  // The numbers are taken before the first action runs, so the failure leaves no half-added kit.
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(Kit_game, CopyKitTakesTheOldKitsValuesAndTheOverrides) {
  dir.write("override/KITLIST.2DA", kitlist);
  dir.write("override/WEAPPROF.2DA", weapprof);
  // OLDKIT is the middle column. Its cells are 2 and "$", where "$" stands for an empty value.
  dir.write("override/25STWEAP.2DA", "2DA V1.0\r\n*\r\n   A OLDKIT B\r\nX 1 2 3\r\nY 4 $ 6\r\n");
  dir.write("override/LUABBR.2DA", "2DA V1.0\r\n*\r\n  ABBREV\r\nOLDKIT  Ol0\r\n");
  // This table has no row for OLDKIT, so the new kit must get the default row of eight ones.
  dir.write("override/CLASWEAP.2DA", "2DA V1.0\r\n*\r\n  A B\r\nBERSERKER 0 0\r\n");
  // The name is followed by a tab here, while the expected rows have a space. The table's name in
  // the row shows which table a value came from.
  for (const char* t : {"ALIGNMNT", "DUALCLAS", "ABDCSCRQ", "ABDCDSRQ", "ABCLSMOD", "ABCLASRQ"})
    dir.write(std::string("override/") + t + ".2DA",
              std::string("2DA V1.0\r\n*\r\n  A B\r\nOLDKIT\t") + t + " 1\r\nOTHER 0 0\r\n");
  Load::game& gm = game();
  Recorder rec;
  Var::set_string("old", "OLDKIT");
  // The old kit is named through a variable, and the help text is overridden twice, with its key
  // in both cases and once through a variable. Both give 12345, so the result does not depend on
  // which of them counts.
  Tp::action::COPY_KIT a{"%old%", "NEWKIT", {{"HELP", "12345"}, {"help", "%h%"}}};
  Var::set_string("h", "12345");
  {
    ::Test::Capture_stdout out;
    Tpwork::copy_kit(gm, a, rec.frame());
  }
  ASSERT_EQ(rec.lines.size(), 2u);
  // The CLAB file has to be in override before ADD_KIT runs, because that action takes it from
  // there as its source.
  EXPECT_EQ(rec.lines[0], "COPY_EXISTING CLABOL01.2da override");
  EXPECT_EQ(rec.lines[1], "ADD_KIT NEWKIT");
  const Tp::add_kit_spec& k = *rec.actions[1].get<Tp::action::ADD_KIT>().kit;
  EXPECT_EQ(k.help, Dlg::tlk_string(Dlg::TlkIndex{12345}));
  // MIXED and LOWER have no override, so they keep the old kit's string numbers from row 40.
  EXPECT_EQ(k.mixed, Dlg::tlk_string(Dlg::TlkIndex{201}));
  EXPECT_EQ(k.lower, Dlg::tlk_string(Dlg::TlkIndex{200}));
  EXPECT_EQ(k.luabbr, "Ol0");
  EXPECT_EQ(k.kitlist_tail, "0x00000040 5");
  EXPECT_EQ(k.clab_file, "override/CLABOL01.2da");
  EXPECT_EQ(k.alignmnt, "NEWKIT ALIGNMNT 1");
  EXPECT_EQ(k.abclasrq, "NEWKIT ABCLASRQ 1");
  EXPECT_EQ(k.weapprof, "NEWKIT 3 5 7 ");  // the old kit's own column
  EXPECT_EQ(k.clasweap, "NEWKIT 1 1 1 1 1 1 1 1");
  // The "$" of row Y has become an empty string and still holds its place.
  EXPECT_EQ(k.stweap.to_vector(), (std::vector<std::string>{"2", ""}));
  // A copied kit is not added to any extra table.
  EXPECT_TRUE(k.kittable.empty());

  Tp::action::COPY_KIT unknown{"NOSUCH", "NEWKIT", {}};
  ::Test::Capture_stdout out;
  // A kit that is not in KITLIST ends the action with Not_found.
  EXPECT_THROW(Tpwork::copy_kit(gm, unknown, rec.frame()), Not_found);
}

TEST_F(Kit_game, AddSpellTakesTheFirstFreeNumber) {
  dir.write("override/SPWI301.SPL", "SPL V1  ");
  dir.write("override/SPWI302.SPL", "SPL V1  ");
  dir.write("override/SPWI303.SPL", "");  // empty: free
  // A spell of another type does not use up a number of type 2.
  dir.write("override/SPPR101.SPL", "x");
  Load::game& gm = game();
  // Must be unchanged after the call, whatever the search for a free number does with it.
  Load::allow_missing = {"SPWI304.SPL"};
  Recorder rec;
  // Type 2 and level 3, as plain numbers the recorder's frame can evaluate.
  Tp::action::ADD_SPELL a{"%mod%/myspell.spl", Tp::pe::Atom{Tp::str::Plain{"2"}}, Tp::pe::Atom{Tp::str::Plain{"3"}},
                          "MY_SPELL", {}, {}};
  Var::set_string("mod", "mymod");
  std::string text;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_spell(gm, a, rec.frame());
    text = out.text();
  }
  EXPECT_EQ(text, "Adding spell MY_SPELL\nAdded spell MY_SPELL\n");
  // 303 is taken over from the empty file, so the symbol is 2303. The source path has its variable
  // filled in.
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"APPEND SPELL.IDS ~2303 MY_SPELL~",
                                                 "COPY mymod/myspell.spl override/SPWI303.SPL"}));
  EXPECT_EQ(Var::get_int32("%MY_SPELL%"), 2303);
  EXPECT_EQ(Load::allow_missing, std::vector<std::string>{"SPWI304.SPL"});

  // The number has two digits at least and at most: 10 stays 10, and 99 is the highest.
  EXPECT_EQ(Tpwork::spell_file_name("PR", 1, 10), "SPPR110.SPL");
  EXPECT_EQ(Tpwork::spell_file_name("CL", 9, 99), "SPCL999.SPL");
  // Values just outside each range: types 0 and 5 around 1 to 4, levels -1 and 10 around 0 to 9.
  struct Row {
    const char* type;
    const char* level;
    const char* error;
  } rows[] = {{"5", "1", "ADD_SPELL with spell type not in 1-4 range."},
              {"0", "1", "ADD_SPELL with spell type not in 1-4 range."},
              {"1", "10", "ADD_SPELL with level outside the 0-9 range."},
              {"1", "-1", "ADD_SPELL with level outside the 0-9 range."}};
  for (const Row& r : rows) {
    Tp::action::ADD_SPELL bad{"x.spl", Tp::pe::Atom{Tp::str::Plain{r.type}}, Tp::pe::Atom{Tp::str::Plain{r.level}},
                              "X", {}, {}};
    Recorder none;
    ::Test::Capture_stdout out;
    EXPECT_EQ(::Test::error_of([&] { Tpwork::add_spell(gm, bad, none.frame()); }),
              std::string("Failure(\"") + r.error + "\")");
    // The ranges are checked before any action is handed out.
    EXPECT_TRUE(none.lines.empty());
  }
}

TEST_F(Kit_game, AddSpellWithNoRoomLeftFails) {
  // Takes all 99 numbers, 01 to 99, of type 3 at level 0. Level 0 is inside the range, so the
  // failure below comes from the search and not from the level check.
  for (int n = 1; n < 100; ++n) dir.write("override/" + Tpwork::spell_file_name("IN", 0, n), "x");
  Load::game& gm = game();
  Tp::action::ADD_SPELL a{"x.spl", Tp::pe::Atom{Tp::str::Plain{"3"}}, Tp::pe::Atom{Tp::str::Plain{"0"}}, "X", {}, {}};
  Recorder rec;
  ::Test::Capture_stdout out;
  EXPECT_EQ(::Test::error_of([&] { Tpwork::add_spell(gm, a, rec.frame()); }),
            "Failure(\"Couldn't find space for the spell.\")");
  // The IDS line is not appended either, so no symbol is left without its spell.
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(Kit_game, AddProjectileAfter200AndAgain) {
  dir.write("override/PROJECTL.IDS", "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n");
  Load::game& gm = game();
  Tp::add_projectile_spec p{"mymod/x.pro"};
  Recorder rec;
  std::string text;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_projectile(gm, p, rec.frame());
    text = out.text();
  }
  EXPECT_EQ(text, "Adding projectile file mymod/x.pro ...\nAdded projectile file mymod/x.pro\n");
  // The symbol and the target both use the file's bare name; the extension is dropped for the
  // symbol and kept for the copy.
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"APPEND PROJECTL.IDS ~201 x~", "COPY mymod/x.pro override/x.pro"}));
  // One more than the appended 201.
  EXPECT_EQ(Var::get_int32("%x%"), 202);

  ::Test::write_file("override/PROJECTL.IDS", "IDS V1.0\r\n1 ARROW\r\n200 OLD\r\n201 x\r\n");
  Case_ins::forget_all();
  Var::clear_var();
  Recorder again;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_projectile(gm, p, again.frame());
    text = out.text();
  }
  EXPECT_EQ(text, "\n\nERROR: PRO [x] already present! Skipping!\n\n");
  EXPECT_TRUE(again.lines.empty());
  // The symbol is found at 201 and the variable becomes 201 + 1, the same as after the first run.
  EXPECT_EQ(Var::get_int32("%x%"), 202);
}

TEST_F(Kit_game, AddMusicSetsTheMusicsVariableAlsoWhenPresent) {
  // The numbers jump from 0 to 12. The next is 13, so it comes from the last number and not from
  // the count of rows, which would give 2.
  dir.write("override/SONGLIST.2DA", "2DA V1.0\r\n*\r\n  RESOURCE\r\n0 NO_MUSIC ****\r\n12 OLD OLD.MUS\r\n");
  Load::game& gm = game();
  // The song's name and its file name differ in case, which shows below which of the two is used
  // where.
  Tp::add_music_spec m{"MYSONG", "mymod/music/mysong.mus"};
  Recorder rec;
  std::string text;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_music(gm, m, rec.frame());
    text = out.text();
  }
  EXPECT_EQ(text, "Adding MYSONG Music ...\nAdded MYSONG Music\n");
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"APPEND SONGLIST.2DA ~13 MYSONG mysong.mus~",
                                                 "COPY mymod/music/mysong.mus music/mysong.mus"}));
  EXPECT_EQ(Var::get_int32("%MYSONG%"), 13);

  ::Test::write_file("override/SONGLIST.2DA",
                     "2DA V1.0\r\n*\r\n  RESOURCE\r\n0 NO_MUSIC ****\r\n12 OLD OLD.MUS\r\n13 MYSONG mysong.mus\r\n");
  Case_ins::forget_all();
  Var::clear_var();
  Recorder again;
  {
    ::Test::Capture_stdout out;
    Tpwork::add_music(gm, m, again.frame());
    text = out.text();
  }
  // The song is looked up by its file name, mysong.mus, and that is what the message shows.
  EXPECT_EQ(text, "\n\nERROR: MUS [mysong.mus] already present! Skipping!\n\n");
  EXPECT_TRUE(again.lines.empty());
  EXPECT_EQ(Var::get_int32("%MYSONG%"), 13);
  // The variable is named after the song, even though the search went by the file name.
  EXPECT_FALSE(Var::is_set("%mysong.mus%"));
}

}  // namespace
