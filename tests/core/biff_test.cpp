/*
 * Tests how BIF archives are built, opened, read and decompressed, and how the KEY index changes
 * with them. Many tests fill a Fixture with loose files, pack them with build or save_biff, and
 * compare what is extracted with the recorded contents. Others change header fields of a good
 * archive and check the error and the log text. Case_ins::forget_all is called after files are
 * written directly, so that the code under test looks at the folder afresh. A Log_capture collects
 * the log while it is in scope, either to be checked or to keep the test quiet.
 */
#include "core/biff.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/case_ins.h"
#include "core/cbif.h"
#include "core/key.h"
#include "core/util.h"
#include "core/util_file.h"
#include "log_capture.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

using ::Test::error_of;

// Bytes that differ at every position, so misplaced ranges show.
std::string pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  // The same seed gives the same bytes, which the tests rely on when they call this again to get
  // the expected content. Unsigned arithmetic makes the overflow wrap.
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

std::string bifc_of(const std::string& plain, std::size_t block) {
  return Biff::bifc_of_biff(plain, static_cast<std::int64_t>(block));
}

// The bytes with the 32-bit field at `off` set to `v`.
std::string with_int(std::string b, std::int64_t off, std::int64_t v) {
  // b is a copy, so the good archive passed in can serve several damaged variants.
  Util::write_int(b, off, v);
  return b;
}

// A "BIF V1.0" file holding the archive as one stream.
std::string cbf_of(const std::string& plain, std::size_t name_len = 8) {
  // The layout is signature, name length, name, plain size, compressed size, stream. With the
  // default name the stream starts at 8 + 4 + 8 + 4 + 4 = 28. The length is written as given, so
  // lengths out of range can be made too.
  std::string z = Cbif::compress(9, plain, 0, static_cast<std::int64_t>(plain.size()));
  std::string out = "BIF V1.0";
  Util::add_int(out, static_cast<std::int64_t>(name_len));
  out += std::string(name_len, 'n');
  Util::add_int(out, static_cast<std::int64_t>(plain.size()));
  Util::add_int(out, static_cast<std::int64_t>(z.size()));
  return out + z;
}


// Counts the entries of /proc/self/fd except "." and "..". The descriptor of the listing itself is
// counted as well, but in every call, so differences between two calls are exact.
int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

std::string tis_file(int tiles, unsigned seed) {
  // The header is 8 signature bytes and four 32-bit fields, 24 bytes in all. Its first two fields
  // are the tile count and the bytes per tile, and the third is the header's own length.
  std::string t = "TIS V1  ";
  Util::add_int(t, tiles);
  Util::add_int(t, 5120);
  Util::add_int(t, 24);
  Util::add_int(t, 64);
  return t + pattern(static_cast<std::size_t>(tiles) * 5120, seed);
}

// A folder of loose resources and an archive built from them.
struct Fixture {
  ::Test::Temp_dir dir;
  // sources and contents run in parallel: contents[i] is what the archive should give back for
  // sources[i].
  std::vector<std::string> sources;
  std::vector<std::string> contents;  // per source, as extracted (TIS: tile data)

  // An empty third argument means the archive stores the file's bytes unchanged. Tilesets with a
  // header need it, since their header is not stored.
  void add(const std::string& name, const std::string& bytes, std::string extracted = "") {
    ::Test::write_file(dir / name, bytes);
    sources.push_back(dir / name);
    contents.push_back(extracted.empty() ? bytes : extracted);
  }

  // Builds the archive, quietly; returns its bytes.
  std::string build(const std::string& name, Key::key* k = nullptr) {
    Case_ins::forget_all();
    Log_capture quiet;
    // With k given, the new archive is added to that index and the result is written back, so
    // builds can follow one another. Without it the archive starts from an empty index.
    Key::key r = Biff::save_biff(k ? *k : Key::null_key(), dir / name, sources);
    if (k) *k = r;
    return ::Test::read_file(dir / name);
  }

  Biff::biff open(const std::string& name, const std::string& bytes) {
    ::Test::write_file(dir / name, bytes);
    // The file has just been written, perhaps over one of the same name, so remembered folder
    // contents are dropped before the archive is looked up.
    Case_ins::forget_all();
    Log_capture quiet;
    return Biff::load_biff(dir / name);
  }
};

// Sources: files of many sizes (some crossing 8192-byte boundaries) and two tilesets.
void fill(Fixture& f) {
  // The data starts at 20 + 7 * 16 + 2 * 20 = 172. With the files stored in this order, f1 covers
  // 272 to 8272 and so crosses 8192, and the single byte of f2 follows it directly.
  const std::size_t sizes[] = {100, 8000, 1, 20000, 8192, 3000, 0x3001};
  for (std::size_t i = 0; i < std::size(sizes); ++i)
    f.add(Util::sprintf("f%d.bcs", i), pattern(sizes[i], static_cast<unsigned>(i)));
  // The expected content drops the 24 header bytes, so contents[7] and contents[8] hold bare tile
  // data.
  f.add("t1.tis", tis_file(3, 40), tis_file(3, 40).substr(24));
  f.add("t2.tis", tis_file(1, 41), tis_file(1, 41).substr(24));
}

}  // namespace

