/*
 * Checks where the bytes of a resource come from and what is done to them on the way. A lookup
 * tries the override folders, then the archive named in the index, and finally the working folder;
 * a miss is reported and thrown unless the name is allowed to be missing. Encrypted texts are
 * decrypted and tilesets get a header again, whereas copy_resource hands out the archived form.
 * Small_game supplies a loaded game for most tests. The later ones build their own folders to
 * cover compressed archives, unsafe archive names, lookalike names and CD folders.
 */
#include <gtest/gtest.h>

#include "core/xor.h"
#include "load_fixture.h"
#include "log_capture.h"

using namespace std::string_literals;

namespace {

// Each tile is filled with its own letter, "a" for the first and "b" for the second, so a lost or
// swapped tile shows.
std::string tis_data(int tiles) {
  std::string d;
  for (int i = 0; i < tiles; ++i) d += std::string(5120, static_cast<char>('a' + i));
  return d;
}

// A game with one plain archive and an override folder.
struct Small_game {
  // Declared first, so it clears the settings of Load before the constructor body sets game_paths,
  // and clears them again after the other members are destroyed.
  Load_state st;
  Game_dir dir;
  Load::game g;
  Small_game() {
    dir.add_biff("data/area.bif",
                 {{"AR0602.ARE", "archived area"},
                  {"EMPTY.ITM", ""},
                  {"EMPTY2.ITM", "x"},
                  {"SECRET.IDS", Xor::encrypt("0 NONE\r\n1 ANY")},
                  {"PLAIN.2DA", "2DA V1.0"},
                  {"CRYPT.ARE", Xor::encrypt("area")},
                  {"FF.IDS", "\xff\xff"s},
                  {"TILES.TIS", "TIS V1  "s + std::string(16, '\0') + tis_data(2)}});
    dir.basic();
    // The odd mix of cases makes sure that AR0602.ARE is found whatever its spelling on disk.
    dir.write("override/Ar0602.aRe", "loose area");
    Load::game_paths = {dir.path()};
    // Ends with the constructor, so the messages of loading do not appear in the captures of the
    // tests.
    Log_capture cap;
    g = Load::load_game();
  }
};

}  // namespace

TEST(LoadResource, OverrideShadowsTheArchive) {
  Small_game s;
  Log_capture cap;
  auto [bytes, path] = Load::load_resource("test", s.g, true, "AR0602", "ARE");
  EXPECT_EQ(bytes, "loose area");
  // The reported path has the name as it was asked for, not the spelling on disk.
  EXPECT_EQ(path, s.dir / "override/AR0602.ARE");
  // With false the override folders are skipped, though a loose copy exists.
  auto [b2, p2] = Load::load_resource("test", s.g, false, "AR0602", "ARE");
  EXPECT_EQ(b2, "archived area");
  EXPECT_EQ(p2, s.dir / "DATA/AREA.BIF");  // the archive's name in the index
}

TEST(LoadResource, SearchFoldersComeFirst) {
  Small_game s;
  s.dir.write("extra/ar0602.are", "from --search");
  // Both folders now hold this resource and the first in the list wins. The folder is added to the
  // loaded record itself, since the list was already filled by load_game.
  s.g.override_paths.insert(s.g.override_paths.begin(), s.dir / "extra");
  Log_capture cap;
  EXPECT_EQ(Load::load_resource("t", s.g, true, "ar0602", "are").first, "from --search");
}

TEST(LoadResource, ArchivesAreOpenedOnce) {
  Small_game s;
  Log_capture cap;
  Load::load_resource("t", s.g, false, "AR0602", "ARE");
  EXPECT_EQ(s.g.loaded_biffs.size(), 1u);
  EXPECT_EQ(Load::load_resource("t", s.g, true, "PLAIN", "2DA").first, "2DA V1.0");
  // Both resources lie in the same archive, so the second lookup adds no new entry.
  EXPECT_EQ(s.g.loaded_biffs.size(), 1u);
}

