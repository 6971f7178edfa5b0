// Dialogues written as D (with and without the coupled translation file,
// under every switch that changes the text) and compiled back by the D
// compiler give the dialogue they came from, byte for byte. The fixtures
// are in the DLG writer's own form, their texts each occur once in
// dialog.tlk, and their trigger and action texts are canonical BAF.

#include <gtest/gtest.h>

#include "../core/log_capture.h"
#include "../scripts/d_game.h"
#include "emit_state.h"
#include "installer/main.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"

using ::Test::D;
using ::Test::S;
using ::Test::T;
using J = Dlg::journal_kind;

namespace {

// The text as the script compiler prints it back (what the D parser keeps).
std::string canonical(const std::string& text, bool triggers) {
  Log_capture quiet;
  std::string out;
  Load::game& g = Load::the_game();
  if (triggers) {
    auto list = Util::parse_file(true, Util::String("t", text), "t",
                                 [](Lexbuf& lb) { return Bafparser::trigger_list(Baflexer::initial, lb); });
    Bcs::print_script_text(g, Bcs::output_target::ToBuffer(out), Bcs::Triggers{list}, false);
  } else {
    auto list = Util::parse_file(true, Util::String("a", text), "a",
                                 [](Lexbuf& lb) { return Bafparser::action_list(Baflexer::initial, lb); });
    Bcs::print_script_text(g, Bcs::output_target::ToBuffer(out), Bcs::Actions{list}, false);
  }
  return out;
}
std::string trig(const std::string& t) { return canonical(t, true); }
std::string act(const std::string& t) { return canonical(t, false); }

Tlk::tlk_entry entry(const std::string& text, const std::string& sound = "") { return {sound.empty() ? 1 : 3, sound, 0, 0, text}; }

// A game whose string tables hold each text once; OTHER.DLG, which GREET
// leads to, is in override.
struct Round_trip {
  ::Test::D_game game{{}, 1, {D("OTHER", {S(0), S(1), S(2, {T().to("GREET", 0)})})}};
  ::Test::Emit_state emit;
  Round_trip() {
    Load::game& g = game.game();
    g.dialog = {entry("Hello, traveller.", "GREET01"), entry("Who are you?"), entry("Farewell."),
                entry("A gift for you."), entry("Quest started."), entry("Tell me more."),
                entry("Quest solved."), entry("Quest failed."), entry("Let me think.", "THINK01"),
                entry("Careful now.", "CARE01")};
    g.dialogf = g.dialog;
    (*g.dialogf)[9] = entry("Careful now, dear.", "CARE02");
    (*g.dialogf)[1] = entry("Who are you, dear?");
    g.dialog_search = Tlk::search_table(g.dialog);
    Dc::next_strref = static_cast<int>(g.dialog.size());
  }

  // Every part a dialogue can hold, with flags of its own.
  static Dlg::dlg greet() {
    return D("GREET",
             {S(0,
                {T().reply(1).to("GREET", 1),
                 T().reply(2)
                     .trigger(trig("Global(\"X\",\"GLOBAL\",1) See(Player1)"))
                     .action(act("SetGlobal(\"X\",\"GLOBAL\",2) DisplayString(Myself,3)"))
                     .journal(4)
                     .flags(512)
                     .exit()},
                trig("NumTimesTalkedTo(0)")),
              S(5, {T().journal(6, J::SolvedJournal).to("OTHER", 2), T().journal(7, J::UnsolvedJournal).reply(8).exit(),
                    T().trigger(trig("See(Player1)")).to("GREET", 0)}),
              S(9, {T().exit()}, trig("Dead(\"bandit\")"))},
             1);
  }
  // State triggers that the game evaluates in another order than the
  // states stand in.
  static Dlg::dlg weighted() {
    return D("WEIGHTED", {S(0, {T().exit()}, trig("True()"), 2), S(1, {T().exit()}, trig("See(Player1)"), 0),
                          S(2), S(3, {T().reply(1).exit()}, trig("NumTimesTalkedTo(1)"), 1)});
  }
};

struct Switches {
  const char* name;
  bool comments, text, from, tra, tra_refs, transitive;
};

const Switches cases[] = {
    {"defaults", true, false, true, false, false, false},
    {"no comments", false, false, true, false, false, false},
    {"texts", true, true, true, false, false, false},
    {"texts without comments", false, true, true, false, false, false},
    {"no from lists", true, false, false, false, false, false},
    {"translation", true, false, true, true, false, false},
    {"translation without comments", false, false, true, true, false, false},
    {"translation with numbers", true, false, true, true, true, false},
    {"transitive", true, false, true, false, false, true},
    {"transitive translation", true, true, true, true, false, true},
};

std::vector<Dparser::tra_entry> tra_entries(const std::string& text) {
  return Util::parse_file(true, Util::String("x.tra", text), "parsing .tra files",
                          [](Lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb); });
}

std::string reprint(const std::string& action, const Dlg::strref_text& strrefs) {
  const Bcs::strref_printer printer = strrefs;
  return Main::reprint_d_action(action, &printer);
}

}  // namespace

TEST(DialogueRoundTrip, EmittedDCompilesBackToTheSameDialogue) {
  for (auto make : {Round_trip::greet, Round_trip::weighted}) {
    for (const Switches& c : cases) {
      Round_trip r;
      const Dlg::dlg fixture = make();
      const std::string original = ::Test::dlg_bytes(fixture);
      Dlg::emit_comments = c.comments;
      Dlg::emit_text = c.text;
      Dlg::emit_from = c.from;
      Dlg::emit_tra_refs = c.tra_refs;
      std::string d, tra;
      {
        Log_capture quiet;
        const Dlg::dlg loaded = Dlg::load_dlg(fixture.dialogue_name, original);
        Dlg::emit_d(loaded, "x.d", r.game.game().dialog, r.game.game().female(), d, c.tra ? &tra : nullptr,
                    std::nullopt, reprint, c.transitive, false);
        if (c.tra) Dc::add_trans_strings(tra_entries(tra));
      }
      SCOPED_TRACE(std::string(c.name) + "\n" + d + tra);
      // The switches took effect.
      EXPECT_EQ(d.find("SAY @") != std::string::npos, c.tra);
      EXPECT_EQ(d.find("SAY ~") != std::string::npos, c.text && !c.tra);
      EXPECT_EQ(d.find("/*") != std::string::npos, c.comments);
      EXPECT_EQ(d.find("// from:") != std::string::npos, c.comments && c.from);
      EXPECT_EQ(tra.find(" = #") != std::string::npos, c.tra_refs);
      EXPECT_EQ(d.find("BEGIN OTHER 2") != std::string::npos, c.transitive && fixture.dialogue_name == "GREET");
      EXPECT_EQ(d.find("WEIGHT #2") != std::string::npos, fixture.dialogue_name == "WEIGHTED");
      r.game.compile(d);
      EXPECT_EQ(::Test::warnings(r.game.log()), "");
      EXPECT_EQ(::Test::describe_bytes(r.game.bytes(fixture.dialogue_name)), ::Test::describe_bytes(original));
      EXPECT_EQ(r.game.bytes(fixture.dialogue_name), original);
      // Every text was found in the string tables.
      EXPECT_TRUE(Dc::strings_to_add.empty());
    }
  }
}