TEST(Biff, BuildsTheDocumentedLayout) {
  Fixture f;
  f.add("a.bcs", pattern(100, 1));
  f.add("b.tis", tis_file(2, 2));
  f.add("c.xyz", "unknown");
  f.add("empty.bcs", "");
  ::Test::write_file(f.dir / "data/keep", "");
  // data/keep was written only so that the data folder exists. Neither c.xyz nor the empty file
  // ends up in the archive: the first has no known type, the second has no bytes.
  Case_ins::forget_all();
  Log_capture log;
  Key::key k = Biff::save_biff(Key::null_key(), f.dir / "data/new.bif", f.sources);
  std::string text = log.text();
  EXPECT_NE(text.find("WARNING: Not including [" + (f.dir / "c.xyz") + "]: unknown resource type\n"),
            std::string::npos);
  // The total adds up source sizes, 100 + 24 + 10240 = 10364. It includes the tileset's header,
  // although only the tile data is stored.
  EXPECT_NE(text.find("[" + (f.dir / "data/new.bif") +
                      "] will contain 2 resources totalling 10364 bytes\n"),
            std::string::npos);
  EXPECT_NE(text.find("] incorporating [" + (f.dir / "b.tis") + "]\n"), std::string::npos);

  std::string b = ::Test::read_file(f.dir / "data/new.bif");
  EXPECT_EQ(b.substr(0, 8), "BIFFV1  ");
  EXPECT_EQ(Util::int32_of_str_off(b, 8), 1);
  EXPECT_EQ(Util::int32_of_str_off(b, 12), 1);
  EXPECT_EQ(Util::int32_of_str_off(b, 16), 20);
  // File entry: locator, offset, size, type, zero.
  EXPECT_EQ(Util::int32_of_str_off(b, 20), 0);
  // The first data byte follows the 20-byte header, one file entry of 16 bytes and one tileset
  // entry of 20, at 56.
  EXPECT_EQ(Util::int32_of_str_off(b, 24), 56);
  EXPECT_EQ(Util::int32_of_str_off(b, 28), 100);
  EXPECT_EQ(Util::short_of_str_off(b, 32), 0x3EF);
  EXPECT_EQ(Util::short_of_str_off(b, 34), 0);
  // Tileset entry.
  EXPECT_EQ(Util::int32_of_str_off(b, 36), 1 << 14);
  // The tile data follows the 100 bytes of a.bcs, at 56 + 100. In the locator just before, the
  // tileset number sits above 14 bits of file index and counts from 1, which gives 1 << 14.
  EXPECT_EQ(Util::int32_of_str_off(b, 40), 156);
  EXPECT_EQ(Util::int32_of_str_off(b, 44), 2);
  EXPECT_EQ(Util::int32_of_str_off(b, 48), 5120);
  EXPECT_EQ(Util::short_of_str_off(b, 52), 0x3EB);
  EXPECT_EQ(b.size(), 156u + 10240u);
  EXPECT_EQ(b.substr(56, 100), f.contents[0]);
  EXPECT_EQ(b.substr(156), tis_file(2, 2).substr(24));

  // The index: the new archive with this build's separator, flags 1.
  ASSERT_EQ(k.biffs.size(), 1u);
  EXPECT_EQ(k.biffs[0].filename, Key::key_path_of(f.dir / "data/new.bif"));
  EXPECT_EQ(k.biffs[0].filename.find('/'), std::string::npos);
  EXPECT_EQ(k.biffs[0].length, static_cast<std::int64_t>(b.size()));
  EXPECT_EQ(k.biffs[0].locations, 1);
  ASSERT_EQ(k.resources.size(), 2u);
  // The fields are name, type, file index, tileset number and archive index. Names are stored in
  // capitals, and tileset number 0 marks a plain file, so the first tileset has number 1.
  EXPECT_EQ(k.resources[0], (Key::resource{"A", 0x3EF, 0, 0, 0}));
  EXPECT_EQ(k.resources[1], (Key::resource{"B", 0x3EB, 0, 1, 0}));
}

TEST(Biff, ArchiveNamesUseTheKeySeparator) {
  Fixture f;
  f.add("a.bcs", "x");
  Case_ins::forget_all();
  Log_capture quiet;
  ::Test::write_file(f.dir / "data/keep", "");
  // Needed a second time because data/keep was created after the first call.
  Case_ins::forget_all();
  // A relative path, written as the index stores it.
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(f.dir.path());
  Key::key k = Biff::save_biff(Key::null_key(), "data/new.bif", f.sources);
  // The working directory belongs to the whole process, so it is put back before the result is
  // checked.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(k.biffs[0].filename, "data\\new.bif");
}

TEST(Biff, TilesetWithoutHeader) {
  Fixture f;
  // Without the signature the whole file counts as tile data. 7000 / 5120 gives one whole tile,
  // yet all 7000 bytes are stored, after the 20-byte header and one 20-byte tileset entry.
  f.add("raw.tis", pattern(7000, 9));
  std::string b = f.build("x.bif");
  EXPECT_EQ(Util::int32_of_str_off(b, 20 + 8), 1);      // one tile
  EXPECT_EQ(Util::int32_of_str_off(b, 20 + 12), 5120);  // of the usual size
  EXPECT_EQ(b.size(), 40u + 7000u);
  EXPECT_EQ(b.substr(40), f.contents[0]);
}

TEST(Biff, ExtractsFromPlainAndCompressedArchives) {
  Fixture f;
  fill(f);
  std::string plain = f.build("p.bif");
  // The block sizes put the boundaries in different places: with 1000, most files are spread over
  // several blocks, while the last form is a single block that holds the directory and all the
  // data.
  struct Form {
    const char* what;
    std::string bytes;
  } forms[] = {{"plain", plain},
               {"blocks of 8192", bifc_of(plain, 8192)},
               {"blocks of 1000", bifc_of(plain, 1000)},
               {"one block", bifc_of(plain, plain.size())}};
  for (const auto& form : forms) {
    Biff::biff b = f.open("x.bif", form.bytes);
    EXPECT_EQ(b.compressed, form.bytes.substr(0, 4) == "BIFC") << form.what;
    ASSERT_EQ(b.files.size(), 7u) << form.what;
    ASSERT_EQ(b.tilesets.size(), 2u) << form.what;
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_EQ(Biff::extract_file(b, static_cast<std::int64_t>(i), false), f.contents[i])
          << form.what << " file " << i;
    // Out of order too: nothing depends on the previous read.
    for (std::size_t i = 7; i-- > 0;)
      EXPECT_EQ(Biff::extract_file(b, static_cast<std::int64_t>(i), false), f.contents[i]);
    // The archive holds no tileset header, so extract_tis has to build one from the entry's tile
    // count and tile size. The comparison covers those 24 bytes too.
    EXPECT_EQ(Biff::extract_tis(b, 0, false), tis_file(3, 40)) << form.what;
    EXPECT_EQ(Biff::extract_tis(b, 1, false), tis_file(1, 41)) << form.what;

    std::string copied = ::Test::Temp_dir().path();
    for (int tileset = 0; tileset < 2; ++tileset) {
      std::string out_path = f.dir / "copy.out";
      {
        Util::Out_channel out(std::fopen(out_path.c_str(), "wb"), out_path);
        // Copying a tileset writes bare tile data, contents[7], without the header that
        // extract_tis puts in front.
        Biff::copy_file(b, tileset ? 0 : 3, out, tileset == 1);
        // Closing flushes the buffered bytes, so the file is complete when it is read back below.
        out.close();
      }
      EXPECT_EQ(::Test::read_file(out_path), tileset ? f.contents[7] : f.contents[3]) << form.what;
    }
  }
}

