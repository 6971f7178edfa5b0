/*
 * Checks the KEY index: reading and writing its bytes, finding resources by name and extension,
 * listing them and removing archives. Most cases build an index in memory with make_key, and many
 * pass it through marshal_key and load_key so that reader and writer are tested against each
 * other; a separate case fixes the byte positions. Resources refer to an archive by its position
 * in the archive list, which is why removing one must renumber the rest. Log_capture collects the
 * messages that loading, saving and removing write, either to compare them or to keep them off the
 * test output.
 */
#include "core/key.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/util.h"
#include "core/util_file.h"
#include "log_capture.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

using ::Test::error_of;

Key::key make_key(std::vector<Key::biff_entry> biffs, std::vector<Key::resource> res) {
  Key::key k;
  k.biffs = std::move(biffs);
  k.resources = std::move(res);
  // Lookups need this table, and it is derived from the resources, so it must be built after they
  // are in place. It reads k.resources because res has been moved from by now.
  k.resource_table = Key::build_table(k.resources);
  return k;
}

// Round-trips through the file format, as the program sees an index.
Key::key reread(const Key::key& k) {
  // Stays alive until the return value has been made, so the message load_key logs is captured
  // too.
  Log_capture quiet;
  return Key::load_key("CHITIN.KEY", Key::marshal_key(k));
}


std::string collect(const std::function<void(const Key::printer&)>& f) {
  std::string out;
  // Pieces are joined with nothing between them, so the newlines in the expected texts are the
  // ones the listing itself sends.
  f([&](const std::string& line) { out += line; });
  return out;
}

// Archives are given as length, name and locations; resources as name, type code, file index,
// tileset index and archive number. The two AR0602 entries of type 1010 are deliberate duplicates,
// the one of type 1003 uses its tileset index, and 999 is a code with no registered extension.
Key::key sample() {
  return make_key({{1000, "DATA\\AREA.BIF", 1}, {20, "DATA:B.BIF", 4}},
                  {{"AR0602", 1010, 3, 0, 0},
                   {"SPWI101", 1006, 0, 0, 1},
                   {"AR0602", 1010, 7, 0, 1},
                   {"AR0602", 1003, 0, 2, 0},
                   {"ODD", 999, 5, 0, 1}});
}

}  // namespace

TEST(Key, TypeTable) {
  struct {
    const char* ext;
    int code;
  } table[] = {{"2DA", 1012}, {"ARE", 1010}, {"BAH", 1100}, {"BAM", 1000}, {"BCS", 1007},
               {"BIO", 1022}, {"BMP", 1},    {"BS", 1017},  {"CHR", 1018}, {"CHU", 1002},
               {"CRE", 1009}, {"DLG", 1011}, {"EFF", 1016}, {"GAM", 1013}, {"IDS", 1008},
               {"INI", 2050}, {"ITM", 1005}, {"MOS", 1004}, {"MVE", 2},    {"PLT", 6},
               {"PRO", 1021}, {"SPL", 1006}, {"SRC", 2051}, {"STO", 1014}, {"TIS", 1003},
               {"VEF", 1020}, {"VVC", 1019}, {"WAV", 4},    {"WED", 1001}, {"WFX", 5},
               {"WMP", 1015}};
  // Extensions are accepted in either case, but the way back from a code gives upper case.
  for (const auto& t : table) {
    EXPECT_EQ(Key::key_of_ext(false, t.ext), t.code) << t.ext;
    EXPECT_EQ(Key::key_of_ext(false, Util::lowercase(t.ext)), t.code) << t.ext;
    EXPECT_EQ(Key::ext_of_key(t.code), t.ext);
  }
  // A code without an extension becomes 0x and its upper-case hex digits, with no padding: 999
  // gives 0x3E7.
  EXPECT_EQ(Key::ext_of_key(999), "0x3E7");
  EXPECT_EQ(Key::ext_of_key(0), "0x0");
  EXPECT_EQ(Key::ext_of_key(0xABCD), "0xABCD");
}

