// PATCH_GAM on hand-built saved games (the player's saves and the starting
// game, as the games lay them out and otherwise), the whole patch on a
// small game folder with its backup, and EDIT_SAV_FILE.

#include <gtest/gtest.h>

#include "../core/capture.h"
#include "../core/load_fixture.h"
#include "core/errors.h"
#include "core/sav.h"
#include "core/var.h"
#include "game_files.h"
#include "interp/tppatch_formats.h"
#include "test_support.h"

using namespace Game_files;

namespace {

// Logger state is global, so it is cleared on entry and again on exit. Declared first in a test,
// the object is destroyed after the other locals.
struct Quiet {
  Quiet() { ::Test::reset_logger_state(); }
  ~Quiet() { ::Test::reset_logger_state(); }
};

// A saved game with a party of one and three non-party characters.
Gam save_of_three() {
  // The creatures differ in their fill letter, and several in their length, so an offset that
  // leads to the wrong one cannot go unnoticed.
  Gam g;
  g.party = {Gam::creature('p', 30)};
  g.npcs = {Gam::creature('a'), Gam::creature('b', 50), Gam::creature('c', 20)};
  return g;
}

TEST(PatchGam, ASaveWithThreeNonPartyEntriesGetsTheFourth) {
  Quiet q;
  const std::string before = save_of_three().bytes();
  const std::string cre(64, 'N');
  const std::string out = Tpwork::patch_saved_gam("save/x/baldur.gam", before, cre, "AR0602", 300, 70000);
  // Field 48 holds the offset of the non-party table, 52 its count, 56 the offset of the globals
  // and 80 that of the journal. P is the end of the table, where the new entry goes, and L the new
  // creature's length.
  const int O = i32(before, 48), C = i32(before, 52), G = i32(before, 56), J = i32(before, 80);
  const int P = O + 352 * C, L = 64;
  ASSERT_EQ(out.size(), before.size() + 352 + 64);
  // What the game's layout gives: header and party untouched but for the
  // moved offsets and the count.
  std::string want = before;
  // Globals and journal lie behind both insertions, so they move by the entry and the creature
  // together, 352 + 64 = 416 bytes.
  Util::write_int(want, 56, G + L + 352);
  Util::write_int(want, 80, J + L + 352);
  Util::write_int(want, 52, C + 1);
  // The old creatures lie between the two insertions: the entry goes in before them and the new
  // creature behind them. They therefore move by 352 and not by 416.
  for (int i = 0; i < C; ++i) Util::write_int(want, O + 352 * i + 4, i32(before, O + 352 * i + 4) + 352);
  std::string entry(352, '\0');
  Util::write_short(entry, 2, 0xFFFF);
  // The creature is inserted where the globals used to start, and the entry in front of it pushes
  // that place back by 352.
  Util::write_int(entry, 4, G + 352);
  Util::write_int(entry, 8, L);
  Util::write_resref(entry, 24, "AR0602");
  Util::write_short(entry, 32, 300);
  // The coordinate is stored in 16 bits, so 70000 must wrap to 4464 instead of being refused.
  Util::write_short(entry, 34, 70000 - 65536);
  // The pieces are cut at the old positions P and G. That works because the edits above overwrite
  // fields in place and leave the length alone.
  want = want.substr(0, static_cast<std::size_t>(P)) + entry +
         want.substr(static_cast<std::size_t>(P), static_cast<std::size_t>(G - P)) + cre +
         want.substr(static_cast<std::size_t>(G));
  EXPECT_EQ(out, want);
  // Every entry still finds its creature.
  for (int i = 0; i < 4; ++i) {
    // The first three entries must lead to their old creatures and the fourth to the new one, read
    // through the offsets and sizes in the output itself.
    const int at = i32(out, O + 352 * i + 4), size = i32(out, O + 352 * i + 8);
    EXPECT_EQ(out.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size)),
              i < 3 ? save_of_three().npcs[static_cast<std::size_t>(i)] : cre)
        << i;
  }
  EXPECT_EQ(out.substr(static_cast<std::size_t>(i32(out, 56)), 168), std::string(168, 'g'));
  EXPECT_EQ(out.substr(static_cast<std::size_t>(i32(out, 80)), 12), std::string(12, 'j'));
  // The party's creature lies before the insertion, so its offset is still right without any
  // change.
  EXPECT_EQ(out.substr(static_cast<std::size_t>(i32(out, 180 + 4)), 30), std::string(30, 'p'));
}