TEST(Biff, CompressedRangesDecompressOnlyTheBlocksTheyNeed) {
  // Four full blocks of 8192 and a last one of 100 bytes.
  std::string data = pattern(8192 * 4 + 100, 5);
  Fixture f;
  // The 12 zero bytes after the signature declare no files, no tilesets and entry offset 0, so the
  // archive opens although the rest is not a directory. Dropping 20 bytes from data keeps the
  // total at 4 * 8192 + 100.
  Biff::biff b = f.open("c.bif", bifc_of("BIFFV1  "s + std::string(12, '\0') + data.substr(20), 8192));
  std::string all = "BIFFV1  "s + std::string(12, '\0') + data.substr(20);
  struct Case {
    const char* what;
    std::int64_t start, length;
    int inflations;
  } cases[] = {
      {"inside the first block", 1000, 100, 1},
      {"across two blocks", 8000, 500, 2},
      {"from a block boundary", 8192, 300, 1},
      {"ending on a block boundary", 8000, 192, 1},
      {"a whole block", 16384, 8192, 1},
      {"spanning three blocks", 8000, 8192 + 400, 3},
      {"the last bytes", 8192 * 4, 100, 1},
      {"nothing", 5000, 0, 0},
  };
  for (const auto& c : cases) {
    // The archive is opened anew for each range, so blocks kept from an earlier range cannot lower
    // the count.
    Biff::biff fresh = f.open("c.bif", bifc_of(all, 8192));
    Log_capture log;
    // The decompressor reports its start in the log only in debug mode, and these lines are what
    // is counted. The flag is global, so it is switched off again right after the read.
    Util::debug_mode = true;
    std::string got = Biff::read_compressed_biff(fresh, c.start, c.length);
    Util::debug_mode = false;
    EXPECT_EQ(got, all.substr(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.length)))
        << c.what;
    std::string text = log.text();
    int n = 0;
    for (std::size_t at = 0; (at = text.find("Begin uncompress\n", at)) != std::string::npos; ++at) ++n;
    // The directory read at opening decompressed the first block; it is kept.
    int expected = c.inflations - (c.start < 8192 && c.length > 0 ? 1 : 0);
    // Bytes 8000 to 8499 lie in blocks 0 and 1. Block 0 is still held from opening, so one
    // inflation is expected instead of two. The range from 8000 with 192 bytes ends exactly at
    // 8192 and needs no second block, so none is expected.
    EXPECT_EQ(n, expected) << c.what;
  }
  // Reading far into the archive and then back does not walk from the start
  // again, and reading the same block twice inflates it once.
  Log_capture log;
  Util::debug_mode = true;
  Biff::read_compressed_biff(b, 8192 * 3, 10);
  Biff::read_compressed_biff(b, 8192 * 3 + 20, 10);
  Biff::read_compressed_biff(b, 8192 + 5, 10);
  Util::debug_mode = false;
  std::string text = log.text();
  // The first read inflates block 3, the second finds it still held, and the third goes back and
  // inflates block 1: two messages for three reads.
  EXPECT_EQ(text, "Begin uncompress\nBegin uncompress\n");
}

TEST(Biff, CompressedRangePastTheEnd) {
  Fixture f;
  std::string all = "BIFFV1  "s + std::string(12, '\0') + pattern(1000, 3);
  Biff::biff b = f.open("c.bif", bifc_of(all, 512));
  // The archive has 1020 bytes in blocks of 512 and 508. A range up to 1100 makes the reader look
  // for a third block header of 8 bytes where the file has ended. The range below stops at exactly
  // 1020 and succeeds.
  EXPECT_EQ(error_of([&] { Biff::read_compressed_biff(b, 900, 200); }),
            "Failure(\"read 0 of 8 bytes from [" + (f.dir / "c.bif") + "]\")");
  EXPECT_EQ(Biff::read_compressed_biff(b, 900, 120), all.substr(900, 120));
}

TEST(Biff, IndexChecks) {
  Fixture f;
  f.add("a.bcs", "abc");
  // One file and no tilesets. The messages print the valid range as 0 to count minus one, which
  // gives "0--0" for files and "0---1" for tilesets, the last being 0 to -1.
  Biff::biff b = f.open("x.bif", f.build("x.bif"));
  std::string name = f.dir / "x.bif";
  {
    Log_capture log;
    EXPECT_EQ(error_of([&] { Biff::extract_tis(b, 0, false); }),
              "Failure(\"invalid biff tileset entry\")");
    EXPECT_EQ(log.text(),
              "ERROR: BIFF [" + name +
                  "] has tileset entries 0---1, cannot extract tileset at entry 0 (this BIFF and "
                  "your KEY file don't match)\n"
                  "ERROR: BIFF [" + name + "]: unable to extract tileset 0\n");
  }
  {
    Log_capture log;
    // A TIS index entry with tileset number 0 asks for position -1.
    EXPECT_EQ(error_of([&] { Biff::extract_file(b, -1, false); }),
              "Failure(\"invalid biff file entry\")");
    EXPECT_EQ(log.text(),
              "ERROR: BIFF [" + name +
                  "] has file entries 0--0, cannot extract file at entry -1 (this BIFF and your "
                  "KEY file don't match)\n"
                  "ERROR: BIFF [" + name + "]: unable to extract file -1\n");
  }
  {
    Log_capture log;
    // With true as the last argument the failure is thrown without a log line.
    EXPECT_THROW(Biff::extract_file(b, 1, true), Failure);
    EXPECT_THROW(Biff::extract_tis(b, -1, true), Failure);
    EXPECT_EQ(log.text(), "");
  }
  {
    Log_capture log;
    Util::Out_channel out(std::tmpfile(), "tmp");
    EXPECT_THROW(Biff::copy_file(b, 5, out, false), Failure);
    EXPECT_NE(log.text().find("]: unable to extract-copy file 5\n"), std::string::npos);
  }
  // The archive stays usable.
  EXPECT_EQ(Biff::extract_file(b, 0, false), "abc");
}

