// --make-tlk and --strapp run as a process: a string table built from
// translation files, and strings appended to dialog.tlk.

#include <gtest/gtest.h>

#include "core/key.h"
#include "core/tlk.h"
#include "core/util.h"
#include "test_support.h"

namespace {

const std::string exe = VARNU_EXE;
// The last of the start-up text that these runs print. after_startup looks for it, so a change to
// this wording fails the tests that compare what follows it.
const std::string style = "[" + exe + "] Using scripting style \"BG\"\n";

// An entry as the sample dialog.tlk holds it: the first field is 1 without a sound name and 5 with
// one.
Tlk::tlk_entry entry(const std::string& text, const std::string& sound = "") {
  return Tlk::tlk_entry{sound.empty() ? 1 : 5, sound, 0, 0, text};
}

// An entry as the program itself is expected to make it: the first field is 7 with or without a
// sound. Expected tables therefore mix both helpers when old entries are kept, as in
// StrappReusesOrAppends.
Tlk::tlk_entry made(const std::string& text, const std::string& sound = "") {
  return Tlk::tlk_entry{7, sound, 0, 0, text};
}

// A game folder: an empty index and a small dialog.tlk.
struct Game {
  ::Test::Temp_dir dir;
  // Kept after the file is written, so that a test can compare dialog.tlk with it and see that a
  // run left the file alone. New strings are numbered from 3 here, after these three.
  Tlk::tlk dialog = {entry("<NO TEXT>"), entry("Long Sword"), entry("Hello, traveller.", "HELLO1")};
  Game() {
    Key::save_key(Key::null_key(), dir / "CHITIN.KEY");
    ::Test::write_file(dir / "dialog.tlk", Tlk::string_of_tlk(dialog));
  }
  std::string path(const std::string& rel) const { return dir / rel; }
  ::Test::Run_result run(std::vector<std::string> args) const {
    return ::Test::run_varnu(args, dir.path(), "", {"TERM=xterm"});
  }
  Tlk::tlk table(const std::string& rel) const { return Tlk::tlk_of_string(rel, ::Test::read_file(path(rel))); }
};

// Cuts off the start-up lines, whose length depends on the program's path. If they are not there,
// the test is marked as failed but goes on, and the whole output is returned so that the next
// comparison shows it.
std::string after_startup(const ::Test::Run_result& r) {
  auto k = r.out.find(style);
  if (k == std::string::npos) {
    ADD_FAILURE() << "no start-up lines in:\n" << r.out;
    return r.out;
  }
  return r.out.substr(k + style.size());
}

}  // namespace