TEST(Key, UnknownExtension) {
  {
    Log_capture log;
    // The first argument only decides whether the failure is logged; Not_found is thrown either
    // way. The logged extension is upper-cased.
    EXPECT_THROW(Key::key_of_ext(false, "xyz"), Not_found);
    EXPECT_EQ(log.text(), "");
  }
  Log_capture log;
  EXPECT_THROW(Key::key_of_ext(true, "xyz"), Not_found);
  EXPECT_EQ(log.text(), "ERROR: unknown resource extension [XYZ]\n");
}

TEST(Key, WritesTheDocumentedLayout) {
  // The offsets below follow from these entries: 24 bytes of header, two 12-byte archive entries
  // up to 48, names of 6 and 11 bytes with their zeros up to 65, then two 14-byte resource entries
  // up to 93.
  Key::key k = make_key({{5, "A.BIF", 1}, {6, "DATA:B.BIF", 2}},
                        {{"ABC", 1007, 1, 0, 0}, {"LONGNAME9", 1003, 0, 3, 1}});
  std::string b = Key::marshal_key(k);
  EXPECT_EQ(b.substr(0, 8), "KEY V1  ");
  EXPECT_EQ(Util::int32_of_str_off(b, 8), 2);
  EXPECT_EQ(Util::int32_of_str_off(b, 12), 2);
  EXPECT_EQ(Util::int32_of_str_off(b, 16), 24);
  EXPECT_EQ(Util::int32_of_str_off(b, 20), 65);
  // Archive entries: length, name offset, name length with its zero, flags.
  EXPECT_EQ(Util::int32_of_str_off(b, 24), 5);
  EXPECT_EQ(Util::int32_of_str_off(b, 28), 48);
  EXPECT_EQ(Util::short_of_str_off(b, 32), 6);
  EXPECT_EQ(Util::short_of_str_off(b, 34), 1);
  EXPECT_EQ(Util::int32_of_str_off(b, 40), 54);
  EXPECT_EQ(Util::short_of_str_off(b, 44), 11);
  EXPECT_EQ(b.substr(48, 17), "A.BIF\0DATA:B.BIF\0"s);
  // Resource entries: padded and cut names, type, locator.
  EXPECT_EQ(b.substr(65, 8), "ABC\0\0\0\0\0"s);
  EXPECT_EQ(Util::short_of_str_off(b, 73), 1007);
  EXPECT_EQ(Util::int32_of_str_off(b, 75), 1);
  EXPECT_EQ(b.substr(79, 8), "LONGNAME");
  // The locator packs three numbers: the file index in the low 14 bits, the tileset index in the
  // next 6 and the archive number from bit 20. Here the file index is 0, the tileset index 3 and
  // the archive 1.
  EXPECT_EQ(Util::int32_of_str_off(b, 89), (3 << 14) | (1 << 20));
  EXPECT_EQ(b.size(), 65u + 28u);

  Key::key back = reread(k);
  // A name field holds eight bytes, so the ninth character is lost on writing and does not come
  // back.
  EXPECT_EQ(back.resources[1].res_name, "LONGNAME");
  EXPECT_EQ(back.resources[1].tileset_index, 3);
  EXPECT_EQ(back.resources[1].biff_index, 1);
}