// The starting game: the new entry heads the non-party table, and every
// table behind it (the globals too) moves by 352 bytes.
TEST(PatchGam, TheStartingGameGetsAnEntryNamingTheCreature) {
  Quiet q;
  const std::string before = starting_gam();
  const std::string out = Tpwork::patch_starting_gam("BALDUR.GAM", before, "MYNPC", "AR2600", 10, 20);
  ASSERT_EQ(out.size(), before.size() + 352);
  std::string want = before;
  // Four header offsets point at or behind the insertion at 180 and move. Field 48 is absent
  // because the table keeps its start, and the new entry takes that place.
  for (int at : {32, 40, 56, 80}) Util::write_int(want, at, i32(before, at) + 352);
  Util::write_int(want, 52, 1);
  std::string entry(352, '\0');
  // The entry names the creature at offset 12 and leaves the offset and size at 4 and 8 zero,
  // since no creature bytes are stored in the starting game.
  Util::write_resref(entry, 12, "MYNPC");
  Util::write_resref(entry, 24, "AR2600");
  Util::write_short(entry, 32, 10);
  Util::write_short(entry, 34, 20);
  entry.replace(140, 8, 8, '\xff');
  entry.replace(180, 6, 6, '\xff');
  // With no party, the non-party table starts directly behind the 180-byte header, so the entry is
  // inserted there.
  want.insert(180, entry);
  EXPECT_EQ(out, want);
  EXPECT_EQ(i32(out, 48), 180);
  EXPECT_EQ(out.substr(static_cast<std::size_t>(i32(out, 56)), 168), std::string(168, 'g'));

  // A starting game with a party and non-party characters of its own.
  const std::string full = save_of_three().bytes();
  const std::string out2 = Tpwork::patch_starting_gam("BALDUR.GAM", full, "MYNPC", "AR2600", 10, 20);
  const int O = i32(full, 48);
  EXPECT_EQ(i32(out2, 32), 180);  // the party lies before the non-party table
  EXPECT_EQ(i32(out2, 48), O);
  EXPECT_EQ(i32(out2, 52), 4);
  EXPECT_EQ(name8(out2, O + 12), "MYNPC");
  // The new entry took place 0, so the old ones are now at 1 to 3, and entry i must lead to the
  // creature formerly at i - 1.
  for (int i = 1; i < 4; ++i) {
    const int at = i32(out2, O + 352 * i + 4), size = i32(out2, O + 352 * i + 8);
    EXPECT_EQ(out2.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size)),
              save_of_three().npcs[static_cast<std::size_t>(i - 1)]);
  }
  EXPECT_EQ(out2.substr(static_cast<std::size_t>(i32(out2, 180 + 4)), 30), std::string(30, 'p'));
}