TEST(Biff, DirectoryPlacement) {
  // File entries at 20 with two files and a tileset: the tileset entry is
  // read at 52 and the directory covers bytes 0-71.
  std::string b = "BIFFV1  "s;
  // The counts come before the entry offset: two files, one tileset, entries at 20. Two file
  // entries end at 52 and the tileset entry at 72, where the data begins.
  Util::add_int(b, 2);
  Util::add_int(b, 1);
  Util::add_int(b, 20);
  for (int i = 0; i < 2; ++i) {
    Util::add_int(b, i);
    Util::add_int(b, 72 + 4 * i);
    Util::add_int(b, 4);
    Util::add_short(b, 1007);
    Util::add_short(b, 0);
  }
  Util::add_int(b, 1 << 14);
  Util::add_int(b, 80);
  Util::add_int(b, 0);
  Util::add_int(b, 5120);
  Util::add_short(b, 1003);
  Util::add_short(b, 0);
  ASSERT_EQ(b.size(), 72u);
  b += "AAAABBBB";
  Fixture f;
  Log_capture log;
  Biff::biff x = f.open("d.bif", b);
  EXPECT_EQ(x.tilesets[0], (Biff::tileset_entry{1 << 14, 80, 0, 5120, 1003}));
  EXPECT_EQ(x.files[1], (Biff::file_entry{1, 76, 4, 1007}));
  EXPECT_EQ(Biff::extract_file(x, 1, false), "BBBB");
  // With a tile count of 0 the result is just the built header. The entry's offset, 80, is the end
  // of the file, and reading no bytes there is no error.
  EXPECT_EQ(Biff::extract_tis(x, 0, false).size(), 24u);
}

TEST(Biff, OpeningReports) {
  Fixture f;
  f.add("a.bcs", "abc");
  std::string plain = f.build("x.bif");
  {
    ::Test::write_file(f.dir / "p.bif", plain);
    Case_ins::forget_all();
    Log_capture log;
    Biff::load_biff(f.dir / "p.bif");
    EXPECT_EQ(log.text(), Util::sprintf("[%s] %d bytes, 1 files, 0 tilesets\n", f.dir / "p.bif",
                                        plain.size()));
  }
  {
    // The archive has 20 + 16 + 3 = 39 bytes, so blocks of 10 split even the header, and reading
    // the 36 directory bytes takes all four blocks. The size reported is that of the compressed
    // file.
    std::string c = bifc_of(plain, 10);
    ::Test::write_file(f.dir / "c.bif", c);
    Case_ins::forget_all();
    Log_capture log;
    Biff::load_biff(f.dir / "c.bif");
    EXPECT_EQ(log.text(), Util::sprintf("[%s] %d bytes (compressed), 1 files, 0 tilesets\n",
                                        f.dir / "c.bif", c.size()));
  }
}

TEST(Biff, OpeningFailures) {
  Fixture f;
  f.add("a.bcs", "abc");
  // 39 bytes: header, one file entry and "abc". The expected sizes are worked out in 64 bits:
  // 0x7FFFFFFF files need 20 + 2147483647 * 16 = 34359738372 bytes, and an entry offset of
  // 0x7FFFFFF0 plus one entry ends at 2147483648. Negative fields fail as an index error instead
  // of a short read.
  std::string plain = f.build("x.bif");
  struct Case {
    const char* what;
    std::string bytes;
    std::string printed;
  } cases[] = {
      {"other signature", "BIFFV2  " + plain.substr(8),
       "Failure(\"BIFF file signature unsupported: BIFFV2  \")"},
      {"short", "BIFF", "Failure(\"not a valid BIFF file (wrong sig)\")"},
      {"header cut", plain.substr(0, 15), "Failure(\"read 15 of 20 bytes from [@]\")"},
      {"directory cut", plain.substr(0, 30), "Failure(\"read 30 of 36 bytes from [@]\")"},
      {"huge file count", with_int(plain, 8, 0x7FFFFFFF),
       "Failure(\"read 39 of 34359738372 bytes from [@]\")"},
      {"huge entry offset", with_int(plain, 16, 0x7FFFFFF0),
       "Failure(\"read 39 of 2147483648 bytes from [@]\")"},
      {"negative file count", with_int(plain, 8, -1), "Invalid_argument(\"index out of bounds\")"},
      {"negative tileset count", with_int(plain, 12, -1), "Invalid_argument(\"index out of bounds\")"},
      {"negative entry offset", with_int(plain, 16, -20), "Invalid_argument(\"index out of bounds\")"},
  };
  std::string name = f.dir / "bad.bif";
  for (const auto& c : cases) {
    std::string expected = c.printed;
    // The @ marks where the archive's path goes, which is known only at run time.
    if (auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, name);
    ::Test::write_file(name, c.bytes);
    Case_ins::forget_all();
    Log_capture log;
    EXPECT_EQ(error_of([&] { Biff::load_biff(name); }), expected) << c.what;
    EXPECT_EQ(log.text(), "ERROR: BIFF [" + name + "] cannot be loaded: " + expected + "\n") << c.what;
  }
  Log_capture log;
  // Only the start is compared, since the rest of a system error depends on the path and the
  // platform.
  EXPECT_EQ(error_of([&] { Biff::load_biff(f.dir / "missing.bif"); }).rfind("Sys_error(", 0), 0u);
}