TEST(Key, ReadAndWrittenBackByteIdentical) {
  std::vector<Key::resource> res;
  // Every seventh resource has the unregistered code 999, which must keep its number through the
  // round trip. All names are upper case already, because the reader upper-cases them and the
  // comparison below would fail otherwise.
  for (int i = 0; i < 300; ++i)
    res.push_back({Util::sprintf("R%05d", i), i % 7 == 0 ? 999 : 1000 + i % 23, i % 16384,
                   i % 64, i % 3});
  // The largest value that each of the type, file index and tileset index fields can hold: 16, 14
  // and 6 bits. In the next line the length -1 must keep its sign, while the location value 0xFFFF
  // must come back as 65535.
  res.push_back({"MAXED", 0xFFFF, 0x3FFF, 0x3F, 2});
  Key::key k = make_key({{123456, "DATA\\X.BIF", 1}, {0, "Y.BIF", 0xFFFF}, {-1, "MOVIES:Z.BIF", 2}},
                        res);
  std::string first = Key::marshal_key(k);
  Log_capture log;
  Key::key back = Key::load_key("chitin.key", first);
  EXPECT_EQ(log.text(), "[chitin.key] 3 BIFFs, 301 resources\n");
  EXPECT_EQ(Key::marshal_key(back), first);
  EXPECT_EQ(back.resources, k.resources);
  EXPECT_EQ(back.biffs, k.biffs);
}

TEST(Key, ReaderUpperCasesAndAcceptsAnyOffsets) {
  // Tables placed after the names, names lower-case with padding: as other
  // tools write them.
  std::string b = "KEY V1  "s;
  Util::add_int(b, 1);
  Util::add_int(b, 1);
  Util::add_int(b, 40);  // archive entries
  Util::add_int(b, 52);  // resource entries
  // Twelve bytes of name and four zeros fill the 16-byte field, so the archive entry starts at 24
  // + 16 = 40 and the resource entry at 40 + 12 = 52, as the header says.
  b += "data\\\xe9t\xe9.bif\0\0\0\0"s;  // name at 24, field of 16 bytes
  Util::add_int(b, 77);
  Util::add_int(b, 24);
  Util::add_short(b, 16);
  Util::add_short(b, 3);
  // The name ends at the first zero; the bytes after it only fill the field to eight and must not
  // show up in the result.
  b += "ab\xe7\0zzzz"s;
  Util::add_short(b, 1011);
  // File index 2 in archive 1. The index has only archive 0, yet the entry is still read and kept.
  Util::add_int(b, 2 | (1 << 20));
  Log_capture quiet;
  Key::key k = Key::load_key("x", b);
  ASSERT_EQ(k.biffs.size(), 1u);
  // Upper-casing covers the Latin-1 letters as well: byte E9 becomes C9, and in the resource name
  // E7 becomes C7.
  EXPECT_EQ(k.biffs[0].filename, "DATA\\\xc9T\xc9.BIF");
  EXPECT_EQ(k.biffs[0].length, 77);
  EXPECT_EQ(k.biffs[0].locations, 3);
  EXPECT_EQ(k.resources[0], (Key::resource{"AB\xc7", 1011, 2, 0, 1}));
}

TEST(Key, Lookups) {
  Key::key k = reread(sample());
  // The later of two equal entries wins; the listing shows both.
  EXPECT_EQ(Key::find_resource(k, "AR0602", "ARE").file_index, 7);
  EXPECT_EQ(Key::find_resource(k, "ar0602", "are").file_index, 7);
  EXPECT_EQ(Key::find_resource(k, "Ar0602", "TIS").tileset_index, 2);
  // 0x3F2 is 1010, the code of ARE. A code that has an extension is found by that extension only,
  // not by its hex form.
  EXPECT_THROW(Key::find_resource(k, "AR0602", "0x3F2"), Not_found);
  EXPECT_THROW(Key::find_resource(k, "AR0603", "ARE"), Not_found);
  // Unregistered codes are found by their hexadecimal form.
  EXPECT_EQ(Key::find_resource(k, "ODD", "0x3E7").file_index, 5);
  // Upper-casing a query gives 0X3E7, which is not the stored form.
  EXPECT_THROW(Key::find_resource(k, "odd", "0x3E7"), Not_found);
  EXPECT_EQ(collect([&](const Key::printer& p) { Key::list_key(k, p); }),
            "AR0602.ARE\nSPWI101.SPL\nAR0602.ARE\nAR0602.TIS\nODD.0x3E7\n");
  EXPECT_EQ(Key::list_of_key_resources(k),
            (std::vector<std::string>{"AR0602.ARE", "SPWI101.SPL", "AR0602.ARE", "AR0602.TIS",
                                      "ODD.0x3E7"}));
}

