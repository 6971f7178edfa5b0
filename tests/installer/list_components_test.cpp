// --list-components as a process: every component of a TP2 file as an
// installed-log line, in number order.

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

const std::string exe = VARNU_EXE;
const std::string banner = "[" + exe + "] Varnu version 20600\n";
const std::string style = "[" + exe + "] Using scripting style \"BG\"\n";

// Only the middle component has a written number. The first one gets 0, and the last follows on
// from 5 and so gets 6, which are the numbers the expected lines hold.
const char* mod_tp2 = R"(BACKUP ~m/backup~
AUTHOR ~tester~
VERSION ~v2~
LANGUAGE ~English~ ~english~ ~m/english.tra~
LANGUAGE ~Deutsch~ ~german~ ~m/german.tra~

BEGIN @1
COPY ~m/a.itm~ ~override~

BEGIN ~B~ DESIGNATED 5 SUBCOMPONENT ~Choose~
COPY ~m/b.itm~ ~override~

BEGIN @3
COPY ~m/c.itm~ ~override~
)";

TEST(List_components, ListsEveryNumberInOrder) {
  ::Test::Temp_dir d;
  ::Test::write_file(d / "m.tp2", mod_tp2);
  ::Test::write_file(d / "m/english.tra", "@1 = ~Alpha~\n@3 = ~Gamma\r\nwith a line break~\n");
  ::Test::write_file(d / "m/german.tra", "@1 = ~Erster~\n");
  // Each of the two characters of the line break in @3 turns into one space, so "Gamma\r\nwith" is
  // expected as "Gamma  with" and the component stays on a single line.
  auto r = ::Test::run_varnu({"--nogame", "--list-components", "m.tp2", "0"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, banner + style +
                       "[m/english.tra] has 2 translation strings\n"
                       "~M.TP2~ #0 #0 // Alpha: v2\n"
                       "~M.TP2~ #0 #5 // Choose -> B: v2\n"
                       "~M.TP2~ #0 #6 // Gamma  with a line break: v2\n");
  // Another language: its own file, which lacks @3.
  r = ::Test::run_varnu({"--nogame", "--list-components", "m.tp2", "1", "--out", "list.txt"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // The file must equal the three component lines exactly, so the start-up lines and the
  // translation count may not end up in it.
  EXPECT_EQ(::Test::read_file(d / "list.txt"),
            "~M.TP2~ #1 #0 // Erster: v2\n"
            "~M.TP2~ #1 #5 // Choose -> B: v2\n"
            "~M.TP2~ #1 #6 // UNDEFINED STRING:   @3: v2\n");
  // A language the file does not have: the names as written.
  r = ::Test::run_varnu({"--nogame", "--list-components", "m.tp2", "7"}, d.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // Just the component with a literal name is checked, since it needs no translation file.
  EXPECT_NE(r.out.find("~M.TP2~ #7 #5 // Choose -> B: v2\n"), std::string::npos) << r.out;
}

}  // namespace
