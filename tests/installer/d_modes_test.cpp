// D files given on the command line, compiled against the game's
// dialogues into the output folder, run as a process.
#include <gtest/gtest.h>

#include "../scripts/d_game.h"
#include "core/key.h"
#include "core/tlk.h"
#include "core/util_file.h"
#include "installer/main.h"
#include "test_support.h"

using Test::D;
using Test::S;
using Test::T;

namespace {

const std::string exe = VARNU_EXE;

Tlk::tlk_entry entry(const std::string& text) { return {1, "", 0, 0, text}; }

// One state saying string 0, with a single transition that replies with string 1 and exits. It is
// both the file placed in override/ and the baseline from which the expected results are built.
Dlg::dlg foo() { return D("FOO", {S(0, {T().reply(1).exit()})}); }

// A game folder: dialog.tlk, the IDS files and FOO.DLG in override/.
struct Game {
  ::Test::Temp_dir dir;
  // The string table holds "zero", "one" and "Hello" as 0, 1 and 2. The expected dialogues below
  // use these numbers, and the first text not in the table becomes 3.
  Game() {
    ::Test::write_file(dir / "dialog.tlk", Tlk::string_of_tlk({entry("zero"), entry("one"), entry("Hello")}));
    for (const auto& [name, text] : ::Test::base_ids()) ::Test::write_file(dir / ("override/" + name + ".IDS"), text);
    ::Test::write_file(dir / "override/FOO.DLG", ::Test::dlg_bytes(foo()));
    // The channel is closed explicitly so that the key file is complete on disk before a child
    // process opens it.
    Util::Out_channel key = Util::open_for_writing_internal(false, dir / "CHITIN.KEY", true);
    Key::save_key(Key::null_key(), key);
    key.close();
    std::filesystem::create_directories(dir / "out");
  }
  std::string path(const std::string& rel) const { return dir / rel; }
  void write(const std::string& rel, const std::string& text) const { ::Test::write_file(dir / rel, text); }
  std::string read(const std::string& rel) const { return ::Test::read_file(dir / rel); }
  ::Test::Run_result run(std::vector<std::string> args) const {
    // The child process starts in the game folder, so the D file names and the --out folder are
    // given relative to it.
    return ::Test::run_varnu(args, dir.path(), "", {"TERM=xterm"});
  }
};

// "Hello" is already string 2, while "Brand new" is in no table entry and has to be added. The
// lower-case name comes out as NEW in the compiled dialogue and its file name.
const char* new_d =
    "BEGIN new\n"
    "IF ~True()~ THEN BEGIN s SAY ~Hello~\n"
    "  IF ~~ THEN REPLY ~Brand new~ EXTERN FOO 0\n"
    "END\n";
// Both actions rely on a NEW defined by another D file. State t is appended behind s and so
// becomes state 1, and its GOTO s reaches a label from the other file.
const char* more_d =
    "APPEND NEW IF ~~ THEN BEGIN t SAY ~one~ IF ~~ THEN GOTO s END END\n"
    "EXTEND_BOTTOM FOO 0 IF ~~ THEN EXTERN NEW t END\n";

}  // namespace