TEST(LoadResource, MissingResources) {
  Small_game s;
  const std::string report =
      "\nERROR locating resource for 'asker'\nResource [NOPE.ARE] not found in KEY file:\n\t[" +
      s.dir.path() + "/chitin.key]\n";
  const std::string failure = "resource [NOPE.ARE] not found for 'asker'";
  {
    Log_capture cap;
    try {
      Load::load_resource("asker", s.g, true, "NOPE", "ARE");
      FAIL();
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()), failure);
    }
    EXPECT_EQ(cap.text(), report);
  }
  {
    // Quiet for exactly one call.
    Log_capture cap;
    Load::skip_next_load_error = true;
    EXPECT_THROW(Load::load_resource("asker", s.g, true, "NOPE", "ARE"), Failure);
    // The failing call clears the flag itself, so the same lookup made again reports in full.
    EXPECT_FALSE(Load::skip_next_load_error);
    EXPECT_EQ(cap.text(), "");
    EXPECT_THROW(Load::load_resource("asker", s.g, true, "NOPE", "ARE"), Failure);
    EXPECT_EQ(cap.text(), report);
  }
  {
    Log_capture cap;
    // The list is compared without regard to case. An allowed name gives empty bytes and a note in
    // place of the path, with nothing printed.
    Load::allow_missing = {"nope.are"};
    auto r = Load::load_resource("asker", s.g, true, "NOPE", "ARE");
    EXPECT_EQ(r, (std::pair<std::string, std::string>{"", "(resource not found)"}));
    EXPECT_EQ(cap.text(), "");
    // Makes NOPE.ARE a required resource again for the next block.
    Load::allow_missing.clear();
  }
  {
    // Last resort: a file of that name in the working folder.
    ::Test::Temp_dir work;
    ::Test::write_file(work / "NOPE.ARE", "working folder");
    // Declared after the folder, so it is destroyed first and the program has left the folder
    // before it is removed.
    Cwd here(work.path());
    Log_capture cap;
    auto r = Load::load_resource("asker", s.g, true, "NOPE", "ARE");
    EXPECT_EQ(r, (std::pair<std::string, std::string>{"working folder", "NOPE.ARE"}));
  }
}

TEST(LoadResource, NamesWithFoldersAndPlainFiles) {
  Small_game s;
  ::Test::Temp_dir work;
  ::Test::write_file(work / "mymod/x.baf", "plain file");
  ::Test::write_file(work / "mymod/y.baf", "working folder");
  Cwd here(work.path());
  Log_capture cap;
  EXPECT_EQ(Load::load_resource("t", s.g, true, "./mymod/x", "baf"),
            (std::pair<std::string, std::string>{"plain file", "./mymod/x.baf"}));
  // A relative name with a folder part is looked up like any other.
  EXPECT_EQ(Load::load_resource("t", s.g, true, "mymod/y", "baf").second, "mymod/y.baf");
  // A name starting with "./" is taken as a plain file, and its absence surfaces as Varnu_error,
  // where the lookups above end in Failure.
  EXPECT_THROW(Load::load_resource("t", s.g, true, "./mymod/none", "baf"), Varnu_error);
}

TEST(LoadResource, EncryptedTextsAreDecrypted) {
  Small_game s;
  Log_capture cap;
  // The extension decides: the IDS text comes back decrypted, while the ARE keeps its encrypted
  // bytes. FF.IDS holds just two 0xff bytes and passes through unchanged.
  EXPECT_EQ(Load::load_resource("t", s.g, true, "SECRET", "IDS").first, "0 NONE\r\n1 ANY");
  EXPECT_EQ(Load::load_resource("t", s.g, true, "CRYPT", "ARE").first, Xor::encrypt("area"));
  EXPECT_EQ(Load::load_resource("t", s.g, true, "FF", "IDS").first, "\xff\xff"s);
  // From any source, the override folder too.
  s.dir.write("override/loose.2da", Xor::encrypt("2DA V1.0 loose"));
  EXPECT_EQ(Load::load_resource("t", s.g, true, "loose", "2da").first, "2DA V1.0 loose");
}

TEST(LoadResource, TilesetsAreRebuilt) {
  Small_game s;
  Log_capture cap;
  std::string tis = Load::load_resource("t", s.g, true, "TILES", "TIS").first;
  // A header of 24 bytes and two tiles of 5120 make 10264 bytes. The number at offset 8 is the
  // tile count, which was zero in the source file and so must have been filled in.
  ASSERT_EQ(tis.size(), 24u + 2 * 5120);
  EXPECT_EQ(tis.substr(0, 8), "TIS V1  ");
  EXPECT_EQ(Util::int32_of_str_off(tis, 8), 2);
  EXPECT_EQ(tis.substr(24), tis_data(2));

  std::string raw;
  {
    ::Test::Temp_dir out;
    Load::copy_resource(s.g, "TILES", "TIS", out / "t.raw");
    raw = ::Test::read_file(out / "t.raw");
  }
  EXPECT_EQ(raw, tis_data(2));  // streamed without the header
}

TEST(LoadResource, CopyResourceTakesTheArchivedBytes) {
  Small_game s;
  Log_capture cap;
  ::Test::Temp_dir out;
  // The bytes are copied as archived, still encrypted, and the returned path is that of the
  // archive.
  std::string path = Load::copy_resource(s.g, "SECRET", "IDS", out / "s.ids");
  EXPECT_EQ(path, s.dir / "DATA/AREA.BIF");
  EXPECT_EQ(::Test::read_file(out / "s.ids"), Xor::encrypt("0 NONE\r\n1 ANY"));
  // The override copy is not consulted.
  Load::copy_resource(s.g, "AR0602", "ARE", out / "a.are");
  EXPECT_EQ(::Test::read_file(out / "a.are"), "archived area");
}