// Tables in another order: the journal before the non-party table, the
// party's creatures behind the globals.
TEST(PatchGam, OffsetsMoveByTheBytesInsertedBeforeTheirTargets) {
  Quiet q;
  // Tables are appended one at a time and their positions noted: journal 180, non-party table 192,
  // globals 544, its creature 628, party 638, the party's creature 990. The offsets can be filled
  // in after that, when all positions are known.
  std::string g(180, '\0');
  g.replace(0, 8, "GAMEV1.1");
  const std::string journal(12, 'j');
  g += journal;  // 180
  const int npcs = static_cast<int>(g.size());
  std::string e(352, '\0');
  g += e;                    // one non-party entry, its creature below
  const int globals = static_cast<int>(g.size());
  g += std::string(84, 'g');
  const int npc_cre = static_cast<int>(g.size());
  g += std::string(10, 'n');
  const int party = static_cast<int>(g.size());
  g += e;  // one party member
  const int party_cre = static_cast<int>(g.size());
  g += std::string(10, 'p');
  for (auto [at, v] : std::vector<std::pair<int, int>>{{32, party}, {36, 1}, {40, party}, {48, npcs}, {52, 1},
                                                         {56, globals}, {80, 180}}) Util::write_int(g, at, v);
  Util::write_int(g, npcs + 4, npc_cre);
  Util::write_int(g, npcs + 8, 10);
  Util::write_int(g, party + 4, party_cre);
  Util::write_int(g, party + 8, 10);

  const std::string out = Tpwork::patch_saved_gam("g", g, std::string(5, 'N'), "AR", 0, 0);
  // Both insertions fall at 544, the end of the non-party table and the start of the globals. What
  // lies from there on moves by 357, while the journal at 180 and the table at 192 stay.
  const int shift = 352 + 5;
  EXPECT_EQ(i32(out, 80), 180);
  EXPECT_EQ(i32(out, 48), npcs);
  EXPECT_EQ(i32(out, 56), globals + shift);
  EXPECT_EQ(i32(out, 32), party + shift);
  EXPECT_EQ(i32(out, 40), party + shift);
  // The old entry stays at 192, but its creature moves from 628 to 985, so the offset inside the
  // entry must be corrected as well.
  EXPECT_EQ(out.substr(static_cast<std::size_t>(i32(out, npcs + 4)), 10), std::string(10, 'n'));
  EXPECT_EQ(out.substr(static_cast<std::size_t>(i32(out, party + shift + 4)), 10), std::string(10, 'p'));
  EXPECT_EQ(out.substr(static_cast<std::size_t>(i32(out, npcs + 352 + 4)), 5), "NNNNN");

  const std::string start = Tpwork::patch_starting_gam("g", g, "X", "AR", 0, 0);
  EXPECT_EQ(i32(start, 80), 180);
  EXPECT_EQ(i32(start, 56), globals + 352);
  // Here the new entry goes in front, so the old one is found 352 bytes further on. Its creature
  // moves by 352 alone, to 980, because no creature bytes are added.
  EXPECT_EQ(start.substr(static_cast<std::size_t>(i32(start, npcs + 352 + 4)), 10), std::string(10, 'n'));
}

TEST(PatchGam, BadSavedGamesFailBeforeAnythingIsWritten) {
  Quiet q;
  EXPECT_EQ(::Test::error_of([] { Tpwork::patch_saved_gam("g", "GAMEV2.0" + std::string(200, '\0'), "", "A", 0, 0); }),
            "Failure(\"not a valid GAME V1.1 file (wrong sig)\")");
  const std::string good = save_of_three().bytes();
  // Each row spoils one header field of a good save and gives a piece of the message that must
  // name the cause.
  struct Row {
    int field;
    std::int64_t value;
    const char* what;
  } rows[] = {
      {52, 100, "non-party table (100 entries"},
      {52, -1, "non-party table (-1 entries"},
      {36, 1 << 28, "party-member table"},
      {56, 200, "behind the global variables"},
      {56, 1 << 30, "global variables (0 bytes at offset 1073741824)"},
      {48, 60, "overlaps the header"},
  };
  for (const Row& r : rows) {
    std::string g = good;
    Util::write_int(g, r.field, r.value);
    // The expected text ends with the file name passed in, so a message can be traced to the save
    // it came from.
    const std::string err = ::Test::error_of([&] { Tpwork::patch_saved_gam("save/x/baldur.gam", g, "C", "A", 0, 0); });
    EXPECT_EQ(err.find("Failure(\"PATCH_GAM: "), 0u) << err;
    EXPECT_NE(err.find(r.what), std::string::npos) << err;
    EXPECT_NE(err.find("(file [save/x/baldur.gam])"), std::string::npos) << err;
  }
  // Cut to 50 bytes, the file ends before the count at 52, so even the header cannot be read in
  // full.
  EXPECT_NE(::Test::error_of([&] { Tpwork::patch_starting_gam("b", good.substr(0, 50), "C", "A", 0, 0); })
                .find("lies outside"),
            std::string::npos);
}

// The channels, the backup directory and the list of backed-up files are globals in Util that
// outlive a test. Left set, they would make the next test write to this one's folder or skip a
// backup.
struct Game_folder : ::testing::Test {
  Load_state st;
  Game_dir dir;
  void TearDown() override {
    Util::uninstall_channel.reset();
    Util::mappings_channel.reset();
    Util::backup_dir.reset();
    Util::forget_backed_up();
    ::Test::reset_logger_state();
  }
};

