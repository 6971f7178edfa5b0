// The driver's workbench modes run as a process on small game folders:
// archive listings and changes, string-table modes, resource extraction and
// search, effect listings, comparisons, and the string-table outputs.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/eff_table.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util.h"
#include "test_support.h"

namespace {

const std::string exe = VARNU_EXE;
const std::string banner = "[" + exe + "] Varnu version 20600\n";
const std::string style = "[" + exe + "] Using scripting style \"BG\"\n";

// Builds one effect block: the opcode comes first, then two single bytes and the two parameters.
// The resize pads with zeros to 48 bytes, so blocks can be joined end to end.
std::string effect(int opcode, int param1, int param2) {
  std::string b;
  Util::add_short(b, opcode);
  Util::add_byte(b, 1);
  Util::add_byte(b, 0);
  Util::add_int(b, param1);
  Util::add_int(b, param2);
  b.resize(48, '\0');
  return b;
}

// Builds an item as a 114-byte header followed by its effect blocks, so two effects give 114 + 2 *
// 48 = 210 bytes. The name is a string number and has to exist in the game's dialog table for the
// name lookups to work.
std::string item(int name, const std::vector<std::string>& effects) {
  std::string b(114, '\0');
  b.replace(0, 8, "ITM V1  ");
  Util::write_int(b, 8, name);
  // Offset 106 holds the position of the first effect block, which is the header's own length
  // because the blocks are appended right after it. Changing the header size means changing both
  // numbers.
  Util::write_int(b, 106, 114);
  for (const auto& e : effects) b += e;
  return b;
}

Tlk::tlk_entry entry(const std::string& text, const std::string& sound = "") {
  Tlk::tlk_entry e;
  // An entry with text alone has flags 1; a sound name adds the next bit and makes it 3.
  e.flags = sound.empty() ? 1 : 3;
  e.sound = sound;
  e.text = text;
  return e;
}

// A game folder: dialog.tlk, data/base.bif with three items and a 2DA
// table (packed by varnu itself), and an override folder.
struct Game {
  ::Test::Temp_dir dir;
  // The position in this list is the string number that the tests and the items use: 0 to 5, with
  // number 4 the only one that has a sound. Inserting an entry shifts the expected output of many
  // tests.
  Tlk::tlk dialog = {entry("<NO TEXT>"), entry("Long Sword"), entry("Varnu's Blade"),
                     entry("A sharp sword."), entry("Hello, traveller.", "HELLO1"), entry("Short Sword")};

  // Writes the resources as loose files, lets the program pack them into data/base.bif and write
  // CHITIN.KEY, then deletes the loose files. What a later run finds of them must therefore come
  // from the archive.
  Game() {
    ::Test::write_file(dir / "dialog.tlk", Tlk::string_of_tlk(dialog));
    ::Test::write_file(dir / "base/SW1H01.ITM", item(1, {effect(139, 4, 0), effect(101, 0, 25)}));
    ::Test::write_file(dir / "base/SW1H02.ITM", item(5, {effect(0, 2, 0)}));
    ::Test::write_file(dir / "base/POTN08.ITM", item(3, {}));
    ::Test::write_file(dir / "base/TABLE.2DA", "2DA V1.0\r\n0\r\n  VALUE\r\nROW1  1\r\n");
    ::Test::write_file(dir / "override/keep.txt", "");
    std::filesystem::create_directories(dir / "data");
    auto r = ::Test::run_varnu({"--nogame", "--make-biff", "base"}, dir.path());
    // The ASSERT macros cannot be used in a constructor, so a failed packing is recorded as a
    // non-fatal failure and the test goes on with an incomplete game.
    if (r.code != 0) ADD_FAILURE() << r.out << r.err;
    std::filesystem::remove_all(dir / "base");
  }
  std::string path(const std::string& rel) const { return dir / rel; }
  // The line that opening the archive prints.
  std::string opened() const {
    // The size is read from the archive at the time of the call, so the expected line stays right
    // when the packed resources change. The count of 4 files is fixed and has to follow the
    // constructor.
    return Util::sprintf("[./DATA/BASE.BIF] %d bytes, 4 files, 0 tilesets\n",
                         ::Test::read_file(dir / "data/base.bif").size());
  }
  ::Test::Run_result run(std::vector<std::string> args) const {
    // There is no --nogame here, so the program works on the game in the folder it is started in.
    return ::Test::run_varnu(args, dir.path(), "", {"TERM=xterm"});
  }
};

// What the run printed after the scripting-style line of the start-up.
std::string after_startup(const ::Test::Run_result& r) {
  // The banner has to be the very start of the output, while the style line may come later. If
  // either is missing, the test is marked as failed and the whole output is returned, so the
  // caller's comparison still shows what was printed.
  auto k = r.out.find(style);
  if (r.out.rfind(banner, 0) != 0 || k == std::string::npos) {
    ADD_FAILURE() << "no start-up lines in:\n" << r.out;
    return r.out;
  }
  return r.out.substr(k + style.size());
}

// Splits a text and keeps the newline on each line, so a missing one shows up in comparisons.
// "a\nb" gives "a\n" and "b", a lone "\n" gives one line, and an empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> res;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    res.push_back(text.substr(start, nl - start + 1));
  if (start < text.size()) res.push_back(text.substr(start));
  return res;
}