TEST(Key, ArchiveOfAResource) {
  Key::key k = reread(sample());
  // The result is the archive path, the file index and the tileset index. Both the backslash and
  // the colon of the stored name come back as a slash.
  EXPECT_EQ(Key::bif_of_resource(k, "ar0602", "tis"), std::make_tuple("DATA/AREA.BIF"s, 0, 2));
  EXPECT_EQ(Key::bif_of_resource(k, "SPWI101", "SPL"), std::make_tuple("DATA/B.BIF"s, 0, 0));
  EXPECT_THROW(Key::bif_of_resource(k, "NONE", "SPL"), Not_found);
  // An entry naming an archive the index does not have is missing from the
  // archives, and the error says which number it gave.
  Key::key bad = make_key({{1, "A.BIF", 1}}, {{"X", 1007, 0, 0, 5}});
  // Passes only if No_archive, caught by its own type below, also counts as a Not_found, so
  // callers that handle a missing resource handle this case too.
  EXPECT_THROW(Key::bif_of_resource(bad, "X", "BCS"), Not_found);
  try {
    Key::bif_of_resource(bad, "X", "BCS");
  } catch (const Key::No_archive& e) {
    EXPECT_EQ(e.detail(), "resource [X.BCS] names archive 5, but the index lists only 1 archives");
  }
}

TEST(Key, ArchivePresenceNormalisesBothSides) {
  struct {
    const char* stored;
    const char* query;
    bool found;
  } cases[] = {
      {"DATA\\AREA.BIF", "data/area.bif", true},  // as the games' own tools write it
      {"DATA\\AREA.BIF", "data\\area.bif", true},
      {"DATA:AREA.BIF", "data/area.bif", true},
      {"data/area.bif", "DATA:AREA.BIF", true},
      {"AREA.BIF", "area.bif", true},
      {"DATA\\AREA.BIF", "area.bif", false},
      {"DATA\\AREA.BIF", "data/area2.bif", false},
  };
  for (const auto& c : cases) {
    // The archive looked for comes second, so the search has to go past a name that does not
    // match. The directory is part of the name: area.bif alone does not find DATA\AREA.BIF.
    Key::key k = make_key({{1, "OTHER.BIF", 1}, {1, c.stored, 1}}, {});
    EXPECT_EQ(Key::bif_exists_in_key(k, c.query), c.found) << c.stored << " ? " << c.query;
  }
  // Slashes and colons both become backslashes; the case of the letters is left alone.
  EXPECT_EQ(Key::key_path_of("data/sub:x\\y.bif"), "data\\sub\\x\\y.bif");
}

TEST(Key, ListingFormats) {
  Key::key k = reread(sample());
  EXPECT_EQ(collect([&](const Key::printer& p) { Key::list_biff(k, p); }),
            "[DATA\\AREA.BIF]\t     1000 bytes,   1 locations\n"
            "[DATA:B.BIF]\t       20 bytes,   4 locations\n");
  // The resource name is padded to eight characters before the dot. The index shown for a TIS
  // entry is its tileset index, here 2, and for the others the file index.
  EXPECT_EQ(collect([&](const Key::printer& p) {
              Key::list_biff_contents(k, p, {"DATA\\AREA.BIF"});
            }),
            "[DATA\\AREA.BIF] contains   AR0602.ARE at index 3\n"
            "[DATA\\AREA.BIF] contains   AR0602.TIS at index 2\n");
  // Names are compared exactly as stored.
  EXPECT_EQ(collect([&](const Key::printer& p) {
              Key::list_biff_contents(k, p, {"data\\area.bif", "DATA/B.BIF"});
            }),
            "");
  EXPECT_EQ(collect([&](const Key::printer& p) { Key::list_biff_contents(k, p, {"DATA:B.BIF"}); }),
            "[DATA:B.BIF] contains  SPWI101.SPL at index 0\n"
            "[DATA:B.BIF] contains   AR0602.ARE at index 7\n"
            "[DATA:B.BIF] contains      ODD.0x3E7 at index 5\n");
}