TEST_F(Game_folder, WithoutSavesOnlyTheStartingGameIsWrittenWithItsBackup) {
  dir.add_biff("data/default.bif", {{"BALDUR.GAM", starting_gam()}});
  dir.save_tlk("dialog.tlk", {});
  dir.save_key();
  ::Test::write_file(dir / "override/keep.txt", "");
  // The paths given to set_backup_dir and read_file below are relative, so the working directory
  // has to be the game folder before the game is loaded.
  Cwd here(dir.path());
  Load::game_paths = {"."};
  Load::game g = Load::load_game();
  Util::set_backup_dir("backup", 0);
  {
    ::Test::Capture_stdout out;
    Tpwork::patch_gam(g, std::string(40, 'C'), "MYNPC", "AR2600", 1, 2);
    // (the archive's opening line follows)
    EXPECT_EQ(out.text().find("Patching starting baldur.gam (for new games)...\n["), 0u);
  }
  const std::string written = ::Test::read_file("override/baldur.gam");
  EXPECT_EQ(written, Tpwork::patch_starting_gam("x", starting_gam(), "MYNPC", "AR2600", 1, 2));
  // The starting game came from the archive, so there was no override file to save. The record of
  // the new file is enough to undo it.
  EXPECT_EQ(::Test::read_file("backup/0/UNINSTALL.0"), "override/baldur.gam\n");
  EXPECT_EQ(::Test::read_file("backup/0/MAPPINGS.0"), "override/baldur.gam\n");

  // A second component finds the first one's file in override and backs it
  // up; putting that back takes the character out again.
  Util::set_backup_dir("backup", 1);
  {
    ::Test::Capture_stdout out;
    Tpwork::patch_gam(g, std::string(40, 'C'), "MYNPC", "AR2600", 1, 2);
  }
  // The second component's backup has to hold the file with one added character, not the one from
  // the archive.
  EXPECT_EQ(::Test::read_file("backup/1/baldur.gam"), written);
  // Patching the same name again adds a second entry and does not replace the first.
  EXPECT_EQ(i32(::Test::read_file("override/baldur.gam"), 52), 2);
}

