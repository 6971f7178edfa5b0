// The records a component leaves in its backup folder: MAPPINGS lines read
// back, and the STRING_SET, argument and answer records, damaged ones
// included.

#include <gtest/gtest.h>

#include "allocations.h"
#include "installer/tpwork_records.h"
#include "robustness.h"
#include "scripts/trb.h"
#include "tpwork_fixture.h"

namespace {

using Tpwork::mapping;

// read_mappings takes the recorded names in their mapping_key form, which is why a line may spell
// a name in another case or with doubled slashes and still match.
std::vector<std::string> keys(const std::vector<std::string>& names) {
  std::vector<std::string> k;
  for (const auto& n : names) k.push_back(Tpwork::mapping_key(n));
  return k;
}

// Recorded names may hold blanks, so a line cannot simply be cut at the first one. Both
// "override/a" and "override/a b.itm" fit the line "override/a b.itm bak/0/a b.itm"; the shorter
// would give the backup "b.itm bak/0/a b.itm", so the longer must win. A fit also has to end at a
// blank or at the line's end: "override/y.itmx" is not the recorded "override/y.itm". The result
// keeps the line's own spelling.
TEST(Mappings, LinesAreReadByTheLongestRecordedName) {
  const std::vector<std::string> known =
      keys({"override/a", "override/a b.itm", "override/y.itm", "data/x y z.bif", "chitin.key"});
  struct Row {
    std::string line;
    std::optional<mapping> want;
  } rows[] = {
      {"override/y.itm bak/0/y.itm", mapping{"override/y.itm", "bak/0/y.itm"}},
      {"override/y.itm", mapping{"override/y.itm", std::nullopt}},
      {"override/a b.itm bak/0/a b.itm", mapping{"override/a b.itm", "bak/0/a b.itm"}},
      {"override/a b.itm", mapping{"override/a b.itm", std::nullopt}},
      {"override/a bak/0/a", mapping{"override/a", "bak/0/a"}},
      {"data/x y z.bif bak/0/x y z.bif", mapping{"data/x y z.bif", "bak/0/x y z.bif"}},
      // Compared as the file layer compares names.
      {"OVERRIDE/Y.ITM bak/0/y.itm", mapping{"OVERRIDE/Y.ITM", "bak/0/y.itm"}},
      {"./override//A B.ITM bak/0/a b.itm", mapping{"./override//A B.ITM", "bak/0/a b.itm"}},
      {"override\\y.itm bak\\0\\y.itm", mapping{"override\\y.itm", "bak\\0\\y.itm"}},
      {"CHITIN.KEY bak/0/CHITIN.KEY", mapping{"CHITIN.KEY", "bak/0/CHITIN.KEY"}},
      // No recorded name: the first run of blanks and tabs splits it.
      {"other.itm bak/0/other.itm", mapping{"other.itm", "bak/0/other.itm"}},
      {"  other.itm \t bak/0/a b.itm", mapping{"other.itm", "bak/0/a b.itm"}},
      {"other.itm", mapping{"other.itm", std::nullopt}},
      {"override/y.itmx bak", mapping{"override/y.itmx", "bak"}},
      {"", std::nullopt},
      {" \t ", std::nullopt},
  };
  for (const auto& r : rows) {
    auto got = Tpwork::read_mappings(r.line, known);
    // An empty text has no lines and gives no entries, while a line of blanks gives one entry
    // without a value; the row for the empty text therefore has nothing to compare below.
    ASSERT_EQ(got.size(), r.line.empty() ? 0u : 1u) << r.line;
    if (!r.line.empty()) {
      EXPECT_EQ(got[0], r.want) << "[" << r.line << "]";
    }
  }
  // Line by line; a last line without its line end counts.
  EXPECT_EQ(Tpwork::read_mappings("override/y.itm b/y.itm\n\nother.itm\nlast x", known),
            (std::vector<std::optional<mapping>>{mapping{"override/y.itm", "b/y.itm"}, std::nullopt,
                                                 mapping{"other.itm", std::nullopt}, mapping{"last", "x"}}));
}

TEST(Mappings, LongDamagedLinesCostLittle) {
  std::string line = "override/y.itm";
  line += std::string(2'000'000, ' ');
  line += "tail";
  auto got = Tpwork::read_mappings(line + "\n" + line, keys({"override/y.itm"}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->file, "override/y.itm");
  // After a recorded name only one blank is taken as the separator and the rest belongs to the
  // backup: 1,999,999 blanks and the 4 letters of "tail" make 2,000,003.
  EXPECT_EQ(got[0]->backup->size(), 2'000'003u);
}

struct Records : ::Test::Installer_test {};

TEST_F(Records, StringChangesAreRecordedOnlyWhenThereAreSome) {
  Load::game g = ::Test::string_game({::Test::tlk_entry("a"), ::Test::tlk_entry("b")});
  Tpwork::record_strset_uninstall_info(g, "UNSETSTR.0");
  EXPECT_FALSE(::Test::exists(dir / "UNSETSTR.0"));
  Dc::set_string(g, 1, ::Test::literal("new b"), Dc::strref_operand::copy_entry);
  Dc::set_string(g, 1, ::Test::literal("newer b"), Dc::strref_operand::copy_entry);
  // Copied first, because a successful record empties g.str_sets.
  const std::deque<Load::str_set> changes = g.str_sets;
  Tpwork::record_strset_uninstall_info(g, "UNSETSTR.0");
  EXPECT_TRUE(g.str_sets.empty());
  EXPECT_EQ(::Test::read_file(dir / "UNSETSTR.0"), Trb::string_of_str_sets(changes));
  // Each change keeps the text it replaced, newest first: the second set_string replaced "new b"
  // and the first replaced "b", so the record starts with "new b" and ends with the original
  // entry.
  const auto back = Tpwork::read_strset_record("UNSETSTR.0");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].index, 1);
  EXPECT_EQ(back[0].male.text, "new b");
  EXPECT_EQ(back[1].male.text, "b");
  EXPECT_EQ(back[1].male, ::Test::tlk_entry("b"));

