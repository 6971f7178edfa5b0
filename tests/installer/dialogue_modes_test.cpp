// The dialogue modes of the driver run as a process: DLG arguments written
// as D sources (with coupled translation files, state selection, --out and
// --append, the header and comment options, EXTERN links followed), the
// comparison of two dialogues, and a failed emission that keeps the former
// files.

#include <gtest/gtest.h>

#include <filesystem>

#include "../core/log_capture.h"
#include "../scripts/d_game.h"
#include "emit_state.h"
#include "game_files.h"
#include "installer/main.h"
#include "scripts/dlg.h"

using ::Test::D;
using ::Test::dlg_bytes;
using ::Test::S;
using ::Test::T;
using J = Dlg::journal_kind;

namespace {

// A game with dialog.tlk, dialogf.tlk, the IDS files and three dialogues in
// override: GREET (every part of a dialogue, an EXTERN to FRIEND), FRIEND
// (leads back to GREET) and BAD (a text no delimiter can hold).
struct Dialogue_game : Gen::Game {
  Dialogue_game() {
    dialog = {Gen::entry("Hello, traveller.", "GREET01"),
              Gen::entry("Who are you?"),
              Gen::entry("Farewell."),
              Gen::entry("Quest started."),
              Gen::entry("Tell me more."),
              Gen::entry("Bye then."),
              Gen::entry("bad\"%~")};
    dialogf = dialog;
    (*dialogf)[1].text = "Who are you, dear?";
    finish();
    for (const auto& [name, text] : ::Test::base_ids()) write("override/" + name + ".IDS", text);
    write("override/GREET.DLG", dlg_bytes(greet()));
    write("override/FRIEND.DLG", dlg_bytes(D("FRIEND", {S(5, {T().to("GREET", 1)})})));
    write("override/BAD.DLG", dlg_bytes(D("BAD", {S(0), S(6)})));
  }
  static Dlg::dlg greet() {
    return D(
        "GREET",
        {S(0, {T().reply(1).to("GREET", 1), T().reply(2).journal(3, J::Journal).action("DisplayString(Myself,4)\n")},
           "NumTimesTalkedTo(0)\n"),
         S(4, {T().to("FRIEND", 0)})});
  }
  std::string read(const std::string& rel) const { return ::Test::read_file(path(rel)); }
  bool has(const std::string& rel) const { return ::Test::exists(path(rel)); }
};

// The text after the header's six comment lines.
std::string body(const std::string& d) {
  auto at = d.find("// dialogF  : ");
  if (at == std::string::npos) return d;
  return d.substr(d.find("\n\n", at) + 2);
}

const std::string greet_body =
    "BEGIN ~GREET~\n"
    "\n"
    "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from:\n"
    "  SAY #0 /* ~Hello, traveller.~ [GREET01] */\n"
    "  IF ~~ THEN REPLY #1 /* ~Who are you?~ ~Who are you, dear?~ */ GOTO 1\n"
    "  IF ~~ THEN REPLY #2 /* ~Farewell.~ */ DO ~DisplayString(Myself,4)\n~ JOURNAL #3 /* ~Quest started.~ */ EXIT\n"
    "END\n"
    "\n"
    "IF ~~ THEN BEGIN 1 // from: 0.0\n"
    "  SAY #4 /* ~Tell me more.~ */\n"
    "  IF ~~ THEN EXTERN ~FRIEND~ 0\n"
    "END\n";

}  // namespace