TEST(Key, RemoveBiff) {
  std::vector<Key::resource> res;
  // Archive b gets b + 3 resources, so the three hold 3, 4 and 5, twelve in all. Removing the
  // middle one must drop 4 and leave 8.
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < b + 3; ++i) res.push_back({Util::sprintf("B%dR%d", b, i), 1007, i, 0, b});
  Key::key k = make_key({{1, "A.BIF", 1}, {2, "DATA\\B.BIF", 1}, {3, "C.BIF", 1}}, res);
  Log_capture log;
  Key::key r = Key::remove_biff(k, "data\\b.bif");
  EXPECT_EQ(log.text(), "Removing references to 4 resources in [DATA\\B.BIF]\n");
  ASSERT_EQ(r.biffs.size(), 2u);
  EXPECT_EQ(r.biffs[1].filename, "C.BIF");
  ASSERT_EQ(r.resources.size(), 8u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.resources[i].biff_index, 0);
  // These five belonged to archive 2, which moves to position 1 once archive 1 is gone. With the
  // old number they would point past the end of the table.
  for (int i = 3; i < 8; ++i) EXPECT_EQ(r.resources[i].biff_index, 1);
  EXPECT_EQ(r.resources[3].res_name, "B2R0");
  EXPECT_EQ(std::get<0>(Key::bif_of_resource(r, "B2R4", "BCS")), "C.BIF");
  EXPECT_THROW(Key::find_resource(r, "B1R0", "BCS"), Not_found);
  // The input is unchanged.
  EXPECT_EQ(k.biffs.size(), 3u);
  EXPECT_EQ(k.resources.size(), 12u);
}

TEST(Key, RemoveBiffMissing) {
  Key::key k = make_key({{1, "A.BIF", 1}}, {{"X", 1007, 0, 0, 0}});
  // error_of turns the thrown exception into text, so type and message are checked together.
  EXPECT_EQ(error_of([&] { Key::remove_biff(k, "B.BIF"); }),
            "Failure(\"BIFF not found in KEY (try --list-biffs)\")");
  // The name must match whole, separators included.
  EXPECT_THROW(Key::remove_biff(k, "DATA\\A.BIF"), Failure);
}

TEST(Key, FieldsThatDoNotFitAreRefusedBeforeWriting) {
  // Each index has one value just past, or beyond, what its field can store: 0x4000 needs 15 bits
  // where 14 are kept, tileset index 64 needs 7 where 6 are kept, and archive number 4096 needs 13
  // where 12 are kept.
  struct {
    const char* what;
    Key::key k;
  } cases[] = {
      {"file index", make_key({{1, "A.BIF", 1}}, {{"X", 1007, 0x4000, 0, 0}})},
      {"tileset index", make_key({{1, "A.BIF", 1}}, {{"X", 1003, 0, 64, 0}})},
      {"archive number", make_key({{1, "A.BIF", 1}}, {{"X", 1007, 0, 0, 4096}})},
      {"negative file index", make_key({{1, "A.BIF", 1}}, {{"X", 1007, -1, 0, 0}})},
      {"type code", make_key({{1, "A.BIF", 1}}, {{"X", 0x10000, 0, 0, 0}})},
      {"location flags", make_key({{1, "A.BIF", 0x10000}}, {})},
      {"archive length", make_key({{std::int64_t{1} << 33, "A.BIF", 1}}, {})},
  };
  ::Test::Temp_dir dir;
  // The file exists beforehand so that a refused save can be seen to leave its contents alone.
  std::string path = dir / "CHITIN.KEY";
  ::Test::write_file(path, "old contents");
  for (auto& c : cases) {
    EXPECT_THROW(Key::marshal_key(c.k), Failure) << c.what;
    // An archive number past the table names no archive: such an entry is
    // left out of the file rather than refused.
    if (std::string(c.what) == "archive number") continue;
    EXPECT_THROW(Key::save_key(c.k, path), Failure) << c.what;
    EXPECT_EQ(::Test::read_file(path), "old contents") << c.what;
  }
  EXPECT_EQ(error_of([&] { Key::marshal_key(cases[0].k); }),
            "Failure(\"cannot write KEY: resource X.BCS has file index 16384, but the index "
            "holds at most 16383\")");
}