TEST(LoadResource, FileExistsInGame) {
  Small_game s;
  Log_capture cap;
  // Names on this list load as empty bytes instead of throwing, so a check that only waited for an
  // exception would call them present. The last line on the list shows that the check leaves it as
  // it was.
  Load::allow_missing = {"NOPE.ARE", "EMPTY.ITM"};
  EXPECT_TRUE(Load::file_exists_in_game(s.g, "AR0602.ARE"));
  EXPECT_TRUE(Load::file_exists_in_game(s.g, "empty2.itm"));
  // EMPTY.ITM is in the archive but has no bytes, which counts as absent. One byte, as in
  // EMPTY2.ITM, is enough to exist.
  EXPECT_FALSE(Load::file_exists_in_game(s.g, "EMPTY.ITM"));
  EXPECT_FALSE(Load::file_exists_in_game(s.g, "NOPE.ARE"));
  EXPECT_EQ(Load::allow_missing, (std::vector<std::string>{"NOPE.ARE", "EMPTY.ITM"}));
  EXPECT_EQ(cap.text().find("ERROR"), std::string::npos);
  EXPECT_TRUE(Load::ok_missing("nope.are"));
  // The extension is part of the comparison, so allowing nope.are says nothing about nope.bcs.
  EXPECT_FALSE(Load::ok_missing("nope.bcs"));
}

TEST(LoadResource, CompressedArchives) {
  Load_state st;
  Game_dir dir;
  // bifc_of uses blocks of 64 bytes, so these 3000 bytes spread over at least 47 of them and
  // reading the resource has to join many blocks.
  std::string big(3000, 'q');
  dir.add_biff("data/plain.bif", {{"BIG.ITM", big}, {"SMALL.SPL", "small"}});
  // Replace the archive by its block-compressed form: same directory.
  const std::string plain = ::Test::read_file(dir / "data/plain.bif");
  dir.write("data/plain.bif", bifc_of(plain));
  dir.basic();
  Load::game_paths = {dir.path()};
  Log_capture cap;
  Load::game g = Load::load_game();
  EXPECT_EQ(Load::load_resource("t", g, true, "BIG", "ITM").first, big);
  EXPECT_EQ(Load::load_resource("t", g, true, "SMALL", "SPL").first, "small");
}

TEST(LoadResource, CbfArchivesAreDecompressedIntoTheCache) {
  Load_state st;
  Game_dir dir;
  dir.add_biff("data/x.bif", {{"ONE.BCS", "script one"}});
  const std::string plain = ::Test::read_file(dir / "data/x.bif");
  // Only the .cbf form remains, while the index still asks for the .bif name.
  std::filesystem::remove(dir / "data/x.bif");
  dir.write("data/x.cbf", cbf_of(plain));
  std::filesystem::create_directories(dir / "cache/data");
  dir.basic();
  Load::game_paths = {dir.path()};
  Log_capture cap;
  Load::game g = Load::load_game();
  EXPECT_EQ(Load::load_resource("t", g, true, "ONE", "BCS").first, "script one");
  const std::string out = dir.path() + "/cache/DATA/X.BIF";
  // The decompressed copy goes below cache under its index name and is recorded in cache_files.
  // The folder on disk is lower case, hence Case_ins::fix when the file is read back.
  EXPECT_EQ(Load::cache_files, std::vector<std::string>{out});
  EXPECT_EQ(::Test::read_file(Case_ins::fix(out)), plain);
  EXPECT_NE(cap.text().find("decompressed bif file " + std::to_string(plain.size()) + " bytes\n"),
            std::string::npos);
  const std::string before = cap.text();
  EXPECT_EQ(Load::load_resource("t", g, true, "ONE", "BCS").first, "script one");
  EXPECT_EQ(cap.text(), before);  // the open archive is reused
}