TEST_F(Game_folder, SavesAreRewrittenInPlaceAndLongNamesCut) {
  dir.save_tlk("dialog.tlk", {});
  dir.save_key();
  dir.write("override/BALDUR.GAM", starting_gam());
  dir.write("save/000000001-Quick-Save/BALDUR.GAM", save_of_three().bytes());
  dir.write("mpsave/000000002-Other/baldur.gam", starting_gam());
  // A plain file among the save folders must be passed over, and the expected text below has no
  // line for it.
  dir.write("save/not-a-folder", "x");
  Cwd here(dir.path());
  Load::game_paths = {"."};
  Load::game g = Load::load_game();
  Util::set_backup_dir("backup", 0);
  std::string text;
  {
    ::Test::Capture_stdout out;
    // Both names are too long on purpose: MYLONGNPC has nine characters and AR2600LONG ten, and
    // eight fit in the field.
    Tpwork::patch_gam(g, "CRE", "MYLONGNPC", "AR2600LONG", 1, 2);
    text = out.text();
  }
  EXPECT_NE(text.find("WARNING: PATCH_GAM: creature name MYLONGNPC is longer than 8 characters; MYLONGNP is "
                      "written\nWarning at src/interp/tppatch_gam.cpp."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("WARNING: PATCH_GAM: area name AR2600LONG is longer than 8 characters; AR2600LO is written\n"),
            std::string::npos);
  // The text is cut at the first "Patching", which leaves the warnings out and checks the order:
  // save, then mpsave, then the starting game.
  EXPECT_EQ(text.substr(text.find("Patching")),
            "Patching baldur.gam in directory save/000000001-Quick-Save\n"
            "Patching baldur.gam in directory mpsave/000000002-Other\n"
            "Patching starting baldur.gam (for new games)...\n");
  EXPECT_TRUE(Util::component_warnings);
  EXPECT_EQ(::Test::read_file("save/000000001-Quick-Save/BALDUR.GAM"),
            Tpwork::patch_saved_gam("x", save_of_three().bytes(), "CRE", "AR2600LO", 1, 2));
  EXPECT_EQ(::Test::read_file("mpsave/000000002-Other/baldur.gam"),
            Tpwork::patch_saved_gam("x", starting_gam(), "CRE", "AR2600LO", 1, 2));
  // This starting game has no party, so the new entry is at 180 and the creature's name 12 bytes
  // into it.
  EXPECT_EQ(name8(::Test::read_file("override/BALDUR.GAM"), 180 + 12), "MYLONGNP");
  // The player's saves carry no record and no backup.
  EXPECT_EQ(::Test::read_file("backup/0/UNINSTALL.0"), "override/baldur.gam\n");
}

TEST_F(Game_folder, ASaveFolderWithoutItsGameFailsAfterTheOnesBefore) {
  dir.save_tlk("dialog.tlk", {});
  dir.save_key();
  dir.write("override/BALDUR.GAM", starting_gam());
  dir.write("save/a/baldur.gam", starting_gam());
  // The folder b exists without a baldur.gam, so the patch has to fail there, after a has been
  // handled.
  dir.write("save/b/other", "");
  Cwd here(dir.path());
  Load::game_paths = {"."};
  Load::game g = Load::load_game();
  ::Test::Capture_stdout out;
  EXPECT_NE(::Test::error_of([&] { Tpwork::patch_gam(g, "CRE", "X", "A", 1, 2); }), "");
  // Saves are written one by one, so the first keeps its new character after the failure. The
  // starting game comes last and still has none.
  EXPECT_EQ(i32(::Test::read_file("save/a/baldur.gam"), 52), 1);
  EXPECT_EQ(i32(::Test::read_file("override/BALDUR.GAM"), 52), 0);
}

TEST(EditSavFile, MembersArePatchedInOrderAndPackedAsV10) {
  Quiet q;
  std::string archive = "SAV V1  ";
  // The explicit length 11 keeps the NUL behind each ten-character name, since the archive stores
  // it as part of the name.
  for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
           {std::string("BALDUR.GAM\0", 11), "game"}, {std::string("AR0602.ARE\0", 11), "area"}}) {
    const std::string z = Cbif::compress(9, data, 0, static_cast<std::int64_t>(data.size()));
    archive += Util::str_of_int(static_cast<std::int64_t>(name.size())) + name +
               Util::str_of_int(static_cast<std::int64_t>(data.size())) +
               Util::str_of_int(static_cast<std::int64_t>(z.size())) + z;
  }
  std::vector<std::string> seen;
  int level_asked = 0;
  // The first callback patches one member's contents and the second supplies the compression
  // level. Both record their calls for the checks below.
  Tpwork::edit_sav_file(
      "x.sav", archive,
      [&](std::string& contents) {
        seen.push_back(Var::get_string_exact("%SAV_FILE%"));
        contents += "!";
      },
      [&] {
        ++level_asked;
        return 3;
      });
  EXPECT_EQ(seen, (std::vector<std::string>{std::string("BALDUR.GAM\0", 11), std::string("AR0602.ARE\0", 11)}));
  // The level is asked for once although there are two members, so an expression behind it would
  // not be evaluated per member.
  EXPECT_EQ(level_asked, 1);
  EXPECT_EQ(archive.substr(0, 8), "SAV V1.0");
  Sav::sav back = Sav::sav_of_str(archive);
  ASSERT_EQ(back.size(), 2u);
  // Each member grew by one byte, so unpacking succeeds if the stored sizes were renewed along
  // with the data.
  EXPECT_EQ(back[0].second, "game!");
  EXPECT_EQ(back[1].second, "area!");
  // The variable is not cleared when the patch ends: it still holds the last member's name, NUL
  // included.
  EXPECT_EQ(Var::get_string_exact("%SAV_FILE%"), std::string("AR0602.ARE\0", 11));

  std::string bad = "SAV V2.0";
  EXPECT_EQ(::Test::error_of([&] { Tpwork::edit_sav_file("y.sav", bad, [](std::string&) {}, [] { return 1; }); }),
            "Failure(\"Unknown SAV signature\")");
}

}  // namespace