TEST(Key, SaveKeyReplacesTheFileWhole) {
  ::Test::Temp_dir dir;
  std::string path = dir / "CHITIN.KEY";
  ::Test::write_file(path, std::string(5000, 'x'));
  // All resources here name an archive that exists, so saving drops none and the file must equal
  // marshal_key's output.
  Key::key k = sample();
  Log_capture log;
  Key::save_key(k, path);
  EXPECT_EQ(log.text(), "KEY saved (2 biffs, 5 resources)\n");
  EXPECT_EQ(::Test::read_file(path), Key::marshal_key(k));
  // Nothing else is left beside it.
  int entries = 0;
  // Counts the directory entries apart from the two dot names; a temporary file left behind would
  // make it two.
  for (const auto& name : Util::list_of_files_in_directory(dir.path()))
    if (name != "." && name != "..") ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Key, SaveKeyToAChannelClosesIt) {
  ::Test::Temp_dir dir;
  std::string path = dir / "out.key";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Util::Out_channel out(f, path);
  Log_capture quiet;
  Key::save_key(sample(), out);
  // save_key closes the channel itself, which is why the test never does. The file is read back
  // only after that, when buffered bytes have reached it.
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(::Test::read_file(path), Key::marshal_key(sample()));
}

TEST(Key, DamagedIndexes) {
  std::string good = Key::marshal_key(sample());
  // Returns a copy of the good index with one 32-bit field replaced. Offsets 8 and 12 are the
  // archive and resource counts, 16 and 20 the table offsets, and 28 the name offset in the first
  // archive entry.
  auto with_int = [&](std::int64_t off, std::int64_t v) {
    std::string b = good;
    Util::write_int(b, off, v);
    return b;
  };
  // Only a bad signature is a Failure; damage behind it is an Invalid_argument. The extreme values
  // must not wrap round: 0x7FFFFFFF resources of 14 bytes need far more than 32 bits, and an
  // offset of -14 would put the second entry at 0.
  struct {
    const char* what;
    std::string bytes;
    const char* printed;
  } cases[] = {
      {"short", "KEY V1 ", "Failure(\"not a valid KEY file (wrong sig)\")"},
      {"other signature", "KEY V2  " + good.substr(8), "Failure(\"not a valid KEY file (wrong sig)\")"},
      {"header cut", good.substr(0, 20), "Invalid_argument(\"index out of bounds\")"},
      {"resources cut", good.substr(0, good.size() - 1), "Invalid_argument(\"index out of bounds\")"},
      {"huge resource count", with_int(12, 0x7FFFFFFF), "Invalid_argument(\"index out of bounds\")"},
      {"negative resource count", with_int(12, -1), "Invalid_argument(\"index out of bounds\")"},
      {"huge archive count", with_int(8, 0x7FFFFFFF), "Invalid_argument(\"index out of bounds\")"},
      {"negative archive count", with_int(8, -5), "Invalid_argument(\"index out of bounds\")"},
      {"resource offset past end", with_int(20, 0x7FFFFFF0), "Invalid_argument(\"index out of bounds\")"},
      {"negative resource offset", with_int(20, -14), "Invalid_argument(\"index out of bounds\")"},
      {"archive offset past end", with_int(16, 0x7FFFFFF0), "Invalid_argument(\"index out of bounds\")"},
      {"name offset past end", with_int(28, 0x7FFFFFFF), "Invalid_argument(\"index out of bounds\")"},
      {"negative name offset", with_int(28, -3), "Invalid_argument(\"index out of bounds\")"},
  };
  for (const auto& c : cases) {
    Log_capture quiet;
    EXPECT_EQ(error_of([&] { Key::load_key("K", c.bytes); }), c.printed) << c.what;
  }
}