TEST(TlkModes, MakeTlkBuildsATableFromTranslations) {
  Game g;
  ::Test::write_file(g.path("first.tra"), "@0 = ~Zero~\n@2 = ~Two~ [SND2] ~female ignored~\n@3 = ~first three~\n");
  ::Test::write_file(g.path("second.tra"), "// the later file wins\n@3 = ~second three~\n@5 = five\n");
  auto r = g.run({"--make-tlk", "first.tra", "--make-tlk", "second.tra", "--tlkout", "new.tlk"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // The file given last is read first.
  EXPECT_EQ(after_startup(r),
            "[second.tra] has 2 translation strings\n[first.tra] has 3 translation strings\n"
            "New TLK will have 6 entries\n[new.tlk] created, 6 string entries\n");
  // The size is the highest number plus one: @5 gives 6 entries. Numbers 1 and 4 stand in neither
  // file and are filled with empty entries. @3 is in both, and the text from second.tra is kept.
  EXPECT_EQ(g.table("new.tlk"), (Tlk::tlk{made("Zero"), made(""), made("Two", "SND2"), made("second three"),
                                          made(""), made("five")}));
  EXPECT_EQ(g.table("dialog.tlk"), g.dialog);

  // A single entry @5: six entries, the first five empty.
  ::Test::write_file(g.path("five.tra"), "@5 = ~only~");
  r = g.run({"--make-tlk", "five.tra", "--tlkout", "five.tlk"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.table("five.tlk"), (Tlk::tlk{made(""), made(""), made(""), made(""), made(""), made("only")}));

  // No entries: one empty entry.
  ::Test::write_file(g.path("empty.tra"), "");
  r = g.run({"--make-tlk", "empty.tra", "--tlkout", "empty.tlk"});
  EXPECT_NE(r.out.find("New TLK will have 1 entries\n"), std::string::npos) << r.out;
  EXPECT_EQ(g.table("empty.tlk"), (Tlk::tlk{made("")}));
}

TEST(TlkModes, MakeTlkRefusesTextsThatAreNoLiterals) {
  Game g;
  // The first two rows refer to another string instead of giving a text. The next two lie outside
  // the range that the message names. The last one fails in the parser already, so its error is
  // not one of make_tlk's own.
  struct Row {
    std::string tra, fatal;
  } rows[] = {
      {"@1 = #2", "Failure(\"make_tlk\")"},
      {"@1 = @2", "Failure(\"make_tlk\")"},
      {"@-1 = ~x~", "Failure(\"make_tlk: @-1 cannot be an entry of a string table (0 to 16777215)\")"},
      {"@999999999 = ~x~", "Failure(\"make_tlk: @999999999 cannot be an entry of a string table (0 to 16777215)\")"},
      {"@1 = ~x~ @2", "Parsing.Parse_error"},
  };
  for (const auto& row : rows) {
    ::Test::write_file(g.path("bad.tra"), row.tra);
    auto r = g.run({"--make-tlk", "bad.tra", "--tlkout", "bad.tlk"});
    EXPECT_EQ(r.code, 2) << row.tra;
    EXPECT_NE(r.out.find("\nFATAL ERROR: " + row.fatal + "\n"), std::string::npos) << row.tra << "\n" << r.out;
    // The failure has to come before the output is created, so that no partial table is left
    // behind.
    EXPECT_FALSE(::Test::exists(g.path("bad.tlk"))) << row.tra;
  }
}

TEST(TlkModes, StrappReusesOrAppends) {
  Game g;
  auto r = g.run({"--strapp", "Long Sword", "--strapp", "A new line", "--strapp", "Another", "--tlkout", "out.tlk"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // "Long Sword" is already entry 1 and adds nothing. "Another" has 7 characters and "A new line"
  // has 10, which makes 17, and the 3 old entries plus 2 new ones make 5.
  EXPECT_EQ(after_startup(r), "17 characters, 2 entries added to DIALOG.TLK\n[out.tlk] created, 5 string entries\n");
  // The value given last comes first.
  Tlk::tlk want = g.dialog;
  want.push_back(made("Another"));
  want.push_back(made("A new line"));
  EXPECT_EQ(g.table("out.tlk"), want);

  // Only existing texts: nothing changes, nothing is written.
  r = g.run({"--strapp", "Long Sword", "--tlkout", "same.tlk"});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(::Test::exists(g.path("same.tlk")));

  // Without --tlkout the new string is counted and reported, but dialog.tlk keeps its old
  // contents.
  r = g.run({"--strapp", "Lost"});
  EXPECT_EQ(after_startup(r), "You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n");
  EXPECT_EQ(g.table("dialog.tlk"), g.dialog);
}

// Strings appended after --make-tlk follow the new table, and its texts are
// found again.
TEST(TlkModes, StrappAfterMakeTlk) {
  Game g;
  ::Test::write_file(g.path("t.tra"), "@0 = ~Zero~ @1 = ~One~");
  // The new table has 2 entries and takes the place of the 3 in dialog.tlk. "One" is found at 1
  // and reused, and "Two" becomes entry 2.
  auto r = g.run({"--make-tlk", "t.tra", "--strapp", "One", "--strapp", "Two", "--tlkout", "out.tlk"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.table("out.tlk"), (Tlk::tlk{made("Zero"), made("One"), made("Two")}));
}
