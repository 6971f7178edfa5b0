// A component written as a mod writes it, parsed by the TP2 parser and
// installed through the harness: the copy forms, appends, folders and
// string changes as the grammar builds them, and a restore that gives the
// game back.

#include <gtest/gtest.h>

#include <filesystem>

#include "dsl_write.h"

namespace {

const char* mymod_tp2 = R"(BACKUP ~mymod/backup~
AUTHOR ~the tests~

BEGIN ~Better swords~

// Every short sword of the game, patched in place.
COPY_EXISTING_REGEXP ~sw1h0[12]~ ~override~
  PATCH_PRINT ~patching %SOURCE_FILE%~
  BUT_ONLY_IF_IT_CHANGES

// A copy that the uninstall leaves alone.
COPY_EXISTING + ~sw1h03.itm~ ~override/sw1h09.itm~

// Text prepared in memory, then written by a second copy.
OUTER_SPRINT name ~Varnu~
COPY - ~mymod/readme.tpl~ ~mymod/readme.txt~
  EVALUATE_BUFFER
COPY ~mymod/readme.txt~ ~override/readme.txt~

APPEND ~kit.ids~ ~0x4001 MYKIT~ UNLESS ~MYKIT~
APPEND ~kit.ids~ ~0x4001 MYKIT~ UNLESS ~MYKIT~

MKDIR ~mymod/new~
ACTION_IF FILE_EXISTS ~mymod/new~ THEN BEGIN
  PRINT ~made the folder~
END

STRING_SET ~text 1~ ~A better text~
)";

TEST(ModText, AComponentWritingTheGameAsAModWritesIt) {
  Game_dir game;
  game.add_biff("data/items.bif", {{"sw1h01.itm", "first sword"},
                                   {"sw1h02.itm", "second sword"},
                                   {"sw1h03.itm", "third sword"},
                                   {"kit.ids", "IDS V1.0\r\n0x4000 TRUEKIT\r\n"}});
  game.basic();
  game.write("mymod/readme.tpl", "Installed by %name%.\n");
  std::filesystem::create_directories(game / "override");
  const Harness::Snapshot before = Harness::snapshot(game.path());

  Harness::Options o;
  o.tp2_name = "setup-mymod.tp2";
  Harness::Result r = Harness::run(game.path(), std::string(mymod_tp2), 0, o);
  EXPECT_EQ(r.code, 0) << r.failure;
  EXPECT_EQ(r.out,
            "Copying and patching 2 files ...\n"
            "[./DATA/ITEMS.BIF] 144 bytes, 4 files, 0 tilesets\n"
            "\npatching SW1H01.ITM\n"
            "\npatching SW1H02.ITM\n"
            "Copying 1 file ...\n"
            "Copying and patching 1 file ...\n"
            "Copying 1 file ...\n"
            "Appending to files ...\n"
            "Appended text to [kit.ids]\n"
            "Appending to files ...\n"
            "Creating 1 directory\n"
            "\nmade the folder\n"
            "[dialog.tlk] created, 3 string entries\n");
  EXPECT_EQ(::Test::read_file(game / "override/sw1h09.itm"), "third sword");
  EXPECT_EQ(::Test::read_file(game / "override/readme.txt"), "Installed by Varnu.\n");
  EXPECT_FALSE(::Test::exists(game / "mymod/readme.txt"));
  EXPECT_EQ(::Test::read_file(game / "override/kit.ids"), "IDS V1.0\r\n0x4000 TRUEKIT\r\n0x4001 MYKIT\r\n");
  EXPECT_EQ(::Test::read_file(game / "mymod/backup/0/UNINSTALL.0"), "override/readme.txt\noverride/kit.ids\n");
  EXPECT_EQ(Tlk::load_tlk(game / "dialog.tlk")[1].text, "A better text");

  // The restore takes back what was recorded, the string changes too; the
  // "+" copy and the new folder stay, as the mod asked.
  Harness::restore(game.path(), "mymod/backup", 0);
  EXPECT_EQ(Harness::differences(before, Harness::snapshot(game.path(), {"mymod/backup/"})),
            "new: mymod/new/\nnew: override/sw1h09.itm\n");
}

}  // namespace