TEST(LoadResource, IndexNamesNeverLeaveTheGameFolder) {
  Load_state st;
  Game_dir dir;
  dir.add_biff("data/x.bif", {{"ONE.BCS", "inside"}});
  // Point the index at archives outside the game folder.
  for (const std::string bad : {"..:x.bif", "data\\..\\..\\x.bif", "\\tmp\\x.bif", ":tmp:x.bif"}) {
    Key::key k = dir.key;
    // Colons and backslashes separate folders in index names: "..:x.bif" means ../x.bif and
    // ":tmp:x.bif" means /tmp/x.bif.
    k.biffs[0].filename = bad;
    dir.key = k;
    dir.basic();
    Load::game_paths = {dir.path()};
    Log_capture cap;
    Load::game g = Load::load_game();
    try {
      Load::load_resource("t", g, true, "ONE", "BCS");
      ADD_FAILURE() << bad;
    } catch (const Failure& e) {
      EXPECT_NE(std::string(e.what()).find("leaves the game folder"), std::string::npos);
    }
    // The name is refused before any archive is opened and recorded.
    EXPECT_TRUE(g.loaded_biffs.empty());
  }
  EXPECT_TRUE(Load::index_name_is_safe("DATA/AREA.BIF"));
  // The part "..x.bif" merely begins with two dots; only a part that is exactly ".." climbs out of
  // a folder.
  EXPECT_TRUE(Load::index_name_is_safe("data:..x.bif"));
  EXPECT_FALSE(Load::index_name_is_safe(""));
  EXPECT_FALSE(Load::index_name_is_safe("a/../b"));
}

TEST(LoadResource, AnArchiveIsTakenByItsOwnNameBeforeLookalikes) {
  Load_state st;
  Game_dir dir;
  // Other archives whose names the index's name "X.BIF", read as a pattern,
  // also matches; whatever the listing order, the real one is opened.
  for (const char* other : {"x.bif.old", "XABIF", "x.bif~"}) {
    dir.add_biff(other, {{"ONE.BCS", "wrong archive"}});
    // Drops the lookalike from the index, which must list just the real archive.
    dir.key = Key::null_key();
  }
  dir.add_biff("x.bif", {{"ONE.BCS", "right archive"}});
  dir.basic();
  Load::game_paths = {dir.path()};
  Log_capture cap;
  Load::game g = Load::load_game();
  EXPECT_EQ(Load::load_resource("t", g, true, "ONE", "BCS").first, "right archive");
  // Open archives are keyed by their index name, X.BIF, while the record keeps the path as spelled
  // on disk.
  EXPECT_EQ(g.loaded_biffs.at("X.BIF").filename, dir.path() + "/x.bif");
}

TEST(LoadResource, ArchivesAreLookedForInTheCdFoldersFirst) {
  Load_state st;
  Game_dir dir;
  dir.add_biff("data/cd.bif", {{"ONE.BCS", "from the game folder"}});
  const std::string plain = ::Test::read_file(dir / "data/cd.bif");
  dir.basic();
  Load::game_paths = {dir.path()};
  Log_capture cap;
  Load::game g = Load::load_game();
  // A copy of the same archive, with other contents, in a CD folder.
  Game_dir cd;
  // The two trailing spaces bring this text to 20 bytes, the length of the one in the game folder,
  // so both archives have the same layout and the index fits either.
  cd.add_biff("data/cd.bif", {{"ONE.BCS", "from the CD folder  "}});
  // Added after loading, because load_game fills the list, and at the front so that it is tried
  // before the others.
  g.cd_paths.insert(g.cd_paths.begin(), cd.path());
  EXPECT_EQ(Load::load_resource("t", g, true, "ONE", "BCS").first, "from the CD folder  ");
  EXPECT_NE(cap.text().find("BIFF may be in hard-drive CD-path [" + cd.path() + "/DATA/CD.BIF]\n"),
            std::string::npos);
  ASSERT_EQ(g.loaded_biffs.count("DATA/CD.BIF"), 1u);
  EXPECT_EQ(g.loaded_biffs.at("DATA/CD.BIF").filename, cd.path() + "/DATA/CD.BIF");
}

TEST(LoadResource, DamagedCbfArchiveLeavesNoCopy) {
  Load_state st;
  Game_dir dir;
  dir.add_biff("data/x.bif", {{"ONE.BCS", std::string(5000, 's')}});
  const std::string plain = ::Test::read_file(dir / "data/x.bif");
  std::filesystem::remove(dir / "data/x.bif");
  const std::string cbf = cbf_of(plain);
  dir.write("data/x.cbf", cbf.substr(0, cbf.size() - 40));  // the stream cut short
  std::filesystem::create_directories(dir / "cache/data");
  dir.basic();
  Load::game_paths = {dir.path()};
  Log_capture cap;
  Load::game g = Load::load_game();
  EXPECT_THROW(Load::load_resource("t", g, true, "ONE", "BCS"), Cbif::Error);
  // A failed decompression must leave no trace. A half-written copy left in the cache could be
  // taken for a complete archive by a later lookup, so the file is gone and neither list mentions
  // it.
  EXPECT_TRUE(Load::cache_files.empty());
  EXPECT_FALSE(::Test::exists(Case_ins::fix(dir.path() + "/cache/DATA/X.BIF")));
  EXPECT_TRUE(g.loaded_biffs.empty());
}