TEST(Biff, FailedOpensCloseTheirFiles) {
  Fixture f;
  f.add("a.bcs", "abc");
  std::string plain = f.build("x.bif");
  std::string bad_dir = plain;
  Util::write_int(bad_dir, 8, 1000);
  // The archives fail at different stages: a wrong signature, a directory longer than the file, a
  // file shorter than a signature, a compressed file cut off early and a block with negative
  // sizes.
  const std::string kinds[] = {"NOTABIFF" + plain.substr(8), bad_dir, "BIF", bifc_of(plain, 7).substr(0, 30),
                               "BIFCV1.0\0\0\0\0\xff\xff\xff\xff\x10\0\0\0"s};
  Log_capture quiet;
  // Counted once quiet exists, so whatever that holds open is in both numbers. Repeating the
  // failing opens makes a leaked descriptor add up.
  int before = open_descriptors();
  for (int round = 0; round < 50; ++round)
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
      std::string name = f.dir / Util::sprintf("bad%d.bif", i);
      if (round == 0) ::Test::write_file(name, kinds[i]);
      Case_ins::forget_all();
      EXPECT_ANY_THROW(Biff::load_biff(name));
    }
  EXPECT_EQ(open_descriptors(), before);
  // A good archive closes when its last copy goes, or when asked.
  {
    Biff::biff b = f.open("good.bif", plain);
    // Copies share one descriptor, so the count rises by one for both. Closing through either copy
    // closes the archive for the other, which then reports -1 and refuses to extract.
    Biff::biff copy = b;
    EXPECT_EQ(open_descriptors(), before + 1);
    Biff::close(copy);
    EXPECT_EQ(b.descriptor(), -1);
    EXPECT_THROW(Biff::extract_file(b, 0, true), Failure);
  }
  { Biff::biff b = f.open("good.bif", plain); }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(Biff, EntriesOutsideTheFile) {
  Fixture f;
  f.add("a.bcs", pattern(50, 1));
  f.add("t.tis", tis_file(1, 2));
  // 20 + 16 + 20 + 50 + 5120 = 5226 bytes, with the file's data at 56. A size too large therefore
  // reads 5226 - 56 = 5170 bytes. The tile count 0x7FFFFFFF times 5120 gives 10995116272640, again
  // worked out in 64 bits.
  std::string plain = f.build("x.bif");
  // Entries: file at 20, tileset at 36.
  struct Case {
    const char* what;
    std::string bytes;
    bool tis;
    std::string printed;
  } cases[] = {
      {"size past the end", with_int(plain, 28, 0x7FFFFFFF), false, "Failure(\"read 5170 of 2147483647 bytes from [@]\")"},
      {"offset past the end", with_int(plain, 24, 0x7FFFFF00), false, "Failure(\"read 0 of 50 bytes from [@]\")"},
      {"negative size", with_int(plain, 28, -2), false, "Invalid_argument(\"index out of bounds\")"},
      {"negative offset", with_int(plain, 24, -1), false, "Invalid_argument(\"index out of bounds\")"},
      {"huge tile count", with_int(plain, 44, 0x7FFFFFFF), true,
       "Failure(\"read 5120 of 10995116272640 bytes from [@]\")"},
      {"negative tile size", with_int(plain, 48, -5120), true, "Invalid_argument(\"index out of bounds\")"},
  };
  for (const auto& c : cases) {
    for (bool compressed : {false, true}) {
      Biff::biff b = f.open("x.bif", compressed ? bifc_of(c.bytes, 64) : c.bytes);
      std::string expected = c.printed;
      if (auto at = expected.find('@'); at != std::string::npos) {
        // In the compressed form the reader runs out of blocks and fails on the next 8-byte block
        // header, whatever size was asked for. Negative values give the same error in both forms,
        // since their text has no @.
        if (compressed) {
          // Compressed data ends where the blocks end.
          expected = "Failure(\"read 0 of 8 bytes from [@]\")";
          at = expected.find('@');
        }
        expected.replace(at, 1, f.dir / "x.bif");
      }
      Log_capture log;
      EXPECT_EQ(error_of([&] {
                  if (c.tis)
                    Biff::extract_tis(b, 0, true);
                  else
                    Biff::extract_file(b, 0, true);
                }),
                expected)
          << c.what << (compressed ? " (compressed)" : "");
    }
  }
}

TEST(Biff, CorruptBlockHeadersFailInsteadOfLooping) {
  std::string all = "BIFFV1  "s + std::string(12, '\0') + pattern(300, 3);
  // 320 bytes in blocks of 100. Opening needs only the first 20 bytes, all in block 0, so damage
  // in block 1 first shows when bytes 150 to 159 are read.
  std::string good = bifc_of(all, 100);
  // Second block header at 12 + 8 + C1.
  std::int64_t c1 = Util::int32_of_str_off(good, 16);
  std::int64_t second = 12 + 8 + c1;
  struct Case {
    const char* what;
    std::int64_t off, value;
  } cases[] = {
      {"negative compressed size", second + 4, -100},
      {"compressed size that would stand still", second + 4, -8},
      {"negative decompressed size", second, -100},
      {"impossible decompressed size", second, 0x7FFFFFFF},
  };
  Fixture f;
  for (const auto& c : cases) {
    std::string bad = good;
    // The next block is found at the header's offset + 8 + compressed size. A size of -8 would
    // lead back to the same header for ever, and -100 would go backwards, so such sizes have to be
    // refused.
    Util::write_int(bad, c.off, c.value);
    Biff::biff b = f.open("c.bif", bad);
    std::string e = error_of([&] { Biff::read_compressed_biff(b, 150, 10); });
    EXPECT_EQ(e.rfind("Failure(\"BIFC [" + (f.dir / "c.bif") + "] is corrupt: block 1 at offset " +
                          std::to_string(second),
                      0),
              0u)
        << c.what << ": " << e;
  }
  // A compressed size running past the end of the file is a short read.
  std::string bad = good;
  Util::write_int(bad, second + 4, 0x7FFFFFF0);
  Biff::biff b = f.open("c.bif", bad);
  EXPECT_EQ(error_of([&] { Biff::read_compressed_biff(b, 150, 10); })
                .rfind("Failure(\"read ", 0),
            0u);
}

TEST(Biff, DamagedBlocksAreZeroFilledWithAWarning) {
  std::string all = "BIFFV1  "s + std::string(12, '\0') + pattern(300, 3);
  std::string bad = bifc_of(all, 100);
  std::int64_t c1 = Util::int32_of_str_off(bad, 16);
  std::int64_t second = 12 + 8 + c1;
  // Cut the second block's stream short: only its zlib header survives.
  std::int64_t c2 = Util::int32_of_str_off(bad, second + 4);
  // The two sizes in front of the stream stay intact, so the reader can still step over this block
  // and find the one at 200.
  for (std::int64_t i = 2; i < c2; ++i) bad[static_cast<std::size_t>(second + 8 + i)] = '\0';
  Fixture f;
  Biff::biff b = f.open("c.bif", bad);
  Log_capture log;
  // Bytes 100 to 199 are exactly the damaged block, and the result keeps its full length although
  // the stream yields no usable data.
  std::string got = Biff::read_compressed_biff(b, 100, 100);
  EXPECT_EQ(got.size(), 100u);
  EXPECT_EQ(log.text().rfind("WARNING: ", 0), 0u) << log.text();
  EXPECT_NE(log.text().find("[" + (f.dir / "c.bif") + "]"), std::string::npos);
  // The other blocks are unharmed.
  EXPECT_EQ(Biff::read_compressed_biff(b, 200, 100), all.substr(200, 100));
}