TEST(DModes, CompilesDFilesIntoTheOutputFolder) {
  Game g;
  g.write("mod/new.d", new_d);
  g.write("mod/more.d", more_d);
  auto r = g.run({"--out", "out", "mod/new.d", "mod/more.d", "--tlkout", "dialog.tlk"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Adding NEW to internal list of available DLGs\n"), std::string::npos) << r.out;
  // Label s becomes state 0 and t state 1, so t's GOTO s turns into a link to NEW 0. "Hello" and
  // "one" resolve to the existing strings 2 and 1, and the new reply gets 3.
  EXPECT_EQ(g.read("out/NEW.dlg"),
            ::Test::dlg_bytes(D("NEW", {S(2, {T().reply(3).to("FOO", 0)}, "True()\n"), S(1, {T().to("NEW", 0)})})));
  // EXTEND_BOTTOM puts its transition after the one FOO already had, and EXTERN NEW t resolves to
  // state 1.
  EXPECT_EQ(g.read("out/FOO.dlg"), ::Test::dlg_bytes(D("FOO", {S(0, {T().reply(1).exit(), T().to("NEW", 1)})})));
  Tlk::tlk t = Tlk::load_tlk(g.path("dialog.tlk"));
  // Three original strings plus "Brand new"; texts already present are reused, not added again.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "Brand new");
  // The game's own dialogue is untouched.
  EXPECT_EQ(g.read("override/FOO.DLG"), ::Test::dlg_bytes(foo()));

  // Without --out, into the working folder.
  r = g.run({"mod/new.d"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // The reply is still 3 because the first run saved "Brand new" into dialog.tlk, where this run
  // finds it. With more.d absent, NEW has just the one state.
  EXPECT_EQ(g.read("NEW.dlg"), ::Test::dlg_bytes(D("NEW", {S(2, {T().reply(3).to("FOO", 0)}, "True()\n")})));
}

// The actions reach the compiler in command-line order.
TEST(DModes, FilesInCommandLineOrder) {
  Game g;
  // Each file appends one state, and the differing SAY numbers reveal which file was applied
  // first.
  g.write("a.d", "APPEND FOO IF ~~ THEN BEGIN a SAY #1 END END");
  g.write("b.d", "APPEND FOO IF ~~ THEN BEGIN b SAY #2 END END");
  auto r = g.run({"--out", "out", "a.d", "b.d"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(g.read("out/FOO.dlg"), ::Test::dlg_bytes(D("FOO", {S(0, {T().reply(1).exit()}), S(1), S(2)})));
  r = g.run({"--out", "out", "b.d", "a.d"});
  ASSERT_EQ(r.code, 0) << r.out;
  // Three states, not five: the second run starts again from override/FOO.DLG and replaces the
  // earlier out/FOO.dlg.
  EXPECT_EQ(g.read("out/FOO.dlg"), ::Test::dlg_bytes(D("FOO", {S(0, {T().reply(1).exit()}), S(2), S(1)})));
}

TEST(DModes, FailuresEndTheRunAndWriteNothing) {
  Game g;
  g.write("more.d", more_d);
  g.write("nowhere.d", "BEGIN new IF ~~ THEN BEGIN s SAY #1 IF ~~ THEN GOTO nowhere END");
  g.write("bad.d", "BEGIN X IF ~~ THEN BEGIN a SAY ~x~ GOTO END");
  // more.d comes first although it appends to the NEW that nowhere.d begins. The known labels "s
  // t" in the message show that the append still found its dialogue, so the unresolved GOTO is the
  // only failure.
  auto r = g.run({"--out", "out", "more.d", "nowhere.d"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [new]\nKnown labels: s t\n"
                       "ERROR: postprocessing [NEW]: Failure(\"cannot resolve label\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nFATAL ERROR: Failure(\"cannot resolve label\")\n"), std::string::npos);
  EXPECT_FALSE(::Test::exists(g.path("out/NEW.dlg")));
  // The changes to FOO are valid by themselves, but one dialogue that fails keeps the others from
  // being written too.
  EXPECT_FALSE(::Test::exists(g.path("out/FOO.dlg")));

  r = g.run({"--out", "out", "bad.d"});
  EXPECT_EQ(r.code, 2);
  // The GOTO in bad.d has no label before END, so this run already stops while parsing, and the
  // message names the file.
  EXPECT_NE(r.out.find("ERROR: parsing [bad.d]: Parsing.Parse_error\n"), std::string::npos) << r.out;
  EXPECT_FALSE(::Test::exists(g.path("out/X.dlg")));
}

// The dialogue saver and the D-text compiler that TP2 actions will use.
TEST(DModes, DialogueSaverAndDTextCompiler) {
  ::Test::D_game dg({foo()});
  ::Test::Temp_dir out;
  Log_capture log;
  Dc::game_while_loading = &dg.game();
  ::Test::write_file(out / "a.d", more_d);
  ::Test::write_file(out / "b.d", new_d);
  ::Test::write_file(out / "c.d", "EXTEND_BOTTOM FOO 0 IF ~~ THEN GOTO nowhere END");
  Main::handle_d_filename(out / "b.d");
  Main::handle_d_filename(out / "c.d");  // in front of b.d's actions
  // Each of the two files holds a single action, BEGIN in b.d and EXTEND_BOTTOM in c.d.
  ASSERT_EQ(Dc::pending_d_actions.size(), 2u);
  EXPECT_EQ(Dc::pending_d_actions[0].d_file, out / "c.d");
  Dc::game_while_loading = nullptr;
  // FOO has no label "nowhere", so emission throws before NEW is written. The checks after it
  // require both the pending actions and the loaded dialogues to be emptied on failure, or they
  // would spill into the next round.
  EXPECT_THROW(Main::emit_dlg_files(dg.game(), out.path()), Failure);
  EXPECT_FALSE(::Test::exists(out / "NEW.dlg"));
  EXPECT_TRUE(Dc::pending_d_actions.empty());
  EXPECT_TRUE(Dc::loaded_dlgs.empty());

  // Since a later file goes in front, loading a.d before b.d leaves b.d's BEGIN ahead of the
  // APPEND that needs it.
  Main::handle_d_filename(out / "a.d");
  Main::handle_d_filename(out / "b.d");
  Main::emit_dlg_files(dg.game(), out.path());
  EXPECT_TRUE(::Test::exists(out / "NEW.dlg"));
  EXPECT_TRUE(::Test::exists(out / "FOO.dlg"));
  EXPECT_TRUE(Dc::loaded_dlgs.empty());
  // Nothing waiting: nothing written.
  Main::emit_dlg_files(dg.game(), out / "none");

  // Compiles a D text straight to DLG bytes without writing a file. The dialogue begun as x is
  // named X, and nothing may stay loaded afterwards.
  EXPECT_EQ(Main::handle_d_buffer(dg.game(), "x.d", "BEGIN x IF ~~ THEN BEGIN a SAY #1 END"),
            ::Test::dlg_bytes(D("X", {S(1)})));
  EXPECT_TRUE(Dc::loaded_dlgs.empty());
  // Two dialogues, an action that defines none, and an empty text each break the rule of exactly
  // one BEGIN, and all three get the same message.
  for (const char* text : {"BEGIN x BEGIN y", "APPEND FOO END", ""})
    EXPECT_EQ(::Test::error_of([&] { Main::handle_d_buffer(dg.game(), "x.d", text); }),
              "Failure(\"COMPILE_D_TO_DLG -- must simply define a DLG\")");
}