TEST(Key, OffsetsOfEmptyTablesAreNeverRead) {
  // With both counts zero there is nothing to read at these offsets, so values like those refused
  // in the damaged indexes above are accepted.
  struct {
    const char* what;
    std::int64_t archive_offset, resource_offset;
  } cases[] = {
      {"both past the end", 0x7FFFFFF0, 0x7FFFFFF0},
      {"both negative", -1, -14},
      {"both zero", 0, 0},
  };
  for (const auto& c : cases) {
    std::string b = "KEY V1  "s;
    Util::add_int(b, 0);
    Util::add_int(b, 0);
    Util::add_int(b, c.archive_offset);
    Util::add_int(b, c.resource_offset);
    Log_capture quiet;
    Key::key k;
    EXPECT_NO_THROW(k = Key::load_key("K", b)) << c.what;
    EXPECT_TRUE(k.biffs.empty() && k.resources.empty()) << c.what;
  }
}

TEST(Key, NullKey) {
  Key::key k = Key::null_key();
  EXPECT_TRUE(k.biffs.empty());
  EXPECT_TRUE(k.resources.empty());
  EXPECT_THROW(Key::find_resource(k, "A", "BCS"), Not_found);
  EXPECT_FALSE(Key::bif_exists_in_key(k, "A.BIF"));
  // The header alone: both counts are zero and both table offsets are 0x18, which is 24, the end
  // of the header.
  EXPECT_EQ(Key::marshal_key(k), "KEY V1  \0\0\0\0\0\0\0\0\x18\0\0\0\x18\0\0\0"s);
}

TEST(Key, AssocRegistersBothDirections) {
  // The registration is not tied to any one index and outlives this test, so it uses a code and an
  // extension that the type table test does not contain.
  Key::assoc("ZZT", 0x7777);
  EXPECT_EQ(Key::key_of_ext(false, "zzt"), 0x7777);
  EXPECT_EQ(Key::ext_of_key(0x7777), "ZZT");
}

// A real game folder ships an index whose resources name archives past its
// archive table. They are reported once when read, found in no archive,
// listed under no archive, and never taken over by an archive that is added
// or renumbered: they are dropped whenever the index is written or changed.
TEST(Key, EntriesThatNameNoArchive) {
  Key::key wide = make_key({{1, "A.BIF", 1}, {2, "B.BIF", 1}, {3, "C.BIF", 1}, {4, "D.BIF", 1},
                            {5, "E.BIF", 1}, {6, "F.BIF", 1}, {7, "G.BIF", 1}, {8, "H.BIF", 1}},
                           {{"INA", 1007, 0, 0, 0}, {"LOST1", 1007, 0, 0, 2}, {"INB", 1007, 1, 0, 1},
                            {"LOST2", 1005, 3, 0, 7}});
  // Written while all eight archives exist, so the bytes do contain the entries for archives 2 and
  // 7.
  std::string file = Key::marshal_key(wide);
  // With the archive count cut to 2, the entries of archives 2 and 7 point
  // past the table.
  Util::write_int(file, 8, 2);
  Key::key k;
  {
    Log_capture log;
    k = Key::load_key("CHITIN.KEY", file);
    EXPECT_NE(log.text().find("WARNING: 2 resources in [CHITIN.KEY] name no archive\n"), std::string::npos)
        << log.text();
  }
  // Reading keeps the entries that name no archive and only counts and reports them. Dropping them
  // is left to saving and removing.
  EXPECT_EQ(k.resources.size(), 4u);
  EXPECT_EQ(Key::count_without_archive(k), 2);
  EXPECT_THROW(Key::bif_of_resource(k, "LOST1", "BCS"), Not_found);
  EXPECT_EQ(std::get<0>(Key::bif_of_resource(k, "INB", "BCS")), "B.BIF");
  EXPECT_EQ(collect([&](const Key::printer& p) { Key::list_biff_contents(k, p, {"B.BIF", "A.BIF"}); }),
            "[B.BIF] contains      INB.BCS at index 1\n[A.BIF] contains      INA.BCS at index 0\n");

  Log_capture log;
  // Removing archive 0 moves B.BIF to number 0 and must not hand number 1
  // (once B's) to anything: LOST1 (number 2) would become 1.
  Key::key r = Key::remove_biff(k, "A.BIF");
  EXPECT_NE(log.text().find("WARNING: dropping 2 resources that name no archive from the index\n"),
            std::string::npos)
      << log.text();
  ASSERT_EQ(r.resources.size(), 1u);
  EXPECT_EQ(r.resources[0].res_name, "INB");
  // INB was in archive 1 and follows its archive to position 0. It is the only entry left, as INA
  // goes with its archive and both LOST entries are dropped.
  EXPECT_EQ(r.resources[0].biff_index, 0);
  EXPECT_THROW(Key::find_resource(r, "LOST1", "BCS"), Not_found);

  // Written, the index leaves them out.
  ::Test::Temp_dir dir;
  Key::save_key(k, dir / "CHITIN.KEY");
  // Loads the saved file and sends it through one more round trip; INA and INB are what remains.
  Key::key w = reread(Key::load_key("x", ::Test::read_file(dir / "CHITIN.KEY")));
  EXPECT_EQ(w.resources.size(), 2u);
  EXPECT_EQ(Key::count_without_archive(w), 0);
}