TEST(Biff, SaveBiffExtendsTheIndexAndReadsBack) {
  Fixture f;
  fill(f);
  ::Test::write_file(f.dir / "old.bcs", "old");
  Case_ins::forget_all();
  Key::key k;
  {
    Log_capture quiet;
    k = Biff::save_biff(Key::null_key(), f.dir / "old.bif", {f.dir / "old.bcs"});
  }
  // The second archive is added to the same index, so old.bif stays number 0 and new.bif becomes
  // number 1.
  std::string plain = f.build("new.bif", &k);
  ASSERT_EQ(k.biffs.size(), 2u);
  Log_capture quiet;
  Key::save_key(k, f.dir / "chitin.key");
  Key::key back = Key::load_key("chitin.key", ::Test::read_file(f.dir / "chitin.key"));
  EXPECT_EQ(back.resources, k.resources);
  // Every resource found through the index comes out byte-exact.
  auto [archive, index, tile] = Key::bif_of_resource(back, "f3", "bcs");
  // The reader upper-cases names; the file layer finds them all the same.
  EXPECT_TRUE(Util::equal_ci(archive, f.dir / "new.bif")) << archive;
  Biff::biff b = Biff::load_biff(archive);
  EXPECT_EQ(Biff::extract_file(b, index, false), f.contents[3]);
  auto [a2, i2, t2] = Key::bif_of_resource(back, "T1", "TIS");
  // bif_of_resource gives the tileset number as the index stores it, counting from 1, while
  // extract_tis counts from 0. For a plain file the number would be 0 and the subtraction would
  // give -1.
  EXPECT_EQ(Biff::extract_tis(b, t2 - 1, false), tis_file(3, 40));
  EXPECT_EQ(Key::find_resource(back, "OLD", "BCS").biff_index, 0);
}

TEST(Biff, SaveBiffDuplicates) {
  Fixture f;
  // Both files become the resource X.BCS and both are packed, as file 0 and file 1. The index
  // keeps one entry for the name, and the later source wins.
  f.add("one/x.bcs", "first");
  f.add("two/x.bcs", "second");
  f.add("y.tis", tis_file(1, 1));
  Case_ins::forget_all();
  // An old index with X.BCS, X.TIS and Y.TIS in another archive.
  Key::key old;
  old.biffs = {{10, "OTHER.BIF", 1}};
  old.resources = {{"X", 0x3EF, 0, 0, 0}, {"Y", 0x3EB, 0, 1, 0}, {"Z", 0x3EF, 1, 0, 0}};
  old.resource_table = Key::build_table(old.resources);
  Log_capture log;
  Key::key k = Biff::save_biff(old, f.dir / "n.bif", f.sources);
  EXPECT_NE(log.text().find("KEY: Duplicate: X.3ef\n"), std::string::npos);
  // New files newest first, old entries newest first, then the tilesets.
  std::vector<Key::resource> expected = {
      {"X", 0x3EF, 1, 0, 1}, {"Z", 0x3EF, 1, 0, 0}, {"Y", 0x3EB, 0, 1, 0}, {"Y", 0x3EB, 0, 1, 1}};
  // The old X.BCS gives way to the new one, but the old Y tileset stays listed beside the new one.
  EXPECT_EQ(k.resources, expected);
  EXPECT_EQ(Key::find_resource(k, "X", "BCS").file_index, 1);
  // Of the two Y entries the lookup finds the one in the new archive.
  EXPECT_EQ(Key::find_resource(k, "Y", "TIS").biff_index, 1);
}

TEST(Biff, SaveBiffReplacesAnArchiveTheIndexAlreadyLists) {
  Fixture f;
  f.add("a.bcs", "aaaa");
  f.add("b.bcs", "bbbb");
  Key::key k;
  // The old entry matches data/new.bif although its case and separator differ.
  k.biffs = {{1, "FIRST.BIF", 1}, {1, "DATA\\NEW.BIF", 1}, {1, "LAST.BIF", 1}};
  k.resources = {{"F", 0x3EF, 0, 0, 0}, {"OLD1", 0x3EF, 0, 0, 1}, {"OLD2", 0x3EF, 1, 0, 1},
                 {"L", 0x3EF, 0, 0, 2}};
  k.resource_table = Key::build_table(k.resources);
  ::Test::write_file(f.dir / "data/keep", "");
  Case_ins::forget_all();
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(f.dir.path());
  Log_capture log;
  Key::key r = Biff::save_biff(k, "data/new.bif", f.sources);
  std::filesystem::current_path(cwd);
  EXPECT_NE(log.text().find("Removing references to 2 resources in [DATA\\NEW.BIF]\n"),
            std::string::npos);
  ASSERT_EQ(r.biffs.size(), 3u);
  EXPECT_EQ(r.biffs[1].filename, "LAST.BIF");
  EXPECT_EQ(r.biffs[2].filename, "data\\new.bif");
  EXPECT_THROW(Key::find_resource(r, "OLD1", "BCS"), Not_found);
  // Removing archive 1 moves LAST.BIF from number 2 to 1, and its resource has to follow. The
  // rebuilt archive is added at the end as number 2.
  EXPECT_EQ(Key::find_resource(r, "L", "BCS").biff_index, 1);
  EXPECT_EQ(Key::find_resource(r, "B", "BCS").biff_index, 2);
  EXPECT_EQ(Key::find_resource(r, "B", "BCS").file_index, 1);
  for (const auto& res : r.resources) EXPECT_LE(res.biff_index, 2);
}

TEST(Biff, SaveBiffRefusesWhatTheIndexCannotHold) {
  Fixture f;
  // The tileset number has six bits in the locator, and 0 stands for a plain file, so 1 to 63 are
  // usable and 64 tilesets are one too many.
  for (int i = 0; i < 64; ++i) f.add(Util::sprintf("t%d.tis", i), tis_file(1, i));
  Case_ins::forget_all();
  Log_capture log;
  EXPECT_EQ(error_of([&] { Biff::save_biff(Key::null_key(), f.dir / "x.bif", f.sources); }),
            "Failure(\"cannot build BIFF [" + (f.dir / "x.bif") +
                "]: tilesets 64, but the index allows at most 63\")");
  EXPECT_FALSE(::Test::exists(f.dir / "x.bif"));

  Key::key full;
  // An archive number has 12 bits. With 4096 archives the numbers 0 to 4095 are taken and none is
  // left for a new one.
  for (int i = 0; i < 4096; ++i) full.biffs.push_back({1, Util::sprintf("B%d.BIF", i), 1});
  // Cut down to one source, so that the tileset limit above cannot be the reason for this failure.
  f.sources.resize(1);
  EXPECT_THROW(Biff::save_biff(full, f.dir / "x.bif", f.sources), Failure);
  EXPECT_FALSE(::Test::exists(f.dir / "x.bif"));
}