  // A record that cannot be written keeps the list.
  Dc::set_string(g, 0, ::Test::literal("new a"), Dc::strref_operand::copy_entry);
  Tpwork::record_strset_uninstall_info(g, "no/such/folder/UNSETSTR.0");
  // The list is emptied only after a write that worked, so the one change made since the last
  // record is still there.
  EXPECT_EQ(g.str_sets.size(), 1u);
  EXPECT_EQ(::Test::counted(log.text()),
            "WARNING: Unable to write STRING_SET uninstall info to [no/such/folder/UNSETSTR.0]: "
            "Sys_error(\"no/such/folder/UNSETSTR.0: No such file or directory\")\nWarning at X\n");
  EXPECT_TRUE(Util::component_warnings);
}

TEST_F(Records, ArgumentsAndAnswersReadBack) {
  // The empty argument and the one with a zero byte in the middle show that texts are kept by
  // length. The explicit 3 is needed, as a string built from the bare literal would stop after
  // "a".
  const std::vector<std::string> args = {"setup-mymod", "--yes", "", std::string("a\0b", 3)};
  const std::vector<std::pair<std::string, std::string>> answers = {{"name", "Imoen"}, {"x", ""}};
  Tpwork::write_args_record("ARGS.3", args);
  Tpwork::write_readln_record("READLN.3", answers);
  EXPECT_EQ(Tpwork::read_args_record("ARGS.3"), args);
  EXPECT_EQ(Tpwork::read_readln_record("READLN.3"), answers);
  Tpwork::write_args_record("ARGS.3", {});
  // An empty record reads as an empty list; a missing value is kept for a record that could not be
  // read.
  EXPECT_EQ(Tpwork::read_args_record("ARGS.3"), std::vector<std::string>{});
  // One record is not the other.
  EXPECT_EQ(Tpwork::read_readln_record("ARGS.3"), std::vector<Trb::text_pair>{});
  // ARGS.3 is empty by now and has no entry whose kind could be wrong, so the read above gives an
  // empty list. READLN.3 does have entries, and they are refused.
  EXPECT_EQ(Tpwork::read_args_record("READLN.3"), std::nullopt);
  EXPECT_EQ(::Test::counted(log.text()),
            "Warning at X\nWARNING: Unable to read --args references from [READLN.3]: Failure(\"READLN.3 is not a "
            "valid TRB file (unknown entry kind)\")\n");
}