TEST(DialogueModes, DlgArgumentWrittenAsD) {
  Dialogue_game g;
  auto r = g.run({"greet.dlg"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Gen::after_startup(r), "[GREET.DLG] loaded\n[./GREET.d] created from [GREET.DLG]\n");
  const std::string d = g.read("GREET.d");
  EXPECT_EQ(d.rfind("// creator  : " + Gen::exe + " (version 20600)\n// argument : GREET.DLG\n// game     : ", 0), 0u)
      << d;
  for (const char* line : {"\n// source   : ", "\n// dialog   : ", "\n// dialogF  : "})
    EXPECT_NE(d.find(line), std::string::npos) << line;
  EXPECT_EQ(body(d), greet_body);
}

TEST(DialogueModes, CoupledTranslationFile) {
  Dialogue_game g;
  std::filesystem::create_directories(g.path("out"));
  auto r = g.run({"--out", "out", "--trans", "--noheader", "GREET.DLG"});
  EXPECT_EQ(
      Gen::after_startup(r),
      "[GREET.DLG] loaded\n[out/GREET.tra] created as translation file\n[out/GREET.d] created from [GREET.DLG]\n");
  EXPECT_EQ(g.read("out/GREET.tra"),
            "// GREET translation file\n"
            "@1   = ~Hello, traveller.~ [GREET01]\n"
            "@2   = ~Who are you?~ ~Who are you, dear?~\n"
            "@3   = ~Quest started.~\n"
            "@4   = ~Tell me more.~\n"
            "@5   = ~Farewell.~\n");
  // The action is printed back by the script compiler, its reference
  // translated too.
  EXPECT_EQ(g.read("out/GREET.d"),
            "BEGIN ~GREET~\n"
            "\n"
            "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from:\n"
            "  SAY @1 /* ~Hello, traveller.~ [GREET01] #0 */\n"
            "  IF ~~ THEN REPLY @2 /* ~Who are you?~ #1 */ GOTO 1\n"
            "  IF ~~ THEN REPLY @5 /* ~Farewell.~ #2 */ DO ~DisplayString(Myself,@4)\n~ JOURNAL @3 /* ~Quest "
            "started.~ #3 */ EXIT\n"
            "END\n"
            "\n"
            "IF ~~ THEN BEGIN 1 // from: 0.0\n"
            "  SAY @4 /* ~Tell me more.~ #4 */\n"
            "  IF ~~ THEN EXTERN ~FRIEND~ 0\n"
            "END\n");
}

TEST(DialogueModes, DAndTranslationCompileBackToTheSameDialogue) {
  Dialogue_game g;
  std::filesystem::create_directories(g.path("out"));
  auto r = g.run({"--trans", "GREET.DLG"});
  ASSERT_EQ(r.code, 0) << r.out;
  r = g.run({"--out", "out", "GREET.d", "GREET.tra"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Gen::after_startup(r).find("WARNING"), std::string::npos) << r.out;
  EXPECT_EQ(g.read("out/GREET.dlg"), g.read("override/GREET.DLG"));
}

TEST(DialogueModes, OptionsThatChangeTheText) {
  Dialogue_game g;
  struct Case {
    std::vector<std::string> args;
    std::string say;
  } cases[] = {
      {{"--nocom"}, "IF ~~ THEN BEGIN 1\n  SAY #4\n"},
      {{"--nofrom"}, "IF ~~ THEN BEGIN 1\n  SAY #4 /* ~Tell me more.~ */\n"},
      {{"--text"}, "IF ~~ THEN BEGIN 1 // from: 0.0\n  SAY ~Tell me more.~ /* #4 */\n"},
      {{"--nocom", "--text"}, "IF ~~ THEN BEGIN 1\n  SAY ~Tell me more.~\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("GREET.DLG");
    ASSERT_EQ(g.run(args).code, 0);
    const std::string d = g.read("GREET.d");
    EXPECT_NE(d.find(c.say), std::string::npos) << d;
    // --nocom leaves the header out too.
    EXPECT_EQ(d.rfind("// creator", 0) == 0, c.args[0] != "--nocom") << d;
  }
  // Translation files with string numbers.
  ASSERT_EQ(g.run({"--trans", "--transref", "GREET.DLG"}).code, 0);
  EXPECT_NE(g.read("GREET.tra").find("@2   = #1 /* ~Who are you?~ ~Who are you, dear?~ */\n"), std::string::npos);
}

TEST(DialogueModes, StateArgumentsAndTopLevel) {
  Dialogue_game g;
  auto said = [&] {
    std::string s, d = g.read("GREET.d");
    for (std::size_t at = d.find("SAY #"); at != std::string::npos; at = d.find("SAY #", at + 1)) s += d[at + 5];
    return s;
  };
  ASSERT_EQ(g.run({"GREET.DLG", "1"}).code, 0);
  EXPECT_EQ(said(), "4");
  ASSERT_EQ(g.run({"GREET.DLG", "0-1"}).code, 0);
  EXPECT_EQ(said(), "04");
  // An empty range selects nothing, yet selects.
  ASSERT_EQ(g.run({"GREET.DLG", "5-3"}).code, 0);
  EXPECT_EQ(said(), "");
  ASSERT_EQ(g.run({"GREET.DLG", "--toplevel"}).code, 0);
  EXPECT_EQ(said(), "0");
}

TEST(DialogueModes, SeveralDialoguesOutAndAppend) {
  Dialogue_game g;
  // The argument given last is prepared and written first.
  auto r = g.run({"--noheader", "GREET.DLG", "FRIEND.DLG"});
  EXPECT_EQ(Gen::after_startup(r),
            "[FRIEND.DLG] loaded\n[GREET.DLG] loaded\n[./FRIEND.d] created from [FRIEND.DLG]\n"
            "[./GREET.d] created from [GREET.DLG]\n");
  // One --out file for both: the last one written wins.
  r = g.run({"--noheader", "--out", "both.d", "GREET.DLG", "FRIEND.DLG"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.read("both.d").rfind("BEGIN ~GREET~\n", 0), 0u);
  // --append gathers both, and writes no file of its own.
  std::filesystem::remove(g.path("FRIEND.d"));
  r = g.run({"--noheader", "--append", "all.d", "GREET.DLG", "FRIEND.DLG"});
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string all = g.read("all.d");
  EXPECT_EQ(all.find("BEGIN ~FRIEND~"), 0u) << all;
  EXPECT_NE(all.find("END\nBEGIN ~GREET~\n"), std::string::npos) << all;
  EXPECT_FALSE(g.has("FRIEND.d"));
  // An absolute --out file is taken as it is.
  ::Test::Temp_dir elsewhere;
  r = g.run({"--noheader", "--out", elsewhere / "x.d", "GREET.DLG"});
  EXPECT_EQ(::Test::read_file(elsewhere / "x.d"), greet_body) << r.out;
}

TEST(DialogueModes, TransitiveWritesCompleteFromListsAndTranslations) {
  Dialogue_game g;
  auto r = g.run({"--transitive", "--trans", "--noheader", "GREET.DLG"});
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string d = g.read("GREET.d");
  // FRIEND was read by the first pass: its link to state 1 is listed.
  EXPECT_NE(d.find("IF ~~ THEN BEGIN 1 // from: FRIEND:0.0 0.0\n"), std::string::npos) << d;
  // Its target in the dialogue being written is a GOTO.
  EXPECT_NE(d.find("\n/* IF ~~ THEN BEGIN FRIEND 0 // from: GREET:1.0\n  SAY @6 /* ~Bye then.~ #5 */\n  IF ~~ THEN "
                   "GOTO 1\nEND */\n"),
            std::string::npos)
      << d;
  // The second pass's translation file holds every text again.
  const std::string tra = g.read("GREET.tra");
  EXPECT_NE(tra.find("@1   = ~Hello, traveller.~ [GREET01]\n"), std::string::npos) << tra;
  EXPECT_NE(tra.find("@6   = ~Bye then.~\n"), std::string::npos) << tra;
}

TEST(DialogueModes, FailuresKeepTheFormerFiles) {
  Dialogue_game g;
  g.write("BAD.d", "former D");
  g.write("BAD.tra", "former TRA");
  auto r = g.run({"--trans", "BAD.DLG"});
  const std::string out = Gen::after_startup(r);
  EXPECT_NE(out.find("ERROR: problem emitting state 1: Failure(\"cannot put Varnu quotes around bad\"%~\")\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: problem creating [./BAD.d] from [BAD]: Failure(\"cannot put Varnu quotes around "
                     "bad\"%~\")\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nFATAL ERROR: "), std::string::npos) << out;
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(g.read("BAD.d"), "former D");
  EXPECT_EQ(g.read("BAD.tra"), "former TRA");
  // A dialogue that cannot be read ends the run before anything is written.
  r = g.run({"GREET.DLG", "NOPE.DLG"});
  EXPECT_NE(Gen::after_startup(r).find("ERROR: problem loading [NOPE]: "), std::string::npos) << r.out;
  EXPECT_NE(Gen::after_startup(r).find("ERROR: problem handling [NOPE]: "), std::string::npos) << r.out;
  EXPECT_FALSE(g.has("GREET.d"));
}

TEST(DialogueModes, ComparisonOfTwoDialogues) {
  Dialogue_game g;
  Dlg::dlg changed = Dialogue_game::greet();
  changed.dialogue_states[1] = S(5, {T()});
  g.write("greet2.dlg", dlg_bytes(changed));
  auto r = g.run({"--dcmp-from", "GREET.DLG", "--dcmp-to", "./greet2.dlg", "--nofrom"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Gen::after_startup(r),
            "[GREET.DLG] loaded\n[greet2.DLG] loaded\nREPLACE ~GREET~\n\n\nIF ~~ THEN BEGIN 1\n  SAY #5 /* ~Bye "
            "then.~ */\n  IF ~~ THEN EXIT\nEND\n\nEND\n");
  // Different state counts end the run.
  r = g.run({"--dcmp-from", "GREET.DLG", "--dcmp-to", "FRIEND.DLG"});
  EXPECT_NE(r.out.find("\nFATAL ERROR: Failure(\"different number of states\")\n"), std::string::npos) << r.out;
}

TEST(DialogueModes, DialogueBytesAsDTextForTheInstallDriver) {
  ::Test::Emit_state st;
  Dlg::emit_text = true;
  Load::game g;
  g.dialog = {Gen::entry("zero")};
  std::string bytes;
  {
    Log_capture q;
    bytes = dlg_bytes(Dialogue_game::greet());
  }
  Log_capture q;
  // No comments, no "from" lists, numbers only; the texts as stored.
  EXPECT_EQ(
      Main::handle_dlg_buffer(g, "GREET", bytes),
      "BEGIN ~GREET~\n\nIF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0\n  SAY #0\n  IF ~~ THEN REPLY #1 GOTO 1\n"
      "  IF ~~ THEN REPLY #2 DO ~DisplayString(Myself,4)\n~ JOURNAL #3 EXIT\nEND\n\nIF ~~ THEN BEGIN 1\n  SAY #4\n"
      "  IF ~~ THEN EXTERN ~FRIEND~ 0\nEND\n");
  // The switches are as they were, and nothing was recorded.
  EXPECT_TRUE(Dlg::emit_from);
  EXPECT_TRUE(Dlg::emit_comments);
  EXPECT_TRUE(Dlg::emit_text);
  EXPECT_TRUE(Dlg::reached_from.empty());
}