TEST(Biff, SaveBiffRefusesATilesetCutInsideItsHeader) {
  Fixture f;
  f.add("a.bcs", "x");
  // Twelve bytes: the signature is there, but the 24-byte header is not complete. The s suffix
  // makes the string keep its zero bytes, which a plain literal would end at.
  f.add("short.tis", "TIS V1  \1\0\0\0"s);
  Case_ins::forget_all();
  Log_capture log;
  EXPECT_EQ(error_of([&] { Biff::save_biff(Key::null_key(), f.dir / "x.bif", f.sources); }),
            "Failure(\"cannot build BIFF [" + (f.dir / "x.bif") + "]: [" + (f.dir / "short.tis") +
                "] is cut short inside its TIS header\")");
  EXPECT_FALSE(::Test::exists(f.dir / "x.bif"));

  // A header alone is a tileset of no tiles.
  ::Test::write_file(f.dir / "short.tis", tis_file(0, 1));
  Case_ins::forget_all();
  Key::key k = Biff::save_biff(Key::null_key(), f.dir / "x.bif", f.sources);
  std::string b = ::Test::read_file(f.dir / "x.bif");
  // Header, one file entry, one tileset entry and the single byte of a.bcs; the empty tileset adds
  // an entry but no data. Its tile count is at 36 + 8 = 44.
  EXPECT_EQ(b.size(), 20u + 16u + 20u + 1u);
  EXPECT_EQ(Util::int32_of_str_off(b, 44), 0);
  EXPECT_EQ(k.resources.size(), 2u);
}

TEST(Biff, SaveBiffRefusesTooManyFiles) {
  ::Test::Temp_dir dir;
  ::Test::write_file(dir / "a.bcs", "x");
  // File indexes have 14 bits, 0 to 0x3FFF, so 0x4000 files fit and one more does not. Repeating
  // one path reaches the limit without creating thousands of files.
  std::vector<std::string> many(0x4001, dir / "a.bcs");
  Case_ins::forget_all();
  Log_capture log;
  EXPECT_THROW(Biff::save_biff(Key::null_key(), dir / "x.bif", many), Failure);
  EXPECT_FALSE(::Test::exists(dir / "x.bif"));
  many.resize(0x4000);
  Key::key k = Biff::save_biff(Key::null_key(), dir / "x.bif", many);
  EXPECT_EQ(k.resources.size(), 1u);  // one name: the later entries win
  EXPECT_EQ(k.resources[0].file_index, 0x3FFF);
  // Writing the index out shows that the highest file index still fits its field.
  EXPECT_NO_THROW(Key::marshal_key(k));
}

TEST(Biff, CbfDecompressesIntoTheCache) {
  Fixture f;
  fill(f);
  std::string plain = f.build("p.bif");
  ::Test::write_file(f.dir / "cache/data/keep", "");
  // 1 and 128 are the two ends of the accepted name length; CbfFailures tries 0 and 129.
  for (std::size_t name_len : {1u, 128u}) {
    ::Test::write_file(f.dir / "x.cbf", cbf_of(plain, name_len));
    Case_ins::forget_all();
    auto [out, ulen] = Biff::decompress_cbf(f.dir / "x.cbf", f.dir / "cache", "data\\x.bif");
    EXPECT_EQ(out, f.dir / "cache/data/x.bif");
    EXPECT_EQ(ulen, static_cast<std::int64_t>(plain.size()));
    EXPECT_EQ(::Test::read_file(out), plain);
  }
  Log_capture quiet;
  Biff::biff b = Biff::load_biff(f.dir / "cache/data/x.bif");
  EXPECT_EQ(Biff::extract_file(b, 3, false), f.contents[3]);
}

TEST(Biff, CbfFailures) {
  Fixture f;
  // Large and hard to compress, so that cutting the file in half and overwriting bytes 40 to 239
  // both hit the stream, which starts at 28.
  f.add("a.bcs", pattern(30000, 1));
  std::string plain = f.build("p.bif");
  std::string good = cbf_of(plain);
  std::string cbf = f.dir / "x.cbf";
  std::string out = f.dir / "out.bif";
  struct Case {
    const char* what;
    std::string bytes;
    std::string printed;
  } cases[] = {
      {"name length 0", cbf_of(plain, 0), "Cbif.Error(\"corrupt CBF file @\")"},
      {"name length 129", cbf_of(plain, 129), "Cbif.Error(\"corrupt CBF file @\")"},
      {"wrong header", "BIF V2.0" + good.substr(8), "Cbif.Error(\"incorrect CBF header for file @\")"},
      {"too short", "BIF", "Cbif.Error(\"Failed to read 8 bytes from file @\")"},
      {"no sizes", good.substr(0, 22), "Cbif.Error(\"Failed to read 4 bytes from file @\")"},
      {"stream cut", good.substr(0, good.size() / 2),
       "Cbif.Error(\"invalid or incomplete deflate data\")"},
      {"stream damaged", good.substr(0, 40) + std::string(200, '\xff') + good.substr(240),
       "Cbif.Error(\"invalid or incomplete deflate data\")"},
  };
  for (const auto& c : cases) {
    std::string expected = c.printed;
    if (auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, cbf);
    ::Test::write_file(cbf, c.bytes);
    ::Test::write_file(out, "previous copy");
    Case_ins::forget_all();
    // cbf2bif is called directly, with an output file already in place, to see what a failure
    // leaves behind. The case cut at 22 bytes has two bytes after the name, which ends at 20, so
    // the first size field cannot be read.
    EXPECT_EQ(error_of([&] { Cbif::cbf2bif(cbf, out); }), expected) << c.what;
    // The partial copy is gone; what was there stays.
    EXPECT_EQ(::Test::read_file(out), "previous copy") << c.what;
    // Counts names containing "tmp" beside the output, where a partial copy would be left.
    int entries = 0;
    for (const auto& n : Util::list_of_files_in_directory(f.dir.path()))
      if (n.find("tmp") != std::string::npos) ++entries;
    EXPECT_EQ(entries, 0) << c.what;
  }
  EXPECT_EQ(error_of([&] { Cbif::cbf2bif(f.dir / "none.cbf", out); }),
            "Cbif.Error(\"failure opening file: " + (f.dir / "none.cbf") + "\")");
  ::Test::write_file(cbf, good);
  Case_ins::forget_all();
  EXPECT_EQ(error_of([&] { Cbif::cbf2bif(cbf, f.dir / "no/such/folder/x.bif"); }),
            "Cbif.Error(\"failure opening file: " + (f.dir / "no/such/folder/x.bif") + "\")");
}