// Damaged records: each kind of damage gets its warning and is counted;
// nothing is read past the file's end and nothing is allocated from a
// length the file claims.
TEST_F(Records, DamagedRecordsGetTheirWarning) {
  Load::game g = ::Test::string_game({::Test::tlk_entry("a"), ::Test::tlk_entry("b")});
  Dc::set_string(g, 1, ::Test::literal("new b"), Dc::strref_operand::copy_entry);
  const std::string strsets = Trb::string_of_str_sets(g.str_sets);
  const std::string args = Trb::string_of_texts({"setup-x", "--yes"});
  const std::string pairs = Trb::string_of_pairs({{"v", "answer"}});
  // Takes the bytes by value, so each row damages its own copy. The offsets follow the layout: 8
  // bytes of signature, the number of entries at 8, the first entry at 12. In the argument record
  // that entry has its order number at 12 and its text length at 17 (8 + 4 + 4 + 1).
  auto with_int = [](std::string b, std::int64_t at, std::int64_t v) {
    Util::write_int(b, at, v);
    return b;
  };
  struct Row {
    std::string name, bytes, why;
  } rows[] = {
      {"UNSETSTR.1", "TRB V2.0" + strsets.substr(8), "wrong sig"},
      {"UNSETSTR.1", strsets.substr(0, strsets.size() - 1), "text longer than the file"},
      {"UNSETSTR.1", with_int(strsets, 8, 0x7fffffff), "more entries than the file holds"},
      // the first entry's sound length
      {"UNSETSTR.1", with_int(strsets, 8 + 4 + 4 + 1 + 4, 0x7ffffff0), "text longer than the file"},
      {"UNSETSTR.1", with_int(strsets, 8 + 4 + 4 + 1, 0x10000), "flags of a string-table entry out of range"},
      {"ARGS.1", with_int(args, 8 + 4 + 4 + 1, 1 << 30), "text longer than the file"},
      {"ARGS.1", with_int(args, 8 + 4, 7), "entries out of order"},
      {"ARGS.1", args + "x", "bytes after the last entry"},
      {"READLN.1", with_int(pairs, 8, -1), "more entries than the file holds"},
      {"READLN.1", pairs.substr(0, pairs.size() - 2), "text longer than the file"},
      {"READLN.1", pairs.substr(0, 20), "more entries than the file holds"},
  };
  for (const auto& r : rows) {
    ::Test::write_file(dir / r.name, r.bytes);
    const std::size_t before = log.text().size();
    Util::component_warnings = false;
    // The read runs inside the allocation count, so the peak covers this row alone. A claim of
    // 0x7fffffff entries has to be refused against the size of the file; reserving room for it
    // would break the 1 MiB limit below.
    auto counts = ::Test::Allocations::allocations_of([&] {
      if (r.name == "UNSETSTR.1") Tpwork::uninstall_strset(g, r.name);
      else if (r.name == "ARGS.1") EXPECT_EQ(Tpwork::read_args_record(r.name), std::nullopt);
      else EXPECT_EQ(Tpwork::read_readln_record(r.name), std::nullopt);
    });
    if (::Test::Allocations::available()) {
      EXPECT_LT(counts.peak, std::size_t{1} << 20) << r.why;  // the lengths claim up to 2 GB
    }
    const std::string what = r.name == "UNSETSTR.1" ? "WARNING: Unable to uninstall STRING_SET references"
                             : r.name == "ARGS.1"   ? "WARNING: Unable to read --args references"
                                                    : "WARNING: Unable to read readln references";
    const std::string warning =
        what + " from [" + r.name + "]: Failure(\"" + r.name + " is not a valid TRB file (" + r.why + ")\")\n";
    // The undo prints, then counts; the installer counts, then prints.
    EXPECT_EQ(::Test::counted(log.text().substr(before)),
              r.name == "UNSETSTR.1" ? warning + "Warning at X\n" : "Warning at X\n" + warning)
        << r.why;
    EXPECT_TRUE(Util::component_warnings) << r.why;
  }
  // Nothing was applied.
  EXPECT_EQ(g.dialog[1].text, "new b");
  ::Test::Robust::expect_robust(strsets, [](const std::string& bytes) { Trb::str_sets_of_string("r", bytes); });
  ::Test::Robust::expect_robust(args, [](const std::string& bytes) { Trb::texts_of_string("r", bytes); });
  ::Test::Robust::expect_robust(pairs, [](const std::string& bytes) { Trb::pairs_of_string("r", bytes); });
}