// Takes a copy, so the caller's lines keep their order. Tests use it where the set of names
// matters but not the order in which they were packed.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Modes, ListBiffsThenFilesInBlockOrder) {
  Game g;
  auto bif_size = ::Test::read_file(g.path("data/base.bif")).size();
  // The order of the options does not change the order of the blocks.
  auto r = g.run({"--list-files", "--list-biffs"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  auto got = lines(after_startup(r));
  // ASSERT ends the test here on a wrong count, because the lines below index into the list and
  // would read past its end.
  ASSERT_EQ(got.size(), 5u) << r.out;
  EXPECT_EQ(got[0], Util::sprintf("[DATA\\BASE.BIF]\t%9d bytes, %3d locations\n", bif_size, 1));
  // The archive's line stays first, and just the four names after it are sorted before the
  // comparison.
  EXPECT_EQ(sorted({got.begin() + 1, got.end()}),
            (std::vector<std::string>{"POTN08.ITM\n", "SW1H01.ITM\n", "SW1H02.ITM\n", "TABLE.2DA\n"}));
}

TEST(Modes, BiffGivenTwiceListsTheLaterFirst) {
  Game g;
  ::Test::write_file(g.path("more/EXTRA.2DA"), "2DA V1.0\r\n0\r\n");
  // Packs a second archive into the same game, so the index now refers to data/base.bif and
  // data/more.bif.
  ASSERT_EQ(g.run({"--make-biff", "more"}).code, 0);
  // The index now lists MORE's entry before BASE's; the archive given later
  // on the command line comes first all the same, in either order.
  const std::vector<std::string> base = {"[DATA\\BASE.BIF] contains   POTN08.ITM", "[DATA\\BASE.BIF] contains   SW1H01.ITM",
                                         "[DATA\\BASE.BIF] contains   SW1H02.ITM", "[DATA\\BASE.BIF] contains    TABLE.2DA"};
  const std::string more = "[DATA\\MORE.BIF] contains    EXTRA.2DA at index 0\n";
  for (bool more_last : {false, true}) {
    auto r = more_last ? g.run({"--biff", "data\\base.bif", "--biff", "data\\more.bif"})
                       : g.run({"--biff", "data\\more.bif", "--biff", "data\\base.bif"});
    EXPECT_EQ(r.code, 0) << r.out;
    auto got = lines(after_startup(r));
    ASSERT_EQ(got.size(), 5u) << r.out;
    // MORE has one line and BASE four. With MORE given last its line is got[0] and BASE fills 1 to
    // 4; otherwise BASE fills 0 to 3 and MORE is got[4].
    std::vector<std::string> from_base(got.begin() + (more_last ? 1 : 0), got.begin() + (more_last ? 5 : 4));
    // The index inside the archive depends on the packing order, so it is cut off before
    // comparing. MORE has a single resource, whose index can only be 0.
    for (auto& l : from_base) l = l.substr(0, l.find(" at index "));
    EXPECT_EQ(sorted(from_base), sorted(base)) << r.out;
    EXPECT_EQ(more_last ? got[0] : got[4], more) << r.out;
  }
}

TEST(Modes, MakeAndRemoveBiffWriteTheIndexInTheWorkingFolder) {
  Game g;
  // The game is found in another folder; the new index is written here.
  ::Test::Temp_dir work;
  ::Test::write_file(work / "mymod/NEW.ITM", item(2, {}));
  std::filesystem::create_directories(work / "data");
  auto r = ::Test::run_varnu({"--game", g.dir.path(), "--make-biff", "mymod"}, work.path(), "", {"TERM=xterm"});
  EXPECT_EQ(r.code, 0) << r.out;
  // The totals show that the index starts from the other game's: its 1 archive and 4 resources
  // plus the new item, which has no effects and so is 114 bytes.
  EXPECT_EQ(after_startup(r),
            "[data/mymod.bif] will contain 1 resources totalling 114 bytes\nKEY saved (2 biffs, 5 resources)\n");
  // The steps below run in this folder and need the index, so the test stops if it was not
  // written.
  ASSERT_TRUE(::Test::exists(work / "CHITIN.KEY"));
  ASSERT_TRUE(::Test::exists(work / "data/mymod.bif"));
  // Now the working folder is the game.
  ::Test::write_file(work / "dialog.tlk", ::Test::read_file(g.path("dialog.tlk")));
  // The archive data/base.bif was not copied to this folder, yet the listing still has a line for
  // each of the two archives in the index.
  r = ::Test::run_varnu({"--list-biffs"}, work.path(), "", {"TERM=xterm"});
  auto listed = lines(after_startup(r));
  ASSERT_EQ(listed.size(), 2u) << r.out;
  EXPECT_EQ(listed[1].rfind("[DATA\\MYMOD.BIF]\t", 0), 0u) << listed[1];
  // Removing it gives back the archives and resources there were.
  r = ::Test::run_varnu({"--remove-biff", "data\\mymod.bif"}, work.path(), "", {"TERM=xterm"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r),
            "Removing references to 1 resources in [DATA\\MYMOD.BIF]\nKEY saved (1 biffs, 4 resources)\n");
  // Sorts from the second line on, so the archive's line stays in front. It needs an index with
  // one archive and at least one line of output.
  auto listing = [](const std::string& folder) {
    auto res = lines(after_startup(::Test::run_varnu({"--list-biffs", "--list-files"}, folder, "", {"TERM=xterm"})));
    std::sort(res.begin() + 1, res.end());
    return res;
  };
  // The first run wrote its index to the working folder and left the game's own one alone, so that
  // one still serves as the state to come back to.
  EXPECT_EQ(listing(work.path()), listing(g.dir.path()));
}

TEST(Modes, MakeBiffRunsBeforeRemoveBiffWhateverTheOrder) {
  Game g;
  ::Test::write_file(g.path("mymod/NEW.2DA"), "2DA V1.0\r\n0\r\n");
  const std::string key = ::Test::read_file(g.path("CHITIN.KEY"));
  // If the removal ran first, the archive would not be in the index yet and the run would end with
  // a fatal error instead of exit code 0.
  auto r = g.run({"--remove-biff", "data\\mymod.bif", "--make-biff", "mymod"});
  EXPECT_EQ(r.code, 0) << r.out;
  // The 13 bytes are the two lines of NEW.2DA: 8 characters and 1 character, each with a two-byte
  // line end.
  EXPECT_EQ(after_startup(r),
            "[data/mymod.bif] will contain 1 resources totalling 13 bytes\nKEY saved (2 biffs, 5 resources)\n"
            "Removing references to 1 resources in [DATA\\MYMOD.BIF]\nKEY saved (1 biffs, 4 resources)\n");
  // Removing an archive takes its references out of the index but leaves the archive file on disk.
  EXPECT_TRUE(::Test::exists(g.path("data/mymod.bif")));
  EXPECT_EQ(lines(after_startup(g.run({"--list-biffs"}))).size(), 1u);
}

TEST(Modes, MakeBiffOfAnEmptyFolderWritesNothing) {
  Game g;
  auto key = ::Test::read_file(g.path("CHITIN.KEY"));
  // The folder holds nothing but another folder, which does not count as a resource to pack.
  std::filesystem::create_directories(g.path("empty/sub"));
  auto r = g.run({"--make-biff", "empty"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(after_startup(r), "");
  EXPECT_FALSE(::Test::exists(g.path("data/empty.bif")));
  EXPECT_EQ(::Test::read_file(g.path("CHITIN.KEY")), key);
}

TEST(Modes, RemoveBiffNotInTheIndexIsFatal) {
  Game g;
  auto key = ::Test::read_file(g.path("CHITIN.KEY"));
  auto r = g.run({"--remove-biff", "data\\nothere.bif"});
  EXPECT_EQ(after_startup(r), "\nFATAL ERROR: Failure(\"BIFF not found in KEY (try --list-biffs)\")\n");
  EXPECT_EQ(r.code, 2);
  // The error must come before anything is saved, so the index is compared byte for byte with its
  // earlier contents.
  EXPECT_EQ(::Test::read_file(g.path("CHITIN.KEY")), key);
}

TEST(Modes, StringsByNumberAndRange) {
  Game g;
  // The numbers are handled newest first, so 99 is answered before 4 and 1. A number beyond the
  // table gives a placeholder text and the run still succeeds.
  auto r = g.run({"--string", "1", "--string", "4", "--string", "99"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(after_startup(r),
            "String #99 is <Invalid Strref 99>\nString #4 is ~Hello, traveller.~ [HELLO1]\nString #1 is ~Long Sword~\n");
  // A range replaces the given numbers.
  r = g.run({"--string", "5", "--min", "2", "--max", "3"});
  EXPECT_EQ(after_startup(r), "String #2 is ~Varnu's Blade~\nString #3 is ~A sharp sword.~\n");
  // Without --max the range runs to the last entry, here number 5.
  r = g.run({"--string", "0", "--min", "4"});
  EXPECT_EQ(after_startup(r), "String #4 is ~Hello, traveller.~ [HELLO1]\nString #5 is ~Short Sword~\n");
}

TEST(Modes, StrfindSearchesEveryEntry) {
  Game g;
  // The patterns are regular expressions, and an entry is listed if one of them matches. The
  // result follows the string numbers, not the order of the options.
  auto r = g.run({"--strfind", "Sword", "--strfind", "^Hel+o"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(after_startup(r), "String #1 is ~Long Sword~\nString #4 is ~Hello, traveller.~ [HELLO1]\n"
                              "String #5 is ~Short Sword~\n");
  // Case counts.
  r = g.run({"--strfind", "sword"});
  EXPECT_EQ(after_startup(r), "String #3 is ~A sharp sword.~\n");
}

TEST(Modes, TraifyTlkWithRangeAndFirstNumber) {
  Game g;
  // The value of --traify# is added to each string number, so 2 to 4 become 102 to 104.
  auto r = g.run({"--traify-tlk", "--min", "2", "--max", "4", "--traify#", "100"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(after_startup(r), "@102   = ~Varnu's Blade~\n@103   = ~A sharp sword.~\n"
                              "@104   = ~Hello, traveller.~ [HELLO1]\n");
  // --strfind filters the listing and then prints nothing of its own.
  r = g.run({"--traify-tlk", "--strfind", "Sword"});
  EXPECT_EQ(after_startup(r), "@1     = ~Long Sword~\n@5     = ~Short Sword~\n");
  // A text holding a tilde is quoted otherwise.
  Tlk::tlk t = {entry("a ~tilde~"), entry("both ~ and \"")};
  ::Test::write_file(g.path("dialog.tlk"), Tlk::string_of_tlk(t));
  // The first text contains tildes and is put in double quotes. The second contains both of those
  // marks, so percent signs are used.
  r = g.run({"--traify-tlk"});
  EXPECT_EQ(after_startup(r), "@0     = \"a ~tilde~\"\n@1     = %both ~ and \"%\n");
}

TEST(Modes, BiffGetByPrefixAndWithoutMatch) {
  Game g;
  ::Test::Temp_dir out;
  // The lower-case prefix has to match the upper-case names in the index. The other pattern
  // matches nothing, which is reported without making the run fail.
  auto r = g.run({"--biff-get", "sw1h", "--biff-get", "nonesuch", "--out", out.path()});
  EXPECT_EQ(r.code, 0) << r.out;
  auto got = lines(after_startup(r));
  // The patterns run newest first.
  ASSERT_EQ(got.size(), 5u) << r.out;
  EXPECT_EQ(got[0], "\n");
  EXPECT_EQ(got[1], "No matches for: nonesuch\n");
  EXPECT_EQ(got[2], g.opened());
  // The two files may be extracted in either order, so their lines are sorted first.
  EXPECT_EQ(sorted({got[3], got[4]}),
            (std::vector<std::string>{"[" + out.path() + "/SW1H01.ITM] created from [./DATA/BASE.BIF]\n",
                                      "[" + out.path() + "/SW1H02.ITM] created from [./DATA/BASE.BIF]\n"}));
  EXPECT_EQ(::Test::read_file(out / "SW1H01.ITM"), item(1, {effect(139, 4, 0), effect(101, 0, 25)}));
  EXPECT_EQ(::Test::read_file(out / "SW1H02.ITM"), item(5, {effect(0, 2, 0)}));
  EXPECT_FALSE(::Test::exists(out / "POTN08.ITM"));
}

// A resource name in the index that would climb out of the output folder is
// reported and never written.
TEST(Modes, BiffGetRefusesNamesThatLeaveTheOutputFolder) {
  Game g;
  Key::key k = Key::load_key("CHITIN.KEY", ::Test::read_file(g.path("CHITIN.KEY")));
  for (auto& res : k.resources)
    if (res.res_name == "SW1H01") res.res_name = "../../AB";
  // The lookup table is built from the resource names, so it has to be built again after the
  // renaming and before the index is saved.
  k.resource_table = Key::build_table(k.resources);
  Key::save_key(k, g.path("CHITIN.KEY"));
  ::Test::Temp_dir out;
  // The output folder lies two levels down, so "../../AB" would lead back to the top of the
  // temporary folder. A file written there by mistake is caught by the checks below and removed
  // with the folder.
  std::filesystem::create_directories(out / "x/y");
  // The pattern is a regular expression, so the dots are escaped to stand for real dots. It
  // selects just the renamed resource.
  auto r = g.run({"--biff-get", "\\.\\./", "--out", out / "x/y"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("[../../AB.ITM] --biff-get error: Failure(\"unsafe resource name in the index\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(::Test::exists(out / "AB.ITM"));
  EXPECT_FALSE(::Test::exists(out / "x/AB.ITM"));
}

TEST(Modes, BiffTypeSearchesByTextAndByValue) {
  Game g;
  // SW1H01 holds opcode 139 (0x8b) in its first effect block.
  auto r = g.run({"--biff-type", "ITM", "--biff-str", "\x8b"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r), g.opened() + "  SW1H01.ITM in [DATA\\BASE.BIF] matches\n");
  // The name reference at offset 8: 5 in SW1H02 only; one byte compared.
  r = g.run({"--biff-type", "itm", "--biff-value", "5", "--biff-value-at", "8"});
  EXPECT_EQ(after_startup(r), g.opened() + "  SW1H02.ITM in [DATA\\BASE.BIF] matches\n");
  // --biff-name adds the string the reference names.
  r = g.run({"--biff-type", "ITM", "--biff-value", "5", "--biff-value-at", "8", "--biff-name", "8"});
  EXPECT_EQ(after_startup(r), g.opened() + "  SW1H02.ITM in [DATA\\BASE.BIF] matches [~Short Sword~]\n");
  // A value above 255 compares two bytes: 114 at 106 is 0x0072.
  r = g.run({"--biff-type", "ITM", "--biff-value", "256", "--biff-value-at", "106"});
  EXPECT_EQ(after_startup(r), g.opened());
  r = g.run({"--biff-type", "ITM", "--biff-value", "114", "--biff-value-at", "106"});
  // Every item has 114 at this offset, so the line for opening the archive is followed by three
  // matches.
  EXPECT_EQ(lines(after_startup(r)).size(), 4u);
  // A value above 65535 compares four bytes: "ITM " at 0 is 0x204d5449.
  r = g.run({"--biff-type", "ITM", "--biff-value", "0x204d5449", "--biff-value-at", "0"});
  EXPECT_EQ(lines(after_startup(r)).size(), 4u);
  // 0x4d5449 is the text "ITM" with a zero as its fourth byte. The items have a space there, so
  // comparing four bytes finds nothing, while comparing three would match them all.
  r = g.run({"--biff-type", "ITM", "--biff-value", "0x4d5449", "--biff-value-at", "0"});
  EXPECT_EQ(after_startup(r), g.opened());
  // An offset beyond every resource matches nothing.
  r = g.run({"--biff-type", "ITM", "--biff-value", "0", "--biff-value-at", "0x7fffffff"});
  EXPECT_EQ(after_startup(r), g.opened());
  // Without a type the search does not start: the warning is the whole output and the archive is
  // not opened.
  r = g.run({"--biff-str", "x"});
  EXPECT_EQ(after_startup(r),
            "WARNING: Please specify both --biff-type EXT and (--biff-str STRING or --biff-short-at OFFSET)\n");
}

TEST(Modes, ListEffOfAnItem) {
  Game g;
  auto r = g.run({"--list-eff", "sw1h01.itm", "sw1h02.itm"});
  EXPECT_EQ(r.code, 0) << r.out;
  // Each opcode shows its parameters in its own way: 139 prints the string its first parameter
  // names, here 4; 101 prints the name of the opcode in its second parameter, here 25; and 0
  // prints its name alone. The archive is opened once for both items.
  EXPECT_EQ(after_startup(r),
            g.opened() + "[sw1h01.itm] has effects:\n\t" + Eff_table::name_of_opcode(139) + " ~Hello, traveller.~ [HELLO1] #4\n\t" +
                Eff_table::name_of_opcode(101) + " (" + Eff_table::name_of_opcode(25) + ")\n" +
                "[sw1h02.itm] has effects:\n\t" + Eff_table::name_of_opcode(0) + "\n");
}

TEST(Modes, CmpWritesByteCommands) {
  ::Test::Temp_dir d;
  ::Test::write_file(d / "a", std::string("0123456789"));
  ::Test::write_file(d / "b", std::string("A12345\n789XY"));
  ::Test::write_file(d / "c", std::string("0123456789"));
  auto r = ::Test::run_varnu({"--nogame", "--cmp-from", "a", "--cmp-to", "b"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out;
  // The size is adjusted first, at the end of the shorter file, so the writes at 0xa and 0xb fall
  // on bytes that exist by then. The newline at 0x6 has no printable character, so its comment
  // gives the hexadecimal value alone.
  EXPECT_EQ(after_startup(r),
            "// patches to turn [a] into [b]\n\t//[a] is 10 bytes while [b] is 12 bytes\n"
            "\tINSERT_BYTES 0xa 0x2\n\tWRITE_BYTE 0x0 65 // 0x41 == A\n\tWRITE_BYTE 0x6 10 // 0x0a\n"
            "\tWRITE_BYTE 0xa 88 // 0x58 == X\n\tWRITE_BYTE 0xb 89 // 0x59 == Y\n");
  r = ::Test::run_varnu({"--nogame", "--cmp-from", "b", "--cmp-to", "a"}, d.path());
  // In the other direction the two extra bytes are deleted, and only the differences within the
  // first 10 bytes need a write.
  EXPECT_EQ(after_startup(r),
            "// patches to turn [b] into [a]\n\t//[b] is 12 bytes while [a] is 10 bytes\n"
            "\tDELETE_BYTES 0xa 0x2\n\tWRITE_BYTE 0x0 48 // 0x30 == 0\n\tWRITE_BYTE 0x6 54 // 0x36 == 6\n");
  r = ::Test::run_varnu({"--nogame", "--cmp-from", "a", "--cmp-to", "c"}, d.path());
  // Equal files give just the heading, without the line about sizes.
  EXPECT_EQ(after_startup(r), "// patches to turn [a] into [c]\n");
  // --out sends the commands to a file.
  r = ::Test::run_varnu({"--nogame", "--cmp-from", "a", "--cmp-to", "c", "--out", "cmp.tp2"}, d.path());
  EXPECT_EQ(after_startup(r), "");
  EXPECT_EQ(::Test::read_file(d / "cmp.tp2"), "// patches to turn [a] into [c]\n");
}

TEST(Modes, AppendGivenTwiceOpensTheFileOnceForAppending) {
  ::Test::Temp_dir d;
  ::Test::write_file(d / "a", "x");
  ::Test::write_file(d / "b", "y");
  ::Test::write_file(d / "first.txt", "kept\n");
  ::Test::write_file(d / "out.txt", "old\n");
  // The last --append wins: the first file is neither written to nor emptied, and the second keeps
  // its old line in front of the new ones.
  auto r = ::Test::run_varnu(
      {"--nogame", "--cmp-from", "a", "--cmp-to", "b", "--append", "first.txt", "--append", "out.txt"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(after_startup(r), "");
  EXPECT_EQ(::Test::read_file(d / "first.txt"), "kept\n");
  EXPECT_EQ(::Test::read_file(d / "out.txt"), "old\n// patches to turn [a] into [b]\n\tWRITE_BYTE 0x0 121 // 0x79 == y\n");
}

TEST(Modes, TlkcmpWritesStringSetsAndTranslations) {
  ::Test::Temp_dir d;
  Tlk::tlk from = {entry("zero"), entry("one"), entry("two"), entry("three", "S3")};
  // Starting from a copy keeps entries 0 and 2 equal. Entry 1 then differs in its text, entry 3 in
  // its sound alone, and entry 4 exists in one table only.
  Tlk::tlk to = from;
  to[1].text = "ONE";
  to[3].sound = "T3";
  to.push_back(entry("four"));
  ::Test::write_file(d / "from.tlk", Tlk::string_of_tlk(from));
  ::Test::write_file(d / "to.tlk", Tlk::string_of_tlk(to));
  auto r = ::Test::run_varnu({"--nogame", "--tlkcmp-from", "from.tlk", "--tlkcmp-to", "to.tlk"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out;
  // Each translation number is the string number plus 1000000. A change of sound alone counts as a
  // difference, while the extra entry 4 leads to the warning but to no STRING_SET.
  EXPECT_EQ(after_startup(r),
            "[from.tlk] 4 string entries\n[to.tlk] 5 string entries\n"
            "WARNING: from.tlk has 4 entries, to.tlk has 5 entries\n// TP2 File\n\tSTRING_SET 1 @1000001\n"
            "\tSTRING_SET 3 @1000003\n\n// TRA File\n@1000001 = ~ONE~ []\n@1000003 = ~three~ [T3]\n");
  // With --tlkcmp-use-strings the old text takes the place of the string number in STRING_SET, and
  // the range leaves out the change in entry 1.
  r = ::Test::run_varnu({"--nogame", "--tlkcmp-from", "from.tlk", "--tlkcmp-to", "to.tlk", "--tlkcmp-use-strings",
                       "--min", "3", "--max", "3"},
                      d.path());
  EXPECT_EQ(after_startup(r),
            "[from.tlk] 4 string entries\n[to.tlk] 5 string entries\n"
            "WARNING: from.tlk has 4 entries, to.tlk has 5 entries\n// TP2 File\n\tSTRING_SET ~three~ @1000003\n"
            "\n// TRA File\n@1000003 = ~three~ [T3]\n");
  r = ::Test::run_varnu({"--nogame", "--tlkcmp-from", "from.tlk", "--tlkcmp-to", "from.tlk"}, d.path());
  // Comparing a table with itself still prints both headings, each with nothing below it.
  EXPECT_EQ(after_startup(r), "[from.tlk] 4 string entries\n[from.tlk] 4 string entries\n// TP2 File\n\n// TRA File\n");
}

TEST(Modes, TlkoutThatCannotBeWrittenIsFatal) {
  Game g;
  ::Test::write_file(g.path("out.tlk"), "old");
  ::chmod(g.path("out.tlk").c_str(), 0444);
  auto r = g.run({"--tlkout", "out.tlk", "--tlkmerge", "dialog.tlk"});
  // The message about the output file comes before the merge is reported and does not end the run.
  // The fatal error follows when the table is to be written at the end.
  EXPECT_EQ(after_startup(r),
            "\nERROR: The file [out.tlk] cannot be written to.\r\nPerhaps it is in use by another process (close "
            "ShadowKeeper, all Infinity\r\nEngine games and editors, etc.). It may also be naturally read-only: "
            "use\r\nWindows Explorer and right-click on the file to pull up its properties.\r\nMake sure that the "
            "\"read-only\" box is NOT checked. Please fix this\r\nproblem and try again.\n"
            "[dialog.tlk] 6 string entries\n\nFATAL ERROR: Sys_error(\"out.tlk: Permission denied\")\n\nPress ENTER to exit.\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(::Test::read_file(g.path("out.tlk")), "old");
}

TEST(Modes, TlkoutThatIsAFolderIsFatal) {
  Game g;
  std::filesystem::create_directories(g.path("out.d"));
  // Nothing changes the string table here, yet the folder given as output still ends the run with
  // exit code 2, after the listing has been printed.
  auto r = g.run({"--tlkout", "out.d", "--list-biffs"});
  std::string out = after_startup(r);
  EXPECT_EQ(out.rfind("[DATA\\BASE.BIF]", 0), 0u) << out;
  EXPECT_NE(out.find("\nERROR: The file [out.d] cannot be written to.\r\n"), std::string::npos) << out;
  const std::string tail = "problem and try again.\n\nFATAL ERROR: Failure(\"out.d is a not a regular file\")\n"
                           "\nPress ENTER to exit.\n";
  // Without this check a shorter output would make the unsigned subtraction below wrap around, and
  // substr would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(r.code, 2);
}

TEST(Modes, LogHoldsTheRunAndEndsWithTheTimings) {
  Game g;
  auto r = g.run({"--log", "run.log", "--list-biffs"});
  EXPECT_EQ(r.code, 0);
  std::string log = ::Test::read_file(g.path("run.log"));
  // The log opens with its title and the full command line, including the path of the program.
  EXPECT_EQ(log.rfind("Varnu v 20600 Log\n\n " + exe + " --log run.log --list-biffs\n", 0), 0u) << log;
  EXPECT_NE(log.find(style), std::string::npos) << log;
  // The listing goes to the output channel, not into the log.
  EXPECT_EQ(log.find("BASE.BIF]\t"), std::string::npos) << log;
  auto timings = log.find("\n\t\tVarnu Timings\n");
  ASSERT_NE(timings, std::string::npos) << log;
  // Both searches start at the heading, so the entries have to stand below it.
  EXPECT_NE(log.find("stuff not covered elsewhere", timings), std::string::npos) << log;
  EXPECT_NE(log.find("\nTOTAL ", timings), std::string::npos) << log;
}

TEST(Modes, LogappAffectsOnlyLogsOpenedAfterIt) {
  Game g;
  ::Test::write_file(g.path("first.log"), "OLD\n");
  ::Test::write_file(g.path("second.log"), "OLD\n");
  // The log is opened before --logapp is read, so its old contents are replaced. In the second run
  // the order is reversed and the old line stays in front.
  EXPECT_EQ(g.run({"--log", "first.log", "--logapp", "--exit"}).code, 0);
  EXPECT_EQ(::Test::read_file(g.path("first.log")).rfind("Varnu v 20600 Log\n", 0), 0u);
  EXPECT_EQ(g.run({"--logapp", "--log", "second.log", "--exit"}).code, 0);
  EXPECT_EQ(::Test::read_file(g.path("second.log")).rfind("OLD\nVarnu v 20600 Log\n", 0), 0u);
}

TEST(Modes, TlkmergeWritesOnlyWithTlkout) {
  Game g;
  const std::string original = ::Test::read_file(g.path("dialog.tlk"));
  Tlk::tlk other = {entry("Zero"), entry("One", "SND1")};
  ::Test::write_file(g.path("other.tlk"), Tlk::string_of_tlk(other));
  auto r = g.run({"--tlkmerge", "other.tlk"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(::Test::read_file(g.path("dialog.tlk")), original);
  // With --tlkout the merged table is written; the longer table is cut.
  Tlk::tlk longer = g.dialog;
  // The table has 7 entries against the game's 6. It differs at number 2 and has one more at the
  // end, which the merge must drop.
  longer[2] = entry("Two");
  longer.push_back(entry("beyond"));
  ::Test::write_file(g.path("longer.tlk"), Tlk::string_of_tlk(longer));
  r = g.run({"--tlkmerge", "longer.tlk", "--tlkmerge", "other.tlk", "--tlkout", "merged.tlk"});
  EXPECT_EQ(r.code, 0) << r.out;
  Tlk::tlk expected = g.dialog;
  // The longer table has the game's own texts at 0 and 1, so finding the other table's entries
  // there shows that the one given later takes effect last.
  expected[0] = other[0];
  expected[1] = other[1];
  expected[2] = entry("Two");
  EXPECT_EQ(::Test::read_file(g.path("merged.tlk")), Tlk::string_of_tlk(expected));
  EXPECT_EQ(::Test::read_file(g.path("dialog.tlk")), original);
}

TEST(Modes, ClosingStepsRunAfterAFatalError) {
  Game g;
  Tlk::tlk other = {entry("Zero")};
  ::Test::write_file(g.path("other.tlk"), Tlk::string_of_tlk(other));
  // The archive name is not in the index, so the removal fails. The merged table must be written
  // all the same, and the exit code still reports the error.
  auto r = g.run({"--tlkmerge", "other.tlk", "--tlkout", "merged.tlk", "--remove-biff", "nothere"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("\nFATAL ERROR: "), std::string::npos);
  Tlk::tlk expected = g.dialog;
  expected[0] = other[0];
  EXPECT_EQ(::Test::read_file(g.path("merged.tlk")), Tlk::string_of_tlk(expected));
}

TEST(Modes, UnchangedDialogIsNotWritten) {
  Game g;
  // Naming an output file is not enough to create it: a listing leaves the string table as it was,
  // so there is nothing to write.
  auto r = g.run({"--list-biffs", "--tlkout", "new.tlk"});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(::Test::exists(g.path("new.tlk")));
}

}  // namespace

namespace {

// The example game folder of the repository answers the README's command.
TEST(Example, FolderListsItsArchiveStringsAndEffects) {
  ::Test::Temp_dir d;
  // The example is copied to a temporary folder, so a run cannot change the files in the
  // repository.
  std::filesystem::copy(std::string(VARNU_SOURCE_DIR) + "/examples/game", d.path(),
                        std::filesystem::copy_options::recursive);
  auto r = ::Test::run_varnu({"--list-biffs", "--list-files", "--string", "4", "--list-eff", "sw1h03.itm"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  auto got = lines(after_startup(r));
  // The override copy is read without opening the archive.
  ASSERT_EQ(got.size(), 18u) << r.out;
  // The string comes first although --string was given after the two listing options.
  EXPECT_EQ(got[0], "String #4 is ~Hello, traveller.~ [HELLO1]\n");
  EXPECT_EQ(got[1].rfind("[DATA\\EXAMPLE.BIF]\t", 0), 0u) << got[1];
  // Three items, a table, and the scripting tables a script or a dialogue
  // compiled for the game needs.
  EXPECT_EQ(sorted({got.begin() + 2, got.begin() + 16}),
            sorted({"SW1H01.ITM\n", "SW1H02.ITM\n", "POTN08.ITM\n", "EXAMPLE.2DA\n", "TRIGGER.IDS\n", "ACTION.IDS\n",
                    "OBJECT.IDS\n", "EA.IDS\n", "GENERAL.IDS\n", "RACE.IDS\n", "CLASS.IDS\n", "SPECIFIC.IDS\n",
                    "GENDER.IDS\n", "ALIGN.IDS\n"}));
  // The item sw1h03.itm is not among the resources listed from the archive, so it can only come
  // from the override folder.
  EXPECT_EQ(got[16], "[sw1h03.itm] has effects:\n");
  EXPECT_EQ(got[17], "\t" + Eff_table::name_of_opcode(139) + " ~A plain long sword, sharp enough.~ #3\n");
}

}  // namespace

namespace {

// Its scripting tables are enough for a small script and dialogue.
TEST(Example, AScriptAndADialogueCompileForIt) {
  ::Test::Temp_dir d;
  std::filesystem::copy(std::string(VARNU_SOURCE_DIR) + "/examples/game", d.path(),
                        std::filesystem::copy_options::recursive);
  ::Test::write_file(d / "guard.baf",
                     "IF\n  Global(\"MET\",\"GLOBAL\",0)\n  See([PC])\nTHEN\n  RESPONSE #100\n"
                     "    SetGlobal(\"MET\",\"GLOBAL\",1)\n    DisplayStringHead(Myself,4)\nEND\n");
  ::Test::write_file(d / "guard.d",
                     "BEGIN guard\nIF ~NumTimesTalkedTo(0)~ THEN BEGIN hello\n  SAY #4\n"
                     "  IF ~~ THEN REPLY #1 DO ~SetGlobal(\"MET\",\"GLOBAL\",1)~ EXIT\nEND\n");
  // Source files are given as plain arguments, and the ending decides whether a script or a
  // dialogue is compiled. Both are handled in one run and use strings of the example by number.
  auto r = ::Test::run_varnu({"guard.baf", "guard.d"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_TRUE(::Test::exists(d / "guard.bcs"));
  // The dialogue's name is written in upper case while the script keeps the case of its source,
  // which matters on file systems that tell them apart.
  EXPECT_TRUE(::Test::exists(d / "GUARD.dlg"));
}

}  // namespace