TEST(Biff, CbfNamesStayInsideTheCache) {
  Fixture f;
  f.add("a.bcs", "abc");
  std::string plain = f.build("p.bif");
  ::Test::write_file(f.dir / "x.cbf", cbf_of(plain));
  ::Test::write_file(f.dir / "cache/keep", "");
  Case_ins::forget_all();
  // The names are refused for a parent step at the start, in the middle or at the end, for being
  // absolute, or for being empty. Backslashes count as separators here, because archive names from
  // the index use them.
  for (const char* name : {"../x.bif", "/tmp/x.bif", "data/../../x.bif", "..\\x.bif", "data\\..",
                           ""}) {
    EXPECT_EQ(error_of([&] { Biff::decompress_cbf(f.dir / "x.cbf", f.dir / "cache", name); })
                  .rfind("Failure(\"refusing to decompress", 0),
              0u)
        << name;
  }
  EXPECT_FALSE(::Test::exists(f.dir / "x.bif"));
  // Dots inside names are fine.
  EXPECT_NO_THROW(Biff::decompress_cbf(f.dir / "x.cbf", f.dir / "cache", "..x.bif"));
  EXPECT_TRUE(::Test::exists(f.dir / "cache/..x.bif"));
}

TEST(Biff, BlockCompressedForm) {
  std::string plain = pattern(2500, 4);
  std::string c = Biff::bifc_of_biff(plain, 1000);
  EXPECT_EQ(c.substr(0, 8), "BIFCV1.0");
  EXPECT_EQ(Util::int32_of_str_off(c, 8), 2500);
  // The blocks start after the signature and the 32-bit total size. Each has its plain size, its
  // compressed size and the stream, so the next one is 8 + z further on, and 2500 bytes split into
  // 1000, 1000 and 500.
  std::int64_t p = 12;
  std::string joined;
  for (std::int64_t expected : {1000, 1000, 500}) {
    std::int64_t d = Util::int32_of_str_off(c, p), z = Util::int32_of_str_off(c, p + 4);
    EXPECT_EQ(d, expected);
    joined += Cbif::uncompress(c, p + 8, z, d);
    p += 8 + z;
  }
  EXPECT_EQ(p, static_cast<std::int64_t>(c.size()));
  EXPECT_EQ(joined, plain);
  // An empty archive is a header with size 0 and no blocks. A block size of 0 is refused, as it
  // could never use up the input.
  EXPECT_EQ(Biff::bifc_of_biff("", 10), "BIFCV1.0\0\0\0\0"s);
  EXPECT_THROW(Biff::bifc_of_biff(plain, 0), Invalid_argument);
}

// Entries of the old index that name no archive are dropped with a warning,
// never taken over by the new archive (which gets the number they name).
TEST(Biff, SaveBiffNeverHandsEntriesThatNameNoArchiveToTheNewArchive) {
  Fixture f;
  f.add("a.bcs", "aaaa");
  Key::key old;
  old.biffs = {{10, "OTHER.BIF", 1}};
  // OTHER.BIF is number 0 and the only archive. LOST names 1, the number the new archive will get,
  // and GONE names 9, so two entries are dropped while KEEP and the new A remain.
  old.resources = {{"KEEP", 0x3EF, 0, 0, 0}, {"LOST", 0x3EF, 0, 0, 1}, {"GONE", 0x3ED, 3, 0, 9}};
  old.resource_table = Key::build_table(old.resources);
  Case_ins::forget_all();
  Log_capture log;
  Key::key k = Biff::save_biff(old, f.dir / "n.bif", f.sources);
  EXPECT_NE(log.text().find("WARNING: dropping 2 resources that name no archive from the index\n"), std::string::npos);
  EXPECT_THROW(Key::find_resource(k, "LOST", "BCS"), Not_found);
  EXPECT_EQ(Key::find_resource(k, "KEEP", "BCS").biff_index, 0);
  EXPECT_EQ(Key::find_resource(k, "A", "BCS").biff_index, 1);
  EXPECT_EQ(k.resources.size(), 2u);
}

// The archive is written beside its target: a failure on the way (here a
// source that cannot be read) leaves the old archive and no temporary.
TEST(Biff, FailedSaveBiffKeepsTheOldArchive) {
  Fixture f;
  f.add("a.bcs", "aaaa");
  std::filesystem::create_directories(f.dir / "folder.bcs");  // has a size, cannot be copied
  // The folder is added by hand, since add would write a file. It comes after a.bcs, so there is a
  // readable source before the one that fails.
  f.sources.push_back(f.dir / "folder.bcs");
  ::Test::write_file(f.dir / "data/n.bif", "the old archive");
  Case_ins::forget_all();
  Log_capture log;
  EXPECT_ANY_THROW(Biff::save_biff(Key::null_key(), f.dir / "data/n.bif", f.sources));
  EXPECT_EQ(::Test::read_file(f.dir / "data/n.bif"), "the old archive");
  EXPECT_EQ(Util::list_of_files_in_directory(f.dir / "data").size(), 3u);  // ".", ".." and n.bif
}

// Replacing an archive the index lists: the index without it is written
// while the old archive is still in place, and only then is it replaced.
TEST(Biff, SaveBiffWritesTheIndexWithoutTheArchiveBeforeReplacingIt) {
  Fixture f;
  f.add("new.bcs", "new bytes");
  ::Test::write_file(f.dir / "data/x.bif", "the old archive");
  Key::key k;
  // key_path_of gives the path in the form the index stores, so save_biff recognises the archive
  // as listed.
  k.biffs = {{1, "FIRST.BIF", 1}, {15, Key::key_path_of(f.dir / "data/x.bif"), 1}};
  k.resources = {{"F", 0x3EF, 0, 0, 0}, {"OLD", 0x3EF, 0, 0, 1}};
  k.resource_table = Key::build_table(k.resources);
  Case_ins::forget_all();
  Log_capture log;
  int calls = 0;
  Key::key r = Biff::save_biff(k, f.dir / "data/x.bif", f.sources, [&](const Key::key& without) {
    ++calls;
    EXPECT_EQ(::Test::read_file(f.dir / "data/x.bif"), "the old archive");
    // ASSERT_EQ returns from the lambda alone when it fails; save_biff then carries on. It guards
    // the access to biffs[0] below.
    ASSERT_EQ(without.biffs.size(), 1u);
    EXPECT_EQ(without.biffs[0].filename, "FIRST.BIF");
    EXPECT_EQ(without.resources.size(), 1u);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_NE(::Test::read_file(f.dir / "data/x.bif"), "the old archive");
  // The old entry has been taken out and the archive added again at the end, so it has number 1
  // once more, after FIRST.BIF.
  EXPECT_EQ(Key::find_resource(r, "NEW", "BCS").biff_index, 1);
  // An archive the index does not list needs no such step.
  Biff::save_biff(Key::null_key(), f.dir / "data/y.bif", f.sources, [&](const Key::key&) { ++calls; });
  EXPECT_EQ(calls, 1);
}