TEST_F(Records, StringChangesAreUndoneNewestFirst) {
  Load::game g = ::Test::string_game({::Test::tlk_entry("a"), ::Test::tlk_entry("b"), ::Test::tlk_entry("c")},
                                     Tlk::tlk{::Test::tlk_entry("fa"), ::Test::tlk_entry("fb"), ::Test::tlk_entry("fc")});
  const Tlk::tlk male = g.dialog;
  const Tlk::tlk female = *g.dialogf;
  Dc::set_string(g, 1, ::Test::literal("b2"), Dc::strref_operand::copy_entry);
  Dc::set_string(g, 2, ::Test::literal("c2"), Dc::strref_operand::copy_entry);
  // String 1 has gone from b to b2 to b3, so the list now says, newest first: 1 was b2, 2 was c, 1
  // was b. Applied in that order string 1 ends as b; the other way round it would end as b2.
  Dc::set_string(g, 1, ::Test::literal("b3"), Dc::strref_operand::copy_entry);
  // Changes recorded against a longer table than the game has now.
  g.str_sets.push_back(Load::str_set{3, ::Test::tlk_entry("gone"), ::Test::tlk_entry("gone")});
  // The two impossible entries stand at the two ends of the list, so the sound ones between them
  // are undone only if neither stops the walk. Index 3 is out of range although the message prints
  // 0 -- 3, as the table has entries 0 to 2.
  g.str_sets.push_front(Load::str_set{-1, ::Test::tlk_entry("neg"), ::Test::tlk_entry("neg")});
  Tpwork::record_strset_uninstall_info(g, "UNSETSTR.2");
  // Cleared so that the check after the undo shows the undo itself marking both tables as changed.
  g.dialog_mod = g.dialogf_mod = false;
  Tpwork::uninstall_strset(g, "UNSETSTR.2");
  EXPECT_EQ(g.dialog, male);
  EXPECT_EQ(*g.dialogf, female);
  EXPECT_TRUE(g.dialog_mod && g.dialogf_mod);
  EXPECT_EQ(::Test::counted(log.text()), "WARNING: Cannot uninstall STRING_SET #-1, out of range 0 -- 3\n"
                        "WARNING: Cannot uninstall STRING_SET #3, out of range 0 -- 3\n");
  // Entries out of range are warned about without setting this flag, unlike a damaged record.
  EXPECT_FALSE(Util::component_warnings);
  // The record stays for the undo to delete; a missing one is only noted.
  EXPECT_TRUE(::Test::exists(dir / "UNSETSTR.2"));
  Tpwork::uninstall_strset(g, "UNSETSTR.9");
  EXPECT_NE(log.text().find("[UNSETSTR.9] SET_STRING uninstall info not found\n"), std::string::npos);
}

}  // namespace