// Archives given to the contents listing are listed in the order given,
// whatever the order of their resources in the index.
TEST(Key, ContentsListingFollowsTheNamesGiven) {
  // The resources alternate between the archives to show that the listing is grouped by the names
  // asked for. B.BIF is asked for twice but listed once, at its first place.
  Key::key k = make_key({{1, "A.BIF", 1}, {2, "B.BIF", 1}},
                        {{"A1", 1007, 0, 0, 0}, {"B1", 1007, 0, 0, 1}, {"A2", 1007, 1, 0, 0}});
  EXPECT_EQ(collect([&](const Key::printer& p) { Key::list_biff_contents(k, p, {"B.BIF", "A.BIF", "B.BIF"}); }),
            "[B.BIF] contains       B1.BCS at index 0\n"
            "[A.BIF] contains       A1.BCS at index 0\n"
            "[A.BIF] contains       A2.BCS at index 1\n");
}

// Archive entries that point at the same name in the file share one copy of
// it: an index of thousands of entries claiming one long name stays small.
TEST(Key, ArchivesNamingTheSameBytesShareThem) {
  // With a copy for each entry, 2000 names of 60000 bytes would take about 120 MB, while the file
  // itself is under 100 KB.
  const int n = 2000;
  std::string big = "KEY V1  ";
  Util::add_int(big, n);
  Util::add_int(big, 0);
  Util::add_int(big, 24 + 60001);  // the archive entries follow the one name
  Util::add_int(big, 0);
  big += std::string(60000, 'n') + '\0';
  for (int i = 0; i < n; ++i) {
    Util::add_int(big, 1);
    Util::add_int(big, 24);
    // The length includes the closing zero. 60001 is above 32767, so this also needs the field to
    // be read as unsigned.
    Util::add_short(big, 60001);
    Util::add_short(big, 1);
  }
  Log_capture quiet;
  Key::key k = Key::load_key("x", big);
  ASSERT_EQ(k.biffs.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(k.biffs[0].filename, std::string(60000, 'N'));
  // Comparing the text would pass with separate copies too, so the check asks about shared
  // storage. The name was lower case in the file, so the sharing must also survive the
  // upper-casing.
  for (const auto& b : k.biffs) EXPECT_TRUE(b.filename.shares_with(k.biffs[0].filename));
}
